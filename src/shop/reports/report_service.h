#pragma once

#include "ground/row.h"
#include "shop/reports/customer_sales.h"
#include "shop/reports/return_adjustments.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

class BackendClient;

// The data of the advanced report: the per-day, per-item sales summary of a range (the backend
// view v_sales_report online, the local copy's sales-report view offline or when the network
// fails during the read) and the return adjustments of a window, as one total or per sale day
// and item. It subtracts nothing itself; the report decides where the adjustments apply.
// Keeps no state between calls, so concurrent calls on one instance are safe.
class ReportService {
public:
    // The sale movements behind the returns are looked up by id in chunks of this many ids.
    static constexpr int kIdChunk = 200;

    // client: the backend client the view is read through; null means the shared one.
    explicit ReportService(BackendClient* client = nullptr);

    // The report rows of the days from `from` to `to`, both included (local date-times). An
    // empty category or sub applies no filter. Read in pages ordered by day (newest first) and
    // then item id, so that no row is read twice or dropped. Offline, or on a network failure
    // of any page, the local view's rows for the same arguments instead.
    QCoro::Task<Rows> load(QDateTime from, QDateTime to, QString category = {}, QString sub = {}) const;

    // The adjustments of the returns whose returned_at lies in [from, to).
    QCoro::Task<ReturnAdjustments> loadAdjustments(QDateTime from, QDateTime to) const;
    // The adjustments of these return rows; the sales behind them are read by id.
    QCoro::Task<ReturnAdjustments> adjustmentsFor(Rows returns) const;
    // The adjustments of [from, to) per sale day and item.
    QCoro::Task<ItemAdjustments> loadItemAdjustments(QDateTime from, QDateTime to) const;
    // Every return row of [from, to): sale_movement_id, qty, refund_amount.
    QCoro::Task<Rows> _fetchReturnRows(QDateTime from, QDateTime to) const;
    // The sale movement lines of [from, to) and every customer's name (read whole, in pages).
    QCoro::Task<CustomerSales> loadCustomerSales(QDateTime from, QDateTime to) const;

    // The sale movements with these ids (the given columns, which hold "id"), read in chunks of
    // kIdChunk ids, indexed by id as text.
    static QCoro::Task<QHash<QString, Row>> _saleMovements(QStringList ids, QString columns);

    // ---- the rules, apart from any read ----
    // The distinct, non-empty sale_movement_id texts of the return rows, in order of first mention.
    static QStringList saleIdsOf(const Rows& returns);
    // The profit a return gives back: its sale's profit share (profit_amount / qty * returned
    // qty), or its refund when there is no sale or the sale's qty is not above 0.
    static double profitGivenBack(const Row& ret, const Row* sale);
    // The window total: every return's refund, and its profit given back.
    static ReturnAdjustments adjustmentsOf(const Rows& returns, const QHash<QString, Row>& sales);
    // Per sale day and item: returns whose sale is missing, whose moved_at does not parse or
    // whose item id is empty are left out.
    static ItemAdjustments itemAdjustmentsOf(const Rows& returns, const QHash<QString, Row>& sales);
    // The view's bound: the local date-time as "yyyy-MM-ddTHH:mm:ss.zzz", with no zone.
    static QString localBound(const QDateTime& time);

private:
    BackendClient* client() const;

    BackendClient* m_client;
};
