/*
 * Stands in for the interfaces that the commands work through, so that they run without a window,
 * drive, network or modem. Most fakes append a short text to a log that tests compare in full, so
 * changing a text or adding an entry breaks those tests. Answers come from public fields that a
 * test sets before it calls a command. The defaults describe a run in which things go well: the
 * read succeeds, the drive is ready, the address is valid and the server answers.
 */
#pragma once
// Fakes of the main view, the drive, the encoder check, the sound player,
// the CD information client and the dial-up layer.
#include <appcore/CdInfoCommands.h>
#include <appcore/RecordCommand.h>

#include "AppTestUtil.h"

#include <bncommon/UiHost.h>

#include <functional>
#include <string>
#include <vector>

// Serves both view interfaces from one TOC, so titles changed by the information commands are
// visible to a record command given the same object.
class FakeView : public IRecordView, public ICdInfoView {
public:
    // The rows are derived from the TOC, so toc must stay declared before rows.
    explicit FakeView(std::vector<int> lengths) : toc(MakeToc(lengths)), rows(TrackRows(*toc)) {}

    // IRecordView
    void StopPlayTimer() override { log.push_back("stop timer"); }
    std::vector<int> SelectedRows() const override { return selected; }
    bool IsMultipleSelection() const override { return selected.size() > 1; }
    int SelectionStart() const override { return selStart; }
    int SelectionEnd() const override { return selEnd; }
    // Uses at(), so a row out of range throws instead of reading past the end.
    TocRowInfo Row(int row) const override { return rows.at(row); }
    const TOC& Toc() const override { return *toc; }
    void SetSelectedRow(int row) override
    {
        selectedRow = row;
        selectedRowHistory.push_back(row);
    }

    // ICdInfoView
    TOC& Toc() override { return *toc; }
    int ReadTocAndCdInfo() override
    {
        log.push_back("read toc");
        // The hook runs before the rows are rebuilt, so titles it sets reach them. The rows are
        // rebuilt even when readResult reports a failure.
        if (onRead) onRead(*toc);
        rows = TrackRows(*toc);
        return readResult;
    }
    void BuildTocList() override { log.push_back("build list"); }
    void SelectAll() override
    {
        log.push_back("select all");
        // Clearing first keeps a repeated call from listing rows twice; three rows give 0, 1, 2.
        selected.clear();
        for (std::size_t i = 0; i < rows.size(); ++i) selected.push_back(static_cast<int>(i));
    }
    int SelectedRow() const override { return selectedRow; }
    int RunEditDialog(TOC& t, int, int& row) override
    {
        log.push_back("edit dialog");
        if (editAnswer == IDOK) TocSetText(t.szTitle, "Edited");
        // The row is set on a cancel as well, so a caller has to go by the returned answer.
        row = 2;
        return editAnswer;
    }
    void SelectAfterEdit(int row) override { log.push_back("select " + std::to_string(row)); }
    int Play(int mode) override
    {
        log.push_back("play " + std::to_string(mode));
        return 1;
    }
    void CloseMainWindow() override { log.push_back("close"); }

    std::unique_ptr<TOC> toc;
    std::vector<TocRowInfo> rows;
    std::vector<int> selected;
    int selStart = 0;
    int selEnd = 0;
    int selectedRow = -1;
    std::vector<int> selectedRowHistory;
    std::vector<std::string> log;
    int readResult = 1;
    int editAnswer = IDOK;
    // Optional: an empty std::function would throw when called, hence the test before the call.
    std::function<void(TOC&)> onRead;
};

class FakeDrive : public ICommandDrive {
public:
    int StopPause() override
    {
        log.push_back("stop pause");
        return 1;
    }
    int TestUnitReady() override
    {
        ++tests;
        // The counter is raised first, so 1 fails the first test. The comparison is for equality:
        // with 2, the first passes, the second returns 5 and the third passes again.
        if (notReadyAt == tests) return 5;
        return 1;
    }
    void ShowScsiError(int status, const std::string& module, const std::string& function,
                       const std::string& command) override
    {
        log.push_back("error " + std::to_string(status) + " " + module + " " + function + " " + command);
    }
    int EjectLoad(int load) override
    {
        log.push_back("eject " + std::to_string(load));
        return 1;
    }
    int tests = 0;
    int notReadyAt = 0;  // the n-th test fails (0: never)
    std::vector<std::string> log;
};

class FakeEncoder : public IEncoderCheck {
public:
    bool SetEncoder(int encoder, bool, std::string& extension) override
    {
        ++calls;
        // The extension is filled in even when present is false and the call reports failure.
        extension = encoder == 4 ? "OGG" : "MP3";
        return present;
    }
    std::string MissingModuleText(int encoder) override
    {
        return "The encoder " + std::to_string(encoder) + " needs a module. Installed encoders: LAME, VORBIS.";
    }
    bool present = true;
    int calls = 0;
};

class FakeSound : public ISoundPlayer {
public:
    void PlayAsync(const std::string& path) override { played.push_back(path); }
    std::vector<std::string> played;
};

class FakeClient : public ICdInfoClient {
public:
    int SetToc(const TOC& toc) override
    {
        log.push_back("SetToc");
        // The call is logged before the answer is chosen, so a refused disc without audio still
        // shows in the log.
        return toc.bAudio ? 1 : 0;
    }
    void GetToc(TOC& toc) override
    {
        log.push_back("GetToc");
        TocSetText(toc.szTitle, "From server");
    }
    int IsDataAvailable(int modeAsk) override
    {
        // The mode is logged but does not affect the answer, which is localEntry alone.
        log.push_back("IsDataAvailable " + std::to_string(modeAsk));
        return localEntry;
    }
    int IsValidEmail(const std::string&) override
    {
        log.push_back("IsValidEmail");
        return emailOk;
    }
    int GetCdInfo(int confirm) override
    {
        log.push_back("GetCdInfo " + std::to_string(confirm));
        return serverResult;
    }
    int SubmitCdInfo(int flags) override
    {
        log.push_back("SubmitCdInfo " + std::to_string(flags));
        return 1;
    }
    int TocWriteToIni(const TOC&) override
    {
        log.push_back("TocWriteToIni");
        return 1;
    }
    // With these defaults an inquiry runs its full length: no local entry, a valid address and a
    // server that answers 1.
    int localEntry = 0;
    int emailOk = 1;
    int serverResult = 1;
    std::vector<std::string> log;
};

// Keeps the ask values in a list of its own, so a test can check both that a hang-up was requested
// and with which value.
class FakeDialup : public IDialup {
public:
    int HangUp(int ask) override
    {
        asks.push_back(ask);
        return result;
    }
    int result = 1;
    std::vector<int> asks;
};
