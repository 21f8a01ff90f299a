/*
 * Looks up barcodes in a real SQLite table through ODBC and checks which recording jobs come out.
 * The fixture writes its own ODBC configuration, points the environment at it and fills the table
 * before a test body runs. A lookup then goes through the selection class to fakes that record
 * jobs, created folders and trace lines, while message and input boxes are answered from a script
 * queued beforehand. The fakes live as long as one test, so results of several lookups add up
 * unless cleared. The remaining checks load the INI file that names the table, columns and
 * positions.
 */
#include <appcore/DbSelection.h>
#include <appcore/OdbcDatabase.h>

#include "AppTestUtil.h"

#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <cstdlib>

#include <dlfcn.h>

// Leaks inside the ODBC installer library are not ours (see SetUp).
extern "C" const char* __lsan_default_suppressions() { return "leak:libodbcinst.so\n"; }

namespace {

// A fixed Debian-style path; on a machine without it, the fixture skips its tests.
const char* const kDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

// A throw-away data source "trovast2Db" over a fresh SQLite file, with the
// catalogue table under its default (non-ASCII) names.
class DbSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testfiles::Exists(kDriver)) GTEST_SKIP() << "SQLite ODBC driver missing";
        // The SQLite driver loads the installer library for its settings and
        // leaves that library's parsed INI data behind when it is unloaded.
        // Keeping the library mapped lets the leak check name (and skip) it.
        static void* const keep = ::dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
        (void)keep;
        ResetProfile();
        settings.RegisterAll();
        settings.SetString(SET_DEFAULT_SAVE_PATH, "/out");
        dir = testfiles::MakeTempDir("odbc");
        const std::string db = dir + "/catalogue.db";
        // Two steps lead to the database: odbc.ini maps the data source name to the driver name
        // SQLite3 and the file, and odbcinst.ini maps that driver name to the library.
        testfiles::WriteFile(dir + "/odbcinst.ini", std::string("[SQLite3]\nDriver = ") + kDriver + "\n");
        testfiles::WriteFile(dir + "/odbc.ini", "[trovast2Db]\nDriver = SQLite3\nDatabase = " + db + "\n");
        // unixODBC looks for odbcinst.ini in the ODBCSYSINI folder and for the user's data sources
        // in the ODBCINI file. Both must be set before the first connection, and they hold for the
        // whole process until TearDown.
        setenv("ODBCSYSINI", dir.c_str(), 1);
        setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);

        COdbcDatabase make;
        ASSERT_TRUE(make.Open(std::string("DRIVER=") + kDriver + ";Database=" + db)) << make.Error();
        // The column order matters as well as the names, since rows are also read by position.
        // Counting from 0, start is column 5, the default of posStart.
        ASSERT_TRUE(make.Execute("CREATE TABLE [Table Vessner] (id INTEGER, title TEXT, a TEXT, b TEXT, c TEXT, "
                                 "start INTEGER, [CAB Numérisation] TEXT, [numéro plage] INTEGER, volume TINYINT)",
                                 {}))
            << make.Error();
        const char* insert = "INSERT INTO [Table Vessner] VALUES (?, 'Été', 'x', 'y', 'z', ?, ?, ?, ?)";
        // The values are id, start, barcode, track and CD number. Rows 1 to 3 are good, 4 and 5
        // have track numbers out of range, and 6 and 7 have barcodes containing a quote, of which
        // one begins with the other.
        const std::vector<std::vector<std::string>> rows = {
            {"1", "1000", "4711", "2", "1"},   {"2", "500", "4711", "1", "1"},   {"3", "0", "4711", "1", "2"},
            {"4", "0", "4711", "0", "1"},      {"5", "0", "4711", "100", "1"},   {"6", "0", "12'3", "3", "1"},
            {"7", "75", "12'3 OR 1=1", "4", "1"},
        };
        for (const auto& r : rows) ASSERT_TRUE(make.Execute(insert, r)) << make.Error();
        // The NULL is written into the statement because the parameters are plain strings. SQLite
        // sorts NULL first, so this row leads the result for 4711.
        ASSERT_TRUE(make.Execute("INSERT INTO [Table Vessner] VALUES (8, 't', 'x', 'y', 'z', 0, '4711', 5, NULL)", {}));
    }
    void TearDown() override
    {
        unsetenv("ODBCSYSINI");
        unsetenv("ODBCINI");
    }
    // Builds a new selection for each call, but runner, files and trace belong to the fixture and
    // keep what earlier calls left.
    int Run(const std::string& barcode, DbConfig config = DbConfig())
    {
        CDbSelection sel(settings, runner, files, &trace);
        return sel.RunForBarcode(TrackRows(*toc), config, barcode);
    }

    CSettings settings;
    std::unique_ptr<TOC> toc = MakeToc({30000, 30000, 30000, 30000, 30000});
    FakeRunner runner;
    FakeFiles files;
    TestTrace trace;
    std::string dir;
};

