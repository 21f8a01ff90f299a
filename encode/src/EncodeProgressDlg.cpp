/*
 * Shows encoding progress in a cancel box and in the main window's caption. Open resets the
 * counters and creates the box, Update turns a growing position into percent and elapsed time, and
 * Close removes the box and empties the caption. The caption goes through one sink shared by every
 * dialog object, and both the sink and the box may be absent.
 */
#include <trvencode/EncodeProgressDlg.h>

#include <bncommon/Clock.h>

namespace {
std::function<void(const std::string&)>& CaptionSink()
{
    static std::function<void(const std::string&)> sink;
    return sink;
}
}  // namespace

void CEncodeProgressDlg::SetMainCaptionSink(std::function<void(const std::string&)> sink)
{
    CaptionSink() = std::move(sink);
}

void CEncodeProgressDlg::Open(const std::string& source, const std::string& destination, const std::string& encoder,
                              unsigned bitrate, std::uint64_t range)
{
    m_destination = destination;
    m_encoderText = BnFormat("Encoder: %s", encoder.c_str());
    m_bitrateText = BnFormat("Bitrate: %u kBit/sec", bitrate);
    m_percent.clear();
    m_elapsed.clear();
    m_range = range;
    m_last = 0;
    m_lastSeconds = 0;
    m_startTick = BnClock().TickMs();
    // Makes the first Update pump messages at once, whatever m_lastPumpMs still holds.
    m_pumped = false;
    m_box = BnUiHost().CreateCancelBox();
    if (m_box) {
        m_box->SetTexts(source + " -> " + destination, m_encoderText + ", " + m_bitrateText);
        m_box->Show(true);
    }
}

void CEncodeProgressDlg::Update(std::uint64_t value)
{
    // Texts change only when the position grows. With a range of 1000, value 250 shows "25.0%"; a
    // range of 0 shows 0.0% instead of dividing by zero.
    if (value > m_last) {
        m_last = value;
        const double pct = m_range ? static_cast<double>(value) / static_cast<double>(m_range) * 100.0 : 0.0;
        m_percent = BnFormat("%0.1f%%", pct);
        m_mainCaption = BnFormat("%0.1f%% encoded (%s)", pct, m_destination.c_str());
        if (CaptionSink()) CaptionSink()(m_mainCaption);
        const std::uint64_t seconds = (BnClock().TickMs() - m_startTick) / 1000;
        // The elapsed text is rebuilt only when a new whole second is reached, and stays empty
        // during the first one.
        if (seconds > m_lastSeconds) {
            m_lastSeconds = seconds;
            m_elapsed = BnFormat("Elapsed time: %1.0f sec", static_cast<double>(seconds));
        }
        if (m_box) m_box->SetTexts(m_encoderText + ", " + m_bitrateText, m_percent + "  " + m_elapsed);
    }
    // As the extraction run: a pump for every chunk costs more than the
    // chunk; every kBnPumpIntervalMs keeps the box responsive.
    const std::uint64_t now = BnClock().TickMs();
    if (!m_pumped || now - m_lastPumpMs >= kBnPumpIntervalMs) {
        m_lastPumpMs = now;
        m_pumped = true;
        BnUiHost().PumpMessages();
    }
}

// Without a box there is nothing to press, so the run can't be cancelled here.
bool CEncodeProgressDlg::IsCancelled() const { return m_box && m_box->IsCancelled(); }

void CEncodeProgressDlg::Close()
{
    if (m_box) m_box->Show(false);
    m_box.reset();
    if (CaptionSink()) CaptionSink()(std::string());
}
