// The Stock tab of a big shop held on this device (offline after a completed sync), built hidden
// as the home shell builds it, then shown for the first time after a sync changed the items:
// the time until its list is read and laid out, and the UI thread's longest stall meanwhile, at
// 200, 5,000, 20,000 and 60,000 items. Then the dashboard's pass over the same shop (no history
// but one receipt of stock per item): its time and the UI thread's longest stall. Each figure is
// printed with the machine's load. Aim: no stall over 100 ms.

#include "bench_machine_load.h"
#include "bench_memory.h"

#include "core/rules/staff_access.h"
#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "data/sync_engine.h"
#include "features/stock/stock_page.h"
#include "platform/preferences.h"
#include "shop/catalogue/item_catalogue.h"
#include "shop/dashboard/dashboard_stats_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListView>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

QTemporaryDir* g_dir = nullptr;

// Pads n to twelve digits, so 37 ends in 000000000037. Items and their movements share these ids
// through item_id.
QString firstVisitId(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

void firstVisitSeed(int items)
{
    LocalDb& db = LocalDb::instance();
    db.setPath(g_dir->filePath(QStringLiteral("shop_%1.db").arg(items)));
    db.setMeta(QStringLiteral("shop_id"), QStringLiteral("9b2f6a1c-3d4e-4f50-8a61-72b3c4d5e6f7"));
    QString note;
    // Repeats the text until the note has at least 400 UTF-16 units, so that every item row is
    // heavy to read.
    while (note.size() < 400)
        note += QStringLiteral("ဆေးညွှန်း ");
    constexpr int kChunk = 5000;
    for (int from = 0; from < items; from += kChunk) {
        Rows rows;
        Rows moves;
        for (int n = from; n < std::min(items, from + kChunk); ++n) {
            rows.append(Row{{"id", firstVisitId(n)},
                            {"name_mm", QStringLiteral("ပစ္စည်း %1").arg(n)},
                            {"category", QStringLiteral("Cat %1").arg(n % 40)},
                            {"purchase_price", 400 + n % 500},
                            {"sale_price", 500 + n % 1000},
                            {"barcode", QStringLiteral("885%1").arg(n, 10, 10, QLatin1Char('0'))},
                            {"note", note},
                            {"is_deleted", false}});
            moves.append(Row{{"id", QStringLiteral("in-%1").arg(n)}, {"item_id", firstVisitId(n)}, {"direction", "IN"},
                             {"reason", "PURCHASE"}, {"qty", 1000}});
        }
        db.upsertRows(QStringLiteral("items"), rows);
        db.upsertRows(QStringLiteral("stock_movements"), moves);
    }
    SyncEngine::status().set(SyncStatus{}.copyWith(SyncPhase::idle, QDateTime::currentDateTime()));
    QCoreApplication::processEvents();
}

// Pumps the event loop instead of sleeping, since the loads it waits for finish through that loop.
// Each pass is held to about 5 ms so that done() is asked often, and the function also returns,
// without a sign, when the limit is reached.
void firstVisitWait(const std::function<bool()>& done, int limitMs = 600000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Measures how long the UI thread goes without reaching its event loop. A 2 ms timer records the
// gap since its last tick, so a handler that holds the thread for 120 ms shows as a gap of about
// 120 ms or more, and an idle loop reads about 2 ms rather than 0. Make it on the thread to be
// watched.
class FirstVisitStallWatch {
public:
    FirstVisitStallWatch()
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, double(m_since.nsecsElapsed()) / 1e6);
            m_since.restart();
        });
        m_since.start();
        m_timer.start();
    }
    // Counts the gap still open as well, since a stall that has just ended may not have had its
    // tick yet.
    double longestMs() const { return std::max(m_longest, double(m_since.nsecsElapsed()) / 1e6); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
};

