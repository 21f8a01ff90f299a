// TrovastDb.ini (edited by hand): whatever names it gives, a configuration
// that passes the name check makes a query whose only parameter is the
// barcode and whose names stay inside their brackets.
#include "../FuzzSupport.h"

#include <appcore/DbSelection.h>
#include <bncommon/WindowsDir.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::Environment();
    static const std::string file = [] {
        std::string dir;
        BnGetWindowsDir(dir);
        return dir + "/TrovastDb.ini";
    }();
    fuzzsupport::WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    const DbConfig c = DbConfig::Load();
    if (!c.BadName().empty()) return 0;  // refused before any query is made

    const std::string q = c.Query();
    // Walk the query: outside brackets it must read exactly as the fixed text.
    std::string outside;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < q.size(); ++i) {
        if (q[i] == '[') {
            const std::size_t end = q.find(']', i + 1);
            FUZZ_CHECK(end != std::string::npos, "unclosed name in \"%s\"", q.c_str());
            names.push_back(q.substr(i + 1, end - i - 1));
            outside += "[]";
            i = end;
        } else {
            outside += q[i];
        }
    }
    FUZZ_CHECK(outside == "SELECT * FROM [] WHERE [] = ? ORDER BY [], []", "query \"%s\" has another shape",
               q.c_str());
    // (The query is C text: a name is taken up to a NUL byte, as the driver would.)
    auto cut = [](const std::string& s) { return std::string(s.c_str()); };
    FUZZ_CHECK(names.size() == 4 && names[0] == cut(c.table) && names[1] == cut(c.colBarcode) &&
                   names[2] == cut(c.colCdNumber) && names[3] == cut(c.colTrack),
               "names changed in \"%s\"", q.c_str());
    return 0;
}
