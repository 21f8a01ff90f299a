/*
 * Gives a fuzzing process its own folder tree and the file helpers that work with it. The first
 * call to Environment() does the one-time setup, and later calls only hand back the path kept in
 * g_root. CleanDir() goes through Environment(), so it can be called first. SplitParts() touches
 * no files.
 */
#include "FuzzSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fuzzsupport {
namespace {

class QuietHost : public CBnHeadlessUiHost {
public:
    QuietHost() { SetEcho(false); }
};

std::string g_root;

void RemoveRoot()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of an exit handler, which
    // would end in std::terminate.
    if (!g_root.empty()) std::filesystem::remove_all(g_root, ec);
}

}  // namespace

const std::string& Environment()
{
    // A non-empty g_root doubles as the "already set up" mark. No lock guards it, so the first
    // call has to finish before other threads call in.
    if (!g_root.empty()) return g_root;
    // TROVAST_FUZZ_TMP (tools/fuzz.sh sets it), else memory-backed /dev/shm:
    // the targets write small files on every input.
    const char* base = std::getenv("TROVAST_FUZZ_TMP");
    if (!base || !*base) base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string templ = std::string(base) + "/trovast-fuzz.XXXXXX";
    // mkdtemp replaces the six X in place, so templ holds the real name afterwards.
    if (!::mkdtemp(templ.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_root = templ;
    std::atexit(RemoveRoot);
    for (const char* sub : {"/home", "/config", "/data", "/runtime"})
        std::filesystem::create_directories(g_root + sub);
    ::setenv("HOME", (g_root + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (g_root + "/runtime").c_str(), 1);
    ::unsetenv("TROVAST_VIRTUAL_DRIVES");
    static QuietHost host;
    BnSetUiHost(&host);
    static CBnManualClock clock;
    BnSetClock(&clock);
    return g_root;
}

std::string CleanDir(const std::string& hint)
{
    const std::string dir = Environment() + "/" + hint;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    return dir;
}

void WriteFile(const std::string& path, std::string_view data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> SplitParts(const std::uint8_t* data, std::size_t size, std::size_t count)
{
    std::vector<std::string> parts(count);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t part = 0;
    while (!text.empty()) {
        std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol == std::string_view::npos ? text.size() : eol + 1);
        text.remove_prefix(line.size());
        std::string_view bare = line;
        while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.remove_suffix(1);
        // Separators count only while parts remain: with count 2, "a\n~~~\nb\n~~~\nc" gives "a\n"
        // and "b\n~~~\nc". Non-empty input needs a count of at least 1.
        if (bare == "~~~" && part + 1 < count) {
            ++part;
            continue;
        }
        parts[part] += line;
    }
    return parts;
}

}  // namespace fuzzsupport
