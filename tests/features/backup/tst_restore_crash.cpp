// A restore cut short leaves no stale local copy behind, and never an empty one. The first test
// runs itself as a child ("--restore-child DB URL KEY TOKEN SHOP FILE") that restores an older
// backup of the shop's customers against the stand-in and is killed while one of its writes is
// held: the server has committed it, its answer has not come. The restored rows carry change
// times older than the device's last pull, so an ordinary pull would never fetch them: the next
// start keeps the copy in use, pulls every table whole, with the sync page saying so (and not
// that everything is synced), and forgets the restore once that pull has been applied; the backup
// page says the restore was cut off until one runs to its end. The second stops the stand-in in
// the middle of a restore: the copy stays, the failure says how much reached the server, and the
// periodic retry reloads the copy once the stand-in is back. The third does the same to a restore
// from a backup file, and later changes on the server still reach the copy. The fourth drives the
// local backup page with the realtime channel open, stops and starts the stand-in on the same
// port, and checks that nothing says synced before the whole reload, and that changes made while
// the channel was down arrive when it joins again. The fifth refuses the whole reload with the
// server answering: the periodic retry keeps trying while the restore's mark stands. The last
// renews the session while the channel is joined and lets the first token expire before the
// stand-in comes back: the channel joins again with the renewed one.

#include "support/test_support.h"

#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "data/sync_engine.h"
#include "dev_backend.h"
#include "ground/failures.h"
#include "features/backup/backup_tile.h"
#include "features/backup/local_backup_page.h"
#include "features/sync/sync_page.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/auth_session.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/realtime_channel.h"
#include "platform/backend/realtime_client.h"
#include "platform/secure/memory_secure_store.h"
#include "shop/backup/backup_archive_service.h"
#include "shop/backup/backup_service.h"
#include "support/local_rows.h"
#include "support/page_driving.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_overlay.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <cstdio>
#include <memory>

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

// The rows as they changed after the backup: "Old" in the column becomes "New", at a new time.
void renamedSinceTheBackup(QJsonArray& rows, const QString& column)
{
    for (QJsonValueRef v : rows) {
        QJsonObject row = v.toObject();
        row.insert(column, row.value(column).toString().replace("Old", "New"));
        row.remove("updated_at");
        v = row;
    }
}

QStringList localItemNames()
{
    QStringList names;
    for (const Row& r : localRowsOf(QStringLiteral("items")))
        names << r.value("name_mm").toString();
    names.sort();
    return names;
}

// Shop B on a stand-in that keeps its data, port, users and token secret over a restart, with a
// shared client of its owner: 20 items of 60 movements each saved in a backup archive, the
// items renamed on the server since.
struct ShopBStandIn {
    QTemporaryDir data;
    DevBackend::Options options;
    std::unique_ptr<DevBackend> backend;
    std::unique_ptr<BackendClient> client;
    QString shop;
    QJsonArray items;
    BackupArchiveExport archive;

    ~ShopBStandIn()
    {
        if (BackendClient::shared() == client.get())
            BackendClient::setShared(nullptr);
    }
    bool start()
    {
        options.keepGivenUpdatedAt = true;
        options.dataDir = data.path();
        options.key = QStringLiteral("test-key");
        backend = std::make_unique<DevBackend>(options);
        if (!backend->start())
            return false;
        options.port = backend->port();
        const QString user = backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass-1"));
        shop = backend->createShop(QStringLiteral("Shop B"), user);
        client = std::make_unique<BackendClient>(backend->url(), backend->key());
        client->setAccessToken(backend->accessTokenFor(user));
        BackendClient::setShared(client.get());
        ConnectivityService::followBackend(*client);
        QJsonArray movements;
        for (int i = 0; i < 20; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            items.append(QJsonObject{{"id", id}, {"name_mm", QStringLiteral("Old %1").arg(i)},
                                     {"updated_at", "2026-01-01T00:00:00Z"}});
            for (int m = 0; m < 60; ++m)
                movements.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"item_id", id},
                                             {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 1},
                                             {"updated_at", "2026-01-01T00:00:00Z"}});
        }
        backend->insertRows(shop, QStringLiteral("items"), items);
        backend->insertRows(shop, QStringLiteral("stock_movements"), movements);
        archive = runTask(BackupArchiveService::exportArchive(*client, shop, QStringLiteral("Shop B")));
        renamedSinceTheBackup(items, QStringLiteral("name_mm"));
        backend->insertRows(shop, QStringLiteral("items"), items);
        return true;
    }
    // Started again on the same port after backend.reset().
    bool restart()
    {
        backend = std::make_unique<DevBackend>(options);
        return backend->start();
    }
    QStringList serverItemNames() const
    {
        QStringList names;
        for (const QJsonValue& v : backend->rows(QStringLiteral("items"), shop))
            names << v.toObject().value("name_mm").toString();
        names.sort();
        return names;
    }
};