TEST_F(DbSelection, RecordsTheRowsOfABarcodeInOrderAndSkipsBadOnes)
{
    // The result is 1 although three of the six matching rows are refused; bad rows do not end the
    // run.
    EXPECT_EQ(Run("4711"), 1);
    ASSERT_EQ(runner.jobs.size(), 3u);
    // Ordered by CD number, then track; the single-byte volume column is a number.
    EXPECT_EQ(runner.jobs[0].file, "/out/Db/471111.wav");
    EXPECT_EQ(runner.jobs[0].row, 0);
    EXPECT_EQ(runner.jobs[0].start, 500);
    // 2250 blocks are 30 seconds at 75 blocks a second. The table has no length column, so this
    // does not come from the row.
    EXPECT_EQ(runner.jobs[0].length, 2250);
    // The name joins barcode, CD number and track: 4711, 1 and 2 here, then 4711, 2 and 1 for the
    // third job.
    EXPECT_EQ(runner.jobs[1].file, "/out/Db/471112.wav");
    EXPECT_EQ(runner.jobs[1].start, 1000);
    EXPECT_EQ(runner.jobs[2].file, "/out/Db/471121.wav");
    EXPECT_EQ(files.created, (std::vector<std::string>{"/out/Db/"}));

    EXPECT_TRUE(trace.Has(std::string(144, '*')));
    EXPECT_TRUE(trace.Has("Connection successful: DSN=trovast2Db"));
    // The barcode shows up only as a parameter mark, so its characters never become part of the
    // SQL text.
    EXPECT_TRUE(trace.Has(
        "SQL: SELECT * FROM [Table Vessner] WHERE [CAB Numérisation] = ? ORDER BY [volume], [numéro plage]"));
    EXPECT_TRUE(trace.Has("Found 6 records"));
    EXPECT_TRUE(trace.Has("Recordset# 0001: 8; t; x; y; z; 0; 4711; 5; NULL; "));
    EXPECT_TRUE(trace.Has("! ERROR in database: One or more of the entries of current recordset are NULL!"));
    EXPECT_TRUE(trace.Has("Recordset# 0002: 4; Été; x; y; z; 0; 4711; 0; 1; "));
    EXPECT_TRUE(trace.Has("Track: 00, Start: 000000, Length: 002250, Name: 471110.wav"));
    // Counts exact lines. The row with the NULL has track 5, which is in range, so it must not add
    // to this count.
    int wrong = 0;
    for (const auto& l : trace.Lines()) wrong += l == "! ERROR in database: Wrong value of track entry!";
    EXPECT_EQ(wrong, 2);  // tracks 0 and 100
}

TEST_F(DbSelection, BarcodeWithAQuoteSelectsExactlyItsRows)
{
    settings.SetInt(SET_SAVE_MODE, 1);
    settings.SetInt(SET_MP3_MODE, 1);
    // Row 7 begins with the same characters but must not be picked, so one job is left: CD 1,
    // track 3.
    EXPECT_EQ(Run("12'3"), 1);
    ASSERT_EQ(runner.jobs.size(), 1u);
    EXPECT_EQ(runner.jobs[0].file, "/out/Db/12'313.mp3");
    EXPECT_EQ(runner.jobs[0].mode, 1);

    runner.jobs.clear();
    ScriptedUiHost ui;
    ui.AnswerBox(IDOK);
    // Pasted between quotes, this text would make the condition true for every row. As a bound
    // value it is just a barcode that no row has.
    EXPECT_EQ(Run("x' OR '1'='1"), 0);
    EXPECT_TRUE(runner.jobs.empty());
    EXPECT_EQ(ui.Boxes()[0].text, "No records found for CD number 'x' OR '1'='1' !");
}

