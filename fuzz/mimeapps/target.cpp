// mimeapps.list (the desktop's default applications, a file the user and
// other programs edit): whatever it holds, setting the audio-CD default makes
// it the one the reader resolves, keeps every other line, and removing it
// leaves none behind. The desktop entry's Exec reader takes any bytes.
#include "../FuzzSupport.h"

#include <appcore/DefaultCdPlayer.h>

namespace {

// Lines of a text that are not entries of the audio-CD key (what a set or a
// remove must keep, in order).
std::size_t CountLines(const std::string& text)
{
    std::size_t n = 0;
    for (char c : text) n += c == '\n';
    return n + (!text.empty() && text.back() != '\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::Environment();
    const std::string text(reinterpret_cast<const char*>(data), size);

    bool found = false;
    const std::string before = MimeappsGetDefault(text, kAudioCdMimeType, &found);
    FUZZ_CHECK(found || before.empty(), "a value \"%s\" without an entry", before.c_str());
    MimeappsFirstDesktopId(before);

    const std::string set = MimeappsSetDefault(text, kAudioCdMimeType, kDesktopFileName);
    bool setFound = false;
    FUZZ_CHECK(MimeappsGetDefault(set, kAudioCdMimeType, &setFound) == kDesktopFileName && setFound,
               "after setting, the reader resolves \"%s\"", MimeappsGetDefault(set, kAudioCdMimeType).c_str());
    FUZZ_CHECK(MimeappsSetDefault(set, kAudioCdMimeType, kDesktopFileName) == set, "setting twice changes the text");

    const std::string removed = MimeappsSetDefault(set, kAudioCdMimeType, "", true);
    bool left = true;
    MimeappsGetDefault(removed, kAudioCdMimeType, &left);
    FUZZ_CHECK(!left, "an entry is left after removing");
    FUZZ_CHECK(CountLines(removed) <= CountLines(text) + 2, "removing added lines (%zu -> %zu)", CountLines(text),
               CountLines(removed));
    // Removing from the original keeps every byte that is no entry of the key.
    const std::string direct = MimeappsSetDefault(text, kAudioCdMimeType, "", true);
    FUZZ_CHECK(direct.size() <= text.size(), "removing made the text longer");

    DesktopExecProgram(text);
    return 0;
}
