#pragma once
// The main view as the main frame drives it. The frame shows the view's
// widget in its central area and calls these operations from its menus,
// start-up and closing sequence.
#include <bnrecords/Toc.h>

#include <functional>
#include <string>

class CConnectCddb;
class COutput;
class CScsi;
class QWidget;

/// What the frame hands to its view at the initial update.
struct FrameServices {
    CScsi* scsi = nullptr;
    CConnectCddb* cddb = nullptr;
    COutput* trace = nullptr;
    QWidget* mainWindow = nullptr;
    /// Closes the program; during a run the close waits until the run has
    /// ended (use it for "AfterRecordAllCloseProg" instead of close()).
    std::function<void()> requestClose;
    /// The main window's title while a job runs; empty restores the idle title.
    std::function<void(const std::string&)> setMainTitle;
};

/// Every command of the view that pumps messages (Record, Record ALL, the CD
/// information exchanges, playing) runs inside a CRunScope (RunGuard.h), so
/// that the frame holds off other runs, drive changes and the close, and a
/// close request cancels it through the scope's cancel function.
class IFrameView {
public:
    virtual ~IFrameView() = default;
    /// The widget the frame places above the trace bar.
    virtual QWidget* Widget() = 0;

    /// Initial update: the frame's drive library, CD information client and
    /// trace (the view keeps them for its commands).
    virtual void Attach(const FrameServices& services) = 0;
    /// "Read CDInfo" (10100) and "Record ALL" (10108): on once the start-up
    /// report found a drive.
    virtual void SetDriveButtonsEnabled(bool enabled) = 0;
    /// 0 Expert, 1 Standard, 2 Minimum.
    virtual void SetViewMode(int mode) = 0;
    virtual void SetToolTipsEnabled(bool enabled) = 0;
    /// After a drive change or an opened tray.
    virtual void ResetForDrive() = 0;
    /// The drive library started (or its drives or settings changed without
    /// a new disc): the view takes the selected drive for playing.
    virtual void DrivesChanged() {}
    /// After a closed tray: reads the table of contents (1 on success).
    virtual int ReadToc() = 0;
    virtual void StopPlay() = 0;

    /// "/startrecordall" and "/play".
    virtual int RecordAll() = 0;
    virtual int PlayFromCommandLine() = 0;
    /// "Export Winamp playlist" (30006).
    virtual void ExportPlaylist() = 0;

    /// Rows of the TOC list (the plug-in item needs at least one).
    virtual int RowCount() const = 0;
    /// The disc's TOC for a plug-in, and the view's rebuild after it changed it.
    virtual TOC* CurrentToc() = 0;
    virtual void TocChanged() = 0;

    /// Closing: the list stores its column widths.
    virtual void StoreSettings() = 0;
};
