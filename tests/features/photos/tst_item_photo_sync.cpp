// Bulk photo moves against the stand-in: the order of upload, item change and removal of the
// replaced object; refused and queued changes; paging the cloud photos past a row cap; stopping
// and failures before the walk; and the item photos page driving them.

#include "core/services/item_photo_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_photo_store.h"
#include "data/local_query.h"
#include "data/outbox.h"
#include "data/paged_reader.h"
#include "features/photos/photo_storage_page.h"
#include "ground/failures.h"
#include "l10n/app_language.h"
#include "platform/backend/backend_client.h"
#include "shop/catalogue/item_photo_sync_service.h"
#include "support/offline_writes_bed.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "support/stand_in_session.h"
#include "support/test_support.h"
#include "widgets/confirm_dialog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

namespace {

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
// n counts only the filler after the four opening bytes, so jpegBytes(10) is 14 bytes long. Only
// the start is that of a JPEG; the data holds no picture that could be decoded.
QByteArray jpegBytes(int n) { return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(n, 'j'); }

}  // namespace

// Each test gets a shop of its own from init(), puts photos on the server with uploadBytes() or on
// the device with LocalPhotoStore::save(), then runs the sync service to its end through
// runTask(). The outcome is read back from up to three places that have to agree: the item row on
// the server, the objects in its storage folder and the photo store of the device. The bed is
// shared by the tests, so one that needs other backend options swaps it through useBed() and puts
// the default back.
class TestItemPhotoSync : public QObject {
    Q_OBJECT

    std::unique_ptr<OfflineWritesBed> m_bed;
    // Root of the local photo store, and also the place of the file that blocks the database in
    // failureBeforeTheWalk().
    QTemporaryDir m_photos;
    QTemporaryDir m_prefs;

    BackendClient& client() { return *BackendClient::shared(); }

    // Writes the item to the server only; the device does not learn of it here. Without a path the
    // photo_path key is left out of the row altogether.
    QString item(const QString& photoPath = {})
    {
        const QString id = uuid();
        QJsonObject row{{"id", id}, {"name_mm", "Soap"}};
        if (!photoPath.isEmpty())
            row.insert("photo_path", photoPath);
        m_bed->backend().insertRows(m_bed->shopId(), "items", {row});
        return id;
    }

    // The item as the server and this device's copy hold it, with its photo at path.
    void pointAt(const QString& id, const QString& path)
    {
        // The id is one that item() already wrote, so this relies on insertRows() changing that
        // row and not adding a second item. The tests read the result with
        // serverRows("items").first().
        m_bed->backend().insertRows(m_bed->shopId(), "items", {QJsonObject{{"id", id}, {"photo_path", path}}});
        m_bed->sync({QStringLiteral("items")});
    }

    // Gives the bare object names in the item's folder, without the folder. A stored path such as
    // items/<id>/a.jpg must therefore be cut to its last part, a.jpg, before it is compared.
    QStringList objects(const QString& itemId)
    {
        QStringList names;
        for (const QJsonValue& v : runTask(client().list(ItemPhotoService::kBucket, QStringLiteral("items/") + itemId + "/")))
            names << v.toObject().value("name").toString();
        return names;
    }

    void useBed(DevBackend::Options options)
    {
        m_bed = std::make_unique<OfflineWritesBed>(options);
        QVERIFY(m_bed->start());
        m_bed->freshShop();
        OfflineWritesBed::goOnline();
        const QString shop = m_bed->shopId();
        // The shop id is copied into the lambda. The source keeps answering with that shop after
        // another freshShop(), so it has to be set again each time the shop changes.
        ItemPhotoSyncService::setShopIdSource([shop] { return std::optional<QString>(shop); });
    }

private slots:
    void initTestCase()
    {
        useFreshPreferences(m_prefs);
        LocalPhotoStore::setRootDir(m_photos.path());
        Db::setLocalRunner(localQueryRunner());  // as the app installs it
        useBed(DevBackend::Options{});
    }
    void cleanupTestCase()
    {
        // The shop id source and the page size are static and would outlast this object, so both
        // are put back.
        ItemPhotoSyncService::setShopIdSource({});
        PagedReader::setPageSize(PagedReader::kPageSize);
    }
    void init()
    {
        // A new shop for each test keeps the counts exact: pendingCount() and first() on the
        // server's items then see nothing left by an earlier test.
        m_bed->freshShop();
        OfflineWritesBed::goOnline();
        const QString shop = m_bed->shopId();
        ItemPhotoSyncService::setShopIdSource([shop] { return std::optional<QString>(shop); });
    }

