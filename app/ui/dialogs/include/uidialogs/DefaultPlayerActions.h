#pragma once
// Buttons 12609 and 12612 of the Options dialog: the program beside this one
// registered as (or removed as) the desktop's handler for audio CDs.
#include <appcore/Settings.h>

int RegisterDefaultPlayer(const CSettings& settings);
int RestorePreviousPlayer(const CSettings& settings);
