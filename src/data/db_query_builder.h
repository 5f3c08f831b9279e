#pragma once

#include "data/db_query.h"

#include <QString>

#include <utility>

// The first step of a read: Db::from(table) then select(columns).
class DbQueryBuilder {
public:
    DbQueryBuilder(QString table, bool preferLocal) : m_table(std::move(table)), m_preferLocal(preferLocal) {}

    const QString& table() const { return m_table; }
    bool preferLocal() const { return m_preferLocal; }

    // A new query over a new recorded query for the table, with nothing but the select list.
    DbQuery select(const QString& columns = QStringLiteral("*")) const;

private:
    QString m_table;
    bool m_preferLocal;
};
