#pragma once
// INI files that users write by hand (batch files, TrovastDb.ini). They are
// read as the platform's profile reading reads them: blanks around section
// names, entry names and values do not count, names compare without regard
// to case, and a missing key is told apart from one that holds 0. The INI
// class underneath stays byte-exact; only the text handed to it is tidied.
#include <bncommon/IniFile.h>

#include <string>

class CHandIniFile {
public:
    /// False when the file cannot be read (the contents are then empty).
    bool Load(const std::string& path);
    void Parse(const std::string& text);
    bool HasKey(const std::string& section, const std::string& key);
    /// The decimal value of a present key (0 when it holds no number), else `def`.
    int GetInt(const std::string& section, const std::string& key, int def);
    /// The text of a key, else `def`; at most `maxBytes` bytes (cut at a
    /// UTF-8 character boundary).
    std::string GetString(const std::string& section, const std::string& key, const std::string& def = std::string(),
                          std::size_t maxBytes = std::string::npos);

    /// Each line with its blanks removed: around the line, inside the
    /// brackets of a section header, and around the name and the value of an
    /// entry.
    static std::string Tidy(const std::string& text);

private:
    CIniFile m_ini;
};
