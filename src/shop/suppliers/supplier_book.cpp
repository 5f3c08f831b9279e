/*
 * Selects supplier rows by search text and debt, then sorts copies of them, leaving the input as
 * it was. filtered does not look at is_deleted, so deleted suppliers stay out only if the rows go
 * through listed first.
 */
#include "shop/suppliers/supplier_book.h"

#include "ground/f.h"
#include "ground/row_value.h"

#include <algorithm>

namespace {
QString supplierBookLower(const Row& row, const char* key)
{
    return RowValue::text(row.value(QLatin1String(key))).toLower();
}

double supplierBookDebt(const Row& row)
{
    return F::asDouble(row.value(QStringLiteral("debt")));
}
}  // namespace

Rows SupplierBook::listed(const Rows& rows)
{
    Rows out;
    for (const Row& r : rows)
        if (!F::isTrue(r.value(QStringLiteral("is_deleted"))))
            out.append(r);
    return out;
}

Rows SupplierBook::filtered(const Rows& rows, const QString& search, const QString& filter, const QString& sort)
{
    const QString query = search.trimmed().toLower();
    Rows out;
    for (const Row& r : rows) {
        if (!query.isEmpty() && !supplierBookLower(r, "name").contains(query) && !supplierBookLower(r, "phone").contains(query)
            && !supplierBookLower(r, "note").contains(query))
            continue;
        const double debt = supplierBookDebt(r);
        // The opposite of the CLEAR test below, so each row passes exactly one of the two: a debt
        // of 0 or -500 fails here and passes there. An unknown filter key keeps both kinds.
        if (filter == QLatin1String("DEBT") && !(debt > 0))
            continue;
        if (filter == QLatin1String("CLEAR") && debt > 0)
            continue;
        out.append(r);
    }
    // Stable sorts, so suppliers with equal debts or names keep their input order.
    if (sort == QLatin1String("DEBT_DESC"))
        std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) { return supplierBookDebt(a) > supplierBookDebt(b); });
    else if (sort == QLatin1String("DEBT_ASC"))
        std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) { return supplierBookDebt(a) < supplierBookDebt(b); });
    else
        std::stable_sort(out.begin(), out.end(),
                         [](const Row& a, const Row& b) { return supplierBookLower(a, "name") < supplierBookLower(b, "name"); });
    return out;
}
