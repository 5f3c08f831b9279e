/*
 * Turns credit sales, payments, returns and a debt into the whole-kyat amount still owed on each
 * sale, and due dates into days overdue. creditRemainingOfRows prepares raw rows and ends in
 * allocateCreditRemaining, which does the spreading; callers with grouped figures can call that
 * directly. Row amounts pass through creditAmountOf, and the spread works in integer hundredths so
 * that sums and comparisons are exact. Sales must arrive oldest first, because nothing here sorts
 * them.
 */
#include "shop/customers/credit_allocation.h"

#include "ground/f.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"


#include <algorithm>
#include <cmath>

namespace {

qint64 creditAllocHundredths(double amount)
{
    // Rounding an infinity or NaN to an integer has no defined result, so such an amount counts as
    // 0.
    if (!std::isfinite(amount))
        return 0;
    // Rounds instead of cutting off: 0.29 * 100 is slightly below 29 in binary, and a plain cast
    // would give 28.
    return qint64(std::llround(amount * 100.0));
}

// Whole kyat of a non-negative amount in hundredths, halves up.
qint64 creditAllocWhole(qint64 hundredths) { return (hundredths + 50) / 100; }

bool creditAllocIsPay(const Row& payment)
{
    const QString kind = RowValue::text(payment.value(QStringLiteral("kind")));
    return kind == QLatin1String("PAY") || kind.toUpper() == QLatin1String("PAY");
}

// The date of a bare "yyyy-MM-dd" text (ASCII digits), or none when the text has another shape
// or names no real day.
std::optional<QDate> creditAllocBareDate(const QString& text, bool* bare)
{
    *bare = false;
    // A final line break is allowed after the day, as the end anchor of a pattern allows it.
    const qsizetype size = text.size() == 11 && text.at(10) == u'\n' ? 10 : text.size();
    // The length is tested first, which keeps the fixed positions read here and below inside the
    // text.
    if (size != 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return std::nullopt;
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8};
    const int lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p) {
        for (int i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            parts[p] = parts[p] * 10 + int(c - u'0');
        }
    }
    *bare = true;
    const QDate d(parts[0], parts[1], parts[2]);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

}  // namespace

double creditAmountOf(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        return std::isfinite(d) ? d : 0.0;
    }
    return F::asDouble(value);
}

std::optional<QDate> parseDueDate(const QJsonValue& value)
{
    const QString text = value.isNull() || value.isUndefined() ? QString() : RowValue::text(value);
    if (text.isEmpty())
        return std::nullopt;
    bool bare = false;
    const std::optional<QDate> day = creditAllocBareDate(text, &bare);
    // A text shaped like a date but naming no real day, such as 2024-02-30, ends here as none and
    // isn't offered to the date-time parsers.
    if (bare)
        return day;
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Local time here means the text carried no zone, so its own day stands. With a zone the UTC
    // day counts: 2024-05-01T02:00:00+06:30 falls on 30 April.
    if (t.isValid())
        return t.timeSpec() == Qt::LocalTime ? t.date() : t.toUTC().date();
    t = IsoTime::parse(text);
    if (t.isValid())
        return t.toUTC().date();
    return std::nullopt;
}

std::optional<int> overdueDaysFor(const std::optional<QDate>& due, double remaining, const QDate& today)
{
    // Written as a negated comparison so that a NaN remaining is turned away too.
    if (!(remaining > 0) || !due || !due->isValid())
        return std::nullopt;
    const qint64 days = due->daysTo(today);
    // A sale due today isn't overdue yet; one due yesterday is 1 day late.
    if (days <= 0)
        return std::nullopt;
    return int(days);
}

