#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A value bound to or read from SQLite: NULL, integer, real, text or blob.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

inline bool isSqlNull(const SqlValue& value) { return std::holds_alternative<std::monostate>(value); }

// One prepared statement, finalised when destroyed. Parameters are 1-based, columns 0-based.
// The statement keeps its own reference to bound text and blob bytes until they are rebound.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bindNull(int index);
    SqliteStatement& bind(int index, qint64 value);
    SqliteStatement& bind(int index, double value);
    SqliteStatement& bind(int index, const QString& value);
    SqliteStatement& bindUtf8Text(int index, const QByteArray& utf8);  // text already in UTF-8
    SqliteStatement& bindBlob(int index, const QByteArray& bytes);
    SqliteStatement& bind(int index, const SqlValue& value);
    SqliteStatement& bindAll(const QList<SqlValue>& values);  // parameters 1..n in order
    // An object for the connection's own SQL functions (sqlite3_value_pointer with the same
    // type); not owned, and it must outlive the statement's runs.
    SqliteStatement& bindPointer(int index, void* pointer, const char* type);

    // Runs one step: true when a row is ready, false when done. Fails with SqliteError.
    bool step();
    // Steps to the end, ignoring rows (for writes).
    void run();
    void reset();          // ready to run again; bindings stay
    void clearBindings();  // every parameter back to NULL

    int columnCount() const;
    bool isNull(int column) const;
    qint64 columnInt64(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const;
    QByteArray columnBlob(int column) const;
    QByteArray columnUtf8(int column) const;  // the column's text as UTF-8 bytes
    // The same bytes without a copy: valid until the next step, reset or finalisation.
    QByteArrayView columnUtf8View(int column) const;
    SqlValue columnValue(int column) const;
    QString columnName(int column) const;

    QString sql() const;

private:
    [[noreturn]] void fail(int rc) const;
    const QByteArray* keep(int index, const QByteArray& bytes);

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    std::vector<QByteArray> m_bound;  // owners of bound text and blob bytes
};
