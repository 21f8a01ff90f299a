#pragma once
// Start-up of the program: settings, single instance, language, versions,
// main frame, drive library and start-up report, the window, the
// command-line action; then the event loop.
#include "MainFrame.h"

#include <appcore/Settings.h>

#include <functional>

/// Versions of the running program and its three libraries.
ModuleVersions ReadModuleVersions();

/// Called with the frame after it was made and before the drive library
/// starts: the view and the dialogs plug themselves in here.
using FramePlugin = std::function<void(CMainFrame&)>;
void AddFramePlugin(FramePlugin plugin);
/// Puts the main view, the dialog commands and the record tool bar into a
/// new frame (the program and the screenshot tool both call it); `settings`
/// outlives the frame.
void PlugIntoFrame(CMainFrame& frame, const CSettings& settings);
/// The number of the window F1 is meant for: the dialog (or Options page)
/// with the focus, the main view (101) in the main window; 0 otherwise.
int ActiveHelpWindowNumber(const CMainFrame& frame);

/// The whole program; returns the exit status.
int TrovastMain(int argc, char** argv);
