// Encoding benchmark: streaming MP3 encoding through lame_enc.so (the
// adapter, in bursts of 27 blocks as during extraction) against the encoder's
// own command line program, on the same audio and settings (192 kbit/s CBR,
// stereo). Reported as a ratio; 1.0 or more means no overhead from the adapter.
//
//   trovast_encode_bench [seconds=120] [folder]
#include <trvencode/SaveMp3.h>

#include <bncommon/Profile.h>
#include <bncommon/UiHost.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Appends the low bytes of v, least significant first, whatever the host's byte order: 44100
// (0xAC44) in 4 bytes becomes 44 AC 00 00.
void PutLe(std::string& s, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A WAV file of music-like content: a few tones with a slow beat.
void MakeWav(const std::string& path, int seconds)
{
    // A frame is one left and one right 16-bit sample, 4 bytes together, so 120 seconds make
    // 5,292,000 frames and 21,168,000 bytes of data.
    const std::uint32_t frames = static_cast<std::uint32_t>(seconds) * 44100;
    std::string s = "RIFF";
    // The RIFF size leaves out the 8 bytes up to and including itself: 44 header bytes less 8 is
    // 36, plus the samples.
    PutLe(s, 36 + frames * 4, 4);
    s += "WAVEfmt ";
    PutLe(s, 16, 4);
    PutLe(s, 1, 2);
    PutLe(s, 2, 2);
    PutLe(s, 44100, 4);
    PutLe(s, 176400, 4);
    PutLe(s, 4, 2);
    PutLe(s, 16, 2);
    s += "data";
    PutLe(s, frames * 4, 4);
    s.reserve(s.size() + frames * 4);
    unsigned noise = 12345;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        const double env = 0.5 + 0.5 * std::sin(2 * M_PI * 2 * t);
        // Unsigned arithmetic wraps by definition, and the fixed seed makes the noise the same in
        // every run.
        noise = noise * 1103515245 + 12345;
        const double n = ((noise >> 16) & 0x7FFF) / 32768.0 - 0.5;
        // The tones reach at most 0.5 and the noise 0.025, so the peak is about 17,200 of 32,767
        // and the 16-bit conversion can't overflow.
        const double l = env * (0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 661 * t)) + 0.05 * n;
        const double r = env * (0.3 * std::sin(2 * M_PI * 330 * t) + 0.2 * std::sin(2 * M_PI * 989 * t)) + 0.05 * n;
        PutLe(s, static_cast<std::uint16_t>(static_cast<std::int16_t>(l * 32767)), 2);
        PutLe(s, static_cast<std::uint16_t>(static_cast<std::int16_t>(r * 32767)), 2);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(s.data(), 1, s.size(), f);
    std::fclose(f);
}

// Times the whole job, from creating the encoder to closing the stream, to match the command
// line's figure, which includes starting the program. Any encoder failure ends the benchmark.
double Adapter(const std::string& wav, const std::string& mp3)
{
    const auto t0 = std::chrono::steady_clock::now();
    CSaveMp3 w;
    if (!w.SetEncoder(ENCODER_LAME, false)) {
        std::fprintf(stderr, "%s\n", w.ErrorText().c_str());
        std::exit(1);
    }
    if (!w.OpenStream(mp3, 27 * 2352, 192)) std::exit(1);
    // The stream is given bare samples, so reading starts after the 44-byte header that MakeWav
    // writes.
    const int fd = ::open(wav.c_str(), O_RDONLY);
    ::lseek(fd, 44, SEEK_SET);
    std::vector<char> buf(27 * 2352);
    ssize_t n;
    // The last burst may be short: 120 seconds make 333 full reads of 63,504 bytes and one of
    // 21,168, hence n rather than the buffer size.
    while ((n = ::read(fd, buf.data(), buf.size())) > 0)
        if (!w.WriteSamples(buf.data(), static_cast<std::size_t>(n))) std::exit(1);
    ::close(fd);
    if (!w.CloseStream()) std::exit(1);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double CommandLine(const std::string& wav, const std::string& mp3)
{
    const auto t0 = std::chrono::steady_clock::now();
    // Stereo mode and 192 kbit/s CBR must stay in step with the 192 passed to OpenStream, or the
    // ratio compares different work.
    const std::string cmd = "lame --quiet --nohist -m s -b 192 --cbr '" + wav + "' '" + mp3 + "'";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "lame failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 120;
    std::string folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string() + "/trovast-ebench";
    std::filesystem::create_directories(folder);
    const std::string home = folder + "/config";
    std::filesystem::create_directories(home);
    // Set before the first use of the profile, so that the option below is written under the
    // benchmark's folder and not in the user's own settings.
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    BnProfile().WriteProfileInt("Options\\File", "SafetyRequestMP3Exist", 0);
    CBnHeadlessUiHost ui;
    BnSetUiHost(&ui);

    const std::string wav = folder + "/in.wav";
    MakeWav(wav, seconds);
    // Alternate the two, three rounds each, and keep the best of each.
    double best[2] = {1e9, 1e9};
    // Taking turns spreads a slow spell of the machine over both sides. Later rounds write to the
    // same two output paths.
    for (int round = 0; round < 3; ++round) {
        const double a = Adapter(wav, folder + "/adapter.mp3");
        const double c = CommandLine(wav, folder + "/cli.mp3");
        if (a < best[0]) best[0] = a;
        if (c < best[1]) best[1] = c;
    }
    std::printf("encoding %d s of audio at 192 kbit/s: adapter %.3f s, command line %.3f s\n", seconds, best[0],
                best[1]);
    // Speed is the inverse of time, so the command line's time goes on top: 2.4 s against 2.0 s
    // for the adapter prints 1.20.
    std::printf("encoding: adapter speed / command line speed = %.2f (target: 1.0 or more)\n", best[1] / best[0]);
    std::printf("sizes: adapter %ju bytes, command line %ju bytes\n",
                static_cast<std::uintmax_t>(std::filesystem::file_size(folder + "/adapter.mp3")),
                static_cast<std::uintmax_t>(std::filesystem::file_size(folder + "/cli.mp3")));
    return 0;
}
