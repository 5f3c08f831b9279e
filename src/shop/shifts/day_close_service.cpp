/*
 * Reads shift and payment rows through the query facade and turns them into cash figures and
 * tender totals. loadDrawer leads the way: it finds the open shift, reads the recent ones, and for
 * an open shift calls breakdownFor, which reads five windows through readWindow and adds each up
 * with sumCash. tenderTotals uses the same window read but leaves the choice of receipts to
 * totalsOf. The class keeps no state, and its reads are awaited one after another, so a row
 * written in between can show in a later read and not in an earlier one.
 */
#include "shop/shifts/day_close_service.h"

#include "data/db.h"
#include "data/paged_reader.h"
#include "ground/f.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"

#include <algorithm>

namespace {

// Every row of table in [from, to) of its time column (plus the given equality filters),
// ordered by that column and then id, read page by page.
QCoro::Task<Rows> readWindow(QString table, QString timeColumn, QString from, QString to,
                             QList<QPair<QString, QString>> equals)
{
    // Each call builds the query anew with the same filters. The lambda holds copies of its
    // arguments, so it does not depend on this coroutine's own variables.
    PagedReader::QueryFactory factory = [table, timeColumn, from, to, equals] {
        DbQuery query = Db::from(table).select();
        // A row stamped exactly at the boundary of two adjoining windows falls in the later one
        // only, so it is not counted in both.
        query.gte(timeColumn, from).lt(timeColumn, to);
        for (const auto& [column, value] : equals)
            query.eq(column, value);
        return query;
    };
    QList<QueryOrder> orders{QueryOrder{timeColumn, true}};
    QCoro::Task<Rows> read = PagedReader::readAll(std::move(factory), std::move(orders));
    Rows rows = co_await std::move(read);
    co_return rows;
}

}  // namespace

QCoro::Task<std::optional<ShiftSession>> DayCloseService::currentShift()
{
    DbQuery query = Db::from(QStringLiteral("shift_sessions")).select();
    // Should more than one shift be open, the one opened last is taken.
    query.isFilter(QStringLiteral("closed_at")).order(QStringLiteral("opened_at"), false).limit(1);
    const Rows rows = co_await query;
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return ShiftSession::fromRow(rows.first());
}

QCoro::Task<QList<ShiftSession>> DayCloseService::recentShifts()
{
    DbQuery query = Db::from(QStringLiteral("shift_sessions")).select();
    query.order(QStringLiteral("opened_at"), false).limit(30);
    const Rows rows = co_await query;
    QList<ShiftSession> out;
    out.reserve(rows.size());
    for (const Row& row : rows)
        out.append(ShiftSession::fromRow(row));
    co_return out;
}

double DayCloseService::sumCash(const Rows& rows, const QString& column)
{
    double sum = 0;
    for (const Row& row : rows) {
        // The tender is judged here and not in the query, so that fromWire alone decides what
        // counts as cash, blank values included.
        if (PaymentTender::fromWire(row.value(QLatin1String("tender"))) != PaymentTender::cash)
            continue;
        sum += RowValue::number(row.value(column));
    }
    return sum;
}

