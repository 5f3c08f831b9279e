// The Stock tab over a large shop in the stand-in backend: 50,000 items and 300,000 movements.
// - first paint: the page made, its items and their stock read online (pages of 1000 items and
//   the stock-balance function), and the list painted. Aim: under 2.5 s.
// - recompute: what one keystroke in the search (or a change of filter or sort) costs: the scope,
//   the status filter, the sort and the summary over every item. Aim: under 20 ms.
// - scroll: the whole virtualised list scrolled through a viewport at a time, each frame painted;
//   the slowest frame. Aim: no frame over 16 ms.

#include "core/services/shop_profile_service.h"
#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "dev_backend.h"
#include "features/stock/stock_page.h"
#include "platform/backend/backend_client.h"
#include "shop/stock/stock_balance_service.h"
#include "shop/stock/stock_list_memo.h"
#include "widgets/card_list_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollBar>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

constexpr int kItems = 50000;
constexpr int kMovements = 300000;

double g_firstPaintMs = std::numeric_limits<double>::max();
double g_recomputeWorstMs = 0;
double g_recomputeMeanMs = 0;
double g_scrollWorstMs = 0;
double g_scrollMeanMs = 0;
double g_scrollP99Ms = 0;
int g_scrollFrames = 0;
// Left by BM_StockFirstPaint for the recompute and scroll benchmarks, which report an error
// without it.
std::unique_ptr<StockPage> g_page;

void seed(DevBackend& backend, const QString& shop)
{
    const QStringList categories{"Drinks", "Snacks", "Rice", "Oil", "Soap", "Noodles", "Milk", "Tea"};
    QStringList ids;
    QJsonArray items;
    for (int i = 0; i < kItems; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        ids << id;
        items.append(QJsonObject{{"id", id},
                                 {"name_mm", QStringLiteral("Item %1 ပစ္စည်း").arg(i)},
                                 {"brand", QStringLiteral("Brand %1").arg(i % 97)},
                                 {"category", categories[i % categories.size()]},
                                 {"sub_category", QStringLiteral("Sub %1").arg(i % 5)},
                                 {"purchase_price", 100 + i % 900},
                                 {"sale_price", 150 + i % 1200},
                                 {"alert_qty", i % 7},
                                 {"note", i % 10 == 0 ? QStringLiteral("top shelf") : QString()},
                                 {"is_deleted", false}});
        // Rows are sent only when a batch is full and nothing follows the loop, so kItems has to
        // stay a multiple of 5000, here ten batches. The movements follow the same rule with
        // 10,000.
        if (items.size() == 5000) {
            backend.insertRows(shop, QStringLiteral("items"), items);
            items = QJsonArray();
        }
    }
    QJsonArray moves;
    for (int i = 0; i < kMovements; ++i) {
        const bool in = i % 3 != 2;
        // 7919 shares no factor with 50,000, so any 50,000 movements in a row touch each item
        // once, and 300,000 give each item six, four IN and two OUT. Movement 7 goes to item 5433,
        // as 55,433 % 50,000. The product passes the 32-bit limit near the end (299,999 * 7919 is
        // about 2.38 billion), hence qint64.
        moves.append(QJsonObject{{"item_id", ids[(qint64(i) * 7919) % kItems]},
                                 {"direction", in ? "IN" : "OUT"},
                                 {"reason", in ? "PURCHASE" : "SALE"},
                                 {"qty", 1 + i % 9},
                                 {"moved_at", "2025-03-01T08:00:00.000Z"},
                                 {"is_reversed", false}});
        if (moves.size() == 10000) {
            backend.insertRows(shop, QStringLiteral("stock_movements"), moves);
            moves = QJsonArray();
        }
    }
}

double g_itemsReadMs = 0;
double g_balancesReadMs = 0;

