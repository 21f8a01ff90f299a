#pragma once
// The Caps Lock and Num Lock states for the status bar's indicators.

/// Reads the keyboard's lock indicators. False when the window system does
/// not tell them (Wayland, offscreen): the panes then stay inactive.
bool ReadLockIndicators(bool& capsLock, bool& numLock);
