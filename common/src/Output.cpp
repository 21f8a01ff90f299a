/*
 * Shows trace lines in an edit or list view and copies them to an optional protocol file. Create
 * has to succeed first: until then Write, WriteLine and Empty return without effect, and nothing
 * reaches the file either. Write formats its arguments and passes the line to WriteLine, which
 * updates the stored lines, the view and the file. SetFile opens the file with a header, and the
 * destructor ends it with a trailer.
 */
#include <bncommon/Output.h>

#include <bncommon/UiHost.h>

#include <cstdarg>
#include <unistd.h>

namespace {

constexpr const char* kStars = "****************************************\n";

const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

}  // namespace

COutput::COutput() = default;

COutput::~COutput()
{
    if (m_file) {
        std::fputs(kStars, m_file);
        std::fputs("End of protocol\n", m_file);
        std::fputs(kStars, m_file);
        std::fclose(m_file);
        m_file = nullptr;
    }
}

std::string COutput::ProtocolHeader(const std::tm& t)
{
    // Day and month names are English whatever the locale says.
    const char* day = (t.tm_wday >= 0 && t.tm_wday < 7) ? kDays[t.tm_wday] : "";
    const char* month = (t.tm_mon >= 0 && t.tm_mon < 12) ? kMonths[t.tm_mon] : "";
    std::string out = kStars;
    out += BnFormat("Start protocol\nRun at %s, %s %02d %d, %02d:%02d:%02d\n\n", day, month, t.tm_mday,
                    t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    out += kStars;
    out += "\n";
    return out;
}

// The destructor writes this same text in three calls of its own, so a change to the wording has
// to be made in both places.
const char* COutput::ProtocolTrailer()
{
    return "****************************************\nEnd of protocol\n****************************************\n";
}

int COutput::Create(const BnRect& rect, IBnTraceParent* parent, unsigned id, int kind, const std::string& fontFace)
{
    m_parent = parent;
    m_kind = kind;
    m_fontFace = fontFace;
    m_rect = rect;
    // The settings above are stored even without a parent, but no view is made and m_created stays
    // as it was.
    if (!parent) return 0;
    if (kind != WND_TYPE_EDIT && kind != WND_TYPE_LIST) return m_created;
    m_view = parent->CreateTraceView(static_cast<WND_TYPE>(kind), rect, id, fontFace);
    m_created = m_view ? 1 : 0;
    return m_created;
}

void COutput::SetRect(const BnRect& rect)
{
    m_rect.left = rect.left;
    m_rect.top = rect.top;
    // A right or bottom edge of zero or less leaves the stored edge alone, while left and top are
    // taken as given.
    if (rect.right > 0) m_rect.right = rect.right;
    if (rect.bottom > 0) m_rect.bottom = rect.bottom;
}

void COutput::Size(int cx, int cy)
{
    if (!m_created || !m_view) return;
    // A stored edge of 0 means "follow the window": with left 10, right 0 and cx 300 the view
    // becomes 290 wide.
    int right = m_rect.right ? m_rect.right : cx;
    int bottom = m_rect.bottom ? m_rect.bottom : cy;
    m_view->MoveWindow(m_rect.left, m_rect.top, right - m_rect.left, bottom - m_rect.top);
}

int COutput::ShowWindow(int show)
{
    if (!m_created || !m_view) return 0;
    return m_view->ShowWindow(show != 0) ? 1 : 0;
}

void COutput::Write(const char* format, ...)
{
    if (!m_created) return;
    std::va_list args;
    va_start(args, format);
    std::string line = BnFormatV(format, args);
    va_end(args);
    WriteLine(line);
}

void COutput::WriteLine(const std::string& line)
{
    if (!m_created) return;
    if (m_kind == WND_TYPE_EDIT) {
        // The edit view shows the newest line on top, so the whole text is rebuilt for each line;
        // the list view appends instead.
        m_text = line + "\n" + m_text;
        if (m_view) m_view->SetText(m_text);
    } else {
        m_items.push_back(line);
        if (m_view) {
            m_view->AddString(line);
            int width = m_view->MeasureText(line);
            // The scroll range only grows, to the widest line so far plus 5: a line measured at
            // 100 sets 105, and a later one of 80 changes nothing. Empty resets it.
            if (m_extent < width + 5) {
                m_extent = width + 5;
                m_view->SetHorizontalExtent(m_extent);
            }
            // Selecting the last entry moves the selection along with the newest line.
            m_view->SetCurSel(static_cast<int>(m_items.size()) - 1);
        }
    }
    if (m_file) {
        std::fputs(line.c_str(), m_file);
        std::fputc('\n', m_file);
        std::fflush(m_file);
        ::fdatasync(fileno(m_file));  // the file is complete up to the last line, even after a crash
    }
}

void COutput::Empty()
{
    if (!m_created) return;
    if (m_kind == WND_TYPE_EDIT) {
        m_text.clear();
        if (m_view) m_view->SetText(m_text);
    } else {
        m_items.clear();
        m_extent = 0;
        if (m_view) {
            m_view->ResetContent();
            m_view->SetHorizontalExtent(0);
        }
    }
}

void COutput::SetFile(const std::string& path)
{
    // The first file that opens is kept until the destructor; later calls are ignored. After a
    // failed open m_file is still null, so another call may try again.
    if (path.empty() || m_file) return;
    // Append mode keeps the protocols of earlier runs in the same file.
    m_file = std::fopen(path.c_str(), "ab");
    if (!m_file) return;
    std::time_t now = (m_clock ? m_clock : &BnClock())->Now();
    std::tm local {};
    localtime_r(&now, &local);
    std::fputs(ProtocolHeader(local).c_str(), m_file);
}
