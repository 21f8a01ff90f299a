#pragma once
// Helpers for the encoding tests: WAV fixtures, module folders, call logs.
#include <trvencode/EncoderModule.h>

#include <testsupport/TestFiles.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace enctest {

inline void PutLe(std::string& s, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

/// A canonical 44-byte-header WAV file.
inline std::string WavBytes(const std::vector<std::int16_t>& samples, int rate = 44100, int channels = 2,
                            int bits = 16)
{
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string s = "RIFF";
    PutLe(s, 36 + dataBytes, 4);
    s += "WAVEfmt ";
    PutLe(s, 16, 4);
    PutLe(s, 1, 2);
    PutLe(s, static_cast<std::uint32_t>(channels), 2);
    PutLe(s, static_cast<std::uint32_t>(rate), 4);
    PutLe(s, static_cast<std::uint32_t>(rate * channels * bits / 8), 4);
    PutLe(s, static_cast<std::uint32_t>(channels * bits / 8), 2);
    PutLe(s, static_cast<std::uint32_t>(bits), 2);
    s += "data";
    PutLe(s, dataBytes, 4);
    s.append(reinterpret_cast<const char*>(samples.data()), dataBytes);
    return s;
}

/// Stereo samples of a 440 Hz / 660 Hz tone pair.
inline std::vector<std::int16_t> Tone(std::size_t frames, int rate = 44100)
{
    std::vector<std::int16_t> s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        s[2 * i] = static_cast<std::int16_t>(8000 * __builtin_sin(2 * 3.14159265358979 * 440 * t));
        s[2 * i + 1] = static_cast<std::int16_t>(8000 * __builtin_sin(2 * 3.14159265358979 * 660 * t));
    }
    return s;
}

/// A folder holding copies of built modules under chosen names, searched
/// alone (no library path).
class ModuleFolder {
public:
    ModuleFolder() : m_dir(testfiles::MakeTempDir("modules"))
    {
        EncoderModuleSearch s;
        s.folders.push_back(m_dir);
        s.useLibraryPath = false;
        BnSetEncoderModuleSearch(&s);
    }
    ~ModuleFolder() { BnSetEncoderModuleSearch(nullptr); }
    /// Copies `built` (a file name in the build's bin folder or a path) to `name`.
    void Add(const std::string& built, const std::string& name) const
    {
        const std::string from = built.find('/') == std::string::npos ? testfiles::BinDir() + "/" + built : built;
        std::filesystem::copy_file(from, m_dir + "/" + name, std::filesystem::copy_options::overwrite_existing);
    }
    const std::string& Dir() const { return m_dir; }

private:
    std::string m_dir;
};

/// The call log the fake modules write.
class CallLog {
public:
    CallLog() : m_path(testfiles::MakeTempDir("log") + "/calls.log") { ::setenv("FAKE_ENC_LOG", m_path.c_str(), 1); }
    ~CallLog() { ::unsetenv("FAKE_ENC_LOG"); }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        if (!testfiles::Exists(m_path)) return out;
        const std::string all = testfiles::ReadFile(m_path);
        std::size_t pos = 0;
        while (pos < all.size()) {
            const std::size_t nl = all.find('\n', pos);
            out.push_back(all.substr(pos, nl - pos));
            if (nl == std::string::npos) break;
            pos = nl + 1;
        }
        return out;
    }
    void Clear() const { std::remove(m_path.c_str()); }

private:
    std::string m_path;
};

}  // namespace enctest
