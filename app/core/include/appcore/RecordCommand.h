#pragma once
// The "Record" command: turns the selected rows of the TOC list into output
// files through the extraction run, driven over small interfaces so that it
// runs without widgets or drives.
#include <appcore/Batch.h>
#include <appcore/RecordSeams.h>
#include <appcore/Settings.h>
#include <bncommon/Output.h>

#include <string>
#include <vector>

/// The main view as the record command sees it.
class IRecordView {
public:
    virtual ~IRecordView() = default;
    /// Stops the play timer, disables "Set Start"/"Set End" and takes the
    /// record selection's current values from the edit fields.
    virtual void StopPlayTimer() = 0;
    /// Selected rows of the list, in list order.
    virtual std::vector<int> SelectedRows() const = 0;
    /// Set while more than one row is selected.
    virtual bool IsMultipleSelection() const = 0;
    virtual int SelectionStart() const = 0;
    virtual int SelectionEnd() const = 0;
    virtual TocRowInfo Row(int row) const = 0;
    virtual const TOC& Toc() const = 0;
    virtual void SetSelectedRow(int row) = 0;
};

/// The drive operations the commands use (the selected drive).
class ICommandDrive {
public:
    virtual ~ICommandDrive() = default;
    virtual int StopPause() = 0;
    /// 1 when the drive is ready, else the drive library's status.
    virtual int TestUnitReady() = 0;
    virtual void ShowScsiError(int status, const std::string& module, const std::string& function,
                               const std::string& command) = 0;
    /// 0 opens the tray, 1 closes it.
    virtual int EjectLoad(int load) = 0;
};

/// The encoder check of the encoded output (loads the encoder library and
/// frees it again). `extension` receives "MP3" or "OGG" either way.
class IEncoderCheck {
public:
    virtual ~IEncoderCheck() = default;
    virtual bool SetEncoder(int encoder, bool showMessage, std::string& extension) = 0;
    /// Names the module `encoder` needs (e.g. "bladeenc.so") and the encoders
    /// whose modules are installed, for the message of a missing encoder.
    virtual std::string MissingModuleText(int encoder) = 0;
};

/// Plays the completion sound asynchronously.
class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    virtual void PlayAsync(const std::string& path) = 0;
};

class CRecordCommand {
public:
    CRecordCommand(const CSettings& settings, IRecordView& view, ICommandDrive& drive, IEncoderCheck& encoder,
                   IRecordRunner& runner, IAppFileOps& files, ISoundPlayer& sound, COutput* trace);

    /// Runs the command. Returns the last result of the extraction run, 0
    /// when nothing was recorded (no selection, Cancel, refusal), −1 when
    /// the drive was not ready and kRecordEmptySelection when the record
    /// selection of one row holds no blocks.
    int Run();

private:
    int RecordRows(const std::string& folder, int mode, const std::string& ext);

    const CSettings& m_settings;
    IRecordView& m_view;
    ICommandDrive& m_drive;
    IEncoderCheck& m_encoder;
    IRecordRunner& m_runner;
    IAppFileOps& m_files;
    ISoundPlayer& m_sound;
    COutput* m_trace;
};
