/*
 * Turns a sale row into integer hundredths once, then answers from them which typed quantity is
 * allowed, what refund to offer and how high it may go. Both refund methods pass the same figures
 * to share and differ only in its rounding direction, so the default never exceeds the bound.
 */
#include "shop/returns/return_refund_math.h"

#include "ground/f.h"
#include "ground/money_round.h"

#include <algorithm>
#include <cmath>

namespace {
// Throws MoneyOutOfRange for a value whole hundredths cannot hold.
qint64 returnMathHundredths(double value)
{
    // A sold quantity that ends up as 0 here is what switches the refund methods to the unit
    // price.
    if (value <= 0)
        return 0;
    return MoneyRound::kyat(value * 100.0);
}
}  // namespace

ReturnRefundMath ReturnRefundMath::of(const Row& sale, double returned)
{
    ReturnRefundMath m;
    m.m_sold = F::asDouble(sale.value(QStringLiteral("qty")));
    m.m_returned = returned;
    m.m_lineTotalHundredths = returnMathHundredths(F::asDouble(sale.value(QStringLiteral("line_total"))));
    m.m_soldHundredths = returnMathHundredths(m.m_sold);
    m.m_unitPriceHundredths = returnMathHundredths(F::asDouble(sale.value(QStringLiteral("unit_price"))));
    return m;
}

qint64 ReturnRefundMath::share(qint64 qty, qint64 numerator, qint64 denominator, bool up)
{
    if (qty <= 0 || numerator <= 0 || denominator <= 0)
        return 0;
    // Worked example: 5 pieces of a line with 1500 over 1100 give whole 1 and rest 400, so 5 +
    // 2000 / 1100 is 6, or 7 when rounding up.
    const qint64 whole = numerator / denominator;
    const qint64 rest = numerator % denominator;
    // qty·numerator ÷ denominator without forming qty·numerator: qty·whole + qty·rest ÷ denominator.
    const qint64 part = qty * rest;
    qint64 result = qty * whole + part / denominator;
    if (up && part % denominator != 0)
        ++result;
    return result;
}

qint64 ReturnRefundMath::defaultRefund(qint64 qty) const
{
    if (m_soldHundredths > 0)
        return share(qty, m_lineTotalHundredths, m_soldHundredths, false);
    return share(qty, m_unitPriceHundredths, 100, false);
}

qint64 ReturnRefundMath::refundBound(qint64 qty) const
{
    if (m_soldHundredths > 0)
        return share(qty, m_lineTotalHundredths, m_soldHundredths, true);
    return share(qty, m_unitPriceHundredths, 100, true);
}

double ReturnRefundMath::readTyped(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char(','));
    return F::asDouble(t.trimmed());
}

ReturnRefundMath::CreditRefund ReturnRefundMath::creditRefund(double debt, double refund)
{
    CreditRefund out;
    if (!std::isfinite(refund) || refund <= 0)
        return out;
    // A negative or non-finite debt counts as none, which makes the whole refund cash back. A debt
    // of 3000 against a refund of 5000 splits into 3000 and 2000.
    const double owed = std::isfinite(debt) ? std::max(0.0, debt) : 0.0;
    out.offDebt = std::min(refund, owed);
    out.cashBack = refund - out.offDebt;
    return out;
}

std::optional<qint64> ReturnRefundMath::wholeQuantity(const QString& text) const
{
    const double q = readTyped(text);
    // With 5 sold and 2 already returned, 3 passes, while 4 and 2.5 give none.
    if (!std::isfinite(q) || q < 1 || std::floor(q) != q || q > remaining())
        return std::nullopt;
    return qint64(q);
}