// The two reads of the first paint on their own: the items (pages of 1000 by id) and the stock
// balances (the backend function, pages of 1000).
void BM_StockReads(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const Rows items = QCoro::waitFor(StockBalanceService::fetchAllRows(QStringLiteral("items"), StockPage::kItemColumns));
        g_itemsReadMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        const StockBalances balances = QCoro::waitFor(StockBalanceService::loadQtyByItem());
        g_balancesReadMs = timer.nsecsElapsed() / 1e6;
        if (items.size() != kItems || !balances.exact())
            state.SkipWithError("the reads did not answer every item exactly");
    }
}

void BM_StockFirstPaint(benchmark::State& state)
{
    for (auto _ : state) {
        // Frees the page of the previous run before the clock starts, so that tearing down its
        // items is not timed.
        g_page.reset();
        QElapsedTimer timer;
        timer.start();
        StockPage::Services services;
        StaffAccess admin;
        admin.role = QStringLiteral("admin");
        auto page = std::make_unique<StockPage>(admin, services);
        QEventLoop loop;
        QObject::connect(page.get(), &StockPage::itemsLoaded, &loop, &QEventLoop::quit);
        // Ends the wait after 300 s if no load is reported. With the loop as its context the
        // timer's call is dropped once the loop is gone, so one left over from a quick run does
        // nothing.
        QTimer::singleShot(300000, &loop, &QEventLoop::quit);
        page->resize(1366, 768);
        page->show();
        loop.exec();
        // The loop ends on a load or on the time limit, and isLoading() tells which. On this
        // return g_page stays empty, and the later benchmarks stop with their own error.
        if (page->isLoading()) {
            state.SkipWithError("the items did not load");
            return;
        }
        // repaint() draws at once, where update() would only queue the paint and leave it outside
        // the measured time. The list's contents are drawn on its viewport, which gets its own
        // call.
        page->repaint();
        page->listView()->viewport()->repaint();
        g_firstPaintMs = std::min(g_firstPaintMs, timer.nsecsElapsed() / 1e6);
        std::printf("first paint run: %.0f ms\n", timer.nsecsElapsed() / 1e6);
        if (page->items().size() != kItems)
            state.SkipWithError("not every item was loaded");
        g_page = std::move(page);
    }
}

void BM_StockRecompute(benchmark::State& state)
{
    if (!g_page) {
        state.SkipWithError("no page");
        return;
    }
    // A reference into the page, so g_page has to stay in place for the whole run. The memo below
    // is separate from the page, and no widget is redrawn.
    const Rows& rows = g_page->items();
    const QStringList typed{"i", "it", "ite", "item", "item ", "item 1", "item 12", "item 123", "item 12", "tea", "top", ""};
    const QStringList sorts{"NAME_ASC", "QTY_DESC", "PRICE_ASC", "NAME_DESC"};
    quint64 run = 0;
    double total = 0;
    int n = 0;
    StockListMemo memo;
    StockListMemo::Inputs in;
    // Stays at 1 as the rows do not change, so the timed calls differ only in search, sort and
    // status.
    in.itemsVersion = 1;
    memo.ensure(rows, in);  // the index is built once per load
    for (auto _ : state) {
        for (int i = 0; i < typed.size(); ++i) {
            in.search = typed[i];
            // Adding run shifts the sort by one each iteration, so over four iterations each text
            // meets all four sorts: "item" (i = 3) starts with NAME_DESC, then gets NAME_ASC.
            in.sort = sorts[(run + i) % sorts.size()];
            in.status = i % 3 == 0 ? QStringLiteral("LOW") : QStringLiteral("ALL");
            QElapsedTimer timer;
            timer.start();
            memo.ensure(rows, in);
            const double ms = timer.nsecsElapsed() / 1e6;
            g_recomputeWorstMs = std::max(g_recomputeWorstMs, ms);
            total += ms;
            ++n;
            benchmark::DoNotOptimize(memo.filtered().size());
        }
        ++run;
    }
    g_recomputeMeanMs = n ? total / n : 0;
}

