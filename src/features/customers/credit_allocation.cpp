/*
 * Computes what is still unpaid on each credit sale, and how many days a sale is past its due
 * date. creditRemainingOfRows() splits the payments into those tied to a sale and a general pool,
 * and allocateCreditRemaining() subtracts both and rounds to whole kyat. The functions keep no
 * state, and the order of the sales passed in decides which ones the pool pays first.
 */
#include "features/customers/credit_allocation.h"

#include "core/ground/f.h"
#include "core/ground/iso_time.h"
#include "core/ground/row_value.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Sums are kept in integer hundredths so that adding many amounts does not drift. NaN and infinity
// become 0, since llround gives no usable result for them.
qint64 creditAllocHundredths(double amount)
{
    if (!std::isfinite(amount))
        return 0;
    return qint64(std::llround(amount * 100.0));
}

// Whole kyat of a non-negative amount in hundredths, halves up.
qint64 creditAllocWhole(qint64 hundredths) { return (hundredths + 50) / 100; }

bool creditAllocIsPay(const Row& payment)
{
    return RowValue::text(payment.value(QStringLiteral("kind"))).toUpper() == QLatin1String("PAY");
}

}  // namespace

std::optional<QDate> parseDueDate(const QJsonValue& value)
{
    const QString text = value.isNull() || value.isUndefined() ? QString() : RowValue::text(value);
    if (text.isEmpty())
        return std::nullopt;
    static const QRegularExpression bare(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch m = bare.match(text);
    if (m.hasMatch()) {
        // The pattern checks digits only, so 2024-02-30 gets this far and is refused by isValid().
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    }
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A time without an offset keeps its written date, while one with an offset is taken in UTC:
    // 2024-05-01T02:00:00+06:30 gives 2024-04-30.
    if (t.isValid())
        return t.timeSpec() == Qt::LocalTime ? t.date() : t.toUTC().date();
    t = IsoTime::parse(text);
    if (t.isValid())
        return t.toUTC().date();
    return std::nullopt;
}

std::optional<int> overdueDaysFor(const std::optional<QDate>& due, double remaining, const QDate& today)
{
    // Written as a negated comparison so that a NaN remaining is refused too.
    if (!(remaining > 0) || !due || !due->isValid())
        return std::nullopt;
    const qint64 days = due->daysTo(today);
    // A sale due today is not overdue; the count starts at 1 on the next day.
    if (days <= 0)
        return std::nullopt;
    return int(days);
}

QHash<QString, qint64> allocateCreditRemaining(double pool, const QList<CreditSaleItem>& items)
{
    QHash<QString, qint64> out;
    out.reserve(items.size());
    qint64 poolLeft = creditAllocHundredths(pool);
    qint64 running = 0;
    qint64 roundedRunning = 0;
    for (const CreditSaleItem& item : items) {
        // Overpaying one sale directly leaves 0 on it; the excess does not pass to other sales.
        qint64 remaining = std::max<qint64>(0, creditAllocHundredths(item.lineTotal) - creditAllocHundredths(item.directPaid));
        if (poolLeft > 0 && remaining > 0) {
            const qint64 take = std::min(poolLeft, remaining);
            remaining -= take;
            poolLeft -= take;
        }
        running += remaining;
        // Rounds the running total and takes the difference, so the shares add up to the rounded
        // total. Two sales with 0.50 left give 1 and 0, where rounding each alone would give 2.
        const qint64 share = creditAllocWhole(running) - roundedRunning;
        roundedRunning += share;
        out.insert(item.id, share);
    }
    return out;
}

double creditPaidDirectly(const Rows& payments, const QString& saleId)
{
    // General payments carry an empty sale id, so an empty saleId would match them.
    if (saleId.isEmpty())
        return 0;
    double sum = 0;
    for (const Row& p : payments) {
        if (creditAllocIsPay(p) && RowValue::text(p.value(QStringLiteral("stock_movement_id"))) == saleId)
            sum += F::asDouble(p.value(QStringLiteral("amount")));
    }
    return sum;
}

QHash<QString, qint64> creditRemainingOfRows(const Rows& creditSales, const Rows& payments)
{
    double pool = 0;
    QHash<QString, double> direct;
    for (const Row& p : payments) {
        if (!creditAllocIsPay(p))
            continue;
        const QString saleId = RowValue::text(p.value(QStringLiteral("stock_movement_id")));
        const double amount = F::asDouble(p.value(QStringLiteral("amount")));
        // A payment without a sale id joins the pool; the others count towards their own sale.
        if (saleId.isEmpty())
            pool += amount;
        else
            direct[saleId] += amount;
    }
    QList<CreditSaleItem> items;
    items.reserve(creditSales.size());
    for (const Row& s : creditSales) {
        const QString id = RowValue::text(s.value(QStringLiteral("id")));
        items.append(CreditSaleItem{id.isEmpty() ? 0.0 : direct.value(id), id,
                                    F::asDouble(s.value(QStringLiteral("line_total")))});
    }
    return allocateCreditRemaining(pool, items);
}
