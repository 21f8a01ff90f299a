#pragma once
// A UI host for tests: records every text, caption and button set shown and
// answers from queues. A message box with no queued answer fails the test.
#include <bncommon/UiHost.h>

#include <deque>
#include <string>
#include <vector>

struct ShownBox {
    std::string text;
    std::string caption;
    unsigned type = 0;
};

class ScriptedUiHost : public IBnUiHost {
public:
    /// Installs itself as the process's host; the destructor restores the
    /// headless host and fails the test when queued answers were not used.
    ScriptedUiHost();
    ~ScriptedUiHost() override;

    // Queue answers.
    void AnswerBox(int id) { m_boxAnswers.push_back(id); }
    void AnswerFileDialog(BnFileDialogResult r) { m_fileAnswers.push_back(std::move(r)); }
    void AnswerFolder(bool ok, std::string folder) { m_folderAnswers.push_back({ok, std::move(folder)}); }
    void AnswerInputBox(BnInputBoxResult r) { m_inputAnswers.push_back(std::move(r)); }
    /// The cancel boxes made from now on answer the first `polls` calls of
    /// IsCancelled() with false and every later one with true (-1: never).
    void CancelAfter(int polls) { m_cancelAfter = polls; }
    /// Answers every further message box with its first button instead of failing.
    void AllowUnexpectedBoxes(bool allow) { m_allowUnexpected = allow; }

    // What was shown.
    const std::vector<ShownBox>& Boxes() const { return m_boxes; }
    const std::vector<BnFileDialogRequest>& FileDialogs() const { return m_fileDialogs; }
    const std::vector<BnInputBoxRequest>& InputBoxes() const { return m_inputBoxes; }
    const std::vector<std::string>& CancelBoxTexts() const { return m_cancelTexts; }
    std::vector<std::string> FolderTitles() const { return m_folderTitles; }
    /// The folder each folder browser was asked to preselect.
    const std::vector<std::string>& FolderStarts() const { return m_folderStarts; }
    int Pumps() const { return m_pumps; }
    const std::vector<unsigned>& Beeps() const { return m_beeps; }
    void Clear() { m_boxes.clear(); }

    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override;
    BnFileDialogResult FileDialog(const BnFileDialogRequest& request) override;
    bool BrowseForFolder(std::string& folder, const std::string& title) override;
    BnInputBoxResult InputBox(const BnInputBoxRequest& request) override;
    std::unique_ptr<IBnCancelBox> CreateCancelBox() override;
    void PumpMessages() override { ++m_pumps; }
    void Beep(unsigned type) override { m_beeps.push_back(type); }

private:
    friend class ScriptedCancelBox;
    std::deque<int> m_boxAnswers;
    std::deque<BnFileDialogResult> m_fileAnswers;
    std::deque<std::pair<bool, std::string>> m_folderAnswers;
    std::deque<BnInputBoxResult> m_inputAnswers;
    std::vector<ShownBox> m_boxes;
    std::vector<BnFileDialogRequest> m_fileDialogs;
    std::vector<BnInputBoxRequest> m_inputBoxes;
    std::vector<std::string> m_cancelTexts;
    std::vector<std::string> m_folderTitles;
    std::vector<std::string> m_folderStarts;
    std::vector<unsigned> m_beeps;
    int m_cancelAfter = -1;
    int m_pumps = 0;
    bool m_allowUnexpected = false;
};
