#pragma once
// Shared by the fuzz targets and by their replay programs: a private
// temporary home for the process, a quiet UI host, a clock that never
// sleeps, property checks that abort, and a reader over the input bytes.
#include <bncommon/Clock.h>
#include <bncommon/UiHost.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

/// A property every input must keep; a breach is a finding.
#define FUZZ_CHECK(cond, ...)                                                              \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #cond); \
            std::fprintf(stderr, "  " __VA_ARGS__);                                        \
            std::fprintf(stderr, "\n");                                                    \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

namespace fuzzsupport {

/// Sets HOME and the XDG folders to a fresh folder under $TROVAST_FUZZ_TMP,
/// /dev/shm or /tmp,
/// removed at exit; installs a silent UI host and a manual clock. Returns the
/// folder. Safe to call more than once.
const std::string& Environment();

/// A new empty folder under Environment() (same name on every call with the
/// same hint: its contents are removed first).
std::string CleanDir(const std::string& hint);
void WriteFile(const std::string& path, std::string_view data);
std::string ReadFile(const std::string& path);

/// Cuts the input into parts at lines that are exactly "~~~" (so the
/// text formats stay readable in the seed corpora). Always gives `count` parts.
std::vector<std::string> SplitParts(const std::uint8_t* data, std::size_t size, std::size_t count);

/// Reads typed values off the front of the input; zeros once it is used up.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_pos >= m_size; }
    std::size_t Left() const { return m_size - m_pos; }
    std::uint8_t U8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() << 8 | U8()); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(U16()) << 16 | U16(); }
    /// Up to `n` bytes (fewer when the input ends).
    std::string_view Take(std::size_t n)
    {
        if (n > Left()) n = Left();
        std::string_view v(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return v;
    }
    std::string_view Rest() { return Take(Left()); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

}  // namespace fuzzsupport
