// The dashboard's pass over a big shop held on this device (20,000 items, 100,000 sale lines of
// the last two months, written straight into the local database): its reads of the sales, the
// returns and the other lists run on another thread than the UI thread, the UI thread's longest
// gap while it runs is a small part of the pass, and the figures are those of the rows.

#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "data/sqlite_transaction.h"
#include "data/sync_engine.h"
#include "ground/iso_time.h"
#include "shop/catalogue/item_catalogue.h"
#include "shop/dashboard/dashboard_stats_service.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kItems = 20000;
constexpr int kSaleLines = 100000;
constexpr int kSaleDays = 60;

QString passItemId(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

QString passDoc(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// The UI thread's longest gap between two ticks of a 2 ms timer.
class PassGapWatch {
public:
    PassGapWatch()
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_since.nsecsElapsed() / 1e6);
            m_since.restart();
        });
        m_since.start();
        m_timer.start();
    }
    double longestMs() const { return std::max(m_longest, m_since.nsecsElapsed() / 1e6); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
};

}  // namespace

class TstDashboardLocalPass : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QMutex m_lock;
    QHash<QString, QSet<QThread*>> m_readThreads;  // table -> the threads its local reads ran on

    // The shop, in one transaction of plain inserts: every item with 1,000 pieces received a
    // year ago, and the sale lines of the last kSaleDays days, one piece of 1,500 each.
    void seed()
    {
        SqliteDb& db = LocalDb::instance()._database();
        SqliteTransaction transaction(db, SqliteTransaction::Mode::immediate);
        SqliteStatement item = db.prepare(QStringLiteral("INSERT INTO items (id, name_mm, is_deleted, doc) VALUES (?, ?, 0, ?)"));
        SqliteStatement move = db.prepare(QStringLiteral(
            "INSERT INTO stock_movements (id, item_id, direction, reason, is_reversed, moved_at, doc) VALUES (?, ?, ?, ?, 0, ?, ?)"));
        // Today holds sales however soon after midnight this runs, and stays today while the
        // figures are read.
        waitClearOfMidnight(120000);
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime yearAgo = now.addDays(-365);
        for (int n = 0; n < kItems; ++n) {
            const QString id = passItemId(n);
            const QString name = QStringLiteral("ပစ္စည်း %1").arg(n);
            item.reset();
            item.bindAll({id, name,
                          passDoc({{"id", id}, {"name_mm", name}, {"purchase_price", 1000}, {"alert_qty", 5}, {"is_deleted", false},
                                   {"note", QString(300, QChar(u'x'))}})});
            item.step();
            const QString in = QStringLiteral("in-%1").arg(n);
            move.reset();
            move.bindAll({in, id, QStringLiteral("IN"), QStringLiteral("PURCHASE"), yearAgo.toMSecsSinceEpoch(),
                          passDoc({{"id", in}, {"item_id", id}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 1000},
                                   {"moved_at", IsoTime::format(yearAgo)}})});
            move.step();
        }
        for (int n = 0; n < kSaleLines; ++n) {
            QDateTime at = now.addSecs(-qint64(n) * kSaleDays * 86400 / kSaleLines - 60);
            if (n == 0)
                at = std::max(at, now.date().startOfDay());
            const QString id = QStringLiteral("sale-%1").arg(n);
            const QString itemId = passItemId((n * 7) % kItems);
            move.reset();
            move.bindAll({id, itemId, QStringLiteral("OUT"), QStringLiteral("SALE"), at.toMSecsSinceEpoch(),
                          passDoc({{"id", id}, {"item_id", itemId}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 1},
                                   {"unit_price", 1500}, {"line_total", 1500}, {"cost_price", 1000}, {"profit_amount", 500},
                                   {"moved_at", IsoTime::format(at)}, {"is_reversed", false}})});
            move.step();
        }
        transaction.commit();
    }

private slots:
    void initTestCase()
    {
        LocalDb::instance().setPath(m_dir.filePath(QStringLiteral("dashboard.db")));
        ConnectivityService::setWorkOffline(true);
        const Db::LocalRunner inner = localQueryRunner();
        Db::setLocalRunner([this, inner](const QuerySpec& spec) {
            {
                const QMutexLocker hold(&m_lock);
                m_readThreads[spec.table].insert(QThread::currentThread());
            }
            return inner(spec);
        });
        seed();
        SyncEngine::status().set(SyncStatus{}.copyWith(SyncPhase::idle, QDateTime::currentDateTime()));
        // The app's catalogue is read as the counter opens; the dashboard comes after.
        QCOMPARE(runTask(ItemCatalogue::shared().items()).rows.size(), qsizetype(kItems));
    }

    void cleanupTestCase()
    {
        SyncEngine::status().set(SyncStatus{});
        ConnectivityService::setWorkOffline(false);
        LocalDb::instance().close();
    }

    // The local pass (and, offline, the pass that would ask the server) reads off the UI thread
    // while a timer on the UI thread goes on ticking.
    void readsOffTheUiThread_data()
    {
        QTest::addColumn<bool>("preferLocal");
        QTest::newRow("local pass") << true;
        QTest::newRow("offline, the server's pass") << false;
    }

    void readsOffTheUiThread()
    {
        QFETCH(bool, preferLocal);
        {
            const QMutexLocker hold(&m_lock);
            m_readThreads.clear();
        }
        const DashboardStatsService service(preferLocal);
        QElapsedTimer took;
        took.start();
        PassGapWatch watch;
        const DashboardStats stats = runTask(service.loadStats());
        const double totalMs = took.nsecsElapsed() / 1e6;
        const double gapMs = watch.longestMs();

        // The figures of the rows: today's lines, a week's, the stock left after the sales.
        const double perDay = double(kSaleLines) / kSaleDays;
        QVERIFY(stats.todaySales > 0);
        QVERIFY(std::abs(stats.rev7d / 1500 - 7 * perDay) < perDay * 2);
        QCOMPARE(stats.stockValue, (double(kItems) * 1000 - kSaleLines) * 1000);
        QVERIFY(stats.copyWhole);
        QVERIFY(stats.stockValueWhole);

        qInfo("pass %.0f ms, the UI thread's longest gap %.0f ms", totalMs, gapMs);
        const QMutexLocker hold(&m_lock);
        for (const QString& table : {QStringLiteral("stock_movements"), QStringLiteral("sales_returns"),
                                     QStringLiteral("customers"), QStringLiteral("suppliers"), QStringLiteral("expenses")}) {
            QVERIFY2(m_readThreads.contains(table), qPrintable(table + QStringLiteral(" was not read")));
            QVERIFY2(!m_readThreads.value(table).contains(QThread::currentThread()),
                     qPrintable(table + QStringLiteral(" was read on the UI thread")));
        }
        QVERIFY2(gapMs < totalMs / 3, qPrintable(QStringLiteral("the UI thread stood still %1 ms of %2 ms").arg(gapMs).arg(totalMs)));
    }
};

QTEST_MAIN(TstDashboardLocalPass)
#include "tst_dashboard_local_pass.moc"
