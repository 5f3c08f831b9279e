// A restore killed part-way leaves no stale local copy behind. The test runs itself as a child
// ("--restore-child DB URL KEY TOKEN SHOP FILE") that restores an older backup of the shop's
// customers against the stand-in and is killed while its writes are under way. The restored rows
// carry change times older than the device's last pull, so an ordinary pull would never fetch
// them: the next start must empty the local copy and pull it in full, with the sync page saying
// so, and forget the restore once that pull has been applied.

#include "support/test_support.h"

#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "data/sync_engine.h"
#include "dev_backend.h"
#include "features/sync/sync_page.h"
#include "platform/backend/backend_client.h"
#include "shop/backup/backup_service.h"
#include "support/local_rows.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kCustomers = 5000;
constexpr int kChunksBeforeKill = 3;

// The child: restores the document in FILE until it is killed.
int runRestoreChild(const QStringList& args)
{
    LocalDb::instance().setPath(args[0]);
    LocalDb::instance().init();
    BackendClient client(args[1], args[2]);
    client.setAccessToken(args[3]);
    QFile file(args[5]);
    if (!file.open(QIODevice::ReadOnly))
        return 3;
    const QByteArray text = file.readAll();
    std::printf("ready\n");
    std::fflush(stdout);
    BackupService service(client, args[4]);
    try {
        runTask(service.importData(text));
    } catch (...) {
        return 2;
    }
    return 0;
}

QHash<int, QString> namesOf(const QJsonArray& rows)
{
    QHash<int, QString> out;
    for (const QJsonValue& v : rows)
        out.insert(v.toObject().value("id").toInt(), v.toObject().value("name").toString());
    return out;
}

QHash<int, QString> localNames()
{
    QHash<int, QString> out;
    for (const Row& r : localRowsOf(QStringLiteral("customers")))
        out.insert(r.value("id").toVariant().toInt(), r.value("name").toString());
    return out;
}

}  // namespace

class TestRestoreCrash : public QObject {
    Q_OBJECT

private slots:
    void killedRestoreIsFollowedByAFullPull()
    {
        DevBackend::Options options;
        options.keepGivenUpdatedAt = true;
        DevBackend backend(options);
        QVERIFY2(backend.start(), qPrintable(backend.errorText()));
        const QString user = backend.createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass-1"));
        const QString shop = backend.createShop(QStringLiteral("Corner Shop"), user);
        BackendClient client(backend.url(), backend.key());
        client.setAccessToken(backend.accessTokenFor(user));
        BackendClient::setShared(&client);

        // The backup: the customers under their old names, last changed long ago.
        QJsonArray customers;
        for (int i = 1; i <= kCustomers; ++i)
            customers.append(QJsonObject{{"id", i}, {"name", QStringLiteral("Old %1").arg(i)},
                                         {"updated_at", "2026-01-01T00:00:00Z"}});
        backend.insertRows(shop, QStringLiteral("customers"), customers);
        BackupService exporter(client, shop);
        const QByteArray backup = runTask(exporter.exportData());
        QTemporaryDir dir;
        const QString backupPath = dir.filePath(QStringLiteral("backup.json"));
        {
            QFile file(backupPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(backup);
        }

        // Later the names changed, and this device pulled them.
        for (QJsonValueRef v : customers) {
            QJsonObject row = v.toObject();
            row.insert("name", row.value("name").toString().replace("Old", "New"));
            row.remove("updated_at");
            v = row;
        }
        backend.insertRows(shop, QStringLiteral("customers"), customers);
        const QString dbPath = dir.filePath(LocalDb::kFileName);
        LocalDb::instance().setPath(dbPath);
        LocalDb::instance().init();
        LocalDb::instance().setMeta(QStringLiteral("shop_id"), shop);
        SyncEngine::_reset();
        SyncEngine::_setMemberShop(shop);
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();
        runTask(SyncEngine::syncNow());
        QCOMPARE(localNames().value(1), QStringLiteral("New 1"));
        LocalDb::instance().close();

        // The restore is killed while its writes are under way: the chunk after the first few
        // is held by the stand-in until the kill.
        backend.clearRequests();
        DevBackend::Fault hold;
        hold.count = 1000;
        hold.delayMs = 60000;
        hold.skip = kChunksBeforeKill;
        backend.injectFault(QStringLiteral("/rest/v1/customers"), hold);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--restore-child"), dbPath, backend.url(), backend.key(), backend.accessTokenFor(user),
                     shop, backupPath});
        QVERIFY(child.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(backend.requestCount(QStringLiteral("/rest/v1/customers")) > kChunksBeforeKill, 60000);
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        backend.clearFaults();
        const QHash<int, QString> server = namesOf(backend.rows(QStringLiteral("customers"), shop));
        QCOMPARE(server.value(1), QStringLiteral("Old 1"));             // restored
        QCOMPARE(server.value(kCustomers), QStringLiteral("New %1").arg(kCustomers));  // not reached

        // The next start: the copy is emptied before anything reads it, and pulled in full.
        SyncEngine::_reset();
        SyncEngine::_setMemberShop(shop);
        SyncEngine::start();
        QVERIFY(SyncEngine::reloadingAfterRestore().value());
        QVERIFY(!SyncEngine::status().value().lastSyncedAt);
        SyncPage page;
        page.resize(1366, 768);
        page.show();
        QVERIFY(page.reloadingLabel()->isVisible());
        QVERIFY(page.reloadingLabel()->text().contains(QStringLiteral("reloaded in full after a restore")));
        saveScreenshot(&page, QStringLiteral("sync_page_reloading_after_restore"));
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::reloadingAfterRestore().value() && !SyncEngine::isRunning(), 30000);
        QCOMPARE(localNames(), server);
        QVERIFY(!LocalDb::instance().getMeta(QStringLiteral("restore_under_way")));
        QTRY_VERIFY(!page.reloadingLabel()->isVisible());

        // A later start pulls as usual.
        SyncEngine::_reset();
        SyncEngine::_setMemberShop(shop);
        SyncEngine::start();
        QVERIFY(!SyncEngine::reloadingAfterRestore().value());
        QCOMPARE(localNames(), server);
        QTRY_VERIFY(!SyncEngine::isRunning());

        SyncEngine::_reset();
        BackendClient::setShared(nullptr);
        LocalDb::instance().close();
    }
};

int main(int argc, char** argv)
{
    if (argc >= 8 && qstrcmp(argv[1], "--restore-child") == 0) {
        QCoreApplication app(argc, argv);
        QStringList args;
        for (int i = 2; i < 8; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return runRestoreChild(args);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestRestoreCrash tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_restore_crash.moc"