    // Accepted: the item points at the new object, the old one goes, the photo is uploaded.
    void uploadReplacesTheOldObject()
    {
        const QString id = item();
        const QString old = runTask(ItemPhotoService::uploadBytes(id, jpegBytes(10))).value();
        pointAt(id, old);
        LocalPhotoStore::save(jpegBytes(20), id, m_bed->shopId(), {std::nullopt, true});
        // An id with the local: prefix stands for an item made on this device, for which no server
        // row is written here.
        const QString local = QStringLiteral("local:") + uuid();
        LocalPhotoStore::save(jpegBytes(20), local, m_bed->shopId(), {std::nullopt, true});

        const ItemPhotoSyncProgress end = runTask(ItemPhotoSyncService::uploadPending());
        // The fields read running, done, total, failed. Both waiting photos are in the total of 2,
        // but the device-made one counts neither as done nor as failed.
        QCOMPARE(end, (ItemPhotoSyncProgress{false, 1, 2, 0}));  // the device-made item is passed over
        const QString now = m_bed->serverRows("items").first().toObject().value("photo_path").toString();
        QVERIFY(now != old && now.startsWith("items/" + id + "/"));
        // One name left, equal to the last part of the new path, shows both that the new object
        // exists and that the old one was removed.
        QCOMPARE(objects(id), QStringList{now.section('/', -1)});
        QCOMPARE(LocalPhotoStore::forItem(id)->cloudPath.value_or(QString()), now);
        // The one still waiting is the photo of the device-made item.
        QCOMPARE(LocalPhotoStore::pendingCount(m_bed->shopId()), 1);
    }

    // Refused: the new object goes again, the old one stays, the photo keeps waiting.
    void refusedChangeLeavesTheOldPhoto()
    {
        const QString id = item();
        const QString old = runTask(ItemPhotoService::uploadBytes(id, jpegBytes(10))).value();
        pointAt(id, old);
        LocalPhotoStore::save(jpegBytes(20), id, m_bed->shopId(), {std::nullopt, true});
        // The fault sits on the call that changes the item, which comes after the upload. The new
        // object is therefore already stored when the refusal arrives and has to be taken away
        // again.
        m_bed->backend().injectFault(QStringLiteral("/rest/v1/rpc/update_item_v1"),
                                     {1, 400, QStringLiteral("P0001"), QStringLiteral("ITEM_NOT_FOUND")});
        const ItemPhotoSyncProgress end = runTask(ItemPhotoSyncService::uploadPending());
        QCOMPARE(end.failed, 1);
        QCOMPARE(end.done, 0);
        QCOMPARE(m_bed->serverRows("items").first().toObject().value("photo_path").toString(), old);
        QCOMPARE(objects(id), QStringList{old.section('/', -1)});
        QCOMPARE(LocalPhotoStore::pendingCount(m_bed->shopId()), 1);
    }

    // Queued (offline after the upload): marked uploaded, the old object kept for the queued change.
    void queuedChangeKeepsTheOldObject()
    {
        const QString id = item();
        const QString old = runTask(ItemPhotoService::uploadBytes(id, jpegBytes(10))).value();
        pointAt(id, old);
        LocalPhotoStore::save(jpegBytes(20), id, m_bed->shopId(), {std::nullopt, true});
        // A dropped connection, unlike a refusal, sends the change to the outbox, and the photo
        // counts as done.
        m_bed->backend().injectFault(QStringLiteral("/rest/v1/rpc/update_item_v1"), StandInSession::dropped());
        const ItemPhotoSyncProgress end = runTask(ItemPhotoSyncService::uploadPending());
        QCOMPARE(end.done, 1);
        QCOMPARE(Outbox::pendingCount().value(), 1);
        // Both objects must stay: until the queued change is sent, the server's item still points
        // at the old one, and removing it would leave that item without a picture.
        QCOMPARE(objects(id).size(), 2);
        QCOMPARE(LocalPhotoStore::pendingCount(m_bed->shopId()), 0);
    }

