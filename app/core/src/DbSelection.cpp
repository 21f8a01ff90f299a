/*
 * Records short excerpts of the tracks that a database lists for a CD barcode. DbConfig reads the
 * connection, table and column settings from an ini file and builds the query; CDbSelection::Run
 * asks for the barcode and RunForBarcode does the rest. That method opens the database, fetches
 * the matching rows, checks each one and hands the usable ones to the runner as jobs. A bad record
 * is traced and skipped, while a failed connection or query, an empty result or a cancel of the
 * whole run ends the work with 0.
 */
#include <appcore/DbSelection.h>
#include <appcore/HandIniFile.h>
#include <appcore/OdbcDatabase.h>

#include <bncommon/IniFile.h>
#include <bncommon/Profile.h>
#include <bncommon/UiHost.h>

namespace {

constexpr std::size_t kMaxIniChars = 49;

std::string Text(const DbRow& row, int pos)
{
    // A position outside the row gives the same text that RunForBarcode tests for, so a wrong
    // column number in the ini file makes it skip the record rather than read past the row.
    if (pos < 0 || pos >= static_cast<int>(row.size())) return "NULL";
    return row[pos].text;
}

}  // namespace

DbConfig DbConfig::Load(const std::string& file)
{
    DbConfig c;
    // Written by hand: read with the blanks around names and values removed.
    CHandIniFile ini;
    const std::string path = BnPrivateProfilePath(file);
    // Without a readable file the caller gets the defaults of DbConfig.
    if (path.empty() || !ini.Load(path)) return c;
    auto str = [&](const char* section, const char* key, const std::string& def) {
        return ini.GetString(section, key, def, kMaxIniChars);
    };
    auto num = [&](const char* section, const char* key, int def) { return ini.GetInt(section, key, def); };
    // Only the value 1 turns this on; another number, or no entry, leaves it off.
    c.enableDb = num("Common", "EnableDb", 0) == 1;
    // The member's present value is passed as the default, so a key missing from the file keeps
    // what DbConfig starts with. The lookups below work the same way.
    c.dsn = str("Common", "DSN", c.dsn);
    c.table = str("Common", "Table", c.table);
    c.colBarcode = str("TableFieldName", "sCdBarcode", c.colBarcode);
    c.colCdNumber = str("TableFieldName", "sCdNumber", c.colCdNumber);
    c.colTrack = str("TableFieldName", "sTrack", c.colTrack);
    c.posBarcode = num("TableFieldNumber", "nCdBarcode", c.posBarcode);
    c.posCdNumber = num("TableFieldNumber", "nCdNumber", c.posCdNumber);
    c.posTrack = num("TableFieldNumber", "nTrack", c.posTrack);
    c.posStart = num("TableFieldNumber", "nStart", c.posStart);
    return c;
}

std::string DbConfig::Query() const
{
    // The barcode is bound to the ? when the query runs and is never part of the SQL text. The
    // names can't be bound, so they stand in brackets, which is why BadName must be checked first.
    // SELECT * returns the columns in table order, which the pos settings index from 0.
    return BnFormat("SELECT * FROM [%s] WHERE [%s] = ? ORDER BY [%s], [%s]", table.c_str(), colBarcode.c_str(),
                    colCdNumber.c_str(), colTrack.c_str());
}

std::string DbConfig::BadName() const
{
    // A ] would end the bracketed name early in Query. The first name holding one is returned; an
    // empty string means that none does, since an empty name can't contain it.
    for (const std::string* name : {&table, &colBarcode, &colCdNumber, &colTrack})
        if (name->find(']') != std::string::npos) return *name;
    return std::string();
}

CDbSelection::CDbSelection(const CSettings& settings, IRecordRunner& runner, IAppFileOps& files, COutput* trace)
    : m_settings(settings), m_runner(runner), m_files(files), m_trace(trace)
{
}

void CDbSelection::Trace(const std::string& line)
{
    if (m_trace) m_trace->WriteLine(line);
}

int CDbSelection::Run(const std::vector<TocRowInfo>& rows, const DbConfig& config)
{
    BnInputBoxRequest req;
    req.prompt = "Enter CD BARCODE to select from database.";
    const BnInputBoxResult res = BnUiHost().InputBox(req);
    if (!res.ok) return 0;
    // An empty entry confirmed with OK gets a message, while a cancelled box ends without one.
    if (res.value.empty()) {
        BnMessageBox("Can't continue, your input is empty!");
        return 0;
    }
    return RunForBarcode(rows, config, res.value);
}

