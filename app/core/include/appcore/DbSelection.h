#pragma once
// Recording excerpts of the tracks that a catalogue database lists for a
// disc's barcode. The table and column names come from TrovastDb.ini in the
// shared data folder; the barcode is always a bound parameter.
#include <appcore/RecordSeams.h>
#include <appcore/Settings.h>
#include <bncommon/Output.h>

#include <string>
#include <vector>

struct DbConfig {
    bool enableDb = false;
    std::string dsn = "trovast2Db";
    std::string table = "Table Vessner";
    std::string colBarcode = "CAB Numérisation";
    std::string colCdNumber = "volume";
    std::string colTrack = "numéro plage";
    int posBarcode = 6;
    int posCdNumber = 8;
    int posTrack = 7;
    int posStart = 5;

    /// Reads TrovastDb.ini (or `file`); missing values keep the defaults.
    static DbConfig Load(const std::string& file = "TrovastDb.ini");
    /// The query, with names in square brackets and the barcode as "?".
    std::string Query() const;
    /// The first table or column name that cannot be quoted safely (holds
    /// "]"), or empty.
    std::string BadName() const;
};

/// Length of every excerpt, in blocks (30 seconds).
inline constexpr int kDbExcerptBlocks = 2250;

class CDbSelection {
public:
    CDbSelection(const CSettings& settings, IRecordRunner& runner, IAppFileOps& files, COutput* trace);

    /// The "DB" button: asks for the barcode, then records the rows.
    int Run(const std::vector<TocRowInfo>& rows, const DbConfig& config = DbConfig::Load());
    /// The same with the barcode given.
    int RunForBarcode(const std::vector<TocRowInfo>& rows, const DbConfig& config, const std::string& barcode);

private:
    void Trace(const std::string& line);

    const CSettings& m_settings;
    IRecordRunner& m_runner;
    IAppFileOps& m_files;
    COutput* m_trace;
};