    // Cloud photos are read whole past a row cap; rows with is_deleted null count, deleted ones not.
    void cloudPhotosArePaged()
    {
        // The row cap is an option of the backend and is given at construction, so this test needs
        // a bed of its own.
        useBed([] {
            DevBackend::Options o;
            o.maxRows = 500;
            return o;
        }());
        // The page size equals the cap. The 1200 photos that count then take three pages, 500 +
        // 500 + 200, while a single read would report 500.
        PagedReader::setPageSize(500);
        QJsonArray rows;
        for (int i = 0; i < 1200; ++i)
            rows.append(QJsonObject{{"id", uuid()}, {"name_mm", "x"}, {"photo_path", QStringLiteral("items/x/%1.jpg").arg(i)},
                                    {"is_deleted", i % 3 == 0 ? QJsonValue() : QJsonValue(false)}});
        rows.append(QJsonObject{{"id", uuid()}, {"name_mm", "gone"}, {"photo_path", "items/x/gone.jpg"}, {"is_deleted", true}});
        // A path of blanks counts as no photo. Of the 1202 rows written, this one and the deleted
        // one drop out, which leaves 1200.
        rows.append(QJsonObject{{"id", uuid()}, {"name_mm", "blank"}, {"photo_path", "  "}});
        m_bed->backend().insertRows(m_bed->shopId(), "items", rows);
        QCOMPARE(runTask(ItemPhotoSyncService::downloadableCount()), 1200);
        // Page size and bed are shared with the tests that follow, so both go back to their
        // defaults.
        PagedReader::setPageSize(PagedReader::kPageSize);
        useBed(DevBackend::Options{});
    }

    void downloadFetchesMissingPhotosAndStops()
    {
        const QString a = item();
        const QString b = item();
        for (const QString& id : {a, b}) {
            const QString path = runTask(ItemPhotoService::uploadBytes(id, jpegBytes(30))).value();
            // The path goes to the server only and nothing is saved in the photo store, so both
            // photos are missing on this device.
            m_bed->backend().insertRows(m_bed->shopId(), "items", {QJsonObject{{"id", id}, {"photo_path", path}}});
        }
        // Stop after the first photo.
        QMetaObject::Connection stopper = ItemPhotoSyncService::progress().listen(this, [](const ItemPhotoSyncProgress& p) {
            // Called from inside the run, at the moment the first photo is reported, so the walk
            // ends before the second: done 1 of 2, none failed.
            if (p.running && p.done == 1)
                ItemPhotoSyncService::cancel();
        });
        const ItemPhotoSyncProgress first = runTask(ItemPhotoSyncService::downloadCloudPhotos());
        // The second run reaches done == 1 as well, and a listener left connected could cancel it
        // too.
        disconnect(stopper);
        QCOMPARE(first, (ItemPhotoSyncProgress{false, 1, 2, 0}));
        // The photo fetched before the stop is kept, so the next run has a total of 1 and does not
        // start again from 2.
        QCOMPARE(runTask(ItemPhotoSyncService::downloadableCount()), 1);
        const ItemPhotoSyncProgress rest = runTask(ItemPhotoSyncService::downloadCloudPhotos());
        QCOMPARE(rest, (ItemPhotoSyncProgress{false, 1, 1, 0}));
        QVERIFY(LocalPhotoStore::forItem(a) && LocalPhotoStore::forItem(b));
        // Downloaded photos must not be marked as waiting, or the next upload would send them back
        // to the cloud.
        QCOMPARE(LocalPhotoStore::pendingCount(m_bed->shopId()), 0);
    }

