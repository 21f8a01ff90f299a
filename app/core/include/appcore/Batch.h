#pragma once
// Recording many discs in a fixed way: the two special record rules, the
// stored record selection and batch runs driven by a batch file (*.mbf).
#include <appcore/HandIniFile.h>
#include <appcore/RecordSeams.h>
#include <appcore/Settings.h>
#include <bncommon/Output.h>

#include <optional>
#include <string>
#include <vector>

/// The special record bar's values (profile section "SpecialBuild").
struct SpecialRecordSettings {
    bool rule1 = false;
    bool rule2 = false;
    int threshold = 60;  // T, seconds, 1-6000
    int lengthA = 20;    // A, seconds, 1-600
    int lengthB = 0;     // B, seconds, 0-600
    bool enableBatch = false;

    static SpecialRecordSettings Load(const CBnProfile& profile = BnProfile());
    /// Writes the check boxes and spins back (EnableBatch is only read).
    void Save(const CBnProfile& profile = BnProfile()) const;
};

/// Applies the two rules to a row of `rowLength` blocks; nothing happens when
/// neither rule is on. Both rules record the middle part of a track.
void ApplySpecialRecord(const SpecialRecordSettings& rules, int rowLength, int& start, int& length);

/// "Save": stores the record selection's start and end blocks.
void SaveRecordSelection(int start, int end, const CBnProfile& profile = BnProfile());
/// "Load": the stored start and end when the current maximum holds both;
/// otherwise shows the START or END message and yields nothing.
std::optional<std::pair<int, int>> LoadRecordSelection(int currentMax, const CBnProfile& profile = BnProfile());

/// A batch file: hand-written INI text (blanks around names and values do
/// not count; names compare without regard to case).
class CBatchFile : public CHandIniFile {
public:
    /// At most 259 bytes; empty when missing.
    std::string GetString(const std::string& section, const std::string& key)
    {
        return CHandIniFile::GetString(section, key, std::string(), 259);
    }
};

/// Rows of the TOC list, and so the most entries a batch file can name.
inline constexpr int kMaxBatchEntries = 10001;

/// What the batch run reads of the main view.
struct BatchViewState {
    const TOC* toc = nullptr;
    std::vector<TocRowInfo> rows;
    bool severalSelected = false;
    int selStart = 0;
    int selEnd = 0;
};

class CBatchRun {
public:
    CBatchRun(const CSettings& settings, IRecordRunner& runner, IAppFileOps& files, COutput* trace);

    /// The "Batch" button: asks for the batch file, then runs it.
    int RunWithDialog(const BatchViewState& view);
    /// Runs the batch file at `path`; 1 when the run went to its end, 0 when
    /// it ended early (no base folder, folder not made, Cancel All) or when
    /// entries were to be recorded and every one of them failed.
    int Run(const BatchViewState& view, const std::string& path);

private:
    void Trace(const std::string& line);

    const CSettings& m_settings;
    IRecordRunner& m_runner;
    IAppFileOps& m_files;
    COutput* m_trace;
};
