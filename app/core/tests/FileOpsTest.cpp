/*
 * Checks on a real temporary folder when the file operations ask the user and what each answer
 * leads to.
 */
#include <appcore/RecordSeams.h>

#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

namespace {

TEST(AppFileOps, CreatePathAsksAndOverwriteAsks)
{
    const std::string root = testfiles::MakeTempDir("ops");
    CAppFileOps ops;
    ScriptedUiHost ui;
    // With 0 as second argument missing folders are created without a question, here two levels in
    // one call; with 1 the user is asked first.
    EXPECT_EQ(ops.CreatePath(root + "/a/b/", 0), 1);
    EXPECT_TRUE(testfiles::Exists(root + "/a/b"));
    EXPECT_TRUE(ui.Boxes().empty());

    ui.AnswerBox(IDNO);
    EXPECT_EQ(ops.CreatePath(root + "/c/", 1), 0);
    EXPECT_FALSE(testfiles::Exists(root + "/c"));
    EXPECT_EQ(ui.Boxes()[0].text, "The path do not exist:\n" + root + "/c/\nShould I create it?");
    EXPECT_EQ(ops.CreatePath(root + "/a/", 1), 1);  // an existing folder is not asked about

    EXPECT_EQ(ops.OverwriteExistingFile(root + "/x.wav"), 1);
    // The call before this found no file and raised no box, so the overwrite question is box 1,
    // after the path question at 0.
    testfiles::WriteFile(root + "/x.wav", "data");
    ui.AnswerBox(IDNO);
    EXPECT_EQ(ops.OverwriteExistingFile(root + "/x.wav"), 0);
    EXPECT_EQ(ui.Boxes()[1].text, "The file '" + root + "/x.wav' already exists.\nDo you want to overwrite it?");
    EXPECT_EQ(ui.Boxes()[1].caption, "Overwrite existing file?");
    ui.AnswerBox(IDYES);
    EXPECT_EQ(ops.OverwriteExistingFile(root + "/x.wav"), 1);
}

}  // namespace
