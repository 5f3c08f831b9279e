#pragma once

#include "ground/row.h"
#include "shop/shifts/cash_breakdown.h"
#include "shop/shifts/drawer_state.h"
#include "shop/shifts/shift_session.h"
#include "shop/shifts/tender_total.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>

#include <optional>

// The cash drawer's questions: the open shift, the recent shifts, the cash an open shift should
// hold, and the takings of a time window by payment tender. Reads only, through the query
// facade (backend online, local copy offline). Windows are half-open [from, to).
//
// The window's rows are read whole, page by page in the order of their time column and then
// id, so a busy day past the backend's row cap is neither short nor counted twice.
class DayCloseService {
public:
    DayCloseService() = delete;

    static QCoro::Task<std::optional<ShiftSession>> currentShift();
    // The 30 newest shifts, open or closed, newest first.
    static QCoro::Task<QList<ShiftSession>> recentShifts();
    // The drawer's figures of [from, to): cash sales are the cash receipts less their lines
    // reversed since (a reversal gives the sale's money back), debt payments taken in cash,
    // cash expenses and cash paid to suppliers.
    static QCoro::Task<CashBreakdown> breakdownFor(QDateTime from, QDateTime to, double openingFloat);
    // Cash receipts with their totals, credit receipts only when money was taken at the sale
    // and then with their whole total; largest amount first, ties in the order first met.
    static QCoro::Task<QList<TenderTotal>> tenderTotals(QDateTime from, QDateTime to);
    // The day close's whole read: the open shift, the recent shifts and, for an open shift, its
    // breakdown from its opening to now.
    static QCoro::Task<DrawerState> loadDrawer(QDateTime now);

    // The pure parts, for the tests.
    // Sum of column over the rows paid in cash (a missing or blank tender is cash).
    static double sumCash(const Rows& rows, const QString& column);
    static QList<TenderTotal> totalsOf(const Rows& receipts);
};
