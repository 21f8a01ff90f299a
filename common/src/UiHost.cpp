/*
 * Routes dialogs and message boxes to an exchangeable UI host and supplies text formatting and
 * file filter parsing. BnUiHost returns the host set with BnSetUiHost or, when none is set, a
 * built-in one that needs no screen. That built-in host gives fixed answers, so code that asks a
 * question carries on without a user.
 */
#include <bncommon/UiHost.h>

#include <cstdio>

namespace {

CBnHeadlessUiHost& HeadlessHost()
{
    // Made at the first use, so code that runs during static initialisation can already call it.
    static CBnHeadlessUiHost host;
    return host;
}

IBnUiHost* g_host = nullptr;

class CHeadlessCancelBox : public IBnCancelBox {
public:
    void SetTexts(const std::string&, const std::string&) override {}
    void Show(bool) override {}
    bool IsCancelled() const override { return false; }
    void ResetCancelled() override {}
};

}  // namespace

IBnUiHost& BnUiHost() { return g_host ? *g_host : HeadlessHost(); }

// The host is not owned here: it has to stay alive until another one or null is set.
void BnSetUiHost(IBnUiHost* host) { g_host = host; }

int BnMessageBox(const std::string& text, unsigned type, const std::string& caption)
{
    return BnUiHost().MessageBox(text, caption.empty() ? std::string("Trovast") : caption, type);
}

std::string BnFormatV(const char* format, std::va_list args)
{
    std::va_list copy;
    // vsnprintf uses up the argument list it is given. The first try works on a copy so that args
    // is still fresh for the second.
    va_copy(copy, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // n does not count the terminator, so a text of 511 bytes still fits and one of 512 takes the
    // longer way below.
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    // One byte more for the terminator that vsnprintf writes; the resize afterwards drops it
    // again.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string BnFormat(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string out = BnFormatV(format, args);
    va_end(args);
    return out;
}

std::vector<BnFileFilter> BnParseFileFilter(const std::string& filter)
{
    std::vector<BnFileFilter> out;
    std::vector<std::string> parts;
    std::size_t pos = 0;
    // The end position itself counts, so text ending in a bar yields one more empty part:
    // "A|*.a||" splits into "A", "*.a", "" and "".
    while (pos <= filter.size()) {
        std::size_t bar = filter.find('|', pos);
        if (bar == std::string::npos) bar = filter.size();
        parts.push_back(filter.substr(pos, bar - pos));
        pos = bar + 1;
    }
    // The list ends at the first empty description (the doubled bar).
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;
        out.push_back({parts[i], parts[i + 1]});
    }
    return out;
}

int CBnHeadlessUiHost::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    if (m_echo) std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    // Questions get the declining answer: No to yes/no, Abort to abort/retry/ignore, and Cancel to
    // the types not listed. Nothing is confirmed without a user.
    switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;
    }
}

BnFileDialogResult CBnHeadlessUiHost::FileDialog(const BnFileDialogRequest&) { return {}; }

bool CBnHeadlessUiHost::BrowseForFolder(std::string&, const std::string&) { return false; }

BnInputBoxResult CBnHeadlessUiHost::InputBox(const BnInputBoxRequest& request)
{
    BnInputBoxResult r;
    r.value = request.value;
    return r;
}

std::unique_ptr<IBnCancelBox> CBnHeadlessUiHost::CreateCancelBox() { return std::make_unique<CHeadlessCancelBox>(); }