// The device runs as in the app: its copy of shop opened at path, the engine started with a
// periodic retry (short here).
void startDevice(const QString& path, const QString& shop)
{
    LocalDb::instance().setPath(path);
    LocalDb::instance().init();
    LocalDb::instance().setMeta(QStringLiteral("shop_id"), shop);
    SyncEngine::_reset();
    SyncEngine::setTiming({.periodicMs = 300, .throttleMs = 120000, .debounceMs = 400});
    SyncEngine::_setMemberShop(shop);
    ConnectivityService::setWorkOffline(false);
    ConnectivityService::reportSuccess();
    SyncEngine::start();
}

}  // namespace

class TestRestoreCrash : public QObject {
    Q_OBJECT

private slots:
    void killedRestoreIsFollowedByAFullPull_data()
    {
        QTest::addColumn<int>("chunksBeforeKill");
        // The first write committed, its answer held: nothing told the device it was taken.
        QTest::newRow("first write") << 0;
        QTest::newRow("later write") << kChunksBeforeKill;
    }
    void killedRestoreIsFollowedByAFullPull()
    {
        QFETCH(int, chunksBeforeKill);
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
        renamedSinceTheBackup(customers, QStringLiteral("name"));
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

        // The restore is killed while its writes are under way: a chunk is committed and its
        // answer held by the stand-in until the kill.
        backend.clearRequests();
        DevBackend::Fault hold;
        hold.count = 1000;
        hold.delayMs = 60000;
        hold.skip = chunksBeforeKill;
        backend.injectFault(QStringLiteral("/rest/v1/customers"), hold);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--restore-child"), dbPath, backend.url(), backend.key(), backend.accessTokenFor(user),
                     shop, backupPath});
        QVERIFY(child.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(backend.requestCount(QStringLiteral("/rest/v1/customers")) > chunksBeforeKill, 60000);
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        backend.clearFaults();
        const QHash<int, QString> server = namesOf(backend.rows(QStringLiteral("customers"), shop));
        QCOMPARE(server.value(1), QStringLiteral("Old 1"));             // restored
        QCOMPARE(server.value(kCustomers), QStringLiteral("New %1").arg(kCustomers));  // not reached

        // The next start: the copy stays in use (the till is never empty) and is pulled whole.
        SyncEngine::_reset();
        SyncEngine::_setMemberShop(shop);
        SyncEngine::start();
        QVERIFY(SyncEngine::reloadingAfterRestore().value());
        QCOMPARE(localNames().size(), kCustomers);
        SyncPage page;
        page.resize(1366, 768);
        page.show();
        QVERIFY(page.reloadingLabel()->isVisible());
        QVERIFY(page.reloadingLabel()->text().contains(QStringLiteral("reloaded in full after a restore")));
        QVERIFY(page.findChild<QLabel*>(QStringLiteral("allSynced"))->isHidden());  // nothing says synced
        saveScreenshot(&page, QStringLiteral("sync_page_reloading_after_restore"));
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::reloadingAfterRestore().value() && !SyncEngine::isRunning(), 30000);
        QCOMPARE(localNames(), server);
        QVERIFY(!LocalDb::instance().getMeta(QStringLiteral("restore_under_way")));
        QTRY_VERIFY(!page.reloadingLabel()->isVisible());
        QTRY_VERIFY(!page.findChild<QLabel*>(QStringLiteral("allSynced"))->isHidden());

        // The copy is whole again, but the server still holds half a restore: the backup page says
        // so until a restore runs to its end.
        {
            LocalBackupPage backupPage;
            backupPage.resize(1366, 768);
            backupPage.show();
            const QLabel* note = backupPage.findChild<QLabel*>(QStringLiteral("restoreCutOff"));
            QVERIFY(note && note->isVisible());
            QCOMPARE(note->text(), QStringLiteral("The last restore was cut off: the server holds part of it. Run it again."));
            saveScreenshot(&backupPage, QStringLiteral("local_backup_restore_cut_off"));
        }

        // A later start pulls as usual.
        SyncEngine::_reset();
        SyncEngine::_setMemberShop(shop);
        SyncEngine::start();
        QVERIFY(!SyncEngine::reloadingAfterRestore().value());
        QCOMPARE(localNames(), server);
        QTRY_VERIFY(!SyncEngine::isRunning());
        QVERIFY(SyncEngine::restoreCutOff());

        // The restore run again to its end takes the note away.
        BackupService again(client, shop);
        runTask(again.importData(backup));
        QVERIFY(!SyncEngine::restoreCutOff());
        {
            LocalBackupPage backupPage;
            backupPage.show();
            QVERIFY(!backupPage.findChild<QLabel*>(QStringLiteral("restoreCutOff"))->isVisible());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::reloadingAfterRestore().value() && !SyncEngine::isRunning(), 30000);

        SyncEngine::_reset();
        BackendClient::setShared(nullptr);
        LocalDb::instance().close();
    }

    void serverGoneMidway()
    {
        QTemporaryDir dir;
        QTemporaryDir data;  // kept across the stand-in's restart: same users, same token secret
        DevBackend::Options options;
        options.keepGivenUpdatedAt = true;
        options.dataDir = data.path();
        options.key = QStringLiteral("test-key");
        auto backend = std::make_unique<DevBackend>(options);
        QVERIFY2(backend->start(), qPrintable(backend->errorText()));
        options.port = backend->port();
        const QString user = backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass-1"));
        const QString shop = backend->createShop(QStringLiteral("Corner Shop"), user);
        const QString token = backend->accessTokenFor(user);
        BackendClient client(backend->url(), backend->key());
        client.setAccessToken(token);
        BackendClient::setShared(&client);

        QJsonArray customers;
        for (int i = 1; i <= kCustomers; ++i)
            customers.append(QJsonObject{{"id", i}, {"name", QStringLiteral("Old %1").arg(i)},
                                         {"updated_at", "2026-01-01T00:00:00Z"}});
        backend->insertRows(shop, QStringLiteral("customers"), customers);
        BackupService service(client, shop);
        const QByteArray backup = runTask(service.exportData());
        renamedSinceTheBackup(customers, QStringLiteral("name"));
        backend->insertRows(shop, QStringLiteral("customers"), customers);
        startDevice(dir.filePath(LocalDb::kFileName), shop);
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::isRunning() && localNames().value(1) == QStringLiteral("New 1"), 30000);

        // The stand-in stops while the fourth chunk's answer is held (committed, not answered).
        DevBackend::Fault hold;
        hold.count = 1000;
        hold.delayMs = 60000;
        hold.skip = kChunksBeforeKill;
        backend->clearRequests();
        backend->injectFault(QStringLiteral("/rest/v1/customers"), hold);
        std::exception_ptr failure;
        bool done = false;
        [](BackupService& s, QByteArray text, std::exception_ptr& out, bool& finished) -> QCoro::Task<> {
            try {
                co_await s.importData(std::move(text));
            } catch (...) {
                out = std::current_exception();
            }
            finished = true;
        }(service, backup, failure, done);
        QTRY_VERIFY_WITH_TIMEOUT(backend->requestCount(QStringLiteral("/rest/v1/customers")) > kChunksBeforeKill, 60000);
        backend.reset();
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY(failure);
        const QString message = failureText(failure);
        QVERIFY2(message.startsWith(QStringLiteral("The restore stopped part-way: 1,500 of 5,000 rows reached the server "
                                                   "(the answer to the last write was lost")),
                 qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("Can't reach the server")), qPrintable(message));

        // The till keeps its data while the server is gone, and a sync says why it cannot run.
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::isRunning(), 30000);
        runTask(SyncEngine::syncNow());
        QCOMPARE(localNames().size(), kCustomers);
        QCOMPARE(localNames().value(1), QStringLiteral("New 1"));
        QVERIFY(LocalDb::instance().getMeta(QStringLiteral("restore_under_way")));
        QVERIFY(SyncEngine::reloadingAfterRestore().value());
        QVERIFY(SyncEngine::status().value().lastError.value_or(QString()).contains(QStringLiteral("Can't reach the server")));

        // Back again: the periodic retry pulls every table whole, with no press.
        backend = std::make_unique<DevBackend>(options);
        QVERIFY2(backend->start(), qPrintable(backend->errorText()));
        const QHash<int, QString> server = namesOf(backend->rows(QStringLiteral("customers"), shop));
        QCOMPARE(server.value(1), QStringLiteral("Old 1"));
        QCOMPARE(server.value(kCustomers), QStringLiteral("New %1").arg(kCustomers));
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::reloadingAfterRestore().value() && !SyncEngine::isRunning(), 60000);
        QCOMPARE(localNames(), server);
        QVERIFY(!LocalDb::instance().getMeta(QStringLiteral("restore_under_way")));

        SyncEngine::_reset();
        BackendClient::setShared(nullptr);
        LocalDb::instance().close();
    }

    // A restore from a backup file, cut off by the server going away in the middle of the
    // movements, recovers as the cloud restore does: once the server is back the copy is
    // reloaded whole with no press, and later changes on the server keep reaching it.
    void fileRestoreCutByTheServerRecovers()
    {
        QTemporaryDir dir;
        ShopBStandIn bed;
        QVERIFY2(bed.start(), qPrintable(bed.backend->errorText()));
        auto& backend = bed.backend;
        const QString& shop = bed.shop;
        const QJsonArray& items = bed.items;
        const BackupArchiveExport& archive = bed.archive;
        BackendClient& client = *bed.client;
        startDevice(dir.filePath(LocalDb::kFileName), shop);
        const auto serverItemNames = [&bed] { return bed.serverItemNames(); };
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::isRunning() && localItemNames() == serverItemNames(), 30000);

        // The stand-in goes away after the first 500 movements, with the next chunk's answer held.
        DevBackend::Fault hold;
        hold.count = 1000;
        hold.delayMs = 60000;
        hold.skip = 1;
        backend->clearRequests();
        backend->injectFault(QStringLiteral("/rest/v1/stock_movements"), hold);
        std::exception_ptr failure;
        bool done = false;
        [](BackendClient& c, QString path, QString s, std::exception_ptr& out, bool& finished) -> QCoro::Task<> {
            try {
                co_await BackupArchiveService::restore(c, path, s);
            } catch (...) {
                out = std::current_exception();
            }
            finished = true;
        }(client, archive.path, shop, failure, done);
        QTRY_VERIFY_WITH_TIMEOUT(backend->requestCount(QStringLiteral("/rest/v1/stock_movements")) > 1, 60000);
        backend.reset();
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY(failure);
        QVERIFY(SyncEngine::reloadingAfterRestore().value());

        // Back again: the copy is reloaded whole by itself, and no status says synced before that.
        QTest::qWait(1000);
        QVERIFY2(bed.restart(), qPrintable(backend->errorText()));
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::reloadingAfterRestore().value() && !SyncEngine::isRunning(), 60000);
        QCOMPARE(localItemNames(), serverItemNames());
        QVERIFY(localItemNames().first().startsWith(QStringLiteral("Old")));

        // A later change on the server reaches the copy.
        QJsonObject changed = items.first().toObject();
        changed.insert("name_mm", QStringLiteral("Changed later"));
        backend->insertRows(shop, QStringLiteral("items"), QJsonArray{changed});
        runTask(SyncEngine::syncNow());
        QVERIFY(localItemNames().contains(QStringLiteral("Changed later")));

        // A cycle still under way would go on into the next test's copy (the reset cannot stop it).
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::isRunning(), 30000);
        SyncEngine::_reset();
        BackendClient::setShared(nullptr);
        LocalDb::instance().close();
    }

    // The same cut, the way a shop owner meets it: "Restore Data" on the local backup page, the
    // realtime channel open as in the app, the stand-in stopped after the first 500 movements and
    // started again on the same port. Until the copy has been reloaded whole, neither the sync
    // page nor the engine says it is synced; once the stand-in is back the copy catches up with
    // no press, and later changes to the shop's items reach it through the channel and through
    // Sync now.
    void localPageRestoreCutByTheServerRecovers()
    {
        QTemporaryDir dir;
        ShopBStandIn bed;
        QVERIFY2(bed.start(), qPrintable(bed.backend->errorText()));
        auto& backend = bed.backend;
        const QString& shop = bed.shop;
        const QJsonArray& items = bed.items;

        // The device as in the app, with the realtime channel of the shop open; the periodic
        // retry is as slow as the app's, so it does not come within the test.
        RealtimeClient realtime(backend->url(), backend->key());
        realtime.setTiming({.heartbeatMs = 1000, .joinTimeoutMs = 2000, .backoffMs = {200, 500, 1000}});
        SyncEngine::setRealtimeClient(&realtime);
        startDevice(dir.filePath(LocalDb::kFileName), shop);
        SyncEngine::setTiming({.periodicMs = 600000, .throttleMs = 120000, .debounceMs = 200});
        SyncEngine::_openRealtime(shop);
        const auto serverItemNames = [&bed] { return bed.serverItemNames(); };
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::isRunning() && localItemNames() == serverItemNames(), 30000);
        const auto joined = [&realtime] {
            const QList<RealtimeChannel*> channels = realtime.channels();
            return !channels.isEmpty() && channels.first()->state() == RealtimeChannel::State::Joined;
        };
        QTRY_VERIFY_WITH_TIMEOUT(joined(), 30000);

        // Nothing says synced while the restore's mark stands.
        auto syncPage = PageDriving::shown(std::make_unique<SyncPage>());
        QStringList saidSynced;
        const auto watch = [&saidSynced, &syncPage] {
            const bool marked = LocalDb::instance().isOpen()
                                && LocalDb::instance().getMeta(QStringLiteral("restore_under_way")).has_value();
            auto* allSynced = syncPage->findChild<QLabel*>(QStringLiteral("allSynced"));
            if (marked && allSynced && allSynced->isVisibleTo(syncPage.get()))
                saidSynced << QStringLiteral("Everything is synced");
            if (marked && !SyncEngine::reloadingAfterRestore().value())
                saidSynced << QStringLiteral("no reload line");
        };
        QObject watcher;
        SyncEngine::status().listen(&watcher, [&watch, &watcher](const SyncStatus&) { QTimer::singleShot(0, &watcher, watch); });
        SyncEngine::reloadingAfterRestore().listen(&watcher, [&watch, &watcher](bool) { QTimer::singleShot(0, &watcher, watch); });

        // The stand-in goes away after the first 500 movements, with the next chunk's answer held.
        DevBackend::Fault hold;
        hold.count = 1000;
        hold.delayMs = 60000;
        hold.skip = 1;
        backend->clearRequests();
        backend->injectFault(QStringLiteral("/rest/v1/stock_movements"), hold);
        LocalBackupPage::setFilePicker([&bed](QWidget*) { return bed.archive.path; });
        auto page = PageDriving::shown(std::make_unique<LocalBackupPage>());
        QSignalSpy done(page.get(), &LocalBackupPage::operationFinished);
        page->restoreTile()->click();
        ConfirmDialog* question = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((question = PageDriving::openOverlay(page.get())
                                      ? PageDriving::openOverlay(page.get())->findChild<ConfirmDialog*>()
                                      : nullptr),
                                 30000);
        question->confirmButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(backend->requestCount(QStringLiteral("/rest/v1/stock_movements")) > 1, 60000);
        backend.reset();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 60000);
        QVERIFY2(PageDriving::barText(page.get()).startsWith(QStringLiteral("Restore error: The restore stopped part-way")),
                 qPrintable(PageDriving::barText(page.get())));
        QVERIFY(SyncEngine::reloadingAfterRestore().value());
        watch();
        QVERIFY(!syncPage->findChild<QLabel*>(QStringLiteral("reloadingAfterRestore"))->isHidden());

        // Back again on the same port: the copy is reloaded whole by itself.
        QVERIFY2(bed.restart(), qPrintable(backend->errorText()));
        QTRY_VERIFY_WITH_TIMEOUT(!LocalDb::instance().getMeta(QStringLiteral("restore_under_way")) && !SyncEngine::isRunning(),
                                 60000);
        QCOMPARE(localItemNames(), serverItemNames());
        QVERIFY(localItemNames().first().startsWith(QStringLiteral("Old")));
        QVERIFY2(saidSynced.isEmpty(), qPrintable(saidSynced.join(", ")));

        // Later changes to the shop's items reach the copy through the channel, with no press.
        QTRY_VERIFY_WITH_TIMEOUT(joined(), 30000);
        for (int i = 0; i < 3; ++i) {
            QJsonObject changed = items.at(i).toObject();
            changed.insert("name_mm", QStringLiteral("Changed later %1").arg(i));
            backend->insertRows(shop, QStringLiteral("items"), QJsonArray{changed});
        }
        QTRY_VERIFY_WITH_TIMEOUT(localItemNames() == serverItemNames(), 30000);
        QJsonObject again = items.at(3).toObject();
        again.insert("name_mm", QStringLiteral("Changed once more"));
        backend->insertRows(shop, QStringLiteral("items"), QJsonArray{again});
        runTask(SyncEngine::syncNow());
        QVERIFY(localItemNames().contains(QStringLiteral("Changed once more")));

        // Gone again, and changed while the channel is still down: the channel's return pulls them.
        realtime.setTiming({.heartbeatMs = 1000, .joinTimeoutMs = 2000, .backoffMs = {5000}});
        backend.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!realtime.isConnected(), 30000);
        QVERIFY2(bed.restart(), qPrintable(backend->errorText()));
        QJsonObject meanwhile = items.at(4).toObject();
        meanwhile.insert("name_mm", QStringLiteral("Changed while the channel was down"));
        backend->insertRows(shop, QStringLiteral("items"), QJsonArray{meanwhile});
        QVERIFY(!realtime.isConnected());
        QTRY_VERIFY_WITH_TIMEOUT(localItemNames().contains(QStringLiteral("Changed while the channel was down")), 30000);

        // A cycle still under way would go on into the next test's copy (the reset cannot stop it);
        // the pages and the watch on them stay until it has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::isRunning(), 30000);
        page.reset();
        syncPage.reset();
        LocalBackupPage::setFilePicker({});
        SyncEngine::_reset();
        SyncEngine::setRealtimeClient(nullptr);
        BackendClient::setShared(nullptr);
        LocalDb::instance().close();
    }

    // A restore whose whole reload fails while the server answers (it refused the pull): the
    // server counts as reachable and nothing waits to be sent, yet the copy lacks the restored
    // rows, so the engine's periodic retry keeps trying until the reload gets through.
    void wholeReloadRefusedIsRetried()
    {
        QTemporaryDir dir;
        DevBackend::Options options;
        options.keepGivenUpdatedAt = true;
        auto backend = std::make_unique<DevBackend>(options);
        QVERIFY2(backend->start(), qPrintable(backend->errorText()));
        const QString user = backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass-1"));
        const QString shop = backend->createShop(QStringLiteral("Shop B"), user);
        BackendClient client(backend->url(), backend->key());
        client.setAccessToken(backend->accessTokenFor(user));
        BackendClient::setShared(&client);
        ConnectivityService::followBackend(client);
        backend->insertRows(shop, QStringLiteral("customers"),
                            QJsonArray{QJsonObject{{"id", 1}, {"name", "New 1"}, {"updated_at", "2026-06-01T00:00:00Z"}}});
        startDevice(dir.filePath(LocalDb::kFileName), shop);
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::isRunning() && localNames().value(1) == QStringLiteral("New 1"), 30000);

        // The restore took a row with an older change time; the pull after it is refused.
        DevBackend::Fault refused;
        refused.count = 1000;
        refused.status = 500;
        refused.message = QStringLiteral("statement timeout");
        backend->injectFault(QStringLiteral("/rest/v1/customers"), refused);
        SyncEngine::beginRestore();
        backend->insertRows(shop, QStringLiteral("customers"),
                            QJsonArray{QJsonObject{{"id", 1}, {"name", "Old 1"}, {"updated_at", "2026-01-01T00:00:00Z"}}});
        SyncEngine::endRestore();
        QTRY_VERIFY_WITH_TIMEOUT(SyncEngine::status().value().lastError.value_or(QString()).contains(QStringLiteral("statement timeout")),
                                 30000);
        QVERIFY(ConnectivityService::isOnline());
        QVERIFY(SyncEngine::reloadingAfterRestore().value());

        backend->clearFaults();
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::reloadingAfterRestore().value() && !SyncEngine::isRunning(), 30000);
        QCOMPARE(localNames().value(1), QStringLiteral("Old 1"));
        QVERIFY(!LocalDb::instance().getMeta(QStringLiteral("restore_under_way")));

        SyncEngine::_reset();
        BackendClient::setShared(nullptr);
        LocalDb::instance().close();
    }

    // The session renewed while the channel was joined, and the first token has expired by the
    // time the stand-in is back: the channel joins again with the renewed token, so the shop's
    // changes keep arriving with no press.
    void channelRejoinsWithTheRenewedToken()
    {
        QTemporaryDir dir;
        QTemporaryDir data;
        DevBackend::Options options;
        options.dataDir = data.path();
        options.key = QStringLiteral("test-key");
        auto backend = std::make_unique<DevBackend>(options);
        QVERIFY2(backend->start(), qPrintable(backend->errorText()));
        options.port = backend->port();
        const QString user = backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass-1"));
        const QString shop = backend->createShop(QStringLiteral("Shop B"), user);
        BackendClient client(backend->url(), backend->key());
        BackendClient::setShared(&client);
        ConnectivityService::followBackend(client);
        MemorySecureStore sessions;
        AuthClient auth(&client, &sessions, QStringLiteral("sb-test-auth-token"));
        auth.setAutoRefresh(false);
        AuthClient::setShared(&auth);
        // The first token lives two seconds; the session says nothing of it, as a token the
        // server cut short would.
        QJsonObject first = backend->sessionFor(user);
        const qint64 firstExpires = QDateTime::currentSecsSinceEpoch() + 2;
        first.insert(QStringLiteral("access_token"), backend->accessTokenFor(user, QStringLiteral("aal1"), 2));
        runTask(auth.adoptSession(*AuthSession::fromJson(first), AuthEvent::SignedIn));
        const QString item = QUuid::createUuid().toString(QUuid::WithoutBraces);
        backend->insertRows(shop, QStringLiteral("items"), QJsonArray{QJsonObject{{"id", item}, {"name_mm", "Tea"}}});

        RealtimeClient realtime(backend->url(), backend->key());
        realtime.setTiming({.heartbeatMs = 1000, .joinTimeoutMs = 2000, .backoffMs = {200, 500, 1000}});
        SyncEngine::setRealtimeClient(&realtime);
        startDevice(dir.filePath(LocalDb::kFileName), shop);
        SyncEngine::setTiming({.periodicMs = 600000, .throttleMs = 120000, .debounceMs = 200});
        SyncEngine::_openRealtime(shop);
        const auto joined = [&realtime] {
            const QList<RealtimeChannel*> channels = realtime.channels();
            return !channels.isEmpty() && channels.first()->state() == RealtimeChannel::State::Joined;
        };
        const auto localName = [&item] {
            for (const Row& r : localRowsOf(QStringLiteral("items")))
                if (r.value("id").toString() == item)
                    return r.value("name_mm").toString();
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(joined() && !SyncEngine::isRunning() && localName() == QStringLiteral("Tea"), 30000);

        runTask(auth.refreshSession());
        QVERIFY(client.accessToken() != first.value(QStringLiteral("access_token")).toString());
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() > firstExpires + 1, 10000);

        backend.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!realtime.isConnected(), 30000);
        backend = std::make_unique<DevBackend>(options);
        QVERIFY2(backend->start(), qPrintable(backend->errorText()));
        QTRY_VERIFY_WITH_TIMEOUT(joined(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::isRunning(), 30000);
        backend->insertRows(shop, QStringLiteral("items"), QJsonArray{QJsonObject{{"id", item}, {"name_mm", "Green tea"}}});
        QTRY_COMPARE_WITH_TIMEOUT(localName(), QStringLiteral("Green tea"), 30000);

        // A cycle still under way would go on into the next test's copy (the reset cannot stop it).
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::isRunning(), 30000);
        SyncEngine::_reset();
        SyncEngine::setRealtimeClient(nullptr);
        AuthClient::setShared(nullptr);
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
    const int failed = QTest::qExec(&tc, argc, argv);
    settleBeforeExit();
    return failed;
}

#include "tst_restore_crash.moc"