// Runs in three steps: pay from the pool, cap by the debt, round. Take a pool of 100 and sales of
// 300 and 400, the first paid 350 directly. Its extra 50 makes the pool 150, so the second sale
// owes 250; a debt of 200 cuts that to 200.
QHash<QString, qint64> allocateCreditRemaining(double pool, const QList<CreditSaleItem>& items, std::optional<double> debt)
{
    QHash<QString, qint64> out;
    out.reserve(items.size());
    // What each sale still owes on its own, and what sales were paid beyond their totals.
    QList<qint64> owed;
    owed.reserve(items.size());
    qint64 poolLeft = std::max<qint64>(0, creditAllocHundredths(pool));
    // This pass must finish before the pool is spent, since a later sale's overpayment can also
    // pay an earlier one.
    for (const CreditSaleItem& item : items) {
        const qint64 own = creditAllocHundredths(item.lineTotal) - creditAllocHundredths(item.directPaid);
        if (own < 0)
            poolLeft += -own;
        owed.append(std::max<qint64>(0, own));
    }
    qint64 sum = 0;
    for (qsizetype i = 0; i < owed.size(); ++i) {
        if (poolLeft > 0 && owed[i] > 0) {
            const qint64 take = std::min(poolLeft, owed[i]);
            owed[i] -= take;
            poolLeft -= take;
        }
        sum += owed[i];
    }
    // The debt is what the customer owes in all: beyond it the sales owe nothing.
    if (debt) {
        // Zero or negative when the debt covers what the sales owe; the loop then does nothing,
        // and the sales are never raised to meet the debt.
        qint64 beyond = sum - std::max<qint64>(0, creditAllocHundredths(*debt));
        for (qsizetype i = 0; i < owed.size() && beyond > 0; ++i) {
            const qint64 take = std::min(beyond, owed[i]);
            owed[i] -= take;
            beyond -= take;
        }
    }
    qint64 running = 0;
    qint64 roundedRunning = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        running += owed[i];
        // Three sales of 0.40 run to 0.40, 0.80 and 1.20, rounded 0, 1 and 1, so the shares are 0,
        // 1 and 0. Rounding each alone would lose the whole kyat.
        const qint64 share = creditAllocWhole(running) - roundedRunning;
        roundedRunning += share;
        out.insert(items[i].id, share);
    }
    return out;
}

std::optional<double> creditDebtOf(const Row& customer)
{
    const QJsonValue debt = customer.value(QStringLiteral("debt"));
    // None and 0 differ for the spread: none sets no cap, while 0 leaves nothing owed on the
    // sales.
    if (debt.isNull() || debt.isUndefined())
        return std::nullopt;
    return creditAmountOf(debt);
}

double creditPaidDirectly(const Rows& payments, const QString& saleId)
{
    // Without this an empty id would match the general payments, which name no sale.
    if (saleId.isEmpty())
        return 0;
    double sum = 0;
    for (const Row& p : payments) {
        if (creditAllocIsPay(p) && RowValue::text(p.value(QStringLiteral("stock_movement_id"))) == saleId)
            sum += creditAmountOf(p.value(QStringLiteral("amount")));
    }
    return sum;
}

QHash<QString, CreditSaleReturned> creditReturnedBySale(const Rows& returns)
{
    QHash<QString, CreditSaleReturned> out;
    for (const Row& r : returns) {
        const QString saleId = RowValue::text(r.value(QStringLiteral("sale_movement_id")));
        if (saleId.isEmpty())
            continue;
        // The entry starts at zero when first met, so several returns of one sale add up.
        CreditSaleReturned& sum = out[saleId];
        sum.qty += creditAmountOf(r.value(QStringLiteral("qty")));
        sum.refund += creditAmountOf(r.value(QStringLiteral("refund_amount")));
    }
    return out;
}

// Expects the rows of a single customer: each "PAY" row without a sale id joins the one pool,
// whoever paid it.
QHash<QString, qint64> creditRemainingOfRows(const Rows& creditSales, const Rows& payments, const Rows& returns,
                                             std::optional<double> debt)
{
    const QHash<QString, CreditSaleReturned> returned = creditReturnedBySale(returns);
    double pool = 0;
    QHash<QString, double> direct;
    direct.reserve(payments.size());
    for (const Row& p : payments) {
        if (!creditAllocIsPay(p))
            continue;
        const QString saleId = RowValue::text(p.value(QStringLiteral("stock_movement_id")));
        const double amount = creditAmountOf(p.value(QStringLiteral("amount")));
        if (saleId.isEmpty())
            pool += amount;
        else
            direct[saleId] += amount;
    }
    QList<CreditSaleItem> items;
    items.reserve(creditSales.size());
    for (const Row& s : creditSales) {
        const QString id = RowValue::text(s.value(QStringLiteral("id")));
        const double refund = id.isEmpty() ? 0.0 : returned.value(id).refund;
        items.append(CreditSaleItem{id.isEmpty() ? 0.0 : direct.value(id), id,
                                    creditAmountOf(s.value(QStringLiteral("line_total"))) - refund});
    }
    return allocateCreditRemaining(pool, items, debt);
}
