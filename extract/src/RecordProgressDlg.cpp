/*
 * Turns the state of one extraction into the texts, bars and titles of a progress window, and
 * hands back the user's wish to stop. Init has to come first for a file, since the length and
 * absolute start it stores feed the later figures; Start then restarts the clock, and Update
 * follows as blocks arrive. Texts, bar values and visibility are kept in maps by control id and
 * passed on to the view when there is one, so a run without a window works the same way.
 * CheckCancel runs the message pump from time to time and reports the cancel flags.
 */
#include <trvextract/RecordProgressDlg.h>

#include <bncommon/Clock.h>
#include <bncommon/UiHost.h>

namespace {
std::string TimeText(std::uint32_t blocks)
{
    CMSF m;
    m.SetB(blocks);
    return m.GetTimeCStr();
}
}  // namespace

CRecordProgressDlg::CRecordProgressDlg(IRecordProgressView* view, TextLookup text)
    : m_view(view), m_lookup(std::move(text))
{
}

std::string CRecordProgressDlg::Str(int id, const char* def) const { return m_lookup ? m_lookup(id, def) : def; }

void CRecordProgressDlg::Set(int id, const std::string& text)
{
    m_texts[id] = text;
    if (m_view) m_view->SetItemText(id, text);
}

void CRecordProgressDlg::Bar(int id, int range, int pos)
{
    m_bars[id] = {range, pos};
    if (m_view) m_view->SetBar(id, range, pos);
}

void CRecordProgressDlg::Show(int id, bool show)
{
    m_shown[id] = show;
    if (m_view) m_view->ShowItem(id, show);
}

std::string CRecordProgressDlg::Text(int id) const
{
    const auto it = m_texts.find(id);
    return it == m_texts.end() ? std::string() : it->second;
}

// An item that was never shown or hidden counts as shown.
bool CRecordProgressDlg::IsShown(int id) const
{
    const auto it = m_shown.find(id);
    return it == m_shown.end() ? true : it->second;
}

int CRecordProgressDlg::BarRange(int id) const
{
    const auto it = m_bars.find(id);
    return it == m_bars.end() ? 0 : it->second.first;
}

int CRecordProgressDlg::BarPos(int id) const
{
    const auto it = m_bars.find(id);
    return it == m_bars.end() ? 0 : it->second.second;
}

// rowStart is the row's start less 150, and the 150 is added back for the absolute figures: a row
// at 150 comes in as 0, and a selection from block 75 then gives m_absStart = 75 + 0 + 150 = 225.
// Both cancel flags are cleared here, so the caller has to act on a cancel-all before it starts
// the next file.
void CRecordProgressDlg::Init(const CMSF& start, std::uint32_t length, std::uint32_t rowStart, const std::string& file,
                              const std::string& name, int trackNo, int trackCount)
{
    m_cancel = false;
    m_cancelAll = false;
    m_startTick = BnClock().TickMs();
    m_lastElapsed = 0;
    m_speed = 0;
    m_length = length;
    const std::uint32_t first = start.GetB();
    m_absStart = first + rowStart + 150;
    m_file = file;
    Bar(IDC_RP_FILE_BAR, static_cast<int>(length), 0);
    Set(IDC_RP_SEL_START, TimeText(first));
    Set(IDC_RP_SEL_END, TimeText(first + length));
    Set(IDC_RP_SEL_LENGTH, BnFormat("%s (%is)", TimeText(length).c_str(), static_cast<int>(length / 75)));
    Set(IDC_RP_ABS_START, TimeText(m_absStart));
    Set(IDC_RP_ABS_END, TimeText(m_absStart + length));
    Set(IDC_RP_ABS_LENGTH, TimeText(length));
    // The product is taken in 64 bits, as 32 bits overflow from 1826092 blocks on. 4500 blocks
    // give 10584000 / 1024 = 10335 kB.
    Set(IDC_RP_WAV_LENGTH,
        BnFormat("%u kB", static_cast<unsigned>(static_cast<std::uint64_t>(length) * 2352 / 1024)));
    if (trackCount > 0) {
        Show(IDC_RP_BATCH_GROUP, true);
        Show(IDC_RP_BATCH_BAR, true);
        // trackNo counts from 1 and its own track is not done yet: the third of 10 shows 20.0% (2
        // of 10 tracks).
        const double pct = static_cast<double>(trackNo - 1) / trackCount * 100.0;
        Set(IDC_RP_BATCH_GROUP,
            BnFormat(Str(40607, "Overall done: %.1f%% (%i of %i tracks)").c_str(), pct, trackNo - 1, trackCount));
        Bar(IDC_RP_BATCH_BAR, trackCount, trackNo - 1);
    } else {
        Show(IDC_RP_BATCH_GROUP, false);
        Show(IDC_RP_BATCH_BAR, false);
    }
    Set(IDC_RP_READ_GROUP, BnFormat("Trovasting %s ...", name.c_str()));
    m_title = BnFormat("Trovasting %s", name.c_str());
    if (m_view) m_view->SetWindowTitle(m_title);
    Set(IDC_RP_FILE, file);
    for (int id : {IDC_RP_ELAPSED, IDC_RP_REMAINING, IDC_RP_SPEED, IDC_RP_DATA_READ, IDC_RP_STATUS}) Set(id, "");
    // Records the pump below, so that CheckCancel measures its interval from here.
    m_lastPumpMs = BnClock().TickMs();
    m_pumped = true;
    BnUiHost().PumpMessages();
}