    // The photo index failing before the walk: the page says so and its buttons work again.
    void failureBeforeTheWalk()
    {
        const QString id = item();
        LocalPhotoStore::save(jpegBytes(20), id, m_bed->shopId(), {std::nullopt, true});
        // The page loads while the database still works; otherwise it would have no pending photo
        // and no visible upload button to press.
        auto page = PageDriving::shown(std::make_unique<PhotoStoragePage>());
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(page->uploadButton()->isVisible());
        // Closed first, so that the next use has to open the database again at the path set below.
        LocalDb::instance().close();
        QFile blocker(m_photos.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // blocker is a plain file, so a path that treats it as a folder cannot be opened or
        // created. The index fails as soon as the upload asks for it.
        LocalDb::instance().setPath(m_photos.filePath(QStringLiteral("blocker/local.db")));
        QSignalSpy finished(page.get(), &PhotoStoragePage::actionFinished);
        page->uploadButton()->click();
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("Upload error: ")));
        QVERIFY(!ItemPhotoSyncService::progress().value().running);
        QVERIFY(page->uploadButton()->isEnabled());
        m_bed->freshShop();
    }

    // Checks both sides of the first limit and the start of the next: 1023 stays in bytes, 1024
    // turns to KB without decimals, and 1024 * 1024 = 1048576 turns to MB with one decimal.
    void sizes()
    {
        QCOMPARE(PhotoStoragePage::_size(1023), QStringLiteral("1023 B"));
        QCOMPARE(PhotoStoragePage::_size(1024), QStringLiteral("1 KB"));
        QCOMPARE(PhotoStoragePage::_size(1048576), QStringLiteral("1.0 MB"));
    }

    // The page: location chips, counts, a run with its progress, and screenshots.
    void pageShowsARun()
    {
        for (int i = 0; i < 3; ++i)
            LocalPhotoStore::save(jpegBytes(2000), item(), m_bed->shopId(), {std::nullopt, true});
        // This item has its photo in the cloud only, so it adds 1 to the downloadable count and
        // nothing to the local and pending counts.
        const QString cloudOnly = item();
        const QString path = runTask(ItemPhotoService::uploadBytes(cloudOnly, jpegBytes(30))).value();
        m_bed->backend().insertRows(m_bed->shopId(), "items", {QJsonObject{{"id", cloudOnly}, {"photo_path", path}}});

        {
            auto page = PageDriving::shown(std::make_unique<PhotoStoragePage>());
            QTRY_VERIFY(!page->isLoading());
            QCOMPARE(page->localCount(), 3);
            QCOMPARE(page->pendingCount(), 3);
            QCOMPARE(page->downloadableCount(), 1);
            // The shared progress is set by hand, with no run behind it, so the running state
            // holds still for the screenshots.
            ItemPhotoSyncService::progress().set({true, 1, 3, 0});
            QVERIFY(!page->uploadButton()->isEnabled());
            savePageShots(page.get(), QStringLiteral("photo_storage_run"));
            // The progress is shared by all pages. Left at running, it would keep the upload
            // button of the next page disabled.
            ItemPhotoSyncService::progress().set({false, 1, 3, 0});
            savePageShots(page.get(), QStringLiteral("photo_storage_idle"));
        }
        PageDriving::setLanguage(QStringLiteral("en"));

        auto page = PageDriving::shown(std::make_unique<PhotoStoragePage>(), QSize(1366, 768));
        QTRY_VERIFY(!page->isLoading());
        // This one spy serves the three actions below, so the expected counts run on: 1 after the
        // upload, 2 and 3 after the chips.
        QSignalSpy finished(page.get(), &PhotoStoragePage::actionFinished);
        page->uploadButton()->click();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("3 photo(s) transferred"));
        QTRY_VERIFY(!page->uploadButton()->isVisible());
        saveScreenshot(page.get(), QStringLiteral("photo_storage_desktop"));

        // Switching to this device clears the waiting marks; to the cloud marks those without a path.
        LocalPhotoStore::save(jpegBytes(20), item(), m_bed->shopId());
        page->deviceChip()->click();
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Photo location saved"));
        QCOMPARE(page->pendingCount(), 0);
        page->cloudChip()->click();
        QTRY_COMPARE(finished.count(), 3);
        // The three photos uploaded above have a cloud path. Only the fourth, saved after that
        // run, has none and is marked as waiting.
        QCOMPARE(page->pendingCount(), 1);
    }
};

TOLVANE_TEST_MAIN(TestItemPhotoSync)
#include "tst_item_photo_sync.moc"
