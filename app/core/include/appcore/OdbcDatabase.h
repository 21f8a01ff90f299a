#pragma once
// A small ODBC client over unixODBC: connect by connection string, run a
// statement with bound text parameters, read every row as text by column
// position. Handles are owned and freed here; errors come back as the
// driver's diagnostic text.
#include <memory>
#include <string>
#include <vector>

struct DbValue {
    bool isNull = true;
    std::string text;        // the value as text by its type ("NULL" when null)
    long long intValue = 0;  // the integer value (0 for text that is no number)
};

using DbRow = std::vector<DbValue>;

class COdbcDatabase {
public:
    COdbcDatabase();
    ~COdbcDatabase();
    COdbcDatabase(const COdbcDatabase&) = delete;
    COdbcDatabase& operator=(const COdbcDatabase&) = delete;

    /// Connects; false with the error text set on failure.
    bool Open(const std::string& connect);
    void Close();
    bool IsOpen() const;

    /// Runs `sql` with the `?` markers bound to `params` (as text, never part
    /// of the statement) and reads all rows into `rows` (when given).
    bool Execute(const std::string& sql, const std::vector<std::string>& params, std::vector<DbRow>* rows = nullptr);

    /// The driver's return code of the last call (for the trace).
    int LastReturnCode() const { return m_lastCode; }
    const std::string& Error() const { return m_error; }

private:
    struct Handles;
    std::unique_ptr<Handles> m_h;
    std::string m_error;
    int m_lastCode = 0;
};
