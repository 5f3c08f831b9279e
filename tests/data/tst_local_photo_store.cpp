/*
 * Checks a photo store that keeps image bytes as files in one folder per shop and an index row per
 * item in the _local_photos table. Each test runs on its own temporary folder and database, which
 * init sets up and cleanup takes down, so no file or row passes from one case to the next. The
 * tests save through LocalPhotoStore, then compare what it reports with the files on disk and the
 * rows in the table. Two helpers go round the store, writing files and index rows directly, to set
 * up entries that point outside a shop's folder.
 */
#include "data/local_db.h"
#include "data/local_photo_store.h"
#include "data/sqlite_db.h"
#include "ground/failures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

namespace {

const QString kShop = QStringLiteral("shop-1");
// The length is given outright: 4 escaped bytes and 11 characters make 15. The space after the
// last escape also ends it, since a hex escape takes in every hex digit that follows.
const QByteArray kJpeg("\xFF\xD8\xFF\xE0 jpeg bytes", 15);

// An absent photo becomes an empty path, so a comparison with an expected path fails cleanly
// instead of reading an empty optional.
QString file(const std::optional<LocalPhoto>& photo) { return photo ? photo->path : QString(); }

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Opening a file for writing does not create missing folders, and the shop folder may not
    // exist yet at this point.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The test reaches the same LocalDb instance that init opens, so rows written here are the ones
// the store reads.
SqliteDb& db() { return LocalDb::instance()._database(); }

void insertIndexRow(const QString& itemId, const QString& shopId, const QString& fileName)
{
    // Values are bound, not pasted in, so names with backslashes or dots reach the table
    // unchanged. The fixed taken_at of 1 plays no part in the checks.
    db().exec(QStringLiteral("INSERT OR REPLACE INTO _local_photos (item_id, shop_id, file_name, taken_at) "
                             "VALUES (?, ?, ?, 1)"),
              {itemId, shopId, fileName});
}

qint64 rowCount(const QString& itemId)
{
    // Counts in SQL because asking forItem would change the result: it deletes a row whose file is
    // gone. std::get throws if the scalar is not an integer.
    return std::get<qint64>(db().scalar(QStringLiteral("SELECT COUNT(*) FROM _local_photos WHERE item_id = ?"), {itemId}));
}

}  // namespace

class TestLocalPhotoStore : public QObject {
    Q_OBJECT

private:
    // Deletes the folder and all its contents when reset, so the database inside must be closed
    // first.
    std::unique_ptr<QTemporaryDir> m_dir;
    // A subfolder that init does not create, so a passing save also shows that the store makes its
    // own folders.
    QString photosRoot() const { return m_dir->path() + QStringLiteral("/docs"); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The photo root and the database path are both set before the database opens, so nothing
        // lands outside the temporary folder.
        LocalPhotoStore::setRootDir(photosRoot());
        LocalDb::instance().setPath(m_dir->filePath(QStringLiteral("local.db")));
        LocalDb::instance().init();
    }
    void cleanup()
    {
        // Close comes before the folder is removed, as some platforms refuse to delete a file that
        // is still open.
        LocalDb::instance().close();
        LocalPhotoStore::setRootDir({});
        m_dir.reset();
    }

