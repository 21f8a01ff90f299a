/*
 * Creates files that did not exist before, under random names. BnCreateTempFile draws a name from
 * BnRandomFileName, tries it with BnCreateNewFile and draws again if the name is taken. The result
 * is an open descriptor the caller has to close, or -1 with errno set.
 */
#include <bncommon/NewFile.h>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

std::string BnRandomFileName(const std::string& folder, const std::string& prefix, const std::string& suffix)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint8_t bytes[12] = {};
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted, so the loop goes on until
    // the array is full; EINTR simply tries again.
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // No random source at all: the clock and the process still make the
            // name hard to guess, and O_EXCL keeps a planted name harmless.
            timespec ts {};
            ::clock_gettime(CLOCK_MONOTONIC, &ts);
            std::uint64_t x = static_cast<std::uint64_t>(ts.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^
                              reinterpret_cast<std::uintptr_t>(&ts);
            for (std::size_t i = got; i < sizeof bytes; ++i) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                bytes[i] = static_cast<std::uint8_t>(x);
            }
            got = sizeof bytes;
        }
    }
    std::string name = folder.empty() ? std::string() : folder + "/";
    name += prefix;
    // The terminating zero of kChars is not counted, which leaves 62 characters: byte 200 gives
    // 200 % 62 = 14, the letter 'o'.
    for (std::uint8_t b : bytes) name += kChars[b % (sizeof kChars - 1)];
    name += suffix;
    return name;
}

int BnCreateNewFile(const std::string& path, int flags, mode_t mode)
{
    return ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

int BnCreateTempFile(const std::string& folder, const std::string& prefix, const std::string& suffix, int flags,
                     mode_t mode, std::string& path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = BnRandomFileName(folder, prefix, suffix);
        const int fd = BnCreateNewFile(path, flags, mode);
        // Only a name collision is worth another draw; an error such as a folder that does not
        // exist would repeat, so it returns at once with its errno.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}