void firstVisit(int items)
{
    firstVisitSeed(items);
    StaffAccess admin;
    admin.role = QStringLiteral("admin");
    auto stack = std::make_unique<QStackedWidget>();
    // A plain page stays in front so that the Stock page loads while hidden. The stack owns both
    // pages, so stack.reset() deletes them.
    auto* other = new QWidget;
    auto* stock = new StockPage(admin, StockPage::Services{});
    stack->addWidget(other);
    stack->addWidget(stock);
    stack->resize(1366, 768);
    stack->setCurrentWidget(other);
    stack->show();
    firstVisitWait([&] { return !stock->isLoading() && !stock->items().isEmpty(); });
    // A sync changed the items while the tab was hidden.
    SyncEngine::dataChanged().set(SyncEngine::dataChanged().value() + 1);
    QCoreApplication::processEvents();
    auto* list = stock->findChild<QListView*>(QStringLiteral("stockList"));
    int loads = 0;
    // Connected only now, so the load made while hidden is not counted. The wait below needs this
    // count, because isLoading() alone may still be false right after the switch.
    QObject::connect(stock, &StockPage::itemsLoaded, [&loads] { ++loads; });
    FirstVisitStallWatch watch;
    QElapsedTimer t;
    t.start();
    stack->setCurrentWidget(stock);
    firstVisitWait([&] { return loads > 0 && !stock->isLoading(); });
    const double readMs = t.nsecsElapsed() / 1e6;
    // Laid out: the scroll range stops growing.
    int range = -1;
    // Layout counts as done after 300 ms without a change in the range. If the last change comes
    // at 900 ms, the loop ends at about 1200 and the 300 taken off below gives 900 again. The 120
    // s limit is counted from the switch.
    QElapsedTimer still;
    still.start();
    while (still.elapsed() < 300 && t.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const int now = list ? list->verticalScrollBar()->maximum() : 0;
        if (now != range) {
            range = now;
            still.restart();
        }
    }
    const double laidOutMs = t.nsecsElapsed() / 1e6 - 300;
    std::printf("  Stock first visit, %6d items: read %6.0f ms, laid out %6.0f ms, longest stall %5.0f ms (load %.2f)\n", items,
                readMs, laidOutMs, watch.longestMs(), BenchMachineLoad::loadAverage());
    std::fflush(stdout);

    {
        // A new watch, so that the page's stalls are left out. It can tick during the pass because
        // QCoro::waitFor() runs an event loop until the task ends.
        FirstVisitStallWatch dash;
        QElapsedTimer d;
        d.start();
        const DashboardStatsService service(true);
        const DashboardStats stats = QCoro::waitFor(service.loadStats());
        std::printf("  Dashboard local pass, %6d items: %6.0f ms, longest stall %5.0f ms, stock value %.0f (load %.2f)\n", items,
                    d.nsecsElapsed() / 1e6, dash.longestMs(), stats.stockValue, BenchMachineLoad::loadAverage());
        std::fflush(stdout);
    }
    {
        // Recent writes may still sit in SQLite's -wal file, so the main file alone could read too
        // small. The sizes are taken before close(), which may fold that file in and delete it; a
        // file that does not exist counts as 0.
        double bytes = 0;
        const QString path = LocalDb::instance().path();
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            bytes += double(QFileInfo(path + suffix).size());
        std::printf("  memory, %6d items: resident %.0f MB, peak %.0f MB, local database %.0f MB\n", items,
                    BenchMemory::residentMb(), BenchMemory::peakMb(), bytes / (1024.0 * 1024.0));
        std::fflush(stdout);
    }
    stack.reset();
    QCoreApplication::processEvents();
    LocalDb::instance().close();
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    Preferences::setStore(std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
    Db::setLocalRunner(localQueryRunner());
    ConnectivityService::setWorkOffline(true);
    std::printf("The Stock tab's first visit and the dashboard over a shop held on this device:\n");
    QList<int> sizes{200, 5000, 20000, 60000};
    // An argument replaces the four sizes by one. It has to be above zero, because without items
    // the first wait runs to its ten-minute limit.
    if (argc > 1)
        sizes = {QString::fromLocal8Bit(argv[1]).toInt()};
    for (int items : sizes)
        firstVisit(items);
    return 0;
}
