#include "data/local_db.h"
#include "data/local_db_recovery.h"
#include "data/sqlite_db.h"
#include "data/sqlite_error.h"
#include "data/sqlite_transaction.h"
#include "data/offline_writes.h"
#include "data/outbox.h"
#include "support/local_rows.h"
#include "support/offline_writes_bed.h"
#include "support/test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

// A damaged local database is set aside and a new one made, with the writes still waiting to be
// sent that can be read from it, whether the damage is seen before the file opens (cut short), by
// the check of every page, or by a read that meets it later.
class TstLocalDbRecovery : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;

    static qint64 count(SqliteDb& db, const QString& sql)
    {
        const SqlValue value = db.scalar(sql);
        return std::holds_alternative<qint64>(value) ? std::get<qint64>(value) : -1;
    }

    // A copy holding `writes` waiting writes (each with a payload of about payloadBytes), the
    // shop, a pull position, and `items` mirrored items behind them in the file.
    void makeCopy(int writes, int payloadBytes, int items)
    {
        LocalDb db(m_path);
        SqliteDb& sql = db._database();
        SqliteTransaction transaction(sql);
        for (int i = 1; i <= writes; ++i) {
            const QString payload = QStringLiteral("{\"n\":%1,\"note\":\"%2\"}").arg(i).arg(QString(payloadBytes, QLatin1Char('x')));
            sql.exec(QStringLiteral("INSERT INTO _outbox (id, kind, payload, created_at, shop_id, seq) VALUES (?, 'addExpense', ?, ?, 'shop-1', ?)"),
                     {QStringLiteral("op-%1").arg(i), payload, qint64(1000 + i), qint64(i)});
        }
        transaction.commit();
        db.setMeta(QStringLiteral("shop_id"), QStringLiteral("shop-1"));
        db.setMeta(QStringLiteral("last_sync.items"), QStringLiteral("2026-12-01T00:00:00.000000+00:00"));
        db.setMeta(QStringLiteral("last_sync_completed_at"), QStringLiteral("2026-12-01T00:00:00.000"));
        SqliteTransaction mirror(sql);
        for (int i = 0; i < items; ++i) {
            const QString id = QStringLiteral("item-%1").arg(i, 6, 10, QLatin1Char('0'));
            const QString doc = QStringLiteral("{\"id\":\"%1\",\"name_mm\":\"Item %2\",\"note\":\"%3\"}")
                                    .arg(id)
                                    .arg(i)
                                    .arg(QString(600, QLatin1Char('n')));
            sql.exec(QStringLiteral("INSERT INTO items (id, name_mm, doc) VALUES (?, ?, ?)"), {id, QStringLiteral("Item %1").arg(i), doc});
        }
        mirror.commit();
        db.close();
        QVERIFY(!QFile::exists(m_path + QStringLiteral("-wal")) || QFileInfo(m_path + QStringLiteral("-wal")).size() == 0);
    }

    void overwrite(qint64 at, int bytes)
    {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(at));
        QByteArray noise(bytes, '\0');
        QRandomGenerator random(42 + quint32(at));
        for (char& c : noise)
            c = char(random.bounded(256));
        QVERIFY(file.write(noise) == bytes);
    }

    QStringList asideFiles() const
    {
        return QDir(m_dir.path()).entryList({QStringLiteral("*.damaged-*.db")}, QDir::Files);
    }

    // The waiting writes of the new copy, by id in queue order, each checked whole.
    QStringList queuedIds(LocalDb& db)
    {
        QStringList ids;
        SqliteStatement s = db._database().prepare(QStringLiteral("SELECT id, payload, shop_id FROM _outbox ORDER BY seq"));
        while (s.step()) {
            const QString id = s.columnText(0);
            const int n = id.mid(3).toInt();
            if (!s.columnText(1).startsWith(QStringLiteral("{\"n\":%1,").arg(n)) || s.columnText(2) != QLatin1String("shop-1"))
                return {QStringLiteral("garbled ") + id};
            ids << id;
        }
        return ids;
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::remove(QDir(m_dir.path()).filePath(name));
        m_path = QDir(m_dir.path()).filePath(QStringLiteral("tolvane_offline.db"));
        LocalDbRecovery::outcome().set(std::nullopt);
    }

    // Cut short, or its first page overwritten: found before the file is opened, set aside, and
    // a new copy made with the waiting writes and the shop, but no pull position.
    void damageFoundAtOpen_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut to half") << QStringLiteral("half");
        QTest::newRow("first page overwritten") << QStringLiteral("header");
    }
    void damageFoundAtOpen()
    {
        QFETCH(QString, damage);
        makeCopy(5, 100, 4000);
        const qint64 size = QFileInfo(m_path).size();
        if (damage == QLatin1String("half"))
            QVERIFY(QFile::resize(m_path, size / 2));
        else
            overwrite(0, 4096);

        LocalDb db(m_path);
        db.init();
        QCOMPARE(asideFiles().size(), 1);
        const auto outcome = LocalDbRecovery::outcome().value();
        QVERIFY(outcome.has_value());
        QVERIFY(outcome->asideFile.endsWith(asideFiles().first()));
        if (damage == QLatin1String("half")) {
            QCOMPARE(queuedIds(db), (QStringList{"op-1", "op-2", "op-3", "op-4", "op-5"}));
            QCOMPARE(outcome->keptWrites, 5);
            QCOMPARE(outcome->unreadWrites, 0);
            QCOMPARE(db.getMeta(QStringLiteral("shop_id")), std::optional<QString>(QStringLiteral("shop-1")));
        } else {
            // Nothing can be read from a file that is no database at all, and that is said.
            QCOMPARE(outcome->keptWrites, 0);
            QVERIFY(outcome->unreadWrites != 0);
        }
        QCOMPARE(db.getMeta(QStringLiteral("last_sync.items")), std::nullopt);
        QCOMPARE(db.getMeta(QStringLiteral("last_sync_completed_at")), std::nullopt);
        QCOMPARE(count(db._database(), QStringLiteral("SELECT count(*) FROM items")), 0);
        // The new copy takes writes as any copy does.
        db._database().exec(QStringLiteral("INSERT INTO _outbox (id, kind, payload, created_at, seq) VALUES ('op-9', 'addExpense', '{}', 1, 9)"));
        db.close();
        // A sound file is opened as it is.
        LocalDbRecovery::outcome().set(std::nullopt);
        LocalDb again(m_path);
        again.init();
        QCOMPARE(asideFiles().size(), 1);
        QVERIFY(!LocalDbRecovery::outcome().value().has_value());
    }

    // Pages overwritten where a header cannot tell: the check of every page finds them.
    void damagedPagesFoundByThePageCheck()
    {
        makeCopy(5, 100, 4000);
        QVERIFY(LocalDbRecovery::passesPageCheck(m_path));
        const qint64 size = QFileInfo(m_path).size();
        for (const qint64 at : {size / 2, size * 2 / 3, size - 40000})
            overwrite(at - at % 16384, 16384);
        QVERIFY(!LocalDbRecovery::looksCutShort(m_path));
        QVERIFY(!LocalDbRecovery::passesPageCheck(m_path));

        LocalDb db(m_path);
        db.init();
        QVERIFY(LocalDbRecovery::recover(db));
        QCOMPARE(asideFiles().size(), 1);
        QCOMPARE(queuedIds(db), (QStringList{"op-1", "op-2", "op-3", "op-4", "op-5"}));
        QVERIFY(LocalDbRecovery::passesPageCheck(m_path));
    }

    // Damage inside the queue itself: every write on a sound page is kept whole, and the ones
    // that could not be read are counted, never reported as sent.
    void damagedQueueKeepsWhatCanBeRead()
    {
        makeCopy(3000, 900, 0);
        const qint64 size = QFileInfo(m_path).size();
        overwrite((size / 2) - (size / 2) % 16384, 16384);  // one queue page in the middle
        LocalDb db(m_path);
        db.init();
        QVERIFY(LocalDbRecovery::recover(db));
        const auto outcome = LocalDbRecovery::outcome().value();
        QVERIFY(outcome.has_value());
        const QStringList kept = queuedIds(db);
        QVERIFY2(!kept.isEmpty() && !kept.first().startsWith(QLatin1String("garbled")), qPrintable(kept.value(0)));
        QCOMPARE(outcome->keptWrites, kept.size());
        QVERIFY2(outcome->unreadWrites > 0, "the damaged page's writes are counted as unread");
        QVERIFY(kept.size() < 3000);
        QVERIFY(kept.size() + outcome->unreadWrites >= 3000);
        QVERIFY(LocalDbRecovery::words(*outcome).en.contains(QStringLiteral("could not be read")));
    }

    // The queue's first page itself damaged: nothing of it can be found, which ends (no endless
    // search for rows) and is said as such.
    void queueRootDamaged()
    {
        makeCopy(40, 100, 2000);
        qint64 rootPage = 0;
        qint64 pageSize = 0;
        {
            LocalDb db(m_path);
            rootPage = std::get<qint64>(db._database().scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '_outbox'")));
            pageSize = std::get<qint64>(db._database().scalar(QStringLiteral("PRAGMA page_size")));
        }
        overwrite((rootPage - 1) * pageSize, int(pageSize));
        LocalDb db(m_path);
        db.init();
        QVERIFY(LocalDbRecovery::recover(db));
        const auto outcome = LocalDbRecovery::outcome().value();
        QCOMPARE(outcome->keptWrites, 0);
        QCOMPARE(outcome->unreadWrites, -1);
        QVERIFY(LocalDbRecovery::words(*outcome).en.contains(QStringLiteral("could not be read")));
        QCOMPARE(db.getMeta(QStringLiteral("shop_id")), std::optional<QString>(QStringLiteral("shop-1")));
    }

    // Damage met by a read while the app runs: the file is checked off the UI thread and set
    // aside, and the app's one local database goes on in a new file.
    void damageMetLaterSetsTheCopyAside()
    {
        makeCopy(5, 100, 4000);
        LocalDb& local = LocalDb::instance();
        local.setPath(m_path);
        local.init();
        LocalDbRecovery::install();
        QTest::qWait(50);
        QTRY_VERIFY_WITH_TIMEOUT(asideFiles().isEmpty(), 2000);  // a sound file passes its check
        QVERIFY(!LocalDbRecovery::outcome().value().has_value());

        const qint64 size = QFileInfo(m_path).size();
        overwrite(size / 2 - (size / 2) % 16384, 16384);
        overwrite(size * 3 / 4 - (size * 3 / 4) % 16384, 16384);
        local._database().exec(QStringLiteral("PRAGMA cache_size = 0"));
        local._database().clearStatementCache();
        bool met = false;
        try {
            local._database().exec(QStringLiteral("SELECT sum(length(doc)) FROM items"));
        } catch (const SqliteError&) {
            met = true;
        }
        QVERIFY(met);
        QTRY_VERIFY_WITH_TIMEOUT(LocalDbRecovery::outcome().value().has_value(), 10000);
        QCOMPARE(asideFiles().size(), 1);
        QCOMPARE(queuedIds(local), (QStringList{"op-1", "op-2", "op-3", "op-4", "op-5"}));
        QCOMPARE(count(local._database(), QStringLiteral("SELECT count(*) FROM items")), 0);
        local.close();
    }

    // End to end over the stand-in: a sale queued offline survives the damage of the pages that
    // hold the copy's items and movements, is sent once, and the copy is read again from the server.
    void queuedSaleSentOnceAfterTheDamage()
    {
        OfflineWritesBed bed;
        QVERIFY(bed.start());
        bed.freshShop();
        QJsonArray items;
        for (int n = 1; n <= 3; ++n)
            items.append(QJsonObject{{"id", bed.itemId(n)}, {"name_mm", QStringLiteral("Item %1").arg(n)}, {"purchase_price", 40}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"), items);
        OfflineWritesBed::goOnline();
        bed.sync({QStringLiteral("items")});
        QCOMPARE(localRowsOf(QStringLiteral("items")).size(), 3);
        OfflineWritesBed::goOffline();

        OfflineWrites::CheckoutInput sale;
        sale.receiptNo = QStringLiteral("R-9");
        sale.paymentType = QStringLiteral("CASH");
        sale.tender = QStringLiteral("CASH");
        sale.customerName = QStringLiteral("Walk-in");
        sale.createdAt = QDateTime::currentDateTimeUtc();
        CheckoutLine line;
        line.itemId = bed.itemId(1);
        line.name = QStringLiteral("Item 1");
        line.qty = 1;
        line.salePrice = 100;
        line.lineTotal = 100;
        line.unitCost = 40;
        sale.lines << line;
        sale.subtotal = sale.total = 100;
        QVERIFY(runTask(OfflineWrites::checkout(sale)).queued);

        // The pages of the copy's items and movements are overwritten while the app is closed.
        LocalDb& local = LocalDb::instance();
        const QString path = local.path();
        QList<qint64> roots;
        {
            SqliteStatement root = local._database().prepare(
                QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name IN ('items', 'stock_movements')"));
            while (root.step())
                roots << root.columnInt64(0);
        }
        const qint64 pageSize = std::get<qint64>(local._database().scalar(QStringLiteral("PRAGMA page_size")));
        local.close();
        m_path = path;
        for (const qint64 page : roots)
            overwrite((page - 1) * pageSize, int(pageSize));
        QVERIFY(!LocalDbRecovery::passesPageCheck(path));

        local.setPath(path);
        local.init();
        QVERIFY(LocalDbRecovery::recover(local));
        QCOMPARE(LocalDbRecovery::outcome().value()->keptWrites, 1);
        QCOMPARE(Outbox::all().size(), 1);

        OfflineWritesBed::goOnline();
        bed.sync({QStringLiteral("items"), QStringLiteral("stock_movements"), QStringLiteral("sales_receipts")});
        QCOMPARE(bed.callsOf(QStringLiteral("checkout_v1")).size(), 1);
        int receipts = 0;
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("sales_receipts")))
            receipts += v.toObject().value(QStringLiteral("receipt_no")).toString() == QLatin1String("R-9");
        QCOMPARE(receipts, 1);
        QCOMPARE(Outbox::all().size(), 0);
        QCOMPARE(localRowsOf(QStringLiteral("items")).size(), 3);
        QCOMPARE(localRowsOf(QStringLiteral("sales_receipts")).size(), 1);
        local.close();
    }
};

TOLVANE_TEST_MAIN(TstLocalDbRecovery)
#include "tst_local_db_recovery.moc"
