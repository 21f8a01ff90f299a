// The front cover: images told apart by their bytes (fixtures made by
// ffmpeg, hostile ones cut or bent by hand), files that are not regular,
// the order of the sources, and the picture in every format as mutagen,
// metaflac and the Ogg tools read it.
#include "EncodeTestUtil.h"

#include <trvencode/CoverArt.h>
#include <trvencode/SaveMp3.h>

#include <bnrecords/Toc.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using testfiles::ReadFile;
using testfiles::RunCommand;
using testfiles::WriteFile;

namespace {

// Plain substring search, used on tool output whose other lines may vary.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives each test its own folder with a JPEG and a PNG made by ffmpeg, whose known sizes the tests
// compare with what CoverFromBytes reads.
class CoverArt : public ::testing::Test {
protected:
    void SetUp() override
    {
        int status = -1;
        // 40x30 JPEG (three 8-bit components) and 48x32 PNG (RGBA, 8 bits each).
        RunCommand("ffmpeg -loglevel error -y -f lavfi -i color=red:size=40x30 -frames:v 1 " + dir + "/r.jpg && "
                   "ffmpeg -loglevel error -y -f lavfi -i color=blue:size=48x32 -frames:v 1 -pix_fmt rgba " +
                       dir + "/b.png",
                   &status);
        // Skipping in SetUp also keeps the test body from running, so no test works with empty
        // image strings.
        if (status != 0) GTEST_SKIP() << "ffmpeg can't make the fixtures";
        jpeg = ReadFile(dir + "/r.jpg");
        png = ReadFile(dir + "/b.png");
    }

