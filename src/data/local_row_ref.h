#pragma once

#include <QJsonObject>
#include <QString>

// One optimistic local row that a write inserted and that the first pull after the write was
// sent must replace with the server's row.
struct LocalRowRef {
    QString table;
    QString pk;

    QJsonObject toJson() const;
    // Both values are read back as text.
    static LocalRowRef fromJson(const QJsonObject& map);

    bool operator==(const LocalRowRef& other) const { return table == other.table && pk == other.pk; }
};
