#pragma once

#include "ground/failures.h"

// A failure reported by SQLite: its message, with the primary and extended result codes.
class SqliteError : public StateError {
public:
    SqliteError(const QString& message, int code, int extendedCode)
        : StateError(message), m_code(code), m_extendedCode(extendedCode)
    {
    }
    int code() const { return m_code; }                  // e.g. SQLITE_CONSTRAINT
    int extendedCode() const { return m_extendedCode; }  // e.g. SQLITE_CONSTRAINT_PRIMARYKEY

private:
    int m_code;
    int m_extendedCode;
};
