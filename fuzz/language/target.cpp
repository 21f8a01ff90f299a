// Language files: a translation the format guard lets through formats the
// arguments the program passes with the built-in text without fault.
#include "../FuzzSupport.h"

#include <appcore/LanguageFile.h>
#include <appcore/LanguageTexts.h>

#include <cstdarg>
#include <filesystem>

namespace {

// What a built-in conversion takes. Integer conversions get a long: the
// x86-64 calling convention passes int and long in one 64-bit slot, so an
// int conversion reads its low half. That keeps the dispatch below small.
enum class Kind { Word, Double, Text };

// The conversions of a well-formed built-in format (flags, width,
// precision, length, type); a star takes a word of its own.
std::vector<Kind> Arguments(const char* format)
{
    std::vector<Kind> kinds;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0'", *p)) ++p;
        if (*p == '*') kinds.push_back(Kind::Word), ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '.') {
            ++p;
            if (*p == '*') kinds.push_back(Kind::Word), ++p;
            while (*p >= '0' && *p <= '9') ++p;
        }
        while (*p && std::strchr("hlLqjzt", *p)) ++p;
        if (!*p) break;
        if (std::strchr("sp", *p)) kinds.push_back(Kind::Text);
        else if (std::strchr("fFeEgGaA", *p)) kinds.push_back(Kind::Double);
        else kinds.push_back(Kind::Word);
    }
    return kinds;
}

char g_out[4096];
const char* const g_text = "Aa";

template <class... A>
void Format(const std::string& format, const std::vector<Kind>& kinds, std::size_t i, A... args)
{
    if constexpr (sizeof...(A) > 0) {
        if (i == kinds.size()) {
            std::snprintf(g_out, sizeof g_out, format.c_str(), args...);
            return;
        }
    }
    if constexpr (sizeof...(A) < 6) {
        switch (kinds[i]) {
        case Kind::Word: return Format(format, kinds, i + 1, args..., 7L + static_cast<long>(i));
        case Kind::Double: return Format(format, kinds, i + 1, args..., 2.5);
        case Kind::Text: return Format(format, kinds, i + 1, args..., g_text);
        }
    }
    FUZZ_CHECK(false, "a built-in text with more than 6 arguments: extend the harness");
}

void Check(const std::string& translated, const char* builtIn)
{
    if (!builtIn || translated == builtIn) return;
    const std::vector<Kind> kinds = Arguments(builtIn);
    if (kinds.empty()) return;  // not a format
    Format(translated, kinds, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string root = fuzzsupport::Environment();
    static const std::string dir = [] {
        const std::string d = fuzzsupport::CleanDir("language");
        std::filesystem::create_directories(d + "/lng");
        fuzzsupport::WriteFile(d + "/lng/trv.FUZZ.lng", "");
        return d;
    }();
    fuzzsupport::WriteFile(dir + "/lng/trv.FUZZ.lng", std::string_view(reinterpret_cast<const char*>(data), size));
    CLanguageFile language;
    language.Setup(dir);
    FUZZ_CHECK(language.Load("FUZZ"), "the language file did not load");

    for (const BuiltInText& t : BuiltInStrings()) Check(language.GetText(t.id), t.text);
    for (const BuiltInText& t : BuiltInDialogTexts()) Check(language.GetDialogText(t.id), t.text);
    for (const BuiltInText& t : BuiltInMenuTexts()) Check(language.GetMenuText(t.id, t.text), t.text);
    for (const BuiltInText& t : BuiltInMenuMessages()) Check(language.GetMenuMessage(t.id, t.text), t.text);
    for (const BuiltInText& t : BuiltInToolTips()) Check(language.GetToolTip(t.id, t.text), t.text);
    return 0;
}