    ScriptedUiHost host;
    std::string dir = testfiles::MakeTempDir("cover");
    std::string jpeg, png;
};

TEST_F(CoverArt, ImagesAreKnownByTheirBytesAndTheirHeadersAreReadWithinBounds)
{
    // A PNG has 8 signature bytes, then 4 for the chunk length and 4 for its type. The width fills
    // bytes 16 to 19, so a cut at 20 leaves the width but no height.
    std::string cutPng = png.substr(0, 20);  // inside the header chunk
    std::string widePng = png;
    // Overwrites the big-endian width with 2^32 - 1; PNG allows at most 2^31 - 1.
    widePng.replace(16, 4, "\xFF\xFF\xFF\xFF");
    // A segment after the start marker that claims more bytes than there are.
    const std::string hugeSegment = std::string("\xFF\xD8\xFF\xE1\xFF\xFF", 6) + std::string(100, 'x');
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t cap;
        int status;
        const char* mime;
        std::uint32_t width, height, depth;
    };
    // Depth counts the bits of a whole pixel: 3 components of 8 bits give 24, RGBA gives 32. The
    // cap is inclusive, as the pair around jpeg.size() shows. The two formats differ when damaged:
    // a JPEG whose frame header can't be reached is still accepted with size 0 by 0, while a PNG
    // without a sound header is refused.
    const Case cases[] = {
        {"JPEG", jpeg, 1 << 20, COVER_OK, "image/jpeg", 40, 30, 24},
        {"PNG", png, 1 << 20, COVER_OK, "image/png", 48, 32, 32},
        {"JPEG exactly at the cap", jpeg, jpeg.size(), COVER_OK, "image/jpeg", 40, 30, 24},
        {"JPEG one byte over the cap", jpeg, jpeg.size() - 1, COVER_TOO_LARGE, "", 0, 0, 0},
        {"JPEG cut before its frame header: size unknown", jpeg.substr(0, 20), 1 << 20, COVER_OK, "image/jpeg", 0, 0, 0},
        {"JPEG segment longer than the bytes", hugeSegment, 1 << 20, COVER_OK, "image/jpeg", 0, 0, 0},
        {"PNG cut inside its header", cutPng, 1 << 20, COVER_NOT_IMAGE, "", 0, 0, 0},
        {"PNG claiming a width beyond the format", widePng, 1 << 20, COVER_NOT_IMAGE, "", 0, 0, 0},
        {"GIF", "GIF89a\x01\x00\x01\x00", 1 << 20, COVER_NOT_IMAGE, "", 0, 0, 0},
        {"an HTML error page", "<html>404</html>", 1 << 20, COVER_NOT_IMAGE, "", 0, 0, 0},
        {"nothing", "", 1 << 20, COVER_EMPTY, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object per case, so values from an earlier image can't make a later case pass.
        CoverImage img;
        EXPECT_EQ(CoverFromBytes(c.bytes, c.cap, img), c.status);
        EXPECT_EQ(img.mime, c.mime);
        EXPECT_EQ(img.width, c.width);
        EXPECT_EQ(img.height, c.height);
        EXPECT_EQ(img.depth, c.depth);
        // A refused image must leave no bytes behind, so that a caller looking only at the image
        // finds it empty.
        EXPECT_EQ(img.bytes, c.status == COVER_OK ? c.bytes : "");
    }
}

TEST_F(CoverArt, OnlyRegularFilesAreReadAndNoneBlocks)
{
    WriteFile(dir + "/ok.jpg", jpeg);
    ASSERT_EQ(::mkfifo((dir + "/fifo.jpg").c_str(), 0600), 0);  // no writer: a blocking open would hang
    // The name ends like an image, so only the file's type can give it away.
    std::filesystem::create_directory(dir + "/folder.jpg");
    // Still begins as a valid JPEG, so its size is the only ground for refusal: 2048 bytes are
    // added where the cap below allows 1024.
    WriteFile(dir + "/big.jpg", jpeg + std::string(2048, '\0'));
    WriteFile(dir + "/closed.jpg", jpeg);
    ::chmod((dir + "/closed.jpg").c_str(), 0);
    struct Case {
        const char* name;
        int status;
    };
    const Case cases[] = {
        {"ok.jpg", COVER_OK},          {"fifo.jpg", COVER_NOT_REGULAR}, {"folder.jpg", COVER_NOT_REGULAR},
        {"big.jpg", COVER_TOO_LARGE},  {"missing.jpg", COVER_MISSING},  {"closed.jpg", COVER_UNREADABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mode 0 does not stop root from reading, so this case can't be produced when the tests
        // run as root.
        if (c.status == COVER_UNREADABLE && ::geteuid() == 0) continue;  // root reads anyway
        CoverImage img;
        EXPECT_EQ(LoadCoverFile(dir + "/" + c.name, jpeg.size() + 1024, img), c.status);
        EXPECT_EQ(img.bytes, c.status == COVER_OK ? jpeg : "");
    }
}

// Builds the sources up from the weakest to the strongest, so each step shows that the newly added
// one wins over those already there.
TEST_F(CoverArt, TheLookupsImageComesFirstThenCoverJpgThenFolderJpg)
{
    CoverImage img;
    std::vector<std::string> notes;
    // The empty first argument means that the lookup brought no image, which leaves only the
    // folder's files.
    EXPECT_EQ(ChooseCover("", dir, 1 << 20, img, &notes), COVER_MISSING);
    EXPECT_TRUE(img.Empty());
    EXPECT_TRUE(notes.empty());  // no file is not worth a line

    WriteFile(dir + "/folder.jpg", jpeg);
    ASSERT_EQ(ChooseCover("", dir, 1 << 20, img, &notes), COVER_OK);
    EXPECT_EQ(img.bytes, jpeg);
    // An unusable cover.jpg must not end the search; folder.jpg is still tried.
    ASSERT_EQ(::mkfifo((dir + "/cover.jpg").c_str(), 0600), 0);
    // Drops the lines of the previous call, so that the count below belongs to this one.
    notes.clear();
    ASSERT_EQ(ChooseCover("", dir, 1 << 20, img, &notes), COVER_OK);  // the FIFO is passed over
    EXPECT_EQ(img.bytes, jpeg);
    // One line says why cover.jpg was passed over, the other names the file that was embedded
    // instead.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], "Cover: " + dir + "/cover.jpg is not embedded: not a regular file");

    ::unlink((dir + "/cover.jpg").c_str());
    // The FIFO had to be removed first, since opening it for writing would block without a reader.
    // The new file holds a PNG under a .jpg name, and the note checked at the end calls it
    // image/png.
    WriteFile(dir + "/cover.jpg", png);
    // The list of notes is optional; null is accepted.
    ASSERT_EQ(ChooseCover("", dir, 1 << 20, img, nullptr), COVER_OK);
    EXPECT_EQ(img.bytes, png);
    ASSERT_EQ(ChooseCover(jpeg, dir, 1 << 20, img, nullptr), COVER_OK);
    EXPECT_EQ(img.bytes, jpeg);
    notes.clear();
    // Bytes from the lookup that are no image cause a note, not a failure, and the choice moves on
    // to cover.jpg.
    ASSERT_EQ(ChooseCover("not an image", dir, 1 << 20, img, &notes), COVER_OK);
    EXPECT_EQ(img.bytes, png);
    EXPECT_EQ(notes[0], "Cover: the CD information's front cover is not embedded: not a JPEG or PNG image");
    EXPECT_EQ(notes[1], "Cover: " + dir + "/cover.jpg embedded (image/png, 48x32, " + std::to_string(png.size()) +
                            " bytes)");
}

// Writes one second of sound per format with the same cover and title, then lets two independent
// readers judge the file: the format's own tool and mutagen.
TEST_F(CoverArt, EveryFormatCarriesTheFrontCover)
{
    CoverImage cover;
    ASSERT_EQ(CoverFromBytes(jpeg, 1 << 20, cover), COVER_OK);
    TOC toc{};
    toc.byTracks = 1;
    TocSetText(toc.szTitle, "Album");
    TocSetText(toc.track[0].szTitle, "Song");
    toc.track[0].bAudio = 1;
    // The picture as mutagen finds it: type, MIME type, size, and whether the
    // bytes are the image's.
    const std::string script =
        "import sys, base64, mutagen, mutagen.flac\n"
        "f = mutagen.File(sys.argv[1]); want = open(sys.argv[2], 'rb').read()\n"
        "if isinstance(f, mutagen.flac.FLAC): pics = f.pictures\n"
        "elif hasattr(f.tags, 'getall'): pics = f.tags.getall('APIC')\n"
        "else: pics = [mutagen.flac.Picture(base64.b64decode(v)) for v in f.get('metadata_block_picture', [])]\n"
        "for p in pics: print(int(p.type), p.mime, getattr(p, 'width', 40), getattr(p, 'height', 30), p.data == want)\n"
        "print('TITLE', (f.get('title') or f.get('TIT2')))\n";
    // The script covers the three ways the picture is stored: FLAC picture blocks, ID3 APIC
    // frames, and base64 text in an Ogg comment. APIC has no width or height, so the script fills
    // in 40 and 30 and one expected line fits all formats.
    WriteFile(dir + "/show.py", script);
    struct Case {
        int encoder;
        const char* checker;  // the format's own tool, which must accept the file
    };
    const Case cases[] = {{ENCODER_FLAC, "metaflac --list"},
                          {ENCODER_OPUS, "opusinfo"},
                          {ENCODER_VORBIS, "ogginfo"},
                          {ENCODER_LAME, "ffprobe -v error"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoder);
        CSaveMp3 w;
        ASSERT_TRUE(w.SetEncoder(c.encoder, false)) << w.ErrorText();
        w.SetTagInfo(toc, 0);
        // Tags and cover are set before OpenStream. The cover is passed by pointer and is declared
        // outside the loop, so it outlives each encoder object.
        w.SetCover(&cover);
        w.SetExpectedFrames(44100);
        const auto samples = enctest::Tone(44100);
        // The path has no extension here; the name of the file really written is taken from
        // OutputPath afterwards.
        ASSERT_TRUE(w.OpenStream(dir + "/song", 27 * 2352, 128)) << w.ErrorText();
        // The length is in bytes: 88,200 samples of 2 bytes make 176,400.
        ASSERT_TRUE(w.WriteSamples(samples.data(), samples.size() * 2));
        ASSERT_TRUE(w.CloseStream()) << w.ErrorText();
        // Called after CloseStream, when the file is complete, with the path that was actually
        // written.
        w.AddTags(w.OutputPath());
        int status = -1;
        const std::string check = RunCommand(std::string(c.checker) + " " + w.OutputPath() + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        if (c.encoder == ENCODER_FLAC) {
            EXPECT_TRUE(Has(check, "type: 6 (PICTURE)\n")) << check;
            EXPECT_TRUE(Has(check, "  MIME type: image/jpeg\n  description: \n  width: 40\n  height: 30\n  depth: 24\n"))
                << check;
            // The padding block must carry the last-block flag, or a reader would take the audio
            // after it for more metadata.
            EXPECT_TRUE(Has(check, "type: 1 (PADDING)\n  is last: true")) << check;
        }
        const std::string shown = RunCommand("/usr/bin/python3 " + dir + "/show.py " + w.OutputPath() + " " + dir +
                                                 "/r.jpg 2>&1",
                                             &status);
        EXPECT_EQ(status, 0) << shown;
        // The 3 is the picture type for a front cover, and True means that the embedded bytes
        // equal r.jpg exactly.
        EXPECT_TRUE(Has(shown, "3 image/jpeg 40 30 True\n")) << shown;
        EXPECT_TRUE(Has(shown, "Song")) << shown;  // the other tags are still there
        ::unlink(w.OutputPath().c_str());
    }
}

// A FLAC metadata block holds at most 16 MiB - 1: a larger picture (the cap
// goes up to 16 MiB) is left out, and the file is written all the same.
TEST_F(CoverArt, APictureTooLargeForAFlacBlockIsLeftOutNotTheAudio)
{
    CoverImage cover;
    // Zeros fill the JPEG up to 16,777,216 bytes, one more than a block can hold. The cap has the
    // same value, so CoverFromBytes still accepts the image and the decision falls to the FLAC
    // writer.
    ASSERT_EQ(CoverFromBytes(jpeg + std::string((16u << 20) - jpeg.size(), '\0'), 16u << 20, cover), COVER_OK);
    CSaveMp3 w;
    ASSERT_TRUE(w.SetEncoder(ENCODER_FLAC, false)) << w.ErrorText();
    w.SetCover(&cover);
    const auto samples = enctest::Tone(4410);
    ASSERT_TRUE(w.OpenStream(dir + "/big", 27 * 2352, 128)) << w.ErrorText();
    ASSERT_TRUE(w.WriteSamples(samples.data(), samples.size() * 2));
    ASSERT_TRUE(w.CloseStream()) << w.ErrorText();
    int status = -1;
    const std::string list = RunCommand("metaflac --list " + w.OutputPath(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(Has(list, "(PICTURE)")) << list;
    // The full sample count shows that leaving out the picture cost none of the sound.
    EXPECT_TRUE(Has(list, "total samples: 4410")) << list;
}

}  // namespace
