/*
 * Runs SQL through ODBC and hands results back as rows of text-plus-integer values. Open builds an
 * environment and a connection handle, Execute prepares, binds, runs and fetches on a statement
 * handle of its own, and Close releases the connection side. Execute needs a successful Open first
 * and refuses to run otherwise. Failures come back as false with readable text in m_error, which
 * has to be collected from the failing handle before that handle is freed.
 */
#include <appcore/OdbcDatabase.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdio>

namespace {

// Records are numbered from 1 and read until the driver has no more, then joined one per line as
// "message (state)". The type must match the handle, and the call must come before another ODBC
// call on that handle, which would replace its records.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    std::string text;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = {};
        SQLCHAR message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &len))) break;
        if (!text.empty()) text += "\n";
        text += reinterpret_cast<const char*>(message);
        text += " (" + std::string(reinterpret_cast<const char*>(state)) + ")";
    }
    return text.empty() ? std::string("Unknown database error") : text;
}

// Dates and times count as text so that they keep the form the driver gives them instead of being
// forced into an integer.
bool IsTextType(SQLSMALLINT t)
{
    return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR ||
           t == SQL_WLONGVARCHAR || t == SQL_TYPE_DATE || t == SQL_TYPE_TIME || t == SQL_TYPE_TIMESTAMP;
}

// Reads one column of the current row as text by its type.
DbValue ReadColumn(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT type)
{
    DbValue v;
    if (IsTextType(type)) {
        std::string text;
        char buf[512];
        // A long value arrives in pieces of at most 511 characters, since each piece gives one
        // byte of the buffer to the terminator. For 1200 characters, ind reports 1200, 689 and 178
        // in turn, so 511, 511 and 178 are appended.
        for (;;) {
            SQLLEN ind = 0;
            const SQLRETURN rc = SQLGetData(stmt, col, SQL_C_CHAR, buf, sizeof buf, &ind);
            if (rc == SQL_NO_DATA) break;
            if (!SQL_SUCCEEDED(rc)) break;
            if (ind == SQL_NULL_DATA) return DbValue{true, "NULL", 0};
            const std::size_t got = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buf))
                                        ? sizeof buf - 1
                                        : static_cast<std::size_t>(ind);
            text.append(buf, got);
            // Plain success marks the last piece; a truncated one returns success with info and
            // sends the loop round again.
            if (rc == SQL_SUCCESS) break;
        }
        v.isNull = false;
        v.text = text;
        // stoll takes leading digits, so "12 tracks" gives 12, while text without a leading
        // number, or one too large, throws and leaves 0. The text itself is kept either way.
        try {
            v.intValue = std::stoll(text);
        } catch (...) {
            v.intValue = 0;
        }
        return v;
    }
    // Every other type (single-byte ones included) is shown as its integer value.
    SQLBIGINT number = 0;
    SQLLEN ind = 0;
    if (!SQL_SUCCEEDED(SQLGetData(stmt, col, SQL_C_SBIGINT, &number, 0, &ind)) || ind == SQL_NULL_DATA)
        return DbValue{true, "NULL", 0};
    v.isNull = false;
    v.intValue = number;
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(number));
    v.text = text;
    return v;
}

}  // namespace

// A null handle means "not allocated", which lets Close tidy up after an Open that stopped
// halfway. The connected flag is separate because a connection handle exists before it is
// connected.
struct COdbcDatabase::Handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
};

COdbcDatabase::COdbcDatabase() : m_h(std::make_unique<Handles>()) {}

COdbcDatabase::~COdbcDatabase() { Close(); }

bool COdbcDatabase::IsOpen() const { return m_h->connected; }

