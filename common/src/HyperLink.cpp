/*
 * Holds the state of a hyperlink control and opens its URL with xdg-open. The setters store a
 * value and, where the display depends on it, update the view attached by PreSubclassWindow;
 * without a view they only store. A click runs GotoURL, whose result either marks the link as
 * visited or is turned into an error message. Children that outlast the wait are kept in a list
 * shared by all links and collected when a URL is next opened.
 */
#include <bncommon/HyperLink.h>

#include <bncommon/Clock.h>
#include <bncommon/UiHost.h>

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// xdg-open normally hands the URL to the handler and ends at once; a handler
// that keeps it waiting counts as opened after this long, and the child is
// collected by a later call.
constexpr std::uint64_t kOpenWaitMs = 5000;
// At this interval a wait of 5000 ms comes to about 500 checks at most.
constexpr unsigned kOpenPollMs = 10;

std::vector<pid_t>& PendingChildren()
{
    static std::vector<pid_t> pending;
    return pending;
}

// Collects ended children without blocking, so that they do not remain as zombies. Those still
// running stay in the list.
void ReapPending()
{
    auto& pending = PendingChildren();
    for (auto it = pending.begin(); it != pending.end();) {
        int status = 0;
        pid_t r = ::waitpid(*it, &status, WNOHANG);
        // ECHILD means that there is no such child left to wait for, so the entry would never
        // complete and is dropped as well.
        if (r == *it || (r < 0 && errno == ECHILD)) {
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
}

// Takes the error number that posix_spawnp returns and maps it to the link codes that ErrorText
// describes.
int CodeForSpawnError(int error)
{
    switch (error) {
    case ENOENT: return BN_LINK_NO_ASSOC;  // no xdg-open: nothing can open the URL
    case EACCES:
    case EPERM: return BN_LINK_ACCESS_DENIED;
    case ENOMEM:
    case EAGAIN: return BN_LINK_NO_MEMORY;
    default: return BN_LINK_OUT_OF_RESOURCES;
    }
}

// xdg-open's exit status: 1 bad arguments, 2 a file named does not exist,
// 3 a required tool is missing, 4 the handler failed.
int CodeForExitStatus(int status)
{
    // Signals and unlisted exit codes become negative, so they count as failures and stay apart
    // from the link codes: signal 9 gives -137, exit status 7 gives -7.
    if (WIFSIGNALED(status)) return -(128 + WTERMSIG(status));
    if (!WIFEXITED(status)) return BN_LINK_OUT_OF_RESOURCES;
    switch (WEXITSTATUS(status)) {
    case 0: return BN_LINK_OK;
    case 1: return BN_LINK_ASSOC_INCOMPLETE;
    case 2: return BN_LINK_FILE_NOT_FOUND;
    case 3:
    case 4: return BN_LINK_NO_ASSOC;
    default: return -WEXITSTATUS(status);
    }
}

}  // namespace

CHyperLink::CHyperLink() = default;

CHyperLink::~CHyperLink() = default;

void CHyperLink::SetURL(const std::string& url)
{
    m_strURL = url;
    if (m_pView) {
        // The text has changed, so the control is fitted again before the tooltip gets the new
        // URL.
        if (m_bAdjustToFit) m_pView->FitToText();
        m_pView->SetToolTipText(m_strURL);
    }
}

void CHyperLink::SetColors(BnColor link, BnColor visited)
{
    m_crLinkColour = link;
    m_crVisitedColour = visited;
    if (m_pView) m_pView->Redraw();
}

void CHyperLink::SetVisited(bool visited)
{
    m_bVisited = visited;
    if (m_pView) m_pView->Redraw();
}

void CHyperLink::SetUnderline(bool underline)
{
    m_bUnderline = underline;
    if (m_pView) {
        // The font has to be changed before the redraw for the new style to show.
        m_pView->SetUnderlinedFont(m_bUnderline);
        m_pView->Redraw();
    }
}

void CHyperLink::SetAutoSize(bool autoSize)
{
    m_bAdjustToFit = autoSize;
    // Turning the option off leaves the control at its present size.
    if (m_pView && m_bAdjustToFit) m_pView->FitToText();
}

void CHyperLink::SetToolTipColors(BnColor text, BnColor background)
{
    m_crToolTipText = text;
    m_crToolTipBk = background;
}

// Attaches the view and lets URL and control text fill each other in: an empty URL takes the text,
// and an empty text takes the URL. If both are set, each keeps its own value. The font is set
// before the fitting, which may depend on it.
void CHyperLink::PreSubclassWindow(IBnLinkView* view, std::string& controlText)
{
    m_pView = view;
    if (m_strURL.empty()) m_strURL = controlText;
    if (controlText.empty()) controlText = m_strURL;
    if (m_pView) {
        m_pView->SetUnderlinedFont(m_bUnderline);
        if (m_bAdjustToFit) m_pView->FitToText();
        m_pView->SetToolTipText(m_strURL);
    }
}

int CHyperLink::OnClicked()
{
    int result = GotoURL(m_strURL, 1);
    // Results above 32 mean success; 32 and below, negative ones included, are errors.
    if (result > 32) {
        SetVisited(true);
    } else {
        BnUiHost().Beep(MB_ICONEXCLAMATION);
        ReportError(result);
    }
    return result;
}

// Computes the control's rectangle around its text; without auto-size the given one is returned
// unchanged. With a width from 0 to 100 and text 40 wide, centring gives 30 to 70 and right
// alignment 60 to 100. Nothing is clipped, so text that is wider than the rectangle extends beyond
// it.
BnRect CHyperLink::PositionWindow(const BnRect& rect, int textWidth, int textHeight, BnTextAlign align,
                                  bool vcenter) const
{
    if (!m_bAdjustToFit) return rect;
    BnRect r = rect;
    switch (align) {
    case BnTextAlign::Left: r.left = rect.left; break;
    case BnTextAlign::Center: r.left = rect.left + (rect.right - rect.left - textWidth) / 2; break;
    case BnTextAlign::Right: r.left = rect.right - textWidth; break;
    }
    r.right = r.left + textWidth;
    r.top = vcenter ? rect.top + (rect.bottom - rect.top - textHeight) / 2 : rect.top;
    r.bottom = r.top + textHeight;
    return r;
}

// Starts the opener and waits up to kOpenWaitMs for its exit status, blocking the caller
// meanwhile. The URL is passed as one argument with no shell in between, so its characters are not
// interpreted by one.
int CHyperLink::GotoURL(const std::string& url, int /*show*/)
{
    ReapPending();
    // Local copies, because argv needs pointers to writable characters.
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    int error = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) return CodeForSpawnError(error);

    IBnClock& clock = BnClock();
    const std::uint64_t start = clock.TickMs();
    while (true) {
        int status = 0;
        // Polled without blocking so that the time limit can be checked between attempts; an
        // interrupted call is simply repeated after the pause.
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return CodeForExitStatus(status);
        if (r < 0 && errno == ECHILD) return BN_LINK_OK;  // collected elsewhere: it did start
        if (r < 0 && errno != EINTR) return BN_LINK_OUT_OF_RESOURCES;
        if (clock.TickMs() - start >= kOpenWaitMs) break;
        clock.SleepMs(kOpenPollMs);
    }
    // The child is still running: its id is kept for ReapPending, and the link counts as opened.
    PendingChildren().push_back(pid);
    return BN_LINK_OK;
}

std::string CHyperLink::ErrorText(int code)
{
    switch (code) {
    case 0: return "The operating system is out of memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied access to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).";
    case 26: return "A sharing violation occurred. ";
    case 27: return "The filename association is incomplete or invalid.";
    case 28: return "The DDE transaction could not be completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not be completedbecause other\nDDE transactions were being processed.";
    case 31: return "There is no application associated with the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    // Also covers the negative codes made from signals and exit statuses, and shows their number.
    default: return BnFormat("Unknown Error (%d) occurred.", code);
    }
}

void CHyperLink::ReportError(int code)
{
    BnMessageBox("Unable to open hyperlink:\n\n" + ErrorText(code), MB_OK | MB_ICONEXCLAMATION);
}
