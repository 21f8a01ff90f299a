/*
 * Reads and writes single settings in INI files, with no copy held between calls: each call loads
 * the file again, and each change writes it back. CBnProfile works on its own path or, if that is
 * empty, on the default file below the config folder. The BnGetPrivateProfile and
 * BnWritePrivateProfile functions take a file name instead and resolve it with
 * BnPrivateProfilePath. Readers answer with the caller's default when no path can be found,
 * writers with false.
 */
#include <bncommon/Profile.h>

#include <bncommon/IniFile.h>
#include <bncommon/WindowsDir.h>

#include <cstdio>

namespace {

// Checks only that a digit follows the blanks and one optional sign: "12abc" passes, while "abc",
// "-" and an empty text fail and leave out unchanged.
bool ParseInt(const std::string& text, int& out)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    out = BnAtoi(text);
    return true;
}

CIniFile Load(const std::string& path)
{
    CIniFile ini;
    ini.SetPathAbsolute(path);
    ini.ReadFile();
    return ini;
}

// Loads the file for a change; false when it exists but could not be read
// (see CIniFile::ReadFileForUpdate).
bool LoadForWrite(const std::string& path, CIniFile& ini)
{
    ini.SetPathAbsolute(path);
    return ini.ReadFileForUpdate();
}

bool EnsureParent(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    // A path without a slash, or with its only slash in front, has no parent folder that would
    // need making.
    if (slash == std::string::npos || slash == 0) return true;
    return BnMakeDirs(path.substr(0, slash), 0700);
}

}  // namespace

CBnProfile::CBnProfile() = default;

CBnProfile::CBnProfile(std::string path) : m_path(std::move(path)) {}

std::string CBnProfile::DefaultPath()
{
    std::string base = BnGetConfigHome();
    if (base.empty()) return std::string();
    return base + "/BRANNOCK/Trovast.ini";
}

std::string CBnProfile::GetPath() const { return m_path.empty() ? DefaultPath() : m_path; }

int CBnProfile::GetProfileInt(const std::string& section, const std::string& key, int def) const
{
    std::string path = GetPath();
    if (path.empty()) return def;
    CIniFile ini = Load(path);
    // Stands for "no such key" in the lookup below; a key that is absent and a value that is no
    // number both end in def.
    const std::string missing("\x01");
    std::string text = ini.GetValue(section, key, missing);
    int value = def;
    if (text == missing || !ParseInt(text, value)) return def;
    return value;
}

std::string CBnProfile::GetProfileString(const std::string& section, const std::string& key,
                                         const std::string& def) const
{
    std::string path = GetPath();
    if (path.empty()) return def;
    CIniFile ini = Load(path);
    return ini.GetValue(section, key, def);
}

bool CBnProfile::WriteProfileString(const std::string& section, const std::string& key,
                                    const std::string& value) const
{
    std::string path = GetPath();
    if (path.empty() || !EnsureParent(path)) return false;
    CIniFile ini;
    // The file's present content is loaded before the change, since WriteFile puts out what ini
    // holds; going on after a failed read would lose the other settings.
    if (!LoadForWrite(path, ini)) return false;
    ini.SetValue(section, key, value, true);
    return ini.WriteFile();
}

bool CBnProfile::WriteProfileInt(const std::string& section, const std::string& key, int value) const
{
    // The longest int, -2147483648, takes 11 characters and the terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", value);
    return WriteProfileString(section, key, buf);
}

namespace {
const CBnProfile* g_profile = nullptr;
}

const CBnProfile& BnProfile()
{
    // Built with an empty path, so the default path is worked out anew at each use and follows a
    // changed environment.
    static const CBnProfile profile;
    return g_profile ? *g_profile : profile;
}

// The pointer is kept, not the object: the profile has to outlive its use here, and null brings
// back the default one.
void BnSetProfile(const CBnProfile* profile) { g_profile = profile; }

std::string BnCutUtf8(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) return text;
    // text[n] is the first byte to be cut off; if it continues a character, that character has to
    // go as a whole. For "aé" (61 C3 A9) and a limit of 2, text[2] is A9, so n drops to 1 and "a"
    // remains.
    std::size_t n = maxBytes;
    // Step back over continuation bytes so that no character is split: at
    // most three, the most one character has; a longer run is no UTF-8 and
    // is cut where it stands rather than emptying the text.
    const std::size_t floor = n > 3 ? n - 3 : 0;
    while (n > floor && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

std::string BnPrivateProfilePath(const std::string& file)
{
    if (!file.empty() && file.front() == '/') return file;
    // Without the data folder there is no place for a bare name: never fall
    // back to the file system's root or the current folder.
    std::string dir;
    // BnGetWindowsDir makes the data folder if needed, so even reading from a bare file name can
    // create it.
    if (file.empty() || BnGetWindowsDir(dir) == 0) return std::string();
    return dir + "/" + file;
}

int BnGetPrivateProfileInt(const std::string& section, const std::string& key, int def, const std::string& file)
{
    std::string path = BnPrivateProfilePath(file);
    // This check must come first: CBnProfile takes an empty path as "use the default file" and
    // would read settings from there.
    if (path.empty()) return def;
    return CBnProfile(path).GetProfileInt(section, key, def);
}

std::string BnGetPrivateProfileString(const std::string& section, const std::string& key, const std::string& def,
                                      const std::string& file, std::size_t maxChars)
{
    std::string path = BnPrivateProfilePath(file);
    // The limit holds for the default as well, so the result never exceeds maxChars bytes.
    if (path.empty()) return BnCutUtf8(def, maxChars);
    CIniFile ini = Load(path);
    return BnCutUtf8(ini.GetValue(section, key, def), maxChars);
}

bool BnWritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                                 const std::string& file)
{
    std::string path = BnPrivateProfilePath(file);
    if (path.empty()) return false;
    return CBnProfile(path).WriteProfileString(section, key, value);
}

bool BnDeletePrivateProfileKey(const std::string& section, const std::string& key, const std::string& file)
{
    std::string path = BnPrivateProfilePath(file);
    CIniFile ini;
    if (path.empty() || !LoadForWrite(path, ini)) return false;
    // When the deletion reports false the file is left unwritten.
    if (!ini.DeleteValue(section, key)) return false;
    return ini.WriteFile();
}

bool BnDeletePrivateProfileSection(const std::string& section, const std::string& file)
{
    std::string path = BnPrivateProfilePath(file);
    CIniFile ini;
    if (path.empty() || !LoadForWrite(path, ini)) return false;
    if (!ini.DeleteKey(section)) return false;
    return ini.WriteFile();
}
