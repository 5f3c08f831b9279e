/*
 * Holds one customer's rows and derives the profile's figures from them. setRows stores the rows
 * and tabulates refunds per sale, then recomputeRemaining works out what is still owed; the
 * per-sale answers look both tables up by the sale's id as text. The remaining amount decides
 * whether a sale counts as paid, and so also the status test in filteredSales. After a change to
 * customer, sales or payments recomputeRemaining has to run again, while changed returns need
 * setRows, where the refund table is filled.
 */
#include "shop/customers/customer_profile_data.h"

#include "ground/f.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"
#include "l10n/zawgyi.h"
#include "shop/customers/credit_allocation.h"

#include <QTime>

#include <algorithm>
#include <cmath>

namespace {

QString profileDataUpper(const Row& row, const char* column)
{
    return RowValue::text(row.value(QLatin1String(column))).toUpper();
}

bool profileDataIsPay(const Row& p) { return profileDataUpper(p, "kind") == QLatin1String("PAY"); }
bool profileDataIsAdd(const Row& p) { return profileDataUpper(p, "kind") == QLatin1String("ADD"); }
bool profileDataHasSale(const Row& p) { return !RowValue::text(p.value(QStringLiteral("stock_movement_id"))).isEmpty(); }

double profileDataAmount(const Row& r, const char* column) { return F::asDouble(r.value(QLatin1String(column))); }

// Gives an invalid time for empty or unreadable text, so callers test isValid instead of catching
// a failure. Qt's own ISO reading is tried only when IsoTime could not read the text.
QDateTime profileDataLocalTime(const QJsonValue& v)
{
    const QString text = RowValue::text(v);
    if (text.isEmpty())
        return {};
    QDateTime t = IsoTime::parse(text);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODateWithMs);
    return t.isValid() ? t.toLocalTime() : QDateTime();
}

}  // namespace

void CustomerProfileData::setRows(Row customerRow, Rows saleRows, Rows paymentRows, Rows receiptRows, Rows returnRows)
{
    returns = std::move(returnRows);
    // Built from the member, because returnRows has just been moved from.
    m_returned = creditReturnedBySale(returns);
    customer = std::move(customerRow);
    sales.clear();
    sales.reserve(saleRows.size());
    for (Row& s : saleRows)
        if (!isReversed(s))
            sales.append(std::move(s));
    payments = std::move(paymentRows);
    receipts = std::move(receiptRows);
    // Has to come last: it reads the customer, sales, payments and returns set above.
    recomputeRemaining();
}

void CustomerProfileData::recomputeRemaining()
{
    // Sales are held newest first, so walking them backwards hands the credit sales over oldest
    // first.
    Rows credit;
    credit.reserve(sales.size());
    for (auto it = sales.crbegin(); it != sales.crend(); ++it)
        if (isCredit(*it))
            credit.append(*it);
    m_remaining = creditRemainingOfRows(credit, payments, returns, creditDebtOf(customer));
}

bool CustomerProfileData::isCredit(const Row& sale)
{
    const QString type = RowValue::text(sale.value(QStringLiteral("payment_type")));
    // The exact comparison comes first and spares building an upper-case copy for the usual
    // spelling; other casings such as "credit" still match.
    return type == QLatin1String("CREDIT") || type.toUpper() == QLatin1String("CREDIT");
}

bool CustomerProfileData::isReversed(const Row& sale) { return F::isTrue(sale.value(QStringLiteral("is_reversed"))); }

double CustomerProfileData::returnedQtyFor(const Row& sale) const
{
    // A sale without a return is not in the table, and the lookup then yields a default entry.
    return m_returned.value(RowValue::text(sale.value(QStringLiteral("id")))).qty;
}

double CustomerProfileData::refundFor(const Row& sale) const
{
    return m_returned.value(RowValue::text(sale.value(QStringLiteral("id")))).refund;
}

qint64 CustomerProfileData::remainingFor(const Row& sale) const
{
    if (!isCredit(sale))
        return 0;
    const auto it = m_remaining.constFind(RowValue::text(sale.value(QStringLiteral("id"))));
    if (it != m_remaining.cend())
        return *it;
    // Reached by a credit sale with no share in the table: a line total of 12000 with 2000
    // refunded leaves 10000. The result can fall below 0 when the refund is larger than the total,
    // which isPaid still treats as paid.
    const double owed = profileDataAmount(sale, "line_total") - refundFor(sale);
    // Rounding a value that is infinite or not a number to an integer has no defined result, hence
    // the test before llround.
    return std::isfinite(owed) ? qint64(std::llround(owed)) : 0;
}

double CustomerProfileData::paidFor(const Row& sale) const
{
    const double total = profileDataAmount(sale, "line_total");
    if (!isCredit(sale))
        return total;
    // With a total of 10000, a refund of 2000 and 3000 remaining, 5000 was paid. The floor of 0
    // covers a remaining amount that, through rounding for instance, is slightly more than the
    // total less the refund.
    return std::max(0.0, total - refundFor(sale) - double(remainingFor(sale)));
}