int CDbSelection::RunForBarcode(const std::vector<TocRowInfo>& rows, const DbConfig& config,
                                const std::string& barcode)
{
    const bool startDrive = m_settings.GetInt(SET_START_DRIVE) != 0;
    // A product, so 0 in either setting gives mode 0. Mode 1 names the file by the encoder's
    // extension below; other modes start from a .wav name.
    const int mode = m_settings.GetInt(SET_SAVE_MODE) * m_settings.GetInt(SET_MP3_MODE);
    const int encoder = m_settings.GetInt(SET_MP3_ENCODER);
    const int bitrate = m_settings.GetInt(SET_MP3_BITRATE);
    const std::string savePath = m_settings.GetString(SET_DEFAULT_SAVE_PATH);
    const std::string folder = savePath + "/Db/";
    if (savePath.empty()) {
        // Without a home folder there is no default: never the root instead.
        BnMessageBox(BnFormat("Can't create Path:\n%s", folder.c_str()));
        return 0;
    }

    const std::string connect = "DSN=" + config.dsn;
    COdbcDatabase db;
    std::string error;
    // The names are checked before Open, so a bad one ends the run without a connection attempt.
    // Both failures share the report below.
    if (const std::string bad = config.BadName(); !bad.empty())
        error = BnFormat("The name '%s' in TrovastDb.ini can't be used in a query.", bad.c_str());
    else if (!db.Open(connect))
        error = db.Error();
    if (!error.empty()) {
        BnMessageBox(error, MB_OK | MB_ICONWARNING);
        if (m_trace) m_trace->Write("ERROR %s: Can't open DSN: %s", error.c_str(), connect.c_str());
        return 0;
    }
    Trace(std::string(144, '*'));
    if (m_trace) {
        m_trace->Write("Open DSN: %s, returning code: %i", connect.c_str(), db.LastReturnCode());
        m_trace->Write("Connection successful: %s", connect.c_str());
    }

    const std::string sql = config.Query();
    if (m_trace) m_trace->Write("SQL: %s", sql.c_str());
    std::vector<DbRow> result;
    if (!db.Execute(sql, {barcode}, &result)) {
        BnMessageBox(db.Error(), MB_OK | MB_ICONWARNING);
        if (m_trace) m_trace->Write("ERROR %s: Can't execute SQL: %s", db.Error().c_str(), sql.c_str());
        db.Close();
        return 0;
    }
    if (m_trace) m_trace->Write("Executed SQL, returning code: %i", db.LastReturnCode());

    if (result.empty()) {
        const std::string text = BnFormat("No records found for CD number '%s' !", barcode.c_str());
        Trace(text);
        BnMessageBox(text);
        return 0;
    }
    if (m_trace) m_trace->Write("Found %i records", static_cast<int>(result.size()));

    // Made only once records are found, so a barcode without a match leaves no new folder behind.
    if (!m_files.CreatePath(folder, 1)) {
        BnMessageBox(BnFormat("Can't create Path:\n%s", folder.c_str()));
        return 0;
    }
    Trace("");
    // From here the loop is left only by its end or by break, so DestroyProgress and Close below
    // are reached on a cancel too.
    m_runner.CreateProgress();
    int count = 0;
    int status = 1;
    for (const DbRow& row : result) {
        ++count;
        std::string all;
        for (const DbValue& v : row) all += v.text + "; ";
        if (m_trace) m_trace->Write("Recordset# %04i: %s", count, all.c_str());

        // These three texts form the file name, so they are kept as the database gives them: 123,
        // 1 and 02 make 123102.wav, with the leading zero that the parsed track number would lose.
        const std::string code = Text(row, config.posBarcode);
        const std::string number = Text(row, config.posCdNumber);
        const std::string trackText = Text(row, config.posTrack);
        const int track = BnAtoi(trackText);
        // Unlike the three texts, a missing start column is no error: the excerpt then begins at
        // 0.
        const int start = (config.posStart >= 0 && config.posStart < static_cast<int>(row.size()))
                              ? static_cast<int>(row[config.posStart].intValue)
                              : 0;
        // Database values never make folders.
        const std::string name = NeutralizeSeparators(code + number + trackText) +
                                 (mode == 1 ? "." + EncodedExtension(encoder) : std::string(".wav"));
        if (m_trace)
            m_trace->Write("Track: %02i, Start: %06i, Length: %06i, Name: %s", track, start, kDbExcerptBlocks,
                           name.c_str());
        // Checked after the trace lines above, so a skipped record still shows its values in the
        // log.
        if (code == "NULL" || number == "NULL" || trackText == "NULL") {
            Trace("! ERROR in database: One or more of the entries of current recordset are NULL!");
            continue;
        }
        if (track < 1 || track > 99) {
            Trace("! ERROR in database: Wrong value of track entry!");
            continue;
        }
        // Must come before ListRowOf, which gets track - 1: with 12 rows, track 12 asks for index
        // 11 and track 13 is skipped.
        if (track > static_cast<int>(rows.size())) {
            if (m_trace) m_trace->Write("! ERROR in database: The disc has no track %i!", track);
            continue;
        }
        const std::string path = folder + name;
        // A refusal skips this record only. Mode 1 isn't asked about here;
        // CCompleteFilesRunner::Record has its own question for that mode.
        if (mode != 1 && m_settings.GetInt(SET_SAFETY_REQUEST_WAV_EXIST) && !m_files.OverwriteExistingFile(path))
            continue;
        RecordJobRequest job;
        job.file = path;
        job.row = ListRowOf(rows, track - 1);
        job.start = start;
        // Each job has the same fixed length, whatever the length of the track.
        job.length = kDbExcerptBlocks;
        job.mode = mode;
        job.encoder = encoder;
        job.bitrate = bitrate;
        job.startDrive = startDrive;
        // Other results, failures included, let the loop go on, so a return of 1 means that the
        // list was worked through, not that each file was made.
        if (m_runner.Record(job) == kRecordCancelAll) {
            status = 0;
            break;
        }
    }
    m_runner.DestroyProgress();
    db.Close();
    return status;
}