TEST_F(DbSelection, OpenAndQueryErrorsAreShownAndTraced)
{
    ScriptedUiHost ui;
    DbConfig noDsn;
    noDsn.dsn = "missing";
    ui.AnswerBox(IDOK);
    EXPECT_EQ(Run("4711", noDsn), 0);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].type & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_NE(trace.Lines().back().find("Can't open DSN: DSN=missing"), std::string::npos);

    DbConfig bracket;
    // The closing bracket would end the quoted name early. Such a name is refused with its own
    // message instead of reaching the database.
    bracket.table = "x] ; DROP TABLE [Table Vessner";
    ui.AnswerBox(IDOK);
    EXPECT_EQ(Run("4711", bracket), 0);
    EXPECT_EQ(ui.Boxes()[1].text,
              "The name 'x] ; DROP TABLE [Table Vessner' in TrovastDb.ini can't be used in a query.");

    DbConfig noTable;
    // An acceptable name without a table behind it gets as far as the query and fails there.
    noTable.table = "Nothing";
    ui.AnswerBox(IDOK);
    EXPECT_EQ(Run("4711", noTable), 0);
    EXPECT_NE(trace.Lines().back().find("Can't execute SQL: SELECT * FROM [Nothing]"), std::string::npos);
    EXPECT_TRUE(runner.jobs.empty());
    EXPECT_EQ(Run("4711"), 1);  // the table is still there
}

TEST_F(DbSelection, InputBoxAndSettingsFile)
{
    ScriptedUiHost ui;
    // A cancelled input box ends the run silently. The empty-input message below is therefore the
    // first box shown, at index 0.
    ui.AnswerInputBox({false, "", -1});
    CDbSelection sel(settings, runner, files, &trace);
    EXPECT_EQ(sel.Run(TrackRows(*toc), DbConfig()), 0);
    ui.AnswerInputBox({true, "", -1});
    ui.AnswerBox(IDOK);
    EXPECT_EQ(sel.Run(TrackRows(*toc), DbConfig()), 0);
    EXPECT_EQ(ui.Boxes()[0].text, "Can't continue, your input is empty!");
    EXPECT_EQ(ui.InputBoxes()[0].prompt, "Enter CD BARCODE to select from database.");

    const std::string ini = dir + "/TrovastDb.ini";
    testfiles::WriteFile(ini, "[Common]\nEnableDb=1\nTable=Catalogue\n[TableFieldNumber]\nnTrack=2\n");
    const DbConfig c = DbConfig::Load(ini);
    EXPECT_TRUE(c.enableDb);
    EXPECT_EQ(c.table, "Catalogue");
    // Neither this column name nor posStart is in the file, so both keep their defaults.
    EXPECT_EQ(c.colBarcode, "CAB Numérisation");
    EXPECT_EQ(c.posTrack, 2);
    EXPECT_EQ(c.posStart, 5);
}

TEST(DbConfigFile, WrittenByHandWithBlanks)
{
    const std::string ini = testfiles::MakeTempDir("dbini") + "/TrovastDb.ini";
    // Blanks around section names, keys and values, a tab after the equals sign and CRLF line ends
    // must all be dropped; a leftover carriage return would make the table name differ from
    // "Catalogue".
    testfiles::WriteFile(ini,
                         "[ Common ]\r\n EnableDb = 1\r\nTable = Catalogue \r\nDSN=\tmusic\r\n"
                         "[TableFieldName]\r\nsTrack = Plage\r\n[TableFieldNumber]\r\n nTrack = 2 \r\n");
    const DbConfig c = DbConfig::Load(ini);
    EXPECT_TRUE(c.enableDb);
    EXPECT_EQ(c.table, "Catalogue");
    EXPECT_EQ(c.dsn, "music");
    EXPECT_EQ(c.colTrack, "Plage");
    EXPECT_EQ(c.posTrack, 2);
    EXPECT_EQ(c.posStart, 5);  // missing: the default
    // A file that is not there leaves every default.
    EXPECT_EQ(DbConfig::Load(ini + ".none").table, "Table Vessner");
}

}  // namespace
