// The return page's load from the stand-in over a window of 10,000 sale lines (checkouts of 5
// lines share one time) and 2,000 returns against them, read in pages of 1000 on an order that
// ends on the id: the sales with their items, the window's returns, the quantities already
// returned and the returned items. Aim: under 2 s.
// Then the page itself over a longer window of 20,000 sale lines, half of them of items with
// Myanmar names, at 1366x768: its list of returnable lines built and shown (every card sized by
// its own text) and painted, and, once the list has laid out its last card, the page scrolled to
// that card and painted. Aim: each under 300 ms on the UI thread.

#include "bench_stand_in.h"

#include "core/theme/app_theme.h"
#include "data/connectivity_service.h"
#include "dev_backend.h"
#include "features/returns/return_refund_page.h"
#include "features/returns/return_window_reader.h"
#include "widgets/card_list_view.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

constexpr int kItems = 500;
constexpr int kSales = 10000;
constexpr int kReturns = 2000;
// Older sale lines, outside the load's window, that the page's longer window adds.
constexpr int kOlderSales = 10000;

double g_bestMs = std::numeric_limits<double>::max();
qsizetype g_sales = 0;
qsizetype g_returns = 0;
double g_showMs = std::numeric_limits<double>::max();
double g_scrollMs = std::numeric_limits<double>::max();
double g_laidOutMs = std::numeric_limits<double>::max();
int g_listRows = 0;

void seed(BenchStandIn& s)
{
    QJsonArray items;
    QList<QString> ids;
    for (int i = 0; i < kItems; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        ids << id;
        const QString name = i % 2 ? QStringLiteral("Item %1").arg(i) : QString::fromUtf8("ပစ္စည်း %1").arg(i);
        items.append(QJsonObject{{"id", id}, {"name_mm", name},
                                 {"category", QStringLiteral("Category %1").arg(i % 20)}, {"sale_price", 1500}});
    }
    QJsonArray sales;
    QList<QString> saleIds;
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-20);
    for (int i = 0; i < kSales; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        saleIds << id;
        sales.append(QJsonObject{{"id", id}, {"item_id", ids[(qint64(i) * 7919) % kItems]}, {"direction", "OUT"},
                                 {"reason", "SALE"}, {"qty", 2 + i % 5}, {"unit_price", 1500},
                                 {"line_total", 1500 * (2 + i % 5)}, {"payment_type", i % 4 ? "CASH" : "CREDIT"},
                                 {"is_reversed", false}, {"moved_at", start.addSecs((i / 5) * 120).toString(Qt::ISODateWithMs)}});
    }
    const QDateTime older = QDateTime::currentDateTimeUtc().addDays(-60);
    for (int i = 0; i < kOlderSales; ++i)
        sales.append(QJsonObject{{"item_id", ids[(qint64(i) * 7919) % kItems]}, {"direction", "OUT"}, {"reason", "SALE"},
                                 {"qty", 1 + i % 3}, {"unit_price", 1500}, {"line_total", 1500 * (1 + i % 3)},
                                 {"payment_type", "CASH"}, {"is_reversed", false},
                                 {"moved_at", older.addSecs((i / 5) * 120).toString(Qt::ISODateWithMs)}});
    QJsonArray returns;
    for (int i = 0; i < kReturns; ++i) {
        const QJsonObject sale = sales[(i * 5) % kSales].toObject();
        returns.append(QJsonObject{{"sale_movement_id", sale.value(QStringLiteral("id"))},
                                   {"item_id", sale.value(QStringLiteral("item_id"))}, {"qty", 1}, {"refund_amount", 1500},
                                   {"payment_type", sale.value(QStringLiteral("payment_type"))},
                                   {"returned_at", start.addSecs(i * 600 + 60).toString(Qt::ISODateWithMs)}});
    }
    s.backend.insertRows(s.shop, QStringLiteral("items"), items);
    s.backend.insertRows(s.shop, QStringLiteral("stock_movements"), sales);
    s.backend.insertRows(s.shop, QStringLiteral("sales_returns"), returns);
}