    void safeNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("safe");
        QTest::newRow("device-made id") << "local:0f8b-11" << "local_0f8b-11";
        // The run "/../" turns into one underscore and the space into another, so no path
        // separator or dot survives.
        QTest::newRow("runs become one") << "a/../b c" << "a_b_c";
        // Letters outside ASCII are replaced as well: the whole run becomes one underscore and the
        // digit stays.
        QTest::newRow("myanmar letters") << QString::fromUtf8("ပစ္စည်း1") << "_1";
        QTest::newRow("already safe") << "Item_9-x" << "Item_9-x";
    }
    void safeNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, safe);
        QCOMPARE(LocalPhotoStore::_safe(text), safe);
    }

    void saveWritesFileAndRow()
    {
        // The braces carry the cloud path and the pending flag. Both ids hold a colon, so the
        // checks below can tell the cleaned form on disk from the raw form in the index.
        const auto photo = LocalPhotoStore::save(kJpeg, QStringLiteral("local:abc-1"), QStringLiteral("shop:9"),
                                                 {QStringLiteral("cloud/a.jpg"), true});
        QVERIFY(photo);
        const QFileInfo info(photo->path);
        // The folder uses the cleaned shop id, while the lookups further down still ask for
        // "shop:9" as given.
        QCOMPARE(info.absolutePath(), photosRoot() + QStringLiteral("/item_photos/shop_9"));
        // File names are the cleaned item id, an underscore, the save time and ".jpg".
        QVERIFY(info.fileName().startsWith(QStringLiteral("local_abc-1_")));
        QVERIFY(info.fileName().endsWith(QStringLiteral(".jpg")));
        QFile f(photo->path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), kJpeg);
        QCOMPARE(photo->cloudPath, std::optional<QString>(QStringLiteral("cloud/a.jpg")));

        const auto again = LocalPhotoStore::forItem(QStringLiteral("local:abc-1"));
        QVERIFY(again);
        QCOMPARE(again->path, photo->path);
        QCOMPARE(again->takenAt, photo->takenAt);
        QCOMPARE(LocalPhotoStore::pendingCount(QStringLiteral("shop:9")), 1);
        // Usage is a pair of total bytes and number of photos, here 15 and 1.
        QCOMPARE(LocalPhotoStore::usage(QStringLiteral("shop:9")), std::make_pair(qint64(kJpeg.size()), 1));
    }

    void saveReplacesOldFile()
    {
        const auto first = LocalPhotoStore::save(kJpeg, QStringLiteral("i1"), kShop);
        QVERIFY(first);
        QThread::msleep(3);  // the file name carries the save time in milliseconds
        const auto second = LocalPhotoStore::save(QByteArray("second"), QStringLiteral("i1"), kShop);
        QVERIFY(second);
        // This rests on the pause above: with equal save times both files would share one name,
        // and the next check would be looking at the new file.
        QVERIFY(second->path != first->path);
        QVERIFY(!QFile::exists(first->path));
        QVERIFY(QFile::exists(second->path));
        QCOMPARE(file(LocalPhotoStore::forItem(QStringLiteral("i1"))), second->path);
        // The item id has one row only, so the second save replaces the first entry instead of
        // adding to it.
        QCOMPARE(rowCount(QStringLiteral("i1")), 1);
    }

    void saveEmptyBytesChangesNothing()
    {
        const auto first = LocalPhotoStore::save(kJpeg, QStringLiteral("i1"), kShop);
        // Empty bytes give back no photo and stop before the old one is touched; for an item
        // without a photo no entry appears either.
        QVERIFY(!LocalPhotoStore::save(QByteArray(), QStringLiteral("i1"), kShop));
        QVERIFY(!LocalPhotoStore::save(QByteArray(), QStringLiteral("i2"), kShop));
        QCOMPARE(file(LocalPhotoStore::forItem(QStringLiteral("i1"))), first->path);
        QVERIFY(!LocalPhotoStore::forItem(QStringLiteral("i2")));
    }

    void forItemDropsRowOfVanishedFile()
    {
        const auto photo = LocalPhotoStore::save(kJpeg, QStringLiteral("i1"), kShop);
        QVERIFY(QFile::remove(photo->path));
        // The lookup has a side effect: finding the file missing, it also deletes the index row,
        // which the next two checks confirm.
        QVERIFY(!LocalPhotoStore::forItem(QStringLiteral("i1")));
        QCOMPARE(rowCount(QStringLiteral("i1")), 0);
        QCOMPARE(LocalPhotoStore::usage(kShop), std::make_pair(qint64(0), 0));
    }

    void pendingAndUploads()
    {
        // Three starting states: a is pending without a cloud path, b is uploaded and not pending,
        // c has neither. The pauses give them separate save times.
        LocalPhotoStore::save(kJpeg, QStringLiteral("a"), kShop, {std::nullopt, true});
        QThread::msleep(2);
        LocalPhotoStore::save(kJpeg, QStringLiteral("b"), kShop, {QStringLiteral("cloud/b.jpg"), false});
        QThread::msleep(2);
        LocalPhotoStore::save(kJpeg, QStringLiteral("c"), kShop);
        LocalPhotoStore::save(kJpeg, QStringLiteral("other"), QStringLiteral("shop-2"));

        // The result counts rows without a cloud path, not newly changed ones: a was pending
        // already and is still counted along with c.
        QCOMPARE(LocalPhotoStore::markAllPending(kShop), 2);  // b has a cloud path and stays
        QList<QString> ids;
        for (const LocalPhoto& p : LocalPhotoStore::pending(kShop))
            ids << p.itemId;
        QCOMPARE(ids, (QList<QString>{QStringLiteral("a"), QStringLiteral("c")}));

        // One call stores the cloud path and takes the item off the pending list, so the count
        // falls from 2 to 1.
        LocalPhotoStore::markUploaded(QStringLiteral("a"), QStringLiteral("cloud/a.jpg"));
        QCOMPARE(LocalPhotoStore::pendingCount(kShop), 1);
        QCOMPARE(LocalPhotoStore::forItem(QStringLiteral("a"))->cloudPath, std::optional<QString>(QStringLiteral("cloud/a.jpg")));
        QCOMPARE(LocalPhotoStore::forShop(kShop).keys(),
                 (QList<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

        LocalPhotoStore::clearPending(kShop);
        QCOMPARE(LocalPhotoStore::pendingCount(kShop), 0);
        // The photo of shop-2 was left out of all the calls above, and now it is the only one
        // counted.
        QCOMPARE(LocalPhotoStore::markAllPending(QStringLiteral("shop-2")), 1);
    }

    void usageCountsMissingFileWithoutBytes()
    {
        LocalPhotoStore::save(kJpeg, QStringLiteral("a"), kShop);
        const auto gone = LocalPhotoStore::save(QByteArray("12345"), QStringLiteral("b"), kShop);
        QVERIFY(QFile::remove(gone->path));
        // Both rows count but only the 15 bytes still on disk do. Unlike forItem, usage leaves the
        // row of a missing file in place.
        QCOMPARE(LocalPhotoStore::usage(kShop), std::make_pair(qint64(kJpeg.size()), 2));
    }

    void remap_data()
    {
        QTest::addColumn<bool>("serverHasPhoto");
        QTest::newRow("moves the row") << false;
        QTest::newRow("server photo wins") << true;
    }
    void remap()
    {
        QFETCH(bool, serverHasPhoto);
        const QString local = QStringLiteral("local:1111");
        const auto mine = LocalPhotoStore::save(kJpeg, local, kShop);
        std::optional<LocalPhoto> theirs;
        if (serverHasPhoto)
            theirs = LocalPhotoStore::save(QByteArray("server"), QStringLiteral("srv-1"), kShop);

        // Without a photo under the new id, the row moves and the file keeps its path, so its name
        // still starts with the old id. If the new id has a photo, that one stays and the old id's
        // file is deleted.
        LocalPhotoStore::remapItemId(local, QStringLiteral("srv-1"));

        QVERIFY(!LocalPhotoStore::forItem(local));
        const auto now = LocalPhotoStore::forItem(QStringLiteral("srv-1"));
        QVERIFY(now);
        QCOMPARE(now->path, serverHasPhoto ? theirs->path : mine->path);
        QCOMPARE(QFile::exists(mine->path), !serverHasPhoto);
    }

    void remapOntoItselfKeepsPhoto()
    {
        const auto photo = LocalPhotoStore::save(kJpeg, QStringLiteral("srv-1"), kShop);
        // The target here already has a photo, namely the same one, so the rule that the target
        // wins would delete the only copy if equal ids were not handled apart.
        LocalPhotoStore::remapItemId(QStringLiteral("srv-1"), QStringLiteral("srv-1"));
        QCOMPARE(file(LocalPhotoStore::forItem(QStringLiteral("srv-1"))), photo->path);
    }

    void clearShopRemovesOnlyThatShop()
    {
        const auto mine = LocalPhotoStore::save(kJpeg, QStringLiteral("a"), kShop);
        const auto other = LocalPhotoStore::save(kJpeg, QStringLiteral("b"), QStringLiteral("shop-2"));
        LocalPhotoStore::clearShop(kShop);
        // The folder goes as a whole, not just the files in it, and a second call below must cope
        // with its absence.
        QVERIFY(!QDir(LocalPhotoStore::shopDir(kShop)).exists());
        QVERIFY(LocalPhotoStore::forShop(kShop).isEmpty());
        QVERIFY(QFile::exists(other->path));
        QCOMPARE(file(LocalPhotoStore::forItem(QStringLiteral("b"))), other->path);
        LocalPhotoStore::clearShop(kShop);  // nothing left: still fine
    }

    void emptyShopIdIsRefused_data()
    {
        QTest::addColumn<std::function<void()>>("call");
        using S = LocalPhotoStore;
        QTest::newRow("save") << std::function<void()>([] { S::save(kJpeg, QStringLiteral("a"), QString()); });
        // Elsewhere empty bytes simply return no photo. The exception expected here means that the
        // shop id is checked before the bytes.
        QTest::newRow("save empty bytes") << std::function<void()>([] { S::save({}, QStringLiteral("a"), QString()); });
        QTest::newRow("clearShop") << std::function<void()>([] { S::clearShop(QString()); });
        QTest::newRow("clearPending") << std::function<void()>([] { S::clearPending(QString()); });
        QTest::newRow("forShop") << std::function<void()>([] { S::forShop(QString()); });
        QTest::newRow("markAllPending") << std::function<void()>([] { S::markAllPending(QString()); });
        QTest::newRow("pending") << std::function<void()>([] { S::pending(QString()); });
        QTest::newRow("pendingCount") << std::function<void()>([] { S::pendingCount(QString()); });
        QTest::newRow("usage") << std::function<void()>([] { S::usage(QString()); });
    }
    void emptyShopIdIsRefused()
    {
        QFETCH(std::function<void()>, call);
        // A photo of a real shop stands by, so a refused call that had already deleted something
        // would show up.
        const auto kept = LocalPhotoStore::save(kJpeg, QStringLiteral("keep"), kShop);
        QVERIFY_THROWS_EXCEPTION(ArgumentError, call());
        QVERIFY(QFile::exists(kept->path));
        QCOMPARE(rowCount(QStringLiteral("keep")), 1);
        // With an empty shop id the folder path would end at item_photos itself, so a stray file
        // would lie directly there. The listing does not go into subfolders, so the kept photo is
        // not seen.
        QVERIFY(!QDir(photosRoot() + QStringLiteral("/item_photos")).entryList(QStringList{QStringLiteral("*.jpg")}).size());
    }

    void unsafeIndexEntriesTouchNoOutsideFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("shopId");
        // From the shop folder this name leads to item_photos/outside.jpg, one of the two files
        // planted by the test.
        QTest::newRow("parent step") << "../outside.jpg" << kShop;
        QTest::newRow("dot-dot alone") << ".." << kShop;
        QTest::newRow("backslash") << "..\\outside.jpg" << kShop;
        QTest::newRow("nested") << "sub/outside.jpg" << kShop;
        QTest::newRow("absolute") << "/outside.jpg" << kShop;
        QTest::newRow("drive") << "C:outside.jpg" << kShop;
        QTest::newRow("empty name") << "" << kShop;
        // The name is harmless by itself, but with no shop folder between, it would again lead to
        // item_photos/outside.jpg.
        QTest::newRow("empty shop") << "outside.jpg" << "";
    }
    void unsafeIndexEntriesTouchNoOutsideFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, shopId);
        // Files a forged entry could point at: beside the shop folder and at the photo root.
        const QString beside = photosRoot() + QStringLiteral("/item_photos/outside.jpg");
        const QString sub = LocalPhotoStore::shopDir(kShop) + QStringLiteral("/sub/outside.jpg");
        writeFile(beside, "secret");
        writeFile(sub, "secret");
        insertIndexRow(QStringLiteral("local:1"), shopId, fileName);
        // Gives srv-1 a photo first, so the remap below takes the branch that discards the entry
        // of the old id.
        LocalPhotoStore::save(kJpeg, QStringLiteral("srv-1"), kShop);

        QVERIFY(LocalPhotoStore::pending(kShop).isEmpty());
        QVERIFY(!LocalPhotoStore::forShop(kShop).contains(QStringLiteral("local:1")));
        // Only the 15 bytes of the real photo count; planted files add nothing even if an entry
        // names them.
        QCOMPARE(LocalPhotoStore::usage(kShop).first, qint64(kJpeg.size()));
        LocalPhotoStore::remapItemId(QStringLiteral("local:1"), QStringLiteral("srv-1"));  // drops the entry
        QCOMPARE(rowCount(QStringLiteral("local:1")), 0);
        insertIndexRow(QStringLiteral("local:2"), shopId, fileName);
        // The second way for an entry to go: the lookup finds no usable photo and drops the row.
        QVERIFY(!LocalPhotoStore::forItem(QStringLiteral("local:2")));
        QCOMPARE(rowCount(QStringLiteral("local:2")), 0);
        insertIndexRow(QStringLiteral("local:3"), shopId, fileName);
        LocalPhotoStore::save(kJpeg, QStringLiteral("local:3"), kShop);  // replaces the entry

        // Checked last, after remap, lookup and save have each disposed of one entry, since each
        // could delete the file it names.
        QVERIFY(QFile::exists(beside));
        QVERIFY(QFile::exists(sub));
    }
};

TOLVANE_TEST_MAIN(TestLocalPhotoStore)
#include "tst_local_photo_store.moc"
