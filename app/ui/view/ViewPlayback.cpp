/*
 * Picks the player for the main view and owns what digital playback needs. Each choice drops the
 * previous player and its reader, while the sound output is created on first need and then reused.
 */
#include "ViewPlayback.h"

CViewPlayback::CViewPlayback(CScsi& scsi, const TOC& toc, const CSettings& settings, COutput* trace)
    : m_scsi(scsi), m_toc(toc), m_settings(settings), m_trace(trace), m_drive(scsi)
{
}

CViewPlayback::~CViewPlayback()
{
    m_digital.reset();  // joins the reader before the drive and output go
}

IPlayBackend& CViewPlayback::Choose()
{
    // The player was built on the reader, so it goes first; a digital player returned by an
    // earlier call ends here.
    m_digital.reset();
    m_reader.reset();
    if (!m_settings.GetInt(SET_DIGITAL_PLAYBACK) || !m_drive.HasDrive()) return m_drive;
    if (!CQtAudioOutput::DeviceAvailable()) {
        if (!m_toldNoDevice && m_trace)
            m_trace->WriteLine("No sound device found: playing through the drive's audio output");
        m_toldNoDevice = true;
        return m_drive;
    }
    if (!m_output) m_output = std::make_unique<CQtAudioOutput>();
    m_reader = std::make_unique<CScsiRecordDrive>(m_scsi, m_scsi.GetSelectedCdrom());
    m_digital = std::make_unique<CDigitalPlayer>(*m_reader, *m_output, m_toc);
    m_output->SetSource(m_digital.get());
    return *m_digital;
}
