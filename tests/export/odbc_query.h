// Reads rows back through ODBC, for checking what an export wrote.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

namespace datrel::test {

using Rows = std::vector<std::vector<std::string>>;

// Owns one environment handle and one connection handle for its lifetime. Copying is deleted
// because two owners would free the same handles twice. The constructor throws nothing on a
// refused connection, so callers ask connected() before they use Run.
class OdbcSession {
 public:
  explicit OdbcSession(const std::string& connectionString) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    // The version has to be set before the connection handle is allocated: the driver manager
    // refuses SQLAllocHandle on an environment without one.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    // ODBC takes the text through a non-const pointer, hence the local copy.
    std::string text = connectionString;
    const SQLRETURN r = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                         SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    connected_ = SQL_SUCCEEDED(r);
  }
  ~OdbcSession() {
    // Teardown runs from child to parent: disconnect, connection, then environment.
    if (connected_) SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  OdbcSession(const OdbcSession&) = delete;
  OdbcSession& operator=(const OdbcSession&) = delete;

  bool connected() const { return connected_; }

  // Runs a statement; a query's rows come back as texts. False when the statement failed.
  bool Run(const std::string& sql, Rows* rows = nullptr) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    std::string text = sql;
    const SQLRETURN r = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    // A searched UPDATE or DELETE that touches no row returns SQL_NO_DATA, which counts as success
    // here.
    bool ok = SQL_SUCCEEDED(r) || r == SQL_NO_DATA;
    if (ok && rows) {
      SQLSMALLINT columns = 0;
      SQLNumResultCols(stmt, &columns);
      while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        std::vector<std::string> row;
        // ODBC numbers result columns from 1.
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
          char buffer[256] = {0};
          SQLLEN length = 0;
          SQLGetData(stmt, c, SQL_C_CHAR, buffer, sizeof buffer, &length);
          row.emplace_back(length == SQL_NULL_DATA ? "NULL" : buffer);
        }
        rows->push_back(std::move(row));
      }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok;
  }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
};

}  // namespace datrel::test
