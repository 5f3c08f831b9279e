#pragma once

#include "ground/row.h"

#include <QList>
#include <QString>

// The customers of a list page, prepared once per load for searching, filtering and sorting
// without touching the rows again: lower-cased name and phone, and the debt read leniently.
class CustomerIndex {
public:
    struct Entry {
        Row row;
        QString nameKey;   // name, lower case (missing: empty)
        QString phoneKey;  // phone, lower case (missing: empty)
        double debt = 0;
    };

    // The rows that are not deleted, in their order.
    static QList<Entry> prepare(const Rows& rows);

    // Indexes of the entries that pass: the search text (trimmed, Zawgyi made Unicode, lower
    // case) is contained in the name or the phone; filter "DEBT" keeps debt above 0, "CLEAR" debt
    // 0 or below, anything else all. sort "NAME_ASC" orders by the lower-cased name in plain
    // character order, "DEBT_DESC" / "DEBT_ASC" by debt; each ties on the earlier position. Any
    // other sort keeps the order of the entries.
    static QList<int> visible(const QList<Entry>& entries, const QString& search,
                              const QString& filter = QStringLiteral("ALL"), const QString& sort = QString());

    // Sum of the debts above 0, and how many customers owe.
    static double totalOutstanding(const QList<Entry>& entries);
    static int owingCount(const QList<Entry>& entries);
};
