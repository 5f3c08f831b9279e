// Item photos against the stand-in backend's storage: picked photos saved for "local" and
// "cloud", deferred and failed uploads left waiting, the replaced object kept in the bucket until
// removeCloudPhoto, item ids that are not UUIDs kept out of storage paths, and pictures turned
// by their EXIF orientation and reduced to 1080 pixels.

#include "support/test_support.h"

#include "core/rules/shop_profile.h"
#include "core/services/item_photo_service.h"
#include "core/services/shop_profile_service.h"
#include "data/local_photo_store.h"
#include "ground/failures.h"
#include "support/offline_writes_bed.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace {

// Encodes a plain w by h picture as JPEG bytes. The turn is written as the EXIF orientation only,
// and the stored pixels stay w by h, which is how a camera held sideways saves its pictures.
QByteArray jpeg(int w, int h, QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setTransformation(turn);
    writer.write(image);
    return out;
}

// Gives the size of the pixels as stored. No format is named, so the reader detects it from the
// content.
QSize sizeOf(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // With the automatic turn on, a 400 by 200 picture tagged for a quarter turn would read as 200
    // by 400, and compressBytes() could not tell turned pixels from a tag left in place.
    reader.setAutoTransform(false);
    return reader.read().size();
}

}  // namespace

class TstItemPhotoService : public QObject {
    Q_OBJECT
    OfflineWritesBed bed;
    // Holds the picked file and also serves as the root of LocalPhotoStore, so both go away with
    // the test object.
    QTemporaryDir m_dir;
    QString m_picked;

