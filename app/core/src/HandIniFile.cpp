/*
 * Reads INI text typed by hand. Tidy first removes blanks around section names, keys and values,
 * then m_ini parses the result and answers the lookups. Loading replaces what was there before.
 */
#include <appcore/HandIniFile.h>

#include <bncommon/Profile.h>

#include <fstream>
#include <sstream>

namespace {

std::string TrimBlanks(const std::string& s)
{
    const char* blanks = " \t";
    const std::size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

}  // namespace

// Only the first '=' divides a line: " Name = A = B " becomes "Name=A = B", and "[ Disc ]" becomes
// "[Disc]". Each line, the last one too, ends in a newline.
std::string CHandIniFile::Tidy(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = TrimBlanks(line);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            line = "[" + TrimBlanks(line.substr(1, line.size() - 2)) + "]";
        } else if (const std::size_t eq = line.find('='); eq != std::string::npos) {
            line = TrimBlanks(line.substr(0, eq)) + "=" + TrimBlanks(line.substr(eq + 1));
        }
        out += line;
        out += '\n';
    }
    return out;
}

// The old contents go first, so a file that cannot be opened leaves the object empty.
bool CHandIniFile::Load(const std::string& path)
{
    m_ini.Reset();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    Parse(text.str());
    return true;
}

void CHandIniFile::Parse(const std::string& text) { m_ini.Parse(Tidy(text)); }

bool CHandIniFile::HasKey(const std::string& section, const std::string& key)
{
    // Two different defaults agree only when the key is present.
    return m_ini.GetValue(section, key, "\x01") == m_ini.GetValue(section, key, "\x02");
}

// def stands in only for a missing key; a key with an empty value still goes through BnAtoi.
int CHandIniFile::GetInt(const std::string& section, const std::string& key, int def)
{
    if (!HasKey(section, key)) return def;
    return BnAtoi(m_ini.GetValue(section, key, ""));
}

// The byte limit applies to def as well.
std::string CHandIniFile::GetString(const std::string& section, const std::string& key, const std::string& def,
                                    std::size_t maxBytes)
{
    return BnCutUtf8(m_ini.GetValue(section, key, def), maxBytes);
}
