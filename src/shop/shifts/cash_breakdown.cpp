/*
 * Totals a shift's cash figures and converts them to and from JSON. expectedCash adds the figures
 * as they are, while expectedKyat rounds each one before adding, so the two can differ.
 */
#include "shop/shifts/cash_breakdown.h"

#include "ground/money_round.h"
#include "ground/row_value.h"

#include <cmath>

double CashBreakdown::expectedCash() const
{
    return openingFloat + cashSales + creditCollected - expenses - supplierPaid;
}

// With a float of 100.5 and cash sales of 100.5, expectedCash gives 201, but this gives 101 + 101
// = 202.
qint64 CashBreakdown::expectedKyat() const
{
    // Each figure is at most 2^53 in size, so the sum of five cannot pass the 64-bit range.
    const qint64 sum = MoneyRound::kyat(openingFloat) + MoneyRound::kyat(cashSales) + MoneyRound::kyat(creditCollected) -
                       MoneyRound::kyat(expenses) - MoneyRound::kyat(supplierPaid);
    // The sum passes through kyat once more so that a total out of range throws even when each
    // figure fits by itself.
    return MoneyRound::kyat(double(sum));
}

QJsonObject CashBreakdown::toJson() const
{
    return QJsonObject{{QStringLiteral("opening_float"), openingFloat},
                       {QStringLiteral("cash_sales"), cashSales},
                       {QStringLiteral("credit_collected"), creditCollected},
                       {QStringLiteral("expenses"), expenses},
                       {QStringLiteral("supplier_paid"), supplierPaid}};
}

// reversedSales has no key and comes back as 0, so a breakdown with reversals does not compare
// equal to its copy read back from JSON.
CashBreakdown CashBreakdown::fromJson(const QJsonObject& map)
{
    CashBreakdown b;
    b.openingFloat = RowValue::number(map.value(QLatin1String("opening_float")));
    b.cashSales = RowValue::number(map.value(QLatin1String("cash_sales")));
    b.creditCollected = RowValue::number(map.value(QLatin1String("credit_collected")));
    b.expenses = RowValue::number(map.value(QLatin1String("expenses")));
    b.supplierPaid = RowValue::number(map.value(QLatin1String("supplier_paid")));
    return b;
}
