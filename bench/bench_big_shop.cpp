// A big shop as quick as a small one, over the real local database and the real tabs (Stock and
// Stock IN hidden, the Out tab shown, as at the counter), offline after a completed sync:
// - a sale (scan, CHECKOUT, the dialogs answered) with the next customer's code scanned right
//   after CHECKOUT, timed from CHECKOUT to that code's line in the next sale, in a shop of 200
//   items and one of 60,000 (aim: the big shop within 1.5x the small one);
// - the UI thread's longest stall, seen by a timer ticking every 2 ms, while a pull of 1,000
//   changed items is applied and the tabs follow it (aim: at most 100 ms);
// - the same while a 20-line CSV import with 20 new categories runs through the Stock tab's
//   import (aim: at most 100 ms);
// - the process's memory with 60,000 items of 1.2 KB notes loaded in every tab, against the
//   local database's size (aim: at most twice the database plus 150 MB);
// - afterwards, online against the stand-in backend in this process, the push of 50,000 waiting
//   writes (a large offline import; TOLVANE_BENCH_PUSH_WRITES sets another length): the last
//   10,000 against the first 10,000 (aim: at most 1.3x, a write costs the same however long the
//   queue behind it).
// Each figure is printed with the machine's load.

#include "bench_machine_load.h"
#include "bench_memory.h"
#include "bench_outbox_push.h"
#include "bench_stand_in.h"

#include "core/rules/staff_access.h"
#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "data/sync_engine.h"
#include "features/sale/stock_out_page.h"
#include "features/stock/item_import_flow.h"
#include "features/stock/stock_in_page.h"
#include "features/stock/stock_page.h"
#include "platform/preferences.h"
#include "shop/catalogue/item_catalogue.h"
#include "shop/sales/sale_cart.h"
#include "widgets/modal_overlay.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kSmallShop = 200;
constexpr int kBigShop = 60000;
constexpr int kChangedItems = 1000;
constexpr int kImportLines = 20;
constexpr int kNoteChars = 400;  // Myanmar letters: 1.2 KB of UTF-8

QTemporaryDir* g_dir = nullptr;
double g_checkoutMs[2] = {0, 0};  // small, big: the median of the rounds
double g_pullStallMs = 0;
double g_importStallMs = 0;
double g_memoryMb = 0;
double g_databaseMb = 0;
double g_load = -1;
BenchOutboxPush::Figures g_push;

QString bigShopItemId(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }
QString bigShopCode(int n) { return QStringLiteral("885%1").arg(n, 10, 10, QLatin1Char('0')); }

Row bigShopItem(int n, const QString& note, const QString& tag = QString())
{
    return Row{{"id", bigShopItemId(n)},
               {"name_mm", QStringLiteral("ပစ္စည်း %1 %2").arg(n).arg(tag)},
               {"brand", QStringLiteral("Brand %1").arg(n % 300)},
               {"category", QStringLiteral("Cat %1").arg(n % 40)},
               {"sub_category", QStringLiteral("Sub %1").arg(n % 12)},
               {"purchase_price", 400 + n % 500},
               {"sale_price", 500 + n % 1000},
               {"barcode", bigShopCode(n)},
               {"note", note},
               {"is_deleted", false},
               {"shop_id", QStringLiteral("9b2f6a1c-3d4e-4f50-8a61-72b3c4d5e6f7")}};
}

