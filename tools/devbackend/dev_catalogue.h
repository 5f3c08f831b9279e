#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The stand-in's own catalogue of the hosted tables and views it serves: every column with its
// type, the key, the foreign keys used for embedding and checking, and the unique keys.
// Int is a bigint (keys and the references to them), Int4 a 4-byte integer (counts, days,
// settings), Num a numeric.
enum class DevType { Text, Uuid, Int, Int4, Num, Bool, Ts, Date, Json };

struct DevColumn {
    QString name;
    DevType type;
};

struct DevTable {
    QString name;
    QString pk;
    bool identity = false;             // integer key drawn from a per-table sequence
    QList<DevColumn> columns;
    QMap<QString, QString> foreignKeys;  // column -> referenced table
    QList<QStringList> uniques;        // besides the key; checked within the shop
    // An active row's name (trimmed, any case) is unique among the shop's active rows with the
    // same values in these columns (categories: none; sub-categories: their category).
    std::optional<QStringList> activeNameScope;
    QString viewOf;                    // a view over this base table (rows as they are)
    bool computed = false;             // a computed view (v_sales_report)
    bool readOnly = false;             // no REST writes

    const DevColumn* column(const QString& name) const;
    bool hasColumn(const QString& name) const { return column(name) != nullptr; }
    const QString& base() const { return viewOf.isEmpty() ? name : viewOf; }
};

class DevCatalogue {
public:
    static const DevTable* find(const QString& name);       // table or view
    static const QList<DevTable>& all();
    static QString typeName(DevType type);
};
