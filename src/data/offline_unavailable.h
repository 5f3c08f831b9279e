#pragma once

#include "ground/failures.h"

// A local query named or embedded a table that has no local copy.
class OfflineUnavailable : public AppFailure {
public:
    explicit OfflineUnavailable(const QString& table)
        : AppFailure(QStringLiteral("Table \"%1\" is not available offline").arg(table)), m_table(table) {}
    const QString& table() const { return m_table; }

private:
    QString m_table;
};