// Drops any earlier connection first, so one object holds one connection at a time. Each failure
// path after the first allocation reads its error text and then calls Close.
bool COdbcDatabase::Open(const std::string& connect)
{
    Close();
    m_error.clear();
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_h->env))) {
        m_error = "Can't allocate the ODBC environment";
        return false;
    }
    // The ODBC version has to be declared before a connection handle can be allocated from the
    // environment.
    SQLSetEnvAttr(m_h->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_h->env, &m_h->dbc))) {
        m_error = Diagnostics(SQL_HANDLE_ENV, m_h->env);
        Close();
        return false;
    }
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    const SQLRETURN rc =
        SQLDriverConnect(m_h->dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connect.c_str())), SQL_NTS,
                         out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    m_lastCode = rc;
    if (!SQL_SUCCEEDED(rc)) {
        m_error = Diagnostics(SQL_HANDLE_DBC, m_h->dbc);
        Close();
        return false;
    }
    m_h->connected = true;
    return true;
}

// Works from any state: disconnect, free the connection, then free its environment, the order ODBC
// requires. Nulling both handles makes a second call, such as the destructor's, do nothing.
void COdbcDatabase::Close()
{
    if (m_h->connected) SQLDisconnect(m_h->dbc);
    m_h->connected = false;
    if (m_h->dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, m_h->dbc);
    if (m_h->env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, m_h->env);
    m_h->dbc = SQL_NULL_HDBC;
    m_h->env = SQL_NULL_HENV;
}

bool COdbcDatabase::Execute(const std::string& sql, const std::vector<std::string>& params, std::vector<DbRow>* rows)
{
    m_error.clear();
    if (!m_h->connected) {
        m_error = "The database is not open";
        return false;
    }
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_h->dbc, &stmt))) {
        m_error = Diagnostics(SQL_HANDLE_DBC, m_h->dbc);
        return false;
    }
    // Frees the statement on every way out, early error returns included.
    struct StmtGuard {
        SQLHSTMT s;
        ~StmtGuard() { SQLFreeHandle(SQL_HANDLE_STMT, s); }
    } guard{stmt};

    SQLRETURN rc = SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    m_lastCode = rc;
    if (!SQL_SUCCEEDED(rc)) {
        m_error = Diagnostics(SQL_HANDLE_STMT, stmt);
        return false;
    }
    // Sized once before binding, because the driver keeps the address of each element until
    // SQLExecute; growing the vector in the loop would move them.
    std::vector<SQLLEN> lengths(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        lengths[i] = static_cast<SQLLEN>(params[i].size());
        // Parameters count from 1. An empty string is bound with column size 1, as a size of 0 can
        // be refused, while its length stays 0.
        rc = SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                              params[i].size() ? params[i].size() : 1, 0,
                              const_cast<char*>(params[i].data()), lengths[i], &lengths[i]);
        if (!SQL_SUCCEEDED(rc)) {
            m_error = Diagnostics(SQL_HANDLE_STMT, stmt);
            return false;
        }
    }
    rc = SQLExecute(stmt);
    m_lastCode = rc;
    // SQL_NO_DATA is no failure here: ODBC 3 returns it for an update or delete that matched no
    // row.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        m_error = Diagnostics(SQL_HANDLE_STMT, stmt);
        return false;
    }
    // With a null rows the result is not fetched. Otherwise old content is dropped only now, so a
    // failed prepare or execute leaves the caller's rows as they were.
    if (!rows) return true;
    rows->clear();
    SQLSMALLINT cols = 0;
    SQLNumResultCols(stmt, &cols);
    std::vector<SQLSMALLINT> types(cols);
    for (SQLSMALLINT c = 0; c < cols; ++c) {
        SQLCHAR name[256];
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(c + 1), name, sizeof name, &nameLen, &type, &size, &digits,
                       &nullable);
        types[c] = type;
    }
    while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
        DbRow row;
        // Columns are read left to right because many drivers allow SQLGetData only in ascending
        // order.
        for (SQLSMALLINT c = 0; c < cols; ++c) row.push_back(ReadColumn(stmt, static_cast<SQLUSMALLINT>(c + 1), types[c]));
        rows->push_back(std::move(row));
    }
    // The loop ends on any unsuccessful fetch; only SQL_NO_DATA means the end of the rows was
    // reached.
    if (rc != SQL_NO_DATA) {
        m_error = Diagnostics(SQL_HANDLE_STMT, stmt);
        return false;
    }
    return true;
}