// A fresh local database holding a synced shop of `items` items, each with stock and a long note.
void seedShop(int items)
{
    LocalDb& db = LocalDb::instance();
    db.setPath(g_dir->filePath(QStringLiteral("shop_%1.db").arg(items)));
    db.setMeta(QStringLiteral("shop_id"), QStringLiteral("9b2f6a1c-3d4e-4f50-8a61-72b3c4d5e6f7"));
    QString note;
    while (note.size() < kNoteChars)
        note += QStringLiteral("ဆေးညွှန်း ");
    note.truncate(kNoteChars);
    constexpr int kChunk = 5000;
    for (int from = 0; from < items; from += kChunk) {
        Rows rows;
        Rows moves;
        for (int n = from; n < std::min(items, from + kChunk); ++n) {
            rows.append(bigShopItem(n, note));
            moves.append(Row{{"id", QStringLiteral("10000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))},
                             {"item_id", bigShopItemId(n)},
                             {"direction", "IN"},
                             {"reason", "PURCHASE"},
                             {"qty", 100000},
                             {"cost_price", 400}});
        }
        db.upsertRows(QStringLiteral("items"), rows);
        db.upsertRows(QStringLiteral("stock_movements"), moves);
    }
    SyncEngine::status().set(SyncStatus{}.copyWith(SyncPhase::idle, QDateTime::currentDateTime()));
    QCoreApplication::processEvents();
}

double bigShopDatabaseMb()
{
    double bytes = 0;
    const QString path = LocalDb::instance().path();
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        bytes += double(QFileInfo(path + suffix).size());
    return bytes / (1024.0 * 1024.0);
}

// The three tabs of the counter: Stock and Stock IN built and hidden, the Out tab shown.
struct BigShopTabs {
    std::unique_ptr<QStackedWidget> stack = std::make_unique<QStackedWidget>();
    StockPage* stock = nullptr;
    StockInPage* stockIn = nullptr;
    StockOutPage* out = nullptr;

    BigShopTabs()
    {
        StaffAccess admin;
        admin.role = QStringLiteral("admin");
        stock = new StockPage(admin, StockPage::Services{});
        stockIn = new StockInPage;
        out = new StockOutPage;
        stack->addWidget(stock);
        stack->addWidget(stockIn);
        stack->addWidget(out);
        stack->resize(1366, 768);
        // Each tab reads once as it is built, as the home shell builds them.
        stack->setCurrentWidget(stock);
        stack->show();
        waitUntil([this] { return !stock->isLoading() && !stock->items().isEmpty(); });
        stack->setCurrentWidget(stockIn);
        waitUntil([this] { return !stockIn->items().isEmpty(); });
        stack->setCurrentWidget(out);
        waitUntil([this] { return !out->isLoading() && out->catalogue().size() > 0; });
    }

    static void waitUntil(const std::function<bool()>& done, int limitMs = 600000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // Lets the event loop run for ms: the debounced reloads after a change start and end.
    static void settle(int ms = 1500)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

// The button of that name in an overlay open now (not one closing).
QPushButton* bigShopPanelButton(QWidget* page, const QString& name)
{
    for (ModalOverlay* overlay : page->window()->findChildren<ModalOverlay*>()) {
        if (overlay->isClosing())
            continue;
        if (auto* b = overlay->findChild<QPushButton*>(name); b && b->isVisible())
            return b;
    }
    return nullptr;
}

// The UI thread's longest gap between two ticks of a 2 ms timer while work runs.
class StallWatch {
public:
    StallWatch()
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, double(m_since.nsecsElapsed()) / 1e6);
            m_since.restart();
        });
        m_since.start();
        m_timer.start();
    }
    // Counts the time since the last tick too: a stall still under way at the end is a stall.
    double longestMs() const { return std::max(m_longest, double(m_since.nsecsElapsed()) / 1e6); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
};

// One sale at the counter and the next customer's scan made right after CHECKOUT: the time from
// CHECKOUT to that scan's line in the next sale.
double checkoutToNextScan(StockOutPage* out, int items, int round)
{
    const QString sold = bigShopCode((round * 7919 + 11) % items);
    const QString next = bigShopCode((round * 104729 + 23) % items);
    out->cart().resetSale();
    out->searchBox()->setText(sold);
    out->handleSearchSubmitted(sold);
    out->searchBox()->clear();
    BigShopTabs::settle(300);
    QElapsedTimer t;
    t.start();
    out->findChild<QPushButton*>(QStringLiteral("checkout"))->click();
    bool scanned = false;
    QTimer::singleShot(20, out, [&] {
        out->searchBox()->setText(next);
        out->handleSearchSubmitted(next);
        scanned = true;
    });
    const auto nextAdded = [&] {
        if (!scanned || out->cart().lineCount() != 1)
            return false;
        return out->cart().lines().first().item.value(QStringLiteral("barcode")).toString() == next && !out->isProcessing();
    };
    while (!nextAdded() && t.elapsed() < 600000) {
        if (QPushButton* ok = bigShopPanelButton(out, QStringLiteral("okButton")))
            ok->click();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // The closing dialog, then quiet before the next round.
    BigShopTabs::waitUntil([&] { return bigShopPanelButton(out, QStringLiteral("doneButton")) != nullptr; }, 20000);
    if (QPushButton* done = bigShopPanelButton(out, QStringLiteral("doneButton")))
        done->click();
    BigShopTabs::settle();
    out->cart().resetSale();
    return ms;
}

void BM_CheckoutToNextScan(benchmark::State& state)
{
    const int which = int(state.range(0));
    const int items = which == 0 ? kSmallShop : kBigShop;
    for (auto _ : state) {
        seedShop(items);
        BigShopTabs tabs;
        BigShopTabs::settle();
        std::vector<double> rounds;
        for (int round = 0; round < 3; ++round)
            rounds.push_back(checkoutToNextScan(tabs.out, items, round));
        std::sort(rounds.begin(), rounds.end());
        g_checkoutMs[which] = rounds.at(1);
        if (which == 1) {
            // The big shop stays open for the stalls and the memory that follow.
            g_memoryMb = BenchMemory::residentMb();
            g_databaseMb = bigShopDatabaseMb();
            state.PauseTiming();
            // A pull that brought 1,000 changed items, applied as the sync engine applies it (on a worker
            // thread, the event loop running).
            {
                Rows changed;
                for (int i = 0; i < kChangedItems; ++i)
                    changed.append(bigShopItem(i * 59, QStringLiteral("changed"), QStringLiteral("new")));
                const int loadsBefore = tabs.out->itemLoads();
                StallWatch watch;
                LocalDb::instance().stagePulledRows(QStringLiteral("items"), changed);
                QCoro::waitFor(LocalDb::instance().applyStagedPullInBackground({QStringLiteral("items")}, std::nullopt));
                SyncEngine::dataChanged().set(SyncEngine::dataChanged().value() + 1);
                BigShopTabs::waitUntil([&] { return tabs.out->itemLoads() > loadsBefore; }, 120000);
                BigShopTabs::settle();
                g_pullStallMs = watch.longestMs();
            }
            // A 20-line import with 20 new categories through the Stock tab (shown for it, as the
            // member would), then back to the Out tab.
            {
                QString csv = QStringLiteral("name,category,sub_category,brand,barcode,purchase_price,sale_price,opening_qty,alert_qty,unit,note\n");
                for (int i = 0; i < kImportLines; ++i)
                    csv += QStringLiteral("Imported %1,New category %1,Sub,Brand,77700000%1,100,150,10,5,pcs,\n").arg(i, 2, 10, QLatin1Char('0'));
                ItemImportFlow::setFilePicker([bytes = csv.toUtf8()](QWidget*) -> std::optional<QByteArray> { return bytes; });
                tabs.stack->setCurrentWidget(tabs.stock);
                BigShopTabs::settle();
                QTimer confirm;
                confirm.setInterval(5);
                QObject::connect(&confirm, &QTimer::timeout, [&] {
                    if (auto* add = tabs.stock->window()->findChild<QPushButton*>(QStringLiteral("previewAdd")); add && add->isVisible()) {
                        add->setObjectName(QString());
                        add->click();
                    }
                });
                confirm.start();
                StallWatch watch;
                QCoro::waitFor(tabs.stock->importItems());
                BigShopTabs::settle(3000);
                g_importStallMs = watch.longestMs();
                confirm.stop();
                tabs.stack->setCurrentWidget(tabs.out);
                BigShopTabs::settle();
            }
            state.ResumeTiming();
        }
    }
    g_load = BenchMachineLoad::loadAverage();
}

void BM_PushOfALongQueue(benchmark::State& state)
{
    for (auto _ : state) {
        LocalDb::instance().close();
        ConnectivityService::setWorkOffline(false);
        const int waiting = BenchOutboxPush::queueLength();
        const bool started = BenchStandIn::with([waiting](BenchStandIn& standIn) {
            g_push = BenchOutboxPush::measure(standIn.shop, standIn.user, waiting, waiting / 5);
        });
        ConnectivityService::setWorkOffline(true);
        if (!started || g_push.sent != waiting) {
            state.SkipWithError("not every waiting write was sent");
            return;
        }
    }
}

}  // namespace

BENCHMARK(BM_CheckoutToNextScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PushOfALongQueue)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    Preferences::setStore(std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
    Db::setLocalRunner(localQueryRunner());
    ConnectivityService::setWorkOffline(true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nA big shop at the counter (offline after a sync, Stock and Stock IN hidden, the Out tab shown), load %.2f:\n",
                g_load);
    if (g_checkoutMs[0] > 0 && g_checkoutMs[1] > 0)
        std::printf("  checkout to next scan added, %d items vs %d items: %.2f x (aim <= 1.5); %.0f ms vs %.0f ms\n", kBigShop,
                    kSmallShop, g_checkoutMs[1] / g_checkoutMs[0], g_checkoutMs[1], g_checkoutMs[0]);
    if (g_databaseMb > 0) {
        std::printf("  longest UI stall, pull of %d changed items into %d: %.0f ms (aim <= 100)\n", kChangedItems, kBigShop,
                    g_pullStallMs);
        std::printf("  longest UI stall, import of %d lines with %d new categories into %d: %.0f ms (aim <= 100)\n",
                    kImportLines, kImportLines, kBigShop, g_importStallMs);
        std::printf("  memory with %d items: %.0f MB, local database %.0f MB (aim <= %.0f MB)\n", kBigShop, g_memoryMb,
                    g_databaseMb, 2 * g_databaseMb + 150);
    }
    if (g_push.sent > 0)
        BenchOutboxPush::print(g_push, "  ");
    LocalDb::instance().close();
    return 0;
}
