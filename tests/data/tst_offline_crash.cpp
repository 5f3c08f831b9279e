// Killing the app in the middle of offline sales loses none and half-writes none. The test runs
// itself as a child ("--crash-child DB SHOP") that makes offline sales into one local database in
// a loop, and kills it at random moments. After every kill each sale on the device is whole (its
// movements, its receipt and its outbox entry) or absent; at the end a sync brings each present
// sale to the stand-in backend exactly once.

#include "support/test_support.h"

#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "data/offline_writes.h"
#include "data/outbox.h"
#include "data/sqlite_db.h"
#include "dev_backend.h"
#include "platform/backend/backend_client.h"
#include "support/outbox_drain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kKills = 60;
constexpr int kLinesPerSale = 3;
constexpr int kChildWaitMs = 60000;

QString itemId(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

OfflineWrites::CheckoutInput sale(const QString& receiptNo)
{
    OfflineWrites::CheckoutInput s;
    s.receiptNo = receiptNo;
    s.paymentType = QStringLiteral("CASH");
    s.createdAt = QDateTime::currentDateTimeUtc();
    for (int i = 1; i <= kLinesPerSale; ++i) {
        CheckoutLine line;
        line.itemId = itemId(i);
        line.name = QStringLiteral("Item %1").arg(i);
        line.qty = i;
        line.salePrice = 100;
        line.lineTotal = 100.0 * i;
        s.subtotal += line.lineTotal;
        s.lines << line;
    }
    s.total = s.subtotal;
    return s;
}

// The child: offline sales, one after the other, until it is killed.
int runCrashChild(const QString& dbPath, const QString& shopId)
{
    LocalDb::instance().setPath(dbPath);
    LocalDb::instance().setMeta(QStringLiteral("shop_id"), shopId);
    ConnectivityService::setWorkOffline(true);
    const QString tag = QString::number(QCoreApplication::applicationPid());
    std::printf("ready\n");
    std::fflush(stdout);
    for (int n = 0;; ++n) {
        if (!runTask(OfflineWrites::checkout(sale(QStringLiteral("K%1-%2").arg(tag).arg(n)))).queued)
            return 2;
    }
}

// How long one offline sale takes in this build on this machine, in microseconds (a sanitizer
// build is many times slower than a release build), measured on a scratch database.
int microsecondsPerSale(const QString& scratchPath, const QString& shopId)
{
    LocalDb::instance().setPath(scratchPath);
    LocalDb::instance().setMeta(QStringLiteral("shop_id"), shopId);
    ConnectivityService::setWorkOffline(true);
    runTask(OfflineWrites::checkout(sale(QStringLiteral("warm-up"))));
    constexpr int kRuns = 3;
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; n < kRuns; ++n)
        runTask(OfflineWrites::checkout(sale(QStringLiteral("timed-%1").arg(n))));
    const qint64 us = clock.nsecsElapsed() / 1000 / kRuns;
    LocalDb::instance().close();
    return int(us);
}

// What one look at the database found.
struct DeviceState {
    QSet<QString> receiptNos;  // of the whole sales
    QStringList faults;        // half-written or unsent sales
};

DeviceState inspect(const QString& dbPath)
{
    DeviceState state;
    SqliteDb db(dbPath);
    QHash<QString, QString> receiptOfOp;  // op id -> receipt number
    QHash<QString, int> rowsOfOp;
    {
        SqliteStatement ops = db.prepare(QStringLiteral("SELECT id, payload FROM _outbox WHERE kind = 'checkout'"));
        while (ops.step()) {
            const QString op = ops.columnText(0);
            const QJsonObject payload = QJsonDocument::fromJson(ops.columnUtf8(1)).object();
            const QJsonArray refs = payload.value(QStringLiteral("_local_rows")).toArray();
            if (refs.size() != kLinesPerSale + 1)
                state.faults << QStringLiteral("op %1 lists %2 rows").arg(op).arg(refs.size());
            receiptOfOp.insert(op, payload.value(QStringLiteral("receipt_no")).toString());
            for (const QJsonValue& ref : refs) {
                const QString table = ref.toObject().value(QStringLiteral("table")).toString();
                if (table != u"stock_movements" && table != u"sales_receipts") {
                    state.faults << QStringLiteral("op %1 lists table %2").arg(op, table);
                    continue;
                }
                const SqlValue found = db.scalar(QStringLiteral("SELECT json_extract(doc, '$._op_id') FROM %1 WHERE id = ?").arg(table),
                                                 {ref.toObject().value(QStringLiteral("pk")).toString()});
                if (!std::holds_alternative<QString>(found) || std::get<QString>(found) != op)
                    state.faults << QStringLiteral("op %1 misses its row in %2").arg(op, table);
            }
        }
    }
    for (const QString& table : {QStringLiteral("stock_movements"), QStringLiteral("sales_receipts")}) {
        SqliteStatement rows = db.prepare(QStringLiteral("SELECT json_extract(doc, '$._op_id') FROM ") + table);
        while (rows.step()) {
            const QString op = rows.columnText(0);
            ++rowsOfOp[op];
            if (!receiptOfOp.contains(op))
                state.faults << QStringLiteral("a row of %1 belongs to no queued sale (%2)").arg(table, op);
        }
    }
    for (auto it = receiptOfOp.begin(); it != receiptOfOp.end(); ++it) {
        if (rowsOfOp.value(it.key()) != kLinesPerSale + 1)
            state.faults << QStringLiteral("sale %1 has %2 rows").arg(it.value()).arg(rowsOfOp.value(it.key()));
        state.receiptNos << it.value();
    }
    return state;
}

}  // namespace

