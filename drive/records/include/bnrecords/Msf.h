#pragma once
// Disc time in minutes, seconds and frames (1 frame = 1/75 s = one 2352-byte
// audio sector). Disc positions are absolute: frame = logical block address
// + 150 (the two-second lead-in offset). The layout is fixed because the
// value is embedded byte for byte in the TOC record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

class CMSF {
public:
    /// Frames per second and per minute, and the lead-in offset of absolute positions.
    static constexpr int kFramesPerSecond = 75;
    static constexpr int kFramesPerMinute = 4500;
    static constexpr int kLeadIn = 150;
    /// The largest block number the record holds: 255:59.74.
    static constexpr int kMaxBlocks = 255 * kFramesPerMinute + 59 * kFramesPerSecond + 74;

    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
    std::uint8_t frames = 0;
    char timeText[9];  // written by GetTimeStr; untouched by the constructor

    CMSF() {}  // NOLINT: timeText is deliberately left as it is
    CMSF(const CMSF& other) { Copy(other); }
    CMSF& operator=(const CMSF& other)
    {
        Copy(other);
        return *this;
    }
    CMSF& operator=(int blocks)
    {
        SetB(blocks);
        return *this;
    }

    /// Sets the time from a block number. A negative number, or one beyond
    /// 255:59.74 that the record cannot hold, leaves the value unchanged.
    void SetB(long long blocks)
    {
        if (blocks < 0 || blocks > kMaxBlocks) return;
        const int b = static_cast<int>(blocks);
        minutes = static_cast<std::uint8_t>(b / kFramesPerMinute);
        const int r = b - minutes * kFramesPerMinute;
        seconds = static_cast<std::uint8_t>(r / kFramesPerSecond);
        frames = static_cast<std::uint8_t>(r % kFramesPerSecond);
    }
    std::uint32_t GetB() const
    {
        return static_cast<std::uint32_t>(minutes) * kFramesPerMinute + seconds * kFramesPerSecond + frames;
    }

    void Add(const CMSF& other) { SetB(static_cast<long long>(GetB()) + other.GetB()); }
    void AddB(int n) { SetB(static_cast<long long>(GetB()) + n); }
    void AddM(short n) { SetB((static_cast<long long>(minutes + n) * 60 + seconds) * kFramesPerSecond + frames); }
    void AddS(short n) { SetB((static_cast<long long>(minutes) * 60 + seconds + n) * kFramesPerSecond + frames); }
    void AddF(short n) { SetB(static_cast<long long>(GetB()) + n); }
    /// this = a - b; a negative difference keeps the old value.
    void SetDiff(const CMSF& a, const CMSF& b)
    {
        SetB((static_cast<long long>(a.minutes - b.minutes) * 60 + a.seconds - b.seconds) * kFramesPerSecond +
             a.frames - b.frames);
    }

    void SetM(std::uint8_t m) { minutes = m; }
    void SetS(std::uint8_t s) { seconds = s; }
    void SetF(std::uint8_t f) { frames = f; }
    void SetMSF(std::uint8_t m, std::uint8_t s, std::uint8_t f)
    {
        minutes = m;
        seconds = s;
        frames = f;
    }
    std::uint8_t GetM() const { return minutes; }
    std::uint8_t GetS() const { return seconds; }
    std::uint8_t GetF() const { return frames; }

    /// "%02u:%02u.%02u" in the object's own buffer, which the next call
    /// overwrites. A time of 100 minutes or more needs 9 characters and is cut
    /// to the 8 that the buffer holds.
    char* GetTimeStr()
    {
        const std::string text = GetTimeCStr();
        const std::size_t n = text.size() < sizeof timeText ? text.size() : sizeof timeText - 1;
        std::memcpy(timeText, text.data(), n);
        timeText[n] = '\0';
        return timeText;
    }
    /// The full time text, never cut.
    std::string GetTimeCStr() const
    {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02u:%02u.%02u", static_cast<unsigned>(minutes),
                      static_cast<unsigned>(seconds), static_cast<unsigned>(frames));
        return buf;
    }

private:
    void Copy(const CMSF& other)
    {
        minutes = other.minutes;
        seconds = other.seconds;
        frames = other.frames;
    }
};

static_assert(sizeof(CMSF) == 12);
static_assert(offsetof(CMSF, minutes) == 0);
static_assert(offsetof(CMSF, seconds) == 1);
static_assert(offsetof(CMSF, frames) == 2);
static_assert(offsetof(CMSF, timeText) == 3);