    // Counts since init() last cleared the request log, so 0 means the current row sent no upload.
    int uploads() { return bed.backend().requestCount(QStringLiteral("/storage/v1/object/item-photos")); }
    // Tries a real download and takes a null failure as "there". Any failure reads as absent,
    // whatever its reason.
    bool inBucket(const QString& path)
    {
        return !failureOfTask(BackendClient::shared()->download(ItemPhotoService::kBucket, path));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(bed.start());
        // Has to come before the first save, or the photos would be written under another root
        // than the temporary folder.
        LocalPhotoStore::setRootDir(m_dir.path());
        m_picked = m_dir.filePath(QStringLiteral("picked.jpg"));
        QFile file(m_picked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Wider than the limit on purpose: 2000 by 1500 must shrink to 1080 by 810, since 1500 *
        // 1080 / 2000 = 810.
        file.write(jpeg(2000, 1500));
    }

    // Runs before every test function and every data row. The profile has to be set after
    // freshShop(), because it carries that shop's id.
    void init()
    {
        bed.freshShop();
        OfflineWritesBed::goOnline();
        ShopProfile profile;
        profile.shopId = bed.shopId();
        ShopProfileService::notifier().set(profile);
        // The notifier is shared by the whole process, so a location chosen by one row would
        // otherwise decide where the next one saves.
        ItemPhotoService::locationNotifier().set(std::nullopt);
        // Comes last so that requests made while setting up are not counted by uploads().
        bed.backend().clearRequests();
    }

    void cleanupTestCase() { ItemPhotoService::locationNotifier().set(std::nullopt); }

    // The columns "uploaded" and "pending" are the expected outcome. They are never both true, and
    // both are false for "local", where nothing waits because nothing is meant to go up.
    void savePicked_data()
    {
        QTest::addColumn<QString>("location");  // "" for none chosen
        QTest::addColumn<bool>("defer");
        QTest::addColumn<bool>("uploadFails");
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<bool>("pending");
        QTest::newRow("local") << "local" << false << false << false << false;
        QTest::newRow("local, even when told to defer") << "local" << true << false << false << false;
        QTest::newRow("cloud") << "cloud" << false << false << true << false;
        QTest::newRow("none chosen is cloud") << "" << false << false << true << false;
        QTest::newRow("cloud, deferred") << "cloud" << true << false << false << true;
        QTest::newRow("cloud, the upload fails") << "cloud" << false << true << false << true;
    }
    void savePicked()
    {
        QFETCH(QString, location);
        QFETCH(bool, defer);
        QFETCH(bool, uploadFails);
        QFETCH(bool, uploaded);
        QFETCH(bool, pending);
        ItemPhotoService::locationNotifier().set(PhotoStorageLocationX::fromName(location));
        // The fault must be in place before savePicked() starts. The photo still has to be kept on
        // the device, as savedLocally is checked for every row.
        if (uploadFails) {
            DevBackend::Fault fault;
            fault.status = 500;
            fault.message = QStringLiteral("storage is down");
            bed.backend().injectFault(QStringLiteral("/storage/v1/object"), fault);
        }
        const QString item = bed.itemId(1);
        const ItemPhotoSaveResult result = runTask(ItemPhotoService::savePicked(m_picked, QJsonValue(item), defer));
        QVERIFY(result.savedLocally);
        QCOMPARE(result.uploadPending, pending);
        // A path comes back only for an object that was really stored, so deferred and failed
        // uploads give none.
        QCOMPARE(result.photoPath.has_value(), uploaded);
        const std::optional<LocalPhoto> local = LocalPhotoStore::forItem(item);
        QVERIFY(local);
        // The device's copy is the reduced one in every row, including those that upload nothing.
        QCOMPARE(sizeOf([&] { QFile f(local->path); f.open(QIODevice::ReadOnly); return f.readAll(); }()), QSize(1080, 810));
        // The result, the local record and the bucket must all agree on one path, and that path
        // holds the item's id as a folder.
        if (uploaded) {
            QVERIFY(result.photoPath->startsWith(QStringLiteral("items/") + item + QLatin1Char('/')));
            QCOMPARE(local->cloudPath, result.photoPath);
            QVERIFY(inBucket(*result.photoPath));
        } else if (!uploadFails) {
            // Only the local and deferred rows get here. The failing row is left out because it
            // does send a request, which the backend refuses.
            QCOMPARE(uploads(), 0);
        }
        QCOMPARE(LocalPhotoStore::pending(bed.shopId()).size(), pending ? 1 : 0);
        // The device's photo wins over any cloud path the row names.
        const ItemPhotoRef ref = ItemPhotoService::refFor(Row{{"id", item}, {"photo_path", "items/other/1.jpg"}});
        QCOMPARE(ref.localPath, std::optional<QString>(local->path));
        QVERIFY(!ref.url);
    }

    void replacedPhotoStaysUntilRemoved()
    {
        ItemPhotoService::locationNotifier().set(PhotoStorageLocation::cloud);
        const QString item = bed.itemId(2);
        const ItemPhotoSaveResult first = runTask(ItemPhotoService::savePicked(m_picked, QJsonValue(item)));
        // Puts a few milliseconds between the saves, as the check below needs two different paths.
        QTest::qWait(5);
        const ItemPhotoSaveResult second = runTask(ItemPhotoService::savePicked(m_picked, QJsonValue(item)));
        // The && order matters: both paths are known to be set before they are dereferenced.
        QVERIFY(first.photoPath && second.photoPath && *first.photoPath != *second.photoPath);
        // The upload leaves the old object: the item row still names it until its save.
        QVERIFY(inBucket(*first.photoPath));
        QVERIFY(runTask(ItemPhotoService::removeCloudPhoto(*first.photoPath)));
        QVERIFY(!inBucket(*first.photoPath));
        QVERIFY(inBucket(*second.photoPath));
        // Only item photos are ever removed.
        QVERIFY(!runTask(ItemPhotoService::removeCloudPhoto(QStringLiteral("shop/logo.png"))));
        QVERIFY(!runTask(ItemPhotoService::removeCloudPhoto(QStringLiteral("https://cdn.example/x.jpg"))));
        QVERIFY(!runTask(ItemPhotoService::removeCloudPhoto(QStringLiteral("  "))));
    }

    // Stored paths begin with "items/" and the id, so "../shop/logo" would lead out of that
    // folder. Two rows contain a valid UUID with something before or after it, so the whole id has
    // to match, not a part of it.
    void itemIdsThatAreNotUuids_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("a climb out of the folder") << "../shop/logo";
        QTest::newRow("a device-made id") << "local:3f0c2a4e-1111-4222-8333-444455556666";
        QTest::newRow("a number") << "42";
        QTest::newRow("a UUID with a tail") << "3f0c2a4e-1111-4222-8333-444455556666/x";
    }
    void itemIdsThatAreNotUuids()
    {
        QFETCH(QString, id);
        const std::exception_ptr failure = failureOfTask(ItemPhotoService::uploadBytes(id, jpeg(10, 10)));
        QVERIFY(failure);
        // No request at all: the id is turned down before anything is sent.
        QCOMPARE(uploads(), 0);
        // The counterpart: an ordinary item id passes the same check, so the failures above do not
        // come from refusing everything.
        QVERIFY(ItemPhotoService::isUuid(bed.itemId(3)));
    }