class TestOfflineCrash : public QObject {
    Q_OBJECT

private slots:
    void killedMidSaleLosesNothing()
    {
        DevBackend backend(DevBackend::Options{});
        QVERIFY2(backend.start(), qPrintable(backend.errorText()));
        const QString user = backend.createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass-1"));
        const QString shopId = backend.createShop(QStringLiteral("Corner Shop"), user);
        QJsonArray items;
        for (int n = 1; n <= kLinesPerSale; ++n)
            items.append(QJsonObject{{"id", itemId(n)}, {"name_mm", QStringLiteral("Item %1").arg(n)}});
        backend.insertRows(shopId, QStringLiteral("items"), items);

        QTemporaryDir dir;
        const QString dbPath = dir.filePath(LocalDb::kFileName);
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("kill timing seed %u", seed);
        QRandomGenerator rng(seed);
        // A child lives up to 30 ms after it is ready, or four sales where a sale takes longer,
        // so that most lives end in the middle of a sale.
        const int lifeUs = std::max(30000, 4 * microsecondsPerSale(dir.filePath(QStringLiteral("scratch.sqlite")), shopId));
        qInfo("a child lives up to %d us", lifeUs);
        int sales = 0;
        // On a busy machine the child may make no sale before its kill: such a round still checks
        // the file, and further rounds (with longer lives) run until enough sales were cut short.
        for (int kill = 0; kill < kKills || (sales <= kKills && kill < 4 * kKills); ++kill) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crash-child"), dbPath, shopId});
            // A child built with the sanitizers, on a machine running two suites, can take well over
            // ten seconds to start and open the file: it is given a minute.
            QVERIFY(child.waitForStarted(kChildWaitMs));
            while (!child.canReadLine())
                QVERIFY2(child.waitForReadyRead(kChildWaitMs),
                         qPrintable(QStringLiteral("the child never got ready (%1)").arg(child.state() == QProcess::Running ? QStringLiteral("still running") : QStringLiteral("ended"))));
            QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
            QThread::usleep(rng.bounded(500, kill < kKills ? lifeUs : 4 * lifeUs));
            child.kill();
            QVERIFY(child.waitForFinished(kChildWaitMs));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            const DeviceState state = inspect(dbPath);
            QVERIFY2(state.faults.isEmpty(), qPrintable(state.faults.join(u'\n')));
            QVERIFY(state.receiptNos.size() >= sales);
            sales = int(state.receiptNos.size());
        }
        QVERIFY2(sales > kKills, "too few sales were made between the kills");

        // Sync the survivors: each present sale reaches the server exactly once.
        const QSet<QString> present = inspect(dbPath).receiptNos;
        BackendClient client(backend.url(), backend.key());
        client.setAccessToken(backend.accessTokenFor(user));
        BackendClient::setShared(&client);
        LocalDb::instance().setPath(dbPath);
        LocalDb::instance().setMeta(QStringLiteral("shop_id"), shopId);
        Outbox::refreshCounts();
        QCOMPARE(Outbox::pendingCount().value(), int(present.size()));
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();
        QCOMPARE(runTask(OutboxDrain::push()), int(present.size()));
        QCOMPARE(Outbox::pendingCount().value(), 0);
        QCOMPARE(Outbox::failedCount().value(), 0);

        QHash<QString, int> onServer;
        for (const QJsonValue& v : backend.rows(QStringLiteral("sales_receipts"), shopId))
            ++onServer[v.toObject().value(QStringLiteral("receipt_no")).toString()];
        QCOMPARE(onServer.size(), present.size());
        for (const QString& receiptNo : present)
            QVERIFY2(onServer.value(receiptNo) == 1, qPrintable(receiptNo));
        QCOMPARE(backend.rows(QStringLiteral("stock_movements"), shopId).size(), present.size() * kLinesPerSale);

        BackendClient::setShared(nullptr);
        LocalDb::instance().close();
    }
};

int main(int argc, char** argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--crash-child") == 0) {
        QCoreApplication app(argc, argv);
        return runCrashChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestOfflineCrash tc;
    QTEST_SET_MAIN_SOURCE_PATH
    const int failed = QTest::qExec(&tc, argc, argv);
    settleBeforeExit();
    return failed;
}

#include "tst_offline_crash.moc"
