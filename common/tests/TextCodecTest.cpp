/*
 * Checks how stored text of unknown encoding becomes UTF-8: valid UTF-8 passes through unchanged,
 * and anything else is read as CP1252. A table pins the verdict and exact output bytes for each
 * input, and a sweep over the byte values checks that ASCII survives conversion.
 */
#include <bncommon/TextCodec.h>

#include <gtest/gtest.h>

namespace {

// Expected UTF-8 from `iconv -f CP1252 -t UTF-8` and Python's codecs.
struct Case {
    const char* name;
    std::string in;
    bool utf8;
    std::string out;
};

TEST(TextCodec, StoredBytesReadAsUtf8OrCp1252)
{
    // Literals are split where a hex digit follows an escape: in "\xC9dith" the d would be taken
    // into the escape.
    const Case cases[] = {
        {"ascii", "Track 01", true, "Track 01"},
        {"utf8 kept", "Bj\xC3\xB6rk \xE2\x82\xAC \xF0\x9F\x8E\xB5", true, "Bj\xC3\xB6rk \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
        {"latin1", "Bj\xF6rk", false, "Bj\xC3\xB6rk"},
        // A lead byte followed by an ASCII letter: the letter must survive.
        {"lead then ascii", "\xC9" "dith Piaf", false, "\xC3\x89" "dith Piaf"},
        {"cp1252 high", "\x80\x93quote\x94\x99", false, "\xE2\x82\xAC\xE2\x80\x9Cquote\xE2\x80\x9D\xE2\x84\xA2"},
        {"undefined kept as control", "a\x81" "b", false, "a\xC2\x81" "b"},
        {"cut sequence at end", "abc\xE2\x82", false, "abc\xC3\xA2\xE2\x80\x9A"},
        {"overlong", "\xC0\xAF", false, "\xC3\x80\xC2\xAF"},
        {"surrogate", "\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
        {"empty", "", true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BnIsUtf8(c.in), c.utf8) << c.name;
        EXPECT_EQ(BnStoredToUtf8(c.in), c.out) << c.name;
        EXPECT_TRUE(BnIsUtf8(BnStoredToUtf8(c.in))) << c.name;
    }
}

TEST(TextCodec, NoAsciiByteChanges)
{
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const std::string out = BnCp1252ToUtf8(all);
    std::string ascii;
    // Multi-byte UTF-8 sequences consist of bytes from 0x80 up, so only ASCII characters pass this
    // filter; values 1 to 127 fill the first 127 places of the input.
    for (const char ch : out)
        if (static_cast<unsigned char>(ch) < 0x80) ascii += ch;
    EXPECT_EQ(ascii, all.substr(0, 127));
}

}  // namespace