    // The turn applies before the reduction. 4000 by 3000 turned by 270 degrees is 3000 by 4000,
    // and scaling by 1080 / 4000 = 0.27 gives 810 by 1080. A longest side of exactly 1080 is not
    // reduced.
    void compressBytes_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("turn");
        QTest::addColumn<QSize>("stored");
        QTest::newRow("landscape") << QSize(4000, 3000) << int(QImageIOHandler::TransformationNone) << QSize(1080, 810);
        QTest::newRow("portrait") << QSize(3000, 4000) << int(QImageIOHandler::TransformationNone) << QSize(810, 1080);
        QTest::newRow("square") << QSize(2000, 2000) << int(QImageIOHandler::TransformationNone) << QSize(1080, 1080);
        QTest::newRow("small: re-encoded only") << QSize(1080, 700) << int(QImageIOHandler::TransformationNone) << QSize(1080, 700);
        QTest::newRow("EXIF turned a quarter") << QSize(400, 200) << int(QImageIOHandler::TransformationRotate90) << QSize(200, 400);
        QTest::newRow("EXIF turned, large") << QSize(4000, 3000) << int(QImageIOHandler::TransformationRotate270) << QSize(810, 1080);
    }
    void compressBytes()
    {
        QFETCH(QSize, picture);
        QFETCH(int, turn);
        QFETCH(QSize, stored);
        const QByteArray out = ItemPhotoService::compressBytes(
            jpeg(picture.width(), picture.height(), QImageIOHandler::Transformations(turn)));
        QCOMPARE(sizeOf(out), stored);
        // Bytes that cannot be read as a picture come back unchanged instead of empty.
        QCOMPARE(ItemPhotoService::compressBytes("not a picture"), QByteArray("not a picture"));
    }

    void addresses()
    {
        // A blank path gives no address, a full address is returned as it stands, and a path in
        // the bucket is trimmed before its public address is built.
        QCOMPARE(ItemPhotoService::publicUrl(QJsonValue("  ")), std::nullopt);
        QCOMPARE(ItemPhotoService::publicUrl(QJsonValue("https://x.example/a.jpg")),
                 std::optional<QString>(QStringLiteral("https://x.example/a.jpg")));
        QCOMPARE(ItemPhotoService::publicUrl(QJsonValue(" items/a/1.jpg ")),
                 std::optional<QString>(BackendClient::shared()->publicUrl(ItemPhotoService::kBucket, QStringLiteral("items/a/1.jpg"))));
        ItemPhotoService::refreshLocalIndex(QString());
        QCOMPARE(ItemPhotoService::refFor(Row{{"id", "x"}, {"photo_path", "items/x/1.jpg"}}).localPath, std::nullopt);
    }
};

TOLVANE_TEST_MAIN(TstItemPhotoService)
#include "tst_item_photo_service.moc"
