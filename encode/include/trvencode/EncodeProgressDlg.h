#pragma once
// The model of the encoding progress window: the texts it shows and its
// Cancel flag. It is shown through the UI host's cancel box.
#include <bncommon/UiHost.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CEncodeProgressDlg {
public:
    /// Opens the window for one file: source, destination, encoder full name,
    /// bit rate and the range of the progress values.
    void Open(const std::string& source, const std::string& destination, const std::string& encoder,
              unsigned bitrate, std::uint64_t range);
    /// A progress value; texts change only when it grew. Pumps messages.
    void Update(std::uint64_t value);
    bool IsCancelled() const;
    void Close();

    const std::string& EncoderText() const { return m_encoderText; }
    const std::string& BitrateText() const { return m_bitrateText; }
    const std::string& PercentText() const { return m_percent; }
    const std::string& ElapsedText() const { return m_elapsed; }
    /// The main window caption the window asks for ("%0.1f%% encoded (%s)").
    const std::string& MainCaption() const { return m_mainCaption; }

    /// Where the main window caption goes (the program installs its frame).
    static void SetMainCaptionSink(std::function<void(const std::string&)> sink);

private:
    std::unique_ptr<IBnCancelBox> m_box;
    std::string m_destination;
    std::string m_encoderText;
    std::string m_bitrateText;
    std::string m_percent;
    std::string m_elapsed;
    std::string m_mainCaption;
    std::uint64_t m_range = 0;
    std::uint64_t m_last = 0;
    std::uint64_t m_startTick = 0;
    std::uint64_t m_lastSeconds = 0;
    std::uint64_t m_lastPumpMs = 0;
    bool m_pumped = false;
};