// Needs the length from Init. 176400 bytes make one second of audio, so 4500 blocks are 60 s, and
// a bitrate of 128 gives 60 * 128 / 8 = 960 as the estimated size.
void CRecordProgressDlg::SetEncoderInfo(const std::string& type, int bitrate, const std::string& encoder)
{
    const unsigned seconds = static_cast<unsigned>(static_cast<std::uint64_t>(m_length) * 2352 / 176400);
    const unsigned kb = seconds * static_cast<unsigned>(bitrate) / 8;
    Set(IDC_RP_SAVE_GROUP, BnFormat(Str(40608, "Save as %s, Bitrate: %i kB/s, estimated filesize: %u kB, encoder: %s")
                                        .c_str(),
                                    type.c_str(), bitrate, kb, encoder.c_str()));
}

// Restarts the clock that Init set, so that a spin-up wait between the two does not lower the
// speed. Update(0) shows the zero position but leaves the speed fields alone, as no full second
// has passed.
void CRecordProgressDlg::Start()
{
    m_startTick = BnClock().TickMs();
    m_lastElapsed = 0;
    m_speed = 0;
    Update(0);
}

double CRecordProgressDlg::ElapsedSeconds() const
{
    return static_cast<double>(BnClock().TickMs() - m_startTick) / 1000.0;
}

// Counts a block as 2 kB: 750 blocks in 10000 ms give 150. A run of 0 ms is taken as 1 ms to avoid
// dividing by zero.
double CRecordProgressDlg::AverageSpeed(std::uint32_t blocks) const
{
    const std::uint64_t ms = BnClock().TickMs() - m_startTick;
    return static_cast<double>(blocks) * 2.0 * 1000.0 / static_cast<double>(ms ? ms : 1);
}

