#pragma once
// The two ways the main view plays: digital playback (the disc's audio read
// by the drive's read command and played through the sound output) or the
// drive's own PLAY AUDIO. "DigitalPlayback" (1 by default) chooses; without
// a sound device the drive's path plays, and the trace says so once.
#include "QtAudioOutput.h"

#include <appcore/DigitalPlayer.h>
#include <appcore/ViewAdapters.h>
#include <trvextract/ScsiRecordDrive.h>

#include <memory>

class CViewPlayback {
public:
    CViewPlayback(CScsi& scsi, const TOC& toc, const CSettings& settings, COutput* trace);
    ~CViewPlayback();

    /// The drive's disc reading and its PLAY AUDIO.
    CScsiViewDrive& Drive() { return m_drive; }
    /// The path the setting and the system allow; rebuilt for the selected drive.
    IPlayBackend& Choose();
    bool IsDigital() const { return m_digital != nullptr; }

private:
    CScsi& m_scsi;
    const TOC& m_toc;
    const CSettings& m_settings;
    COutput* m_trace;
    CScsiViewDrive m_drive;
    std::unique_ptr<CScsiRecordDrive> m_reader;
    std::unique_ptr<CQtAudioOutput> m_output;
    std::unique_ptr<CDigitalPlayer> m_digital;
    bool m_toldNoDevice = false;
};
