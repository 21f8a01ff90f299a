// CDDB query answers (200 exact match, 210/211 lists), as they come off the
// wire in ISO-8859-1: every match the client keeps has a disc id and a
// category that can go into the read request unchanged.
#include "../TextChecks.h"

#include <CddbText.h>
#include <bncommon/IniFile.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::Environment();
    const std::string answer = bncddb::Latin1ToUtf8(std::string(reinterpret_cast<const char*>(data), size));
    FUZZ_CHECK(fuzzsupport::IsUtf8(answer), "the converted answer is not UTF-8");
    const int code = BnAtoi(answer.substr(0, 3));
    if (code != 200 && code != 210 && code != 211) return 0;
    int rejected = 0;
    const auto matches = bncddb::ParseQueryMatches(code, answer, &rejected);
    FUZZ_CHECK(rejected >= 0, "%d rejected lines", rejected);
    for (const auto& m : matches) {
        FUZZ_CHECK(bncddb::IsDiscIdText(m.discId) && m.discId.size() == 8, "disc id \"%s\"", m.discId.c_str());
        FUZZ_CHECK(bncddb::IsCategoryText(m.category), "category \"%s\"", m.category.c_str());
        FUZZ_CHECK(fuzzsupport::IsUtf8(m.title), "title is not UTF-8");
        FUZZ_CHECK(m.title.find('\n') == std::string::npos && m.title.find('\r') == std::string::npos,
                   "title \"%s\" spans lines", m.title.c_str());
    }
    return 0;
}