std::optional<QDate> CustomerProfileData::dueDateFor(const Row& sale) { return parseDueDate(sale.value(QStringLiteral("due_date"))); }

std::optional<int> CustomerProfileData::overdueDaysFor(const Row& sale, const QDate& today) const
{
    // The leading :: is needed: without it the name would find this method and not the free
    // function that does the counting.
    return ::overdueDaysFor(dueDateFor(sale), double(remainingFor(sale)), today);
}

double CustomerProfileData::totalSpent() const
{
    // Line totals are summed in full, without taking refunds off; reversed sales were already
    // dropped by setRows.
    double sum = 0;
    for (const Row& s : sales)
        sum += profileDataAmount(s, "line_total");
    return sum;
}

int CustomerProfileData::creditPurchaseCount() const
{
    return int(std::count_if(sales.cbegin(), sales.cend(), [](const Row& s) { return isCredit(s); }));
}

double CustomerProfileData::totalCreditItems() const
{
    double sum = 0;
    for (const Row& s : sales)
        if (isCredit(s))
            sum += profileDataAmount(s, "line_total");
    return sum;
}

double CustomerProfileData::creditRefundTotal() const
{
    double sum = 0;
    for (const Row& s : sales)
        if (isCredit(s))
            sum += refundFor(s);
    return sum;
}

double CustomerProfileData::paidTotal() const
{
    double sum = 0;
    for (const Row& p : payments)
        if (profileDataIsPay(p))
            sum += profileDataAmount(p, "amount");
    return sum;
}

double CustomerProfileData::itemSpecificPaidTotal() const
{
    // A part of paidTotal, not an addition to it: these are the PAY entries that name a sale.
    double sum = 0;
    for (const Row& p : payments)
        if (profileDataIsPay(p) && profileDataHasSale(p))
            sum += profileDataAmount(p, "amount");
    return sum;
}

double CustomerProfileData::manualAddTotal() const
{
    double sum = 0;
    for (const Row& p : payments)
        if (profileDataIsAdd(p))
            sum += profileDataAmount(p, "amount");
    return sum;
}

std::optional<QDateTime> CustomerProfileData::lastPurchaseAt() const
{
    if (sales.isEmpty())
        return std::nullopt;
    // Relies on the newest sale being first. If that sale's time is unreadable the answer is none,
    // and older sales are not tried.
    const QDateTime t = profileDataLocalTime(sales.first().value(QStringLiteral("moved_at")));
    return t.isValid() ? std::optional<QDateTime>(t) : std::nullopt;
}

std::optional<QString> CustomerProfileData::itemName(const Row& sale)
{
    const QJsonValue items = sale.value(QStringLiteral("items"));
    if (!items.isObject())
        return std::nullopt;
    const QJsonValue name = items.toObject().value(QStringLiteral("name_mm"));
    if (name.isNull() || name.isUndefined())
        return std::nullopt;
    // A name that is present but empty comes back as an empty string, which callers must tell
    // apart from none.
    return RowValue::text(name);
}

bool CustomerProfileData::movedAtInRange(const QJsonValue& movedAt, const QDate& first, const QDate& last)
{
    const QDateTime t = profileDataLocalTime(movedAt);
    if (!t.isValid())
        return false;
    // Both ends are local times and both count, so first and last may be the same day. At UTC+6:30
    // a sale stored as 31 March 18:30 UTC is 1 April 01:00 and falls in April.
    const QDateTime start = first.startOfDay();
    const QDateTime end = QDateTime(last, QTime(23, 59, 59, 999));
    return !(t < start) && !(t > end);
}

QList<int> CustomerProfileData::filteredSales(const HistoryFilter& filter) const
{
    const QString query = Zawgyi::normalise(filter.search.trimmed()).toLower();
    // A range with one end missing is ignored altogether, not treated as open-ended.
    const bool range = filter.first && filter.last;
    QList<int> out;
    for (int i = 0; i < sales.size(); ++i) {
        const Row& s = sales[i];
        if (!query.isEmpty()) {
            const QJsonValue itemsValue = s.value(QStringLiteral("items"));
            const Row item = itemsValue.isObject() ? itemsValue.toObject() : Row();
            const bool hit = RowValue::text(item.value(QStringLiteral("name_mm"))).toLower().contains(query) ||
                             RowValue::text(item.value(QStringLiteral("category"))).toLower().contains(query) ||
                             RowValue::text(s.value(QStringLiteral("note"))).toLower().contains(query);
            if (!hit)
                continue;
        }
        // Any type other than "ALL" and "CREDIT" selects the sales that are not credit, just as
        // any status other than "ALL" and "PAID" below selects the unpaid ones.
        if (filter.type != QLatin1String("ALL") && isCredit(s) != (filter.type == QLatin1String("CREDIT")))
            continue;
        if (filter.status != QLatin1String("ALL") && isPaid(s) != (filter.status == QLatin1String("PAID")))
            continue;
        if (range && !movedAtInRange(s.value(QStringLiteral("moved_at")), *filter.first, *filter.last))
            continue;
        out.append(i);
    }
    return out;
}
