// The backup archive: what it holds, its name and folder, the limits and checks of a restore,
// and photos coming back with or without the data.

#include "data/local_db.h"
#include "data/local_photo_store.h"
#include "data/safe_file_name.h"
#include "ground/failures.h"
#include "platform/backend/backend_client.h"
#include "platform/zip_reader.h"
#include "platform/zip_writer.h"
#include "shop/backup/backup_archive_service.h"
#include "shop/backup/backup_service.h"
#include "support/offline_writes_bed.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

// Random ids keep items and foreign shops apart from everything else in the run; the form without
// braces is what goes into the rows and the photo list.
QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// A real JPEG picture, n pixels wide (a restore takes only bytes that decode as a picture).
QByteArray jpegBytes(int n)
{
    // The red value stays within 20 to 219 for any n that is not negative, so the colour is valid
    // at every width: n = 50 gives 70, n = 300 gives 120.
    QImage image(n, 8, QImage::Format_RGB32);
    image.fill(QColor(20 + n % 200, 90, 160));
    QByteArray bytes;
    // The buffer writes straight into bytes, which is declared first and so outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A file that cannot be opened reads as empty, so patchCentral would then find no record to patch.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Truncate matters when patched bytes go back over an existing archive: nothing of the earlier
// content may stay behind the new end.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// Patches the central directory record of the entry named name: its stated size, or its
// encrypted flag.
void patchCentral(const QString& path, const QByteArray& name, std::optional<quint32> size, bool encrypted)
{
    // Works on the finished file, so it must run after zipWith has closed the archive. Only the
    // central directory changes; the local header and the compressed data of the entry keep their
    // true values, which lets a test state a size that the content does not have.
    QByteArray bytes = readAll(path);
    qsizetype at = 0;
    // The length 4 is given explicitly so that the signature is taken as raw bytes. Every record
    // is visited, and each one whose name matches is patched.
    while ((at = bytes.indexOf(QByteArray("PK\x01\x02", 4), at)) >= 0) {
        // ZIP numbers are little-endian, so the low byte comes first. The casts to uchar keep
        // bytes from 0x80 up from being sign-extended into the high half.
        const auto u16 = [&](qsizetype o) { return quint16(uchar(bytes[at + o]) | uchar(bytes[at + o + 1]) << 8); };
        // The fixed part of a central record is 46 bytes, with the name right behind it and the
        // name's length at offset 28.
        const QByteArray entryName = bytes.mid(at + 46, u16(28));
        if (entryName == name) {
            if (size) {
                // Writes the uncompressed size at offset 24, low byte first: 40 MiB is 0x02800000
                // and becomes 00 00 80 02. The compressed size at offset 20 is left alone.
                for (int i = 0; i < 4; ++i)
                    bytes[at + 24 + i] = char((*size >> (8 * i)) & 0xFF);
            }
            // Bit 0 of the flags at offset 8 marks an entry as encrypted. The content stays plain,
            // so a refusal can come only from the flag.
            if (encrypted)
                bytes[at + 8] = char(bytes[at + 8] | 1);
        }
        // Steps over the fixed part only; the search for the next signature runs through the name
        // and whatever follows it.
        at += 46;
    }
    writeAll(path, bytes);
}

// Builds an archive by hand, with entries in the order given, so that tests can leave out parts or
// damage them in ways an export would not.
QString zipWith(const QString& path, const QList<QPair<QString, QByteArray>>& entries)
{
    ZipWriter zip(path);
    for (const auto& e : entries)
        zip.addBytes(e.first, e.second);
    // Closed before the path is handed back, because callers patch or read the file at once.
    zip.close();
    return path;
}

// A minimal document header plus the given tables. A key in extra replaces the header's value of
// the same name; docText({}) gives a document with no tables at all.
QByteArray docText(const QJsonObject& extra)
{
    QJsonObject doc{{"app", "Tolvane"}, {"version", 3}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        doc.insert(it.key(), it.value());
    return QJsonDocument(doc).toJson();
}

}  // namespace

// Runs the archive service against the test backend in m_bed and a photo store rooted in a
// temporary folder. Most tests seed items, export an archive or build one with zipWith, sometimes
// falsify it with patchCentral, restore it, and then look at both the server rows and the photo
// store. Both sides are checked because a restore may succeed in one and fail in the other.
class TestBackupArchive : public QObject {
    Q_OBJECT

    OfflineWritesBed m_bed;
    // Root of the photo store for the whole run; the folder is deleted with this object, so it has
    // to live as long as the tests.
    QTemporaryDir m_photos;
    // Holds the archives built by hand, apart from the folder that exports write to and tidy.
    QTemporaryDir m_files;
    // Keys are unique over all shops, as a real database's identities are.
    int m_nextKey = 7100;

    // Called only from inside tests, after initTestCase has started the bed.
    BackendClient& client() { return *BackendClient::shared(); }

    // Puts an item of the current shop directly on the backend, without a restore, and returns its
    // id. Photos in an archive need such an owner unless the archive's own document brings the
    // item.
    QString seededItem()
    {
        const QString id = uuid();
        m_bed.backend().insertRows(m_bed.shopId(), "items", {QJsonObject{{"id", id}, {"name_mm", "Soap"}}});
        return id;
    }

private slots:
    void initTestCase()
    {
        // If the bed does not start, QVERIFY leaves here and Qt Test runs none of the test
        // functions.
        QVERIFY(m_bed.start());
        LocalPhotoStore::setRootDir(m_photos.path());
        // The hooks are static and so shared by every restore in this process; callables that do
        // nothing keep the tests to the archive itself. cleanupTestCase replaces them with empty
        // values.
        BackupService::setAfterRestore([] {});
        BackupService::setBeforeRestore([] {});
    }
    void cleanupTestCase()
    {
        BackupService::setAfterRestore({});
        BackupService::setBeforeRestore({});
    }

    // Qt Test calls this before each test function and before each data row. Tests count rows
    // exactly, such as 3 exported items or 1 customer, so they rely on a shop without rows from
    // the test before, and read shopId() anew each time.
    void init()
    {
        m_bed.freshShop();
        OfflineWritesBed::goOnline();
    }

    void names_data()
    {
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("name");
        // A run of characters that do not fit a file name becomes one underscore: the space and
        // the apostrophe stand alone here and give one each.
        QTest::newRow("apostrophe") << "Ko Ko's Shop" << "Ko_Ko_s_Shop_backup_42.zip";
        QTest::newRow("default") << "My Shop" << "My_Shop_backup_42.zip";
        // The whole name is one such run and shrinks to a single underscore; the second one
        // belongs to "_backup_".
        QTest::newRow("myanmar") << "ကိုကို ဆိုင်" << "__backup_42.zip";
        // "../../" is one run as well, so no separator or dot of the shop name survives to lead
        // out of the folder.
        QTest::newRow("path") << "../../etc/x" << "_etc_x_backup_42.zip";
    }
    void names()
    {
        QFETCH(QString, shop);
        QFETCH(QString, name);
        QCOMPARE(BackupArchiveService::archiveName(shop, 42), name);
        // The ending is compared without regard to case, and a plain JSON backup is not taken for
        // an archive.
        QVERIFY(BackupArchiveService::isArchiveName(QStringLiteral("backup.ZIP")));
        QVERIFY(!BackupArchiveService::isArchiveName(QStringLiteral("backup.json")));
    }

    // data.json, the photos whose files exist, numbered without gaps, and photos.json.
    void exportHoldsDataAndPhotos()
    {
        // Three items, but only two photos whose files exist: the numbering has to close the gap
        // that b leaves.
        const QString a = seededItem();
        const QString b = seededItem();
        const QString c = seededItem();
        LocalPhotoStore::save(jpegBytes(100), a, m_bed.shopId(), {QStringLiteral("items/a/1.jpg"), false});
        // Only the file is deleted, behind the store's back, so the store is not told that b's
        // photo is gone. The export must pass over it without failing.
        const auto missing = LocalPhotoStore::save(jpegBytes(100), b, m_bed.shopId());
        LocalPhotoStore::save(jpegBytes(300), c, m_bed.shopId());
        QFile::remove(missing->path);

        // Earlier archives of ours go; another program's files in the system folder stay, and so
        // do another user's archives in a folder of the shared temporary directory.
        const QString foreign = QDir(QDir::tempPath()).filePath(QStringLiteral("x_backup_1.zip"));
        writeAll(foreign, "not ours");
        const QString shared = QDir(QDir::tempPath()).filePath(QStringLiteral("tolvane"));
        QDir().mkpath(shared);
        const QString otherUsers = QDir(shared).filePath(QStringLiteral("Other_Shop_backup_1.zip"));
        writeAll(otherUsers, "another user's");
        // This one has both the right folder and the right name, and is the only one of the four
        // planted files that may go.
        const QString earlier = QDir(SafeFileName::tempDir()).filePath(QStringLiteral("Old_backup_1.zip"));
        writeAll(earlier, "old");
        // Right folder, and "_backup_" in the name, but not an archive: the ending counts too.
        const QString keep = QDir(SafeFileName::tempDir()).filePath(QStringLiteral("receipt_backup_notes.txt"));
        writeAll(keep, "keep");

        const BackupArchiveExport made = runTask(BackupArchiveService::exportArchive(client(), m_bed.shopId(), "Ko Ko's Shop"));
        // These checks have to come before the planted files are removed below.
        QVERIFY(QFileInfo::exists(foreign));
        QVERIFY(QFileInfo::exists(otherUsers));
        QVERIFY(QFileInfo::exists(keep));
        QVERIFY(!QFileInfo::exists(earlier));
        QFile::remove(foreign);
        QFile::remove(otherUsers);
#ifndef Q_OS_WIN
        // The archive (every item's purchase price) is for its owner's eyes only.
        QCOMPARE(QFile::permissions(made.path)
                     & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
#endif
        QFile::remove(keep);
        QCOMPARE(QFileInfo(made.path).absolutePath(), QFileInfo(SafeFileName::tempDir()).absoluteFilePath());
        QVERIFY(QFileInfo(made.path).fileName().startsWith(QStringLiteral("Ko_Ko_s_Shop_backup_")));
        QVERIFY(made.skipped.isEmpty());

        ZipReader zip(made.path);
        // The entry is checked first because the reads below dereference it.
        QVERIFY(zip.entry("data.json"));
        QVERIFY(zip.entry("photos/1.jpg"));
        QVERIFY(zip.entry("photos/2.jpg"));
        QVERIFY(!zip.entry("photos/3.jpg"));
        const QByteArray data = zip.read(*zip.entry("data.json"), 1 << 20);
        // Compared as text, since parsing into a QJsonObject sorts the keys and would hide the
        // order in which members were written.
        QVERIFY(data.startsWith("{\n  \"exported_at\""));
        // All three items are in the data, b included: a lost photo file does not cost the item
        // its row.
        QCOMPARE(QJsonDocument::fromJson(data).object().value("items").toArray().size(), 3);
        const QByteArray index = zip.read(*zip.entry("photos.json"), 1 << 20);
        // The list is compact, without spaces, and starts with item_id; this too can be seen only
        // in the text.
        QVERIFY(index.startsWith("[{\"item_id\":"));
        QVERIFY(index.contains("\"file\":\"photos/1.jpg\",\"taken_at\":"));
        QCOMPARE(QJsonDocument::fromJson(index).array().size(), 2);

        // A second export replaces the first.
        QTest::qWait(2);
        // The check needs two different file names, since with equal ones the first path would
        // exist again; the wait above lets the clock move on between the exports.
        const BackupArchiveExport again = runTask(BackupArchiveService::exportArchive(client(), m_bed.shopId(), "Ko Ko's Shop"));
        QVERIFY(!QFileInfo::exists(made.path));
        QVERIFY(QFileInfo::exists(again.path));
    }

    void restoreBringsDataAndPhotosBack()
    {
        const QString a = seededItem();
        LocalPhotoStore::save(jpegBytes(100), a, m_bed.shopId(), {QStringLiteral("items/a/1.jpg"), false});
        m_bed.backend().insertRows(m_bed.shopId(), "customers", {QJsonObject{{"id", 1}, {"name", "Ma Hla"}}});
        const BackupArchiveExport made = runTask(BackupArchiveService::exportArchive(client(), m_bed.shopId(), "Shop"));
        // Photos are cleared and the customer is changed only after the export, so that what is
        // found afterwards can have come only from the archive.
        LocalPhotoStore::clearShop(m_bed.shopId());
        m_bed.backend().insertRows(m_bed.shopId(), "customers", {QJsonObject{{"id", 1}, {"name", "changed"}}});

        const BackupArchiveRestoreResult result = runTask(BackupArchiveService::restore(client(), made.path, m_bed.shopId()));
        QCOMPARE(result.photos, 1);
        QCOMPARE(m_bed.serverRows("customers").first().toObject().value("name").toString(), QStringLiteral("Ma Hla"));
        const auto photo = LocalPhotoStore::forItem(a);
        QVERIFY(photo);
        // The cloud path travelled through photos.json, and with it the photo does not count as
        // pending after the restore.
        QCOMPARE(photo->cloudPath.value_or(QString()), QStringLiteral("items/a/1.jpg"));
        QCOMPARE(LocalPhotoStore::pendingCount(m_bed.shopId()), 0);
    }

    // A data failure is reported after the photos were restored.
    void dataFailureStillRestoresPhotos()
    {
        // The item is already on the server, so its photo has an owner even though the document's
        // only table fails.
        const QString a = seededItem();
        const QString path = zipWith(m_files.filePath("partial.zip"),
                                     {{"data.json", docText({{"expenses", QJsonArray{QJsonObject{{"id", 1}, {"title", "x"}, {"shop_id", m_bed.shopId()}}}}})},
                                      {"photos/1.jpg", jpegBytes(50)},
                                      {"photos.json", QJsonDocument(QJsonArray{QJsonObject{{"item_id", a}, {"file", "photos/1.jpg"},
                                                                                           {"cloud_path", QJsonValue()}}})
                                                          .toJson()}});
        // Makes the write of expenses fail on the server, after the checks that run before the
        // first write have passed.
        m_bed.backend().injectFault(QStringLiteral("/rest/v1/expenses"), {1, 500, QStringLiteral("XX000"), QStringLiteral("boom")});
        const std::exception_ptr e = failureOfTask(BackupArchiveService::restore(client(), path, m_bed.shopId()));
        QVERIFY(e);
        // The message names the table that failed, not the server's own text "boom".
        QCOMPARE(failureText(e), QStringLiteral("Some data could not be restored: expenses"));
        QVERIFY(LocalPhotoStore::forItem(a));
    }

    // Whatever can be checked is checked before the first write: a damaged or oversized photo
    // list, or a row the tables refuse, writes nothing (photos included).
    void damagedPartsWriteNothing_data()
    {
        QTest::addColumn<QByteArray>("photoList");
        QTest::addColumn<quint32>("statedListSize");  // 0: as written
        QTest::addColumn<bool>("badRow");
        // ITEM is a placeholder: the item is seeded only when the row runs, and the test then puts
        // its id in.
        const QByteArray good = "[{\"item_id\":\"ITEM\",\"file\":\"photos/1.jpg\",\"cloud_path\":null}]";
        QTest::newRow("photo list not a list") << QByteArray("{\"file\":\"photos/1.jpg\"}") << 0u << false;
        // Only the stated size is raised, to 41943040 bytes; the list itself stays short and
        // valid, so the refusal rests on the statement alone.
        QTest::newRow("photo list past its cap") << good << quint32(40 * 1024 * 1024) << false;
        // replace() changes the array in place, so it works on a copy and leaves the template as
        // it is.
        QTest::newRow("cloud path a number") << QByteArray(good).replace("null", "5") << 0u << false;
        QTest::newRow("price not a number") << good << 0u << true;
    }
    void damagedPartsWriteNothing()
    {
        QFETCH(QByteArray, photoList);
        QFETCH(quint32, statedListSize);
        QFETCH(bool, badRow);
        const QString item = seededItem();
        // This customer row is valid in every case. If it reached the server, a write would have
        // come before the checks were done.
        QJsonObject tables{{"customers", QJsonArray{QJsonObject{{"id", ++m_nextKey}, {"name", "Ma Hla"}, {"shop_id", m_bed.shopId()}}}}};
        // The bad price sits in another table than the customer, so one refused row must hold back
        // the other tables too.
        if (badRow)
            tables.insert("items", QJsonArray{QJsonObject{{"id", uuid()}, {"name_mm", "Tea"}, {"sale_price", "abc"},
                                                          {"shop_id", m_bed.shopId()}}});
        const QString path = zipWith(m_files.filePath("damaged.zip"),
                                     {{"data.json", docText(tables)},
                                      {"photos/1.jpg", jpegBytes(50)},
                                      {"photos.json", photoList.replace("ITEM", item.toUtf8())}});
        if (statedListSize)
            patchCentral(path, "photos.json", statedListSize, false);
        QVERIFY(failureOfTask(BackupArchiveService::restore(client(), path, m_bed.shopId())));
        // The item belongs to this shop and the picture is good, so neither the row nor the photo
        // would be missing for a reason of its own.
        QVERIFY(m_bed.serverRows("customers").isEmpty());
        QVERIFY(!LocalPhotoStore::forItem(item));
    }

    // A photo that cannot be restored is skipped and named; the data and the other photos come back.
    void unreadablePhotoIsSkipped()
    {
        const QString a = seededItem();
        const QString b = seededItem();
        // The entries carry no cloud_path at all, which is accepted just as an explicit null is.
        const QByteArray list = QJsonDocument(QJsonArray{QJsonObject{{"item_id", a}, {"file", "photos/1.jpg"}},
                                                         QJsonObject{{"item_id", b}, {"file", "photos/2.jpg"}}})
                                    .toJson();
        const QString path = zipWith(m_files.filePath("onebad.zip"),
                                     {{"data.json", docText({{"customers", QJsonArray{QJsonObject{{"id", ++m_nextKey}, {"name", "Ma Hla"},
                                                                                                   {"shop_id", m_bed.shopId()}}}}})},
                                      {"photos/1.jpg", jpegBytes(50)},
                                      {"photos/2.jpg", jpegBytes(60)},
                                      {"photos.json", list}});
        // States 30 MiB for a picture that is really tiny. Only the first photo is touched, so the
        // second shows that the restore goes on after a skip.
        patchCentral(path, "photos/1.jpg", quint32(30 * 1024 * 1024), false);
        const BackupArchiveRestoreResult result = runTask(BackupArchiveService::restore(client(), path, m_bed.shopId()));
        QCOMPARE(result.photos, 1);
        // A skipped photo is named by its path in the archive, not by its item.
        QCOMPARE(result.skippedPhotos, QStringList{QStringLiteral("photos/1.jpg")});
        QCOMPARE(m_bed.serverRows("customers").size(), 1);
        QVERIFY(!LocalPhotoStore::forItem(a));
        QVERIFY(LocalPhotoStore::forItem(b));
    }

    // Another shop's document refuses the whole archive; without a document only this shop's
    // items get photos.
    void foreignArchives()
    {
        // One photo list serves two archives, with and without a document. It names an unknown
        // item, an item of this shop, and a path that leads out of the photo folder.
        const QString mine = seededItem();
        const QString stranger = uuid();
        const QByteArray photos = QJsonDocument(QJsonArray{QJsonObject{{"item_id", stranger}, {"file", "photos/1.jpg"}},
                                                           QJsonObject{{"item_id", mine}, {"file", "photos/2.jpg"}},
                                                           QJsonObject{{"item_id", mine}, {"file", "../../evil.jpg"}}})
                                      .toJson();
        const QString other = zipWith(m_files.filePath("other.zip"),
                                      {{"data.json", docText({{"customers", QJsonArray{QJsonObject{{"id", 1}, {"shop_id", uuid()}}}}})},
                                       {"photos/1.jpg", jpegBytes(10)},
                                       {"photos/2.jpg", jpegBytes(10)},
                                       {"photos.json", photos}});
        // The shop id in one customer row is enough to refuse everything, including the photo of
        // an item that does belong to this shop. The absence checks must run before the next
        // archive, which restores that very photo.
        QCOMPARE(failureText(failureOfTask(BackupArchiveService::restore(client(), other, m_bed.shopId()))),
                 BackupService::otherShopMessage());
        QVERIFY(!LocalPhotoStore::forItem(mine));
        QVERIFY(!LocalPhotoStore::forItem(stranger));

        const QString bare = zipWith(m_files.filePath("bare.zip"),
                                     {{"photos/1.jpg", jpegBytes(10)}, {"photos/2.jpg", jpegBytes(10)}, {"photos.json", photos}});
        // Of the three entries just one counts: the stranger's is passed over, and
        // "../../evil.jpg" is not an entry of the archive.
        QCOMPARE(runTask(BackupArchiveService::restore(client(), bare, m_bed.shopId())).photos, 1);
        QVERIFY(LocalPhotoStore::forItem(mine));
        QVERIFY(!LocalPhotoStore::forItem(stranger));

        // "{}" is valid JSON but lacks the header that docText writes; the photo beside it does
        // not make it a backup.
        const QString notJson = zipWith(m_files.filePath("notbackup.zip"), {{"data.json", "{}"}, {"photos/1.jpg", jpegBytes(10)}});
        QCOMPARE(failureText(failureOfTask(BackupArchiveService::restore(client(), notJson, m_bed.shopId()))),
                 BackupService::notBackupMessage());
        // Starts with the letters PK but has no ZIP structure behind them.
        writeAll(m_files.filePath("garbage.zip"), "PK not really");
        QVERIFY(failureOfTask(BackupArchiveService::restore(client(), m_files.filePath("garbage.zip"), m_bed.shopId())));
    }

    // The photo list places photos only for items of the restored document or of this shop, and
    // only bytes that decode as a picture; the other entries are skipped and named.
    void photosOnlyForKnownItemsAndPictures()
    {
        const QString inShop = seededItem();
        // Not seeded: this item exists only in the document, so its photo can be placed only if
        // the document's items count as known.
        const QString inDocument = uuid();
        const QString stranger = uuid();
        // Seeded like inShop, so its photo can be skipped only because "abc" does not decode as a
        // picture.
        const QString texted = seededItem();
        const QByteArray list = QJsonDocument(QJsonArray{QJsonObject{{"item_id", stranger}, {"file", "photos/1.jpg"}},
                                                         QJsonObject{{"item_id", inShop}, {"file", "photos/2.jpg"}},
                                                         QJsonObject{{"item_id", inDocument}, {"file", "photos/3.jpg"}},
                                                         QJsonObject{{"item_id", texted}, {"file", "photos/4.jpg"}}})
                                    .toJson();
        const QJsonObject tables{{"items", QJsonArray{QJsonObject{{"id", inDocument}, {"name_mm", "Tea"}, {"shop_id", m_bed.shopId()}}}}};
        const QString path = zipWith(m_files.filePath("strangers.zip"), {{"data.json", docText(tables)},
                                                                         {"photos/1.jpg", jpegBytes(10)},
                                                                         {"photos/2.jpg", jpegBytes(11)},
                                                                         {"photos/3.jpg", jpegBytes(12)},
                                                                         {"photos/4.jpg", "abc"},
                                                                         {"photos.json", list}});
        const BackupArchiveRestoreResult result = runTask(BackupArchiveService::restore(client(), path, m_bed.shopId()));
        QCOMPARE(result.photos, 2);
        // The skipped photos are expected in the order of the list, whatever the reason for each.
        QCOMPARE(result.skippedPhotos, (QStringList{QStringLiteral("photos/1.jpg"), QStringLiteral("photos/4.jpg")}));
        QVERIFY(LocalPhotoStore::forItem(inShop));
        QVERIFY(LocalPhotoStore::forItem(inDocument));
        QVERIFY(!LocalPhotoStore::forItem(stranger));
        QVERIFY(!LocalPhotoStore::forItem(texted));
    }

    // Stated sizes past the cap and encrypted entries are refused before anything is read.
    void hostileEntriesAreRefused()
    {
        const QString big = zipWith(m_files.filePath("big.zip"), {{"data.json", docText({})}});
        // 0x80000000 is 2147483648, one more than a signed 32-bit number holds; the reader must
        // report it as a positive size, or it would slip under every cap.
        patchCentral(big, "data.json", quint32(0x80000000u), false);
        {
            // The block ends the reader's life before restore opens the same file.
            ZipReader zip(big);
            QCOMPARE(zip.entry("data.json")->size, qint64(0x80000000u));
            QVERIFY(failureText(failureOf([&] { zip.read(*zip.entry("data.json"), BackupArchiveService::kMaxDocumentBytes); }))
                        .contains(QStringLiteral("too large")));
        }
        QVERIFY(failureOfTask(BackupArchiveService::restore(client(), big, m_bed.shopId())));

        const QString locked = zipWith(m_files.filePath("locked.zip"), {{"data.json", docText({})}});
        // nullopt leaves the size as written, so the flag is the only thing changed.
        patchCentral(locked, "data.json", std::nullopt, true);
        {
            ZipReader zip(locked);
            QVERIFY(zip.entry("data.json")->encrypted);
            QVERIFY(failureText(failureOf([&] { zip.read(*zip.entry("data.json"), 1 << 20); })).contains(QStringLiteral("encrypted")));
        }

        // An entry that inflates past what it states is cut off while reading.
        const QString lying = zipWith(m_files.filePath("lying.zip"), {{"photos/1.jpg", QByteArray(5000, 'x')}});
        // The entry states 10 bytes and holds 5000. The statement passes the cap of 100 used
        // below, so the failure can come only from counting while the data is inflated.
        patchCentral(lying, "photos/1.jpg", 10u, false);
        ZipReader zip(lying);
        QVERIFY(failureOf([&] { zip.read(*zip.entry("photos/1.jpg"), 100); }));

        // The total of all entries is capped too.
        const QString two = zipWith(m_files.filePath("two.zip"), {{"a", QByteArray(600, 'a')}, {"b", QByteArray(600, 'b')}});
        // Each entry of 600 bytes fits the limit of 1000 given to read(), but both together make
        // 1200. The same reader has to do both reads, because the total is its own: after the
        // first only 400 bytes are left.
        ZipReader capped(two, 1000);
        QCOMPARE(capped.read(*capped.entry("a"), 1000).size(), 600);
        QVERIFY(failureOf([&] { capped.read(*capped.entry("b"), 1000); }));
    }
};

TOLVANE_TEST_MAIN(TestBackupArchive)
#include "tst_backup_archive.moc"
