/*
 * Checks how CBnInputBox turns the host's answer into a return code, a text and an index, with no
 * real window. Answers are queued on a ScriptedUiHost before DoModal runs; afterwards the tests
 * read the box's fields and the requests the host recorded.
 */
#include <bncommon/InputBox.h>
#include <bncommon/UiHost.h>
#include <testsupport/ScriptedUiHost.h>

#include <gtest/gtest.h>

namespace {

BnInputBoxResult Ok(std::string value, int index = -1) { return {true, std::move(value), index}; }

TEST(InputBox, TextModeReturnsTheTypedValueAndCancelKeepsIt)
{
    ScriptedUiHost host;
    CBnInputBox box;
    box.Init("Local server", BN_INPUT_TEXT);
    box.m_strValue = "preset";
    host.AnswerInputBox(Ok("typed"));
    EXPECT_EQ(box.DoModal(), IDOK);
    EXPECT_EQ(box.m_strValue, "typed");
    const BnInputBoxRequest& req = host.InputBoxes().at(0);
    EXPECT_EQ(req.prompt, "Local server");
    EXPECT_EQ(req.mode, 1);
    EXPECT_EQ(req.value, "preset");

    // A default result counts as cancelled: the typed text survives and no index is reported.
    host.AnswerInputBox({});
    EXPECT_EQ(box.DoModal(), IDCANCEL);
    EXPECT_EQ(box.m_strValue, "typed");
    EXPECT_EQ(box.m_nIndex, -1);
}

TEST(InputBox, ListModeReturnsTheChosenIndex)
{
    ScriptedUiHost host;
    CBnInputBox box;
    box.Init("Choose the disc", BN_INPUT_LIST);
    box.AddString("%s\t%s", "rock", "First");
    // Entries are built printf-style, so %08x pads 0xabcdef to "00abcdef" and "%d%%" below gives
    // "100%".
    box.AddString("%s\t%08x", "misc", 0xabcdefu);
    box.AddString("%d%%", 100);
    host.AnswerInputBox(Ok("", 2));
    EXPECT_EQ(box.DoModal(), IDOK);
    EXPECT_EQ(box.m_nIndex, 2);
    EXPECT_EQ(host.InputBoxes().at(0).choices,
              (std::vector<std::string> {"rock\tFirst", "misc\t00abcdef", "100%"}));
    host.AnswerInputBox(Ok(""));  // no selection reported: the first entry, preselected
    box.DoModal();
    EXPECT_EQ(box.m_nIndex, 0);
    host.AnswerInputBox({});
    EXPECT_EQ(box.DoModal(), IDCANCEL);
    EXPECT_EQ(box.m_nIndex, -1);

    // Init also drops the entries of the previous use, so one box object can be filled again.
    box.Init("again", BN_INPUT_LIST);
    EXPECT_TRUE(box.m_arrChoices.empty());
}

TEST(InputBox, EmptyListWarnsAndConfirmingChoosesNothing)
{
    ScriptedUiHost host;
    CBnInputBox box;
    box.Init("Choose", BN_INPUT_LIST);
    // This answers the warning about the empty list; the input box itself still follows and takes
    // its own answer.
    host.AnswerBox(IDOK);
    host.AnswerInputBox(Ok("", 0));
    EXPECT_EQ(box.DoModal(), IDOK);
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text, "Can't fill ListBox, no elements specified!");
    EXPECT_EQ(box.m_nIndex, -1);  // no entry 0 to index
}

}  // namespace
