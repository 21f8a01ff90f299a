#pragma once
// A drive for the extraction run's tests: serves a generated disc, fails the
// reads it is told to fail, and logs every command.
#include <trvextract/RecordRun.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

/// The sample bytes of block `lba` of the generated disc: never silent.
inline void DiscBlock(std::uint32_t lba, std::uint8_t* out)
{
    for (std::uint32_t f = 0; f < 588; ++f) {
        const std::uint32_t n = lba * 588 + f;
        const auto l = static_cast<std::int16_t>(1000 + (n * 37) % 20000);
        const auto r = static_cast<std::int16_t>(-1000 - (n * 11) % 20000);
        std::memcpy(out + f * 4, &l, 2);
        std::memcpy(out + f * 4 + 2, &r, 2);
    }
}

inline std::string DiscAudio(std::uint32_t lba, std::uint32_t blocks)
{
    std::string s(static_cast<std::size_t>(blocks) * 2352, '\0');
    for (std::uint32_t b = 0; b < blocks; ++b) DiscBlock(lba + b, reinterpret_cast<std::uint8_t*>(&s[b * 2352]));
    return s;
}

class FakeRecordDrive : public IRecordDrive {
public:
    int TestUnitReady() override
    {
        log.push_back("tur");
        return ready ? 1 : 4;
    }
    int SetCDSpeed(std::uint8_t speed) override
    {
        log.push_back("speed " + std::to_string(speed));
        return 1;
    }
    int SetReadMode(std::uint8_t audio) override
    {
        log.push_back("mode " + std::to_string(audio));
        audioMode = audio != 0;
        return 1;
    }
    int ReadCD(std::uint32_t lba, std::uint32_t count, std::uint8_t* buffer, std::uint16_t blockSize) override
    {
        log.push_back("read " + std::to_string(lba) + " " + std::to_string(count));
        reads.push_back(count);
        if (!failures.empty()) {
            const RecordReadError e = failures.front();
            failures.pop_front();
            if (e.responseCode != 0xFF) {
                last = e;
                return 4;
            }
        }
        if (blockSize != 2352) return 4;
        for (std::uint32_t b = 0; b < count; ++b) DiscBlock(lba + b, buffer + b * 2352);
        last = RecordReadError{};
        return 1;
    }
    RecordReadError GetScsiError() override { return last; }
    void ShowScsiError(int status, const char* module, const char* function, const char* action) override
    {
        shown.push_back(std::to_string(status) + " " + module + " " + function + " " + action);
    }

    /// Queues the outcomes of the next reads: a sense to fail with, or Ok().
    static RecordReadError Ok() { return RecordReadError{0xFF, 0, 0, 0}; }

    bool ready = true;
    bool audioMode = false;
    std::deque<RecordReadError> failures;
    RecordReadError last;
    std::vector<std::string> log;
    std::vector<std::uint32_t> reads;
    std::vector<std::string> shown;
};
