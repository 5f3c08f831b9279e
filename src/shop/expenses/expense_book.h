#pragma once

#include "ground/row.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The expense book's figures over the rows of one range, worked out without widgets: the search,
// the category filter, the five sort orders, the total, the totals by category and the category
// choices. Amounts are whole kyat, each row's amount rounded once.
class ExpenseBook {
public:
    // "General", "Fuel", "Food", "Salary", "Rent", "Transport", "Maintenance", "Utilities", "Other".
    static const QStringList& builtInCategories();
    // "DATE_DESC", "DATE_ASC", "AMOUNT_DESC", "AMOUNT_ASC", "TITLE_ASC".
    static const QStringList& sortCodes();

    // The rows whose title, category or note holds the search text (trimmed, any case) and whose
    // category is exactly the filter ("ALL": every row), in the sort order.
    static Rows filtered(const Rows& rows, const QString& search, const QString& category, const QString& sort);
    static qint64 total(const Rows& rows);
    // Category (as stored; "Other" when missing) and its sum, in order of first appearance.
    static QList<QPair<QString, qint64>> categoryTotals(const Rows& rows);
    // The built-in categories and every trimmed category of the rows, once each, in character order.
    static QStringList categories(const Rows& rows);
    // The local calendar day as "yyyy-MM-dd".
    static QString dateOnly(const QDateTime& time);
};
