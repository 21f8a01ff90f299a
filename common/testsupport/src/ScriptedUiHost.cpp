/*
 * Stands in for the user during tests: constructing the host installs it for the process, and
 * dialog calls then land here. Each dialog call first records what was shown, then takes the
 * oldest queued answer; an empty queue is reported as a test failure, which message boxes can opt
 * out of. Cancel boxes work by a poll count instead of a queue. Destruction uninstalls the host
 * and reports answers left over.
 */
#include <testsupport/ScriptedUiHost.h>

#include <gtest/gtest.h>

class ScriptedCancelBox : public IBnCancelBox {
public:
    ScriptedCancelBox(ScriptedUiHost& host, int cancelAfter) : m_host(host), m_after(cancelAfter) {}
    void SetTexts(const std::string& first, const std::string& status) override
    {
        m_host.m_cancelTexts.push_back(first + "\n" + status);
    }
    void Show(bool) override {}
    // With m_after at 2 the calls give false, false, then true; the count stops at 2, so the
    // answer stays true. The count is mutable because the interface makes this method const.
    bool IsCancelled() const override
    {
        if (m_after < 0) return false;
        if (m_polls < m_after) {
            ++m_polls;
            return false;
        }
        return true;
    }
    void ResetCancelled() override {}

private:
    // Texts are written into the host, so it must outlive the cancel box.
    ScriptedUiHost& m_host;
    int m_after;
    mutable int m_polls = 0;
};

ScriptedUiHost::ScriptedUiHost() { BnSetUiHost(this); }

ScriptedUiHost::~ScriptedUiHost()
{
    // Comes first so that the process no longer points to an object being destroyed.
    BnSetUiHost(nullptr);
    EXPECT_TRUE(m_boxAnswers.empty()) << m_boxAnswers.size() << " queued message-box answers were not used";
    EXPECT_TRUE(m_fileAnswers.empty()) << "queued file-dialog answers were not used";
    EXPECT_TRUE(m_inputAnswers.empty()) << "queued input-box answers were not used";
    EXPECT_TRUE(m_folderAnswers.empty()) << "queued folder-browser answers were not used";
}

int ScriptedUiHost::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    m_boxes.push_back({text, caption, type});
    if (m_boxAnswers.empty()) {
        if (!m_allowUnexpected) ADD_FAILURE() << "unexpected message box [" << caption << "]: " << text;
        // ADD_FAILURE does not leave the function, so a button is still returned. The mask drops
        // icon and other flags: MB_YESNO | MB_ICONQUESTION is matched as MB_YESNO.
        switch (type & MB_TYPEMASK) {
        case MB_OK: return IDOK;
        case MB_YESNO:
        case MB_YESNOCANCEL: return IDYES;
        case MB_ABORTRETRYIGNORE: return IDABORT;
        case MB_RETRYCANCEL: return IDRETRY;
        default: return IDOK;
        }
    }
    int id = m_boxAnswers.front();
    m_boxAnswers.pop_front();
    return id;
}

BnFileDialogResult ScriptedUiHost::FileDialog(const BnFileDialogRequest& request)
{
    m_fileDialogs.push_back(request);
    if (m_fileAnswers.empty()) {
        ADD_FAILURE() << "unexpected file dialog: " << request.title;
        return {};
    }
    BnFileDialogResult r = m_fileAnswers.front();
    m_fileAnswers.pop_front();
    return r;
}

bool ScriptedUiHost::BrowseForFolder(std::string& folder, const std::string& title)
{
    m_folderTitles.push_back(title);
    // Recorded before the answer is applied, because the same string carries the start folder in
    // and the chosen one out.
    m_folderStarts.push_back(folder);
    if (m_folderAnswers.empty()) {
        ADD_FAILURE() << "unexpected folder browser: " << title;
        return false;
    }
    auto [ok, chosen] = m_folderAnswers.front();
    m_folderAnswers.pop_front();
    if (ok) folder = chosen;
    return ok;
}

BnInputBoxResult ScriptedUiHost::InputBox(const BnInputBoxRequest& request)
{
    m_inputBoxes.push_back(request);
    if (m_inputAnswers.empty()) {
        ADD_FAILURE() << "unexpected input box: " << request.prompt;
        return {};
    }
    BnInputBoxResult r = m_inputAnswers.front();
    m_inputAnswers.pop_front();
    return r;
}

std::unique_ptr<IBnCancelBox> ScriptedUiHost::CreateCancelBox()
{
    return std::make_unique<ScriptedCancelBox>(*this, m_cancelAfter);
}
