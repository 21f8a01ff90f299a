#pragma once
// Small helpers shared by the program-logic tests.
#include <bncommon/Profile.h>

#include <cstdio>

/// Starts a test from an empty settings profile (the test binary may run
/// several tests in one process).
inline void ResetProfile() { std::remove(CBnProfile::DefaultPath().c_str()); }
