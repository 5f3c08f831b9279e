// The day close's load for an open shift of a busy day, against the local stand-in backend over
// a loopback socket: the open shift, the 30 recent shifts and the breakdown of 5,000 sales
// receipts (cash and part-paid credit), the 2,500 debt payments taken at those credit sales,
// expenses and supplier payments, each read whole in pages of 1000. Aim: under 500 ms.

#include "bench_stand_in.h"
#include "data/connectivity_service.h"
#include "dev_backend.h"
#include "ground/iso_time.h"
#include "shop/shifts/day_close_service.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr int kReceipts = 5000;
// Starts at the largest double so that the first run always replaces it; the report reads an
// unchanged value as "did not run".
double g_bestMs = std::numeric_limits<double>::max();
double g_expected = 0;

void BM_DayCloseLoad(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // waitFor keeps an event loop turning until the coroutine ends, so the time covers the
        // requests and their replies as well as the sums.
        const DrawerState drawer = QCoro::waitFor(DayCloseService::loadDrawer(QDateTime::currentDateTime()));
        g_bestMs = std::min(g_bestMs, timer.nsecsElapsed() / 1e6);
        // Proves that the load was complete: one missing page of receipts or payments would shift
        // the cash figure. Both sides are rounded to whole amounts, so floating-point residue
        // cannot fail the run.
        if (!drawer.current || std::llround(drawer.breakdown.expectedCash()) != std::llround(g_expected)) {
            state.SkipWithError("the load did not see the whole shift");
            return;
        }
    }
}
// Real time, because much of a load is spent waiting on the socket, which processor time would not
// count.
BENCHMARK(BM_DayCloseLoad)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return BenchStandIn::run(argc, argv, [](BenchStandIn& standIn) {
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();
        // Ten hours leaves room for every row: the last receipt (i = 4999) falls 1 + 1666 seconds
        // after opening, well before now.
        const QDateTime opened = QDateTime::currentDateTime().addSecs(-10 * 3600);
        standIn.backend.insertRows(standIn.shop, QStringLiteral("shift_sessions"),
                                   QJsonArray{QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                                          {"opened_at", IsoTime::format(opened)},
                                                          {"opening_float", 20000}}});
        standIn.backend.insertRows(standIn.shop, QStringLiteral("customers"), QJsonArray{QJsonObject{{"name", "Daw Hla"}}});
        standIn.backend.insertRows(standIn.shop, QStringLiteral("suppliers"), QJsonArray{QJsonObject{{"name", "U Ba"}}});
        // The customer and the supplier are inserted without an id, so the ids are read back here
        // for the payment rows to refer to.
        const QJsonValue customer =
            standIn.backend.rows(QStringLiteral("customers"), standIn.shop).first().toObject().value(QStringLiteral("id"));
        const QJsonValue supplier =
            standIn.backend.rows(QStringLiteral("suppliers"), standIn.shop).first().toObject().value(QStringLiteral("id"));
        QJsonArray receipts;
        QJsonArray payments;
        QJsonArray expenses;
        QJsonArray supplierPayments;
        // Starts from the same 20000 as the shift's opening_float above; the loop then adds and
        // subtracts only what moves cash.
        g_expected = 20000;
        for (int i = 0; i < kReceipts; ++i) {
            // Several receipts share each second, as at a busy counter.
            const QString at = IsoTime::format(opened.addSecs(1 + i / 3));
            const bool credit = i % 2 == 1;
            const QJsonValue tender = i % 7 == 0 ? QJsonValue("KBZPAY") : QJsonValue("CASH");
            // Runs from 1000 to 5900 in steps of 100, so half of it is always a whole number and
            // total / 2 loses nothing.
            const int total = 1000 + i % 50 * 100;
            receipts.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                        {"receipt_no", QStringLiteral("B-%1").arg(i)},
                                        {"payment_type", credit ? "CREDIT" : "CASH"},
                                        {"tender", tender},
                                        {"total", total},
                                        {"amount_paid", credit ? total / 2 : total},
                                        {"created_at", at}});
            // A credit sale's paid half appears twice, as the receipt's amount_paid and as a
            // payment row, but counts once in the expected cash. For i = 1 the total is 1100 and
            // the tender CASH, so 550 is added; for i = 7 the tender is KBZPAY and nothing is.
            if (credit) {
                payments.append(QJsonObject{{"customer_id", customer}, {"amount", total / 2}, {"kind", "PAY"},
                                            {"tender", tender}, {"paid_at", at}});
                if (tender == QJsonValue("CASH"))
                    g_expected += total / 2;
            } else if (tender == QJsonValue("CASH")) {
                g_expected += total;
            }
            if (i % 100 == 0) {
                expenses.append(QJsonObject{{"title", "Tea"}, {"amount", 300}, {"spent_at", at}, {"is_deleted", false}});
                supplierPayments.append(
                    QJsonObject{{"supplier_id", supplier}, {"amount", 2000}, {"kind", "PAY"}, {"paid_at", at}});
                // The 300 expense and the 2000 supplier payment both leave the drawer. After i =
                // 0, whose sale is KBZPAY, the sum is 20000 - 2300 = 17700.
                g_expected -= 2300;
            }
        }
        standIn.backend.insertRows(standIn.shop, QStringLiteral("sales_receipts"), receipts);
        standIn.backend.insertRows(standIn.shop, QStringLiteral("credit_payments"), payments);
        standIn.backend.insertRows(standIn.shop, QStringLiteral("expenses"), expenses);
        standIn.backend.insertRows(standIn.shop, QStringLiteral("supplier_credit_payments"), supplierPayments);
    }, [] {
        // Prints nothing when a filter left the benchmark out.
        if (g_bestMs < std::numeric_limits<double>::max())
            std::printf("\nDay close load, open shift with %d receipts and their payment rows: best %.1f ms   aim < 500 ms\n",
                        kReceipts, g_bestMs);
    });
}