void BM_StockScroll(benchmark::State& state)
{
    if (!g_page) {
        state.SkipWithError("no page");
        return;
    }
    CardListView* list = g_page->listView();
    QScrollBar* bar = list->verticalScrollBar();
    // The list lays its cards out in batches while the event loop is idle: let it finish.
    for (int stable = 0, last = -1; stable < 50;) {
        QCoreApplication::processEvents();
        // Fifty passes in a row without a new maximum count as finished, and any change starts the
        // count again. Scrolling earlier could cover only part of the list.
        if (bar->maximum() == last) {
            ++stable;
        } else {
            stable = 0;
            last = bar->maximum();
        }
    }
    for (auto _ : state) {
        g_scrollWorstMs = 0;
        g_scrollFrames = 0;
        QList<double> frames;
        bar->setValue(0);
        // One viewport per step, so each frame shows new cards; at least 1, as a step of 0 would
        // never end the loop. A height of 700 and a maximum of 1500 give the positions 0, 700 and
        // 1400.
        const int step = std::max(1, list->viewport()->height());
        for (int v = 0; v <= bar->maximum(); v += step) {
            QElapsedTimer timer;
            timer.start();
            bar->setValue(v);
            list->viewport()->repaint();
            const double ms = timer.nsecsElapsed() / 1e6;
            g_scrollWorstMs = std::max(g_scrollWorstMs, ms);
            frames << ms;
            ++g_scrollFrames;
        }
        std::sort(frames.begin(), frames.end());
        if (!frames.isEmpty()) {
            double sum = 0;
            for (double f : frames)
                sum += f;
            g_scrollMeanMs = sum / frames.size();
            // The index is rounded down: 250 frames give 247, and a single frame gives 0. It stays
            // below the size because 0.99 is under 1.
            g_scrollP99Ms = frames[qsizetype(frames.size() * 0.99)];
        }
    }
}

}  // namespace

// These run in the order of registration, which puts the first paint before the two benchmarks
// that use its page. Real time is reported because CPU time would leave out the waits for the
// backend.
BENCHMARK(BM_StockReads)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StockFirstPaint)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StockRecompute)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StockScroll)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The platform is chosen in the QApplication constructor, so the variable has to be set before
    // it; a value already given is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DevBackend backend(DevBackend::Options{});
    if (!backend.start()) {
        std::fprintf(stderr, "stand-in backend did not start: %s\n", qPrintable(backend.errorText()));
        return 1;
    }
    const QString user = backend.createUser(QStringLiteral("bench@example.com"), QStringLiteral("bench-password-1"));
    const QString shop = backend.createShop(QStringLiteral("Bench shop"), user);
    seed(backend, shop);
    BackendClient client(backend.url(), backend.key());
    client.setAccessToken(backend.accessTokenFor(user));
    BackendClient::setShared(&client);
    QTemporaryDir dir;
    LocalDb::instance().setPath(dir.filePath(LocalDb::kFileName));
    LocalDb::instance().setMeta(QStringLiteral("shop_id"), shop);
    Db::setLocalRunner(localQueryRunner());
    ConnectivityService::setWorkOffline(false);
    ConnectivityService::reportSuccess();
    ShopProfile profile;
    profile.shopId = shop;
    ShopProfileService::notifier().set(profile);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nStock tab, %d items and %d movements in the stand-in:\n", kItems, kMovements);
    std::printf("  first paint (load online + paint): best %.0f ms (aim: under 2500 ms)\n", g_firstPaintMs);
    std::printf("  of which the reads: items %.0f ms, stock balances %.0f ms (a warm stand-in)\n", g_itemsReadMs,
                g_balancesReadMs);
    std::printf("  recompute per keystroke: worst %.1f ms, mean %.1f ms (aim: under 20 ms)\n", g_recomputeWorstMs,
                g_recomputeMeanMs);
    std::printf("  scroll through the whole list: %d frames, mean %.2f ms, 99th percentile %.2f ms, slowest %.1f ms"
                " (aim: no frame over 16 ms)\n",
                g_scrollFrames, g_scrollMeanMs, g_scrollP99Ms, g_scrollWorstMs);
    // A widget must not outlive QApplication, and this global would be destroyed only after main()
    // returns. The client and the database are also still there at this point.
    g_page.reset();
    BackendClient::setShared(nullptr);
    LocalDb::instance().close();
    return 0;
}
