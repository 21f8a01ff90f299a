/*
 * Checks the user-interface layer without a display: the parsing of filter and suffix strings, the
 * answers of the headless and scripted hosts, and text formatting. The scripted test goes through
 * the free function BnMessageBox, which reaches whichever host is installed, while the headless
 * test calls its host directly.
 */
#include <bncommon/FileDialog.h>
#include <bncommon/UiHost.h>
#include <testsupport/ScriptedUiHost.h>

#include <gtest/gtest.h>

namespace {

TEST(UiHost, FileFilterPairsEndAtTheDoubledBar)
{
    auto f = BnParseFileFilter("WAVE file|*.wav|MP3 or OGG|*.mp3;*.ogg||ignored|*.x");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].description, "WAVE file");
    EXPECT_EQ(f[0].pattern, "*.wav");
    EXPECT_EQ(f[1].pattern, "*.mp3;*.ogg");
    EXPECT_TRUE(BnParseFileFilter("").empty());
    EXPECT_EQ(BnParseFileFilter("All|*.*").size(), 1u);
}

TEST(UiHost, DefaultSuffixFromBareOrFilterNotation)
{
    // A pattern list such as "*.mp3;*.ogg" names no single suffix, so the result is empty, as it
    // is for wildcards and for text with a slash.
    const std::pair<const char*, const char*> cases[] = {
        {"log", "log"}, {"*.log", "log"}, {".log", "log"}, {"MP3", "MP3"}, {"", ""},
        {"*.*", ""},    {"*", ""},        {"*.mp3;*.ogg", ""}, {"a/b", ""},
    };
    for (const auto& [given, want] : cases) EXPECT_EQ(BnDefaultSuffix(given), want) << given;
}

TEST(UiHost, HeadlessHostAnswersWithTheSafeChoice)
{
    CBnHeadlessUiHost host;
    host.SetEcho(false);
    EXPECT_EQ(host.MessageBox("t", "c", MB_OK), IDOK);
    // A yes/no box has no Cancel button, so No is the refusal here.
    EXPECT_EQ(host.MessageBox("t", "c", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(host.MessageBox("t", "c", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(host.MessageBox("t", "c", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(host.FileDialog({}).outcome, BnFileDialogResult::Outcome::Cancel);
}

TEST(UiHost, ScriptedHostRecordsAndAnswers)
{
    ScriptedUiHost host;
    host.AnswerBox(IDNO);
    host.AnswerBox(IDOK);
    EXPECT_EQ(BnMessageBox("Overwrite?", MB_YESNO, "Title"), IDNO);
    EXPECT_EQ(BnMessageBox("Note"), IDOK);
    ASSERT_EQ(host.Boxes().size(), 2u);
    EXPECT_EQ(host.Boxes()[0].caption, "Title");
    EXPECT_EQ(host.Boxes()[1].caption, "Trovast");
}

TEST(UiHost, FormatHandlesLongText)
{
    std::string big(5000, 'x');
    EXPECT_EQ(BnFormat("<%s>", big.c_str()).size(), 5002u);
    // 10 prints as 0A, then comes the literal dash, then -3 with its own sign, hence two dashes.
    EXPECT_EQ(BnFormat("%02X-%i", 10, -3), "0A--3");
}

}  // namespace