void BM_ReturnPageLoad(benchmark::State& state)
{
    ConnectivityService::setWorkOffline(false);
    const QDate today = QDate::currentDate();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const ReturnWindow window = QCoro::waitFor(ReturnWindowReader::read(DateRange{today.addDays(-30), today}));
        g_bestMs = std::min(g_bestMs, timer.nsecsElapsed() / 1e6);
        g_sales = window.sales.size();
        g_returns = window.returns.size();
        if (g_sales != kSales || g_returns != kReturns || window.itemsById.isEmpty())
            state.SkipWithError("not every sale line and return of the window");
    }
}

// Waits until the page's load ends; false when it does not within the time.
bool loadEnds(ReturnRefundPage& page, const std::function<void()>& start)
{
    QEventLoop loop;
    bool ended = false;
    QObject::connect(&page, &ReturnRefundPage::loadFinished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    start();
    if (!ended)
        loop.exec();
    return ended;
}

// Lets the list lay out the cards it lays out a batch at a time.
void settle(CardListView* list)
{
    const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
    for (int spins = 0; spins < 100000 && list->visualRect(last).isEmpty(); ++spins)
        QCoreApplication::processEvents();
}

void BM_ReturnPageList(benchmark::State& state)
{
    ConnectivityService::setWorkOffline(false);
    AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
    const QDate today = QDate::currentDate();
    ReturnRefundPage page;
    page.resize(1366, 768);
    loadEnds(page, [&] { page.show(); });
    // Each return takes one of a line's two or more: every line can still be returned.
    if (!loadEnds(page, [&] { page.setRange(DateRange{today.addDays(-90), today}); })
        || page.filteredSales().size() != kSales + kOlderSales) {
        state.SkipWithError("the page did not load the window's sale lines");
        return;
    }
    CardListView* list = page.salesList();
    auto* scroll = page.findChild<QScrollArea*>(QStringLiteral("returnScroll"));
    for (auto _ : state) {
        // The list built again from the window (as a change of filter does) and shown painted.
        page.hide();
        page.setPaymentFilter(QStringLiteral("CREDIT"));
        scroll->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        page.setPaymentFilter(QStringLiteral("ALL"));
        page.show();
        page.repaint();
        g_showMs = std::min(g_showMs, timer.nsecsElapsed() / 1e6);
        settle(list);
        g_laidOutMs = std::min(g_laidOutMs, timer.nsecsElapsed() / 1e6);
        g_listRows = list->model()->rowCount();
        // To the last card, painted.
        timer.restart();
        const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
        const QRect lastCard = list->visualRect(last);
        const QPoint centre = list->viewport()->mapTo(scroll->widget(), lastCard.center());
        scroll->ensureVisible(centre.x(), centre.y(), 0, lastCard.height() / 2 + 8);
        QCoreApplication::processEvents();
        page.repaint();
        g_scrollMs = std::min(g_scrollMs, timer.nsecsElapsed() / 1e6);
        const QPoint bottom = list->viewport()->mapTo(scroll->viewport(), list->visualRect(last).bottomLeft());
        if (lastCard.isEmpty() || bottom.y() >= scroll->viewport()->height() || bottom.y() < 0)
            state.SkipWithError("the last card is not in sight");
    }
}

}  // namespace

BENCHMARK(BM_ReturnPageLoad)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReturnPageList)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return BenchStandIn::run(argc, argv, seed, [] {
        if (g_sales > 0) {
            std::printf("return page load from the stand-in, paged by 1000:\n");
            std::printf("  %lld sale lines and %lld returns: %.1f ms (aim 2000 ms)\n", static_cast<long long>(g_sales),
                        static_cast<long long>(g_returns), g_bestMs);
        }
        std::printf("return page's list at 1366x768, %d returnable sale lines:\n", g_listRows);
        std::printf("  built, shown and painted: %.1f ms (aim 300 ms)\n", g_showMs);
        std::printf("  every card laid out (a batch at a time, the page answering between): %.1f ms\n", g_laidOutMs);
        std::printf("  scrolled to the last card and painted: %.1f ms (aim 300 ms)\n", g_scrollMs);
    });
}
