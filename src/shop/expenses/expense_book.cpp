/*
 * Filters, sorts and sums expense rows that the caller already holds; it reads no data itself and
 * leaves the given rows unchanged. Fields are taken from the rows by key, as text for searching
 * and grouping and as whole kyat for sums. The two summing methods share one amount conversion, so
 * a list's category totals add up to its total.
 */
#include "shop/expenses/expense_book.h"

#include "ground/f.h"
#include "ground/money_round.h"
#include "ground/row_value.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {
QString expenseBookText(const Row& row, const char* key)
{
    return RowValue::text(row.value(QLatin1String(key)));
}

// Throws MoneyOutOfRange for an amount whole kyat cannot hold.
qint64 expenseBookAmount(const Row& row) { return MoneyRound::kyat(F::asDouble(row.value(QStringLiteral("amount")))); }
}  // namespace

const QStringList& ExpenseBook::builtInCategories()
{
    static const QStringList names{QStringLiteral("General"),   QStringLiteral("Fuel"),        QStringLiteral("Food"),
                                   QStringLiteral("Salary"),    QStringLiteral("Rent"),        QStringLiteral("Transport"),
                                   QStringLiteral("Maintenance"), QStringLiteral("Utilities"), QStringLiteral("Other")};
    return names;
}

const QStringList& ExpenseBook::sortCodes()
{
    static const QStringList codes{QStringLiteral("DATE_DESC"), QStringLiteral("DATE_ASC"), QStringLiteral("AMOUNT_DESC"),
                                   QStringLiteral("AMOUNT_ASC"), QStringLiteral("TITLE_ASC")};
    return codes;
}

Rows ExpenseBook::filtered(const Rows& rows, const QString& search, const QString& category, const QString& sort)
{
    // A search of blanks alone becomes empty and lets every row through.
    const QString query = search.trimmed().toLower();
    Rows out;
    for (const Row& row : rows) {
        // One match in title, category or note is enough to keep the row.
        if (!query.isEmpty() && !expenseBookText(row, "title").toLower().contains(query)
            && !expenseBookText(row, "category").toLower().contains(query)
            && !expenseBookText(row, "note").toLower().contains(query))
            continue;
        // Unlike the search, the category must match exactly, including case.
        if (category != QLatin1String("ALL") && expenseBookText(row, "category") != category)
            continue;
        out.append(row);
    }
    // Dates are compared as text, which gives calendar order while they are written yyyy-MM-dd.
    // Descending swaps the operands instead of negating the result, so equal keys still compare
    // false both ways, as a sort requires.
    const auto byText = [](const char* key, bool ascending) {
        return [key, ascending](const Row& a, const Row& b) {
            const QString x = expenseBookText(a, key).toLower();
            const QString y = expenseBookText(b, key).toLower();
            return ascending ? x < y : y < x;
        };
    };
    // DATE_DESC has no branch of its own: it and any unknown code reach the last else. The sorts
    // are stable, so rows with equal keys keep their incoming order.
    if (sort == QLatin1String("DATE_ASC"))
        std::stable_sort(out.begin(), out.end(), byText("expense_date", true));
    else if (sort == QLatin1String("AMOUNT_DESC"))
        std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) {
            return F::asDouble(a.value(QStringLiteral("amount"))) > F::asDouble(b.value(QStringLiteral("amount")));
        });
    else if (sort == QLatin1String("AMOUNT_ASC"))
        std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) {
            return F::asDouble(a.value(QStringLiteral("amount"))) < F::asDouble(b.value(QStringLiteral("amount")));
        });
    else if (sort == QLatin1String("TITLE_ASC"))
        std::stable_sort(out.begin(), out.end(), byText("title", true));
    else
        std::stable_sort(out.begin(), out.end(), byText("expense_date", false));
    return out;
}

// One amount out of range throws and ends the whole sum; an empty list gives 0.
qint64 ExpenseBook::total(const Rows& rows)
{
    qint64 sum = 0;
    for (const Row& row : rows)
        sum += expenseBookAmount(row);
    return sum;
}

QList<QPair<QString, qint64>> ExpenseBook::categoryTotals(const Rows& rows)
{
    QList<QPair<QString, qint64>> totals;
    for (const Row& row : rows) {
        const QJsonValue v = row.value(QStringLiteral("category"));
        // Only a missing or null category counts as Other; an empty text stays a group of its own.
        const QString key = v.isNull() || v.isUndefined() ? QStringLiteral("Other") : RowValue::text(v);
        // Groups stand in order of first appearance: Fuel 500, Food 300, Fuel 200 gives Fuel 700,
        // then Food 300.
        auto it = std::find_if(totals.begin(), totals.end(), [&key](const auto& p) { return p.first == key; });
        if (it == totals.end())
            totals.append({key, expenseBookAmount(row)});
        else
            it->second += expenseBookAmount(row);
    }
    return totals;
}

QStringList ExpenseBook::categories(const Rows& rows)
{
    QStringList names = builtInCategories();
    QSet<QString> seen(names.begin(), names.end());
    for (const Row& row : rows) {
        // Trimming comes before the duplicate test, so " Fuel " adds no second Fuel.
        const QString c = expenseBookText(row, "category").trimmed();
        if (!c.isEmpty() && !seen.contains(c)) {
            seen.insert(c);
            names << c;
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

QString ExpenseBook::dateOnly(const QDateTime& time)
{
    // The local conversion must come first: at UTC+6:30, 20:00 UTC on the 4th belongs to the 5th.
    return time.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}