QCoro::Task<CashBreakdown> DayCloseService::breakdownFor(QDateTime from, QDateTime to, double openingFloat)
{
    const QString f = IsoTime::format(from);
    const QString t = IsoTime::format(to);
    const QString pay = QStringLiteral("PAY");
    // The query narrows by payment_type and sumCash later by tender; a receipt has to pass both to
    // count as a cash sale.
    QCoro::Task<Rows> salesRead = readWindow(QStringLiteral("sales_receipts"), QStringLiteral("created_at"), f, t,
                                             {{QStringLiteral("payment_type"), QStringLiteral("CASH")}});
    const Rows sales = co_await std::move(salesRead);
    // The cash sale lines of the window that were reversed: the reversal took them back, money
    // and all, so the drawer does not hold them. A line bears its receipt's time and tender.
    QCoro::Task<Rows> linesRead = readWindow(QStringLiteral("stock_movements"), QStringLiteral("moved_at"), f, t,
                                             {{QStringLiteral("reason"), QStringLiteral("SALE")},
                                              {QStringLiteral("payment_type"), QStringLiteral("CASH")}});
    Rows reversed = co_await std::move(linesRead);
    // The lines are chosen by the time of the sale, not of the reversal. A sale reversed after its
    // window has ended therefore still lowers that window's cash when it is read again.
    reversed.removeIf([](const Row& row) { return !F::isTrue(row.value(QLatin1String("is_reversed"))); });
    QCoro::Task<Rows> debtsRead = readWindow(QStringLiteral("credit_payments"), QStringLiteral("paid_at"), f, t,
                                             {{QStringLiteral("kind"), pay}});
    const Rows debts = co_await std::move(debtsRead);
    QCoro::Task<Rows> expensesRead = readWindow(QStringLiteral("expenses"), QStringLiteral("spent_at"), f, t, {});
    Rows expenses = co_await std::move(expensesRead);
    QCoro::Task<Rows> supplierRead = readWindow(QStringLiteral("supplier_credit_payments"), QStringLiteral("paid_at"),
                                                f, t, {{QStringLiteral("kind"), pay}});
    const Rows supplier = co_await std::move(supplierRead);
    // Only a JSON true removes an expense; a row whose flag is missing or null stays in the sum.
    expenses.removeIf([](const Row& row) { return row.value(QLatin1String("is_deleted")) == QJsonValue(true); });
    CashBreakdown b;
    b.openingFloat = openingFloat;
    // Must be set before cashSales, which subtracts it. Cash receipts of 5000 and 3000 with one
    // reversed line of 1000 give 8000 - 1000 = 7000.
    b.reversedSales = sumCash(reversed, QStringLiteral("line_total"));
    b.cashSales = sumCash(sales, QStringLiteral("total")) - b.reversedSales;
    b.creditCollected = sumCash(debts, QStringLiteral("amount"));
    b.expenses = sumCash(expenses, QStringLiteral("amount"));
    b.supplierPaid = sumCash(supplier, QStringLiteral("amount"));
    co_return b;
}

QList<TenderTotal> DayCloseService::totalsOf(const Rows& receipts)
{
    QList<TenderTotal> totals;
    for (const Row& row : receipts) {
        const QJsonValue type = row.value(QLatin1String("payment_type"));
        // A missing or null type becomes empty text, so the receipt is not taken for credit and is
        // counted.
        const QString typeText = type.isNull() || type.isUndefined() ? QString() : RowValue::text(type);
        // A credit receipt of 10000 with 0 paid is skipped; with 2000 paid it goes on and adds
        // 10000 to its tender, not 2000.
        if (typeText.toUpper() == QLatin1String("CREDIT") &&
            RowValue::number(row.value(QLatin1String("amount_paid"))) <= 0)
            continue;
        const PaymentTender tender = PaymentTender::fromWire(row.value(QLatin1String("tender")));
        auto it = std::find_if(totals.begin(), totals.end(),
                               [&](const TenderTotal& t) { return t.tender.value() == tender.value(); });
        if (it == totals.end()) {
            totals.append(TenderTotal{tender, 0, 0});
            // append may move the list's storage and leave the old iterator invalid, so it is
            // taken again from the new last entry.
            it = totals.end() - 1;
        }
        it->amount += RowValue::number(row.value(QLatin1String("total")));
        it->count += 1;
    }
    // Sorting waits until all receipts are added, since the amounts change up to the last row.
    std::stable_sort(totals.begin(), totals.end(),
                     [](const TenderTotal& a, const TenderTotal& b) { return a.amount > b.amount; });
    return totals;
}

QCoro::Task<QList<TenderTotal>> DayCloseService::tenderTotals(QDateTime from, QDateTime to)
{
    // No payment type filter is given: credit receipts have to reach totalsOf, which decides on
    // them by the amount paid.
    QCoro::Task<Rows> read = readWindow(QStringLiteral("sales_receipts"), QStringLiteral("created_at"),
                                        IsoTime::format(from), IsoTime::format(to), {});
    const Rows rows = co_await std::move(read);
    co_return totalsOf(rows);
}

QCoro::Task<DrawerState> DayCloseService::loadDrawer(QDateTime now)
{
    DrawerState state;
    QCoro::Task<std::optional<ShiftSession>> readCurrent = currentShift();
    state.current = co_await std::move(readCurrent);
    QCoro::Task<QList<ShiftSession>> readRecent = recentShifts();
    state.recent = co_await std::move(readRecent);
    if (state.current) {
        // The float is passed in from the shift because breakdownFor reads no shift row. Movements
        // stamped at now or later are left out, as the window's end is exclusive.
        QCoro::Task<CashBreakdown> readBreakdown = breakdownFor(state.current->openedAt, now, state.current->openingFloat);
        state.breakdown = co_await std::move(readBreakdown);
    }
    co_return state;
}