void CRecordProgressDlg::Update(std::uint32_t done)
{
    Set(IDC_RP_BLOCKS, BnFormat("%d", static_cast<int>(done)));
    Set(IDC_RP_ABS_BLOCKS, BnFormat("%d", static_cast<int>(done + m_absStart)));
    Set(IDC_RP_TIME, TimeText(done));
    Set(IDC_RP_ABS_TIME, TimeText(done + m_absStart));
    const std::uint64_t elapsed = (BnClock().TickMs() - m_startTick) / 1000;
    // Speed and elapsed time change at most once per whole second, which also keeps elapsed above
    // 0 for the division. 150 blocks after 2 s give 150 KB/sec, shown as 1.0x.
    if (elapsed > m_lastElapsed) {
        m_lastElapsed = elapsed;
        m_speed = static_cast<double>(done) / static_cast<double>(elapsed) * 2.0;
        Set(IDC_RP_ELAPSED, BnFormat(Str(40604, "Elapsed time: %1.0f sec").c_str(), static_cast<double>(elapsed)));
        Set(IDC_RP_DATA_READ,
            BnFormat("%u kB", static_cast<unsigned>(static_cast<std::uint64_t>(done) * 2352 / 1024)));
        Set(IDC_RP_SPEED, BnFormat("%4.1f KB/sec (%4.1fx)", m_speed, m_speed * 0.006666667));
        // No estimate in the first two seconds, while the average rests on few reads. A done count
        // past the length yields 0 instead of wrapping around.
        if (m_speed > 0 && elapsed > 2) {
            const double remaining =
                static_cast<double>(m_length > done ? m_length - done : 0) * 2352.0 / (m_speed * 1000.0);
            Set(IDC_RP_REMAINING, BnFormat(Str(40606, "Estimated remaining time: %1.1f sec").c_str(), remaining));
        } else {
            Set(IDC_RP_REMAINING, "");
        }
    }
    Bar(IDC_RP_FILE_BAR, static_cast<int>(m_length), static_cast<int>(done));
    const double pct = m_length ? static_cast<double>(done) / m_length * 100.0 : 0.0;
    Set(IDC_RP_PERCENT, BnFormat("%0.2f%%", pct));
    m_mainTitle = BnFormat("%0.2f%% Trovasted (%s)", pct, m_file.c_str());
    if (m_view) m_view->SetMainWindowTitle(m_mainTitle);
}

// count is the number of failures in a row, and the text names the try that follows: 1 gives
// "second", 2 "third" and 3 "4th".
std::string CRecordProgressDlg::ReadErrorText(const RecordReadError& e, int count) const
{
    std::string ordinal;
    if (count == 1)
        ordinal = Str(40600, "second");
    else if (count == 2)
        ordinal = Str(40601, "third");
    else
        ordinal = BnFormat("%i%s", count + 1, Str(40602, "th").c_str());
    return BnFormat(Str(40603, "Read error, try %s time\nPlease check the recorded file!\nErrorCode: %X, SenseKey: "
                               "%X, ASC: %X, ASCQ: %X")
                        .c_str(),
                    ordinal.c_str(), static_cast<unsigned>(e.responseCode), static_cast<unsigned>(e.senseKey),
                    static_cast<unsigned>(e.asc), static_cast<unsigned>(e.ascq));
}

void CRecordProgressDlg::ShowReadError(const RecordReadError& error, int count)
{
    // A count of 0 means the last read went well and clears the message.
    Set(IDC_RP_STATUS, count == 0 ? std::string() : ReadErrorText(error, count));
}

void CRecordProgressDlg::SetStatusText(const std::string& text) { Set(IDC_RP_STATUS, text); }

void CRecordProgressDlg::SetSecureText(const std::string& text) { Set(IDC_RP_SECURE, text); }

int CRecordProgressDlg::CheckCancel()
{
    // A pump after every read costs more than the reads of a fast drive or
    // an image; every kPumpIntervalMs keeps the window responsive (and a
    // Cancel noticed) at a fraction of the cost.
    const std::uint64_t now = BnClock().TickMs();
    // Without an earlier pump m_lastPumpMs means nothing, so the first call pumps at once.
    if (!m_pumped || now - m_lastPumpMs >= kPumpIntervalMs) {
        m_lastPumpMs = now;  // pump starts are at least the interval apart
        m_pumped = true;
        BnUiHost().PumpMessages();
    }
    // The flags are looked at after the pump, so a request raised during it is returned by this
    // same call. Cancel-all wins over a plain cancel when both are set.
    if (m_cancelAll) return -2;
    if (m_cancel) return -1;
    return 0;
}
