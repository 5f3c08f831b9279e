/*
 * Checks that once the server answers a create, its id replaces the device-made id in the mirrored
 * rows, the queued writes and, for items, the photo index. The tests share the LocalDb singleton,
 * which init opens on a file in a new temporary folder and cleanup closes. They call IdRemap or
 * IdRemapStorage, then read the outcome back through LocalDb, Outbox and plain SQL. The queue
 * tests also depend on _outbox_ids, the table that ties a waiting write to the local ids its
 * payload names.
 */
#include "data/id_remap.h"
#include "data/id_remap_storage.h"
#include "data/local_db.h"
#include "data/local_id.h"
#include "data/local_photo_store.h"
#include "data/outbox.h"
#include "data/sqlite_db.h"
#include "data/sqlite_transaction.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

const QString kShop = QStringLiteral("shop-A");
SqliteDb& db() { return LocalDb::instance()._database(); }

// Counts the mappings of all tables together, so 0 shows that a call recorded nothing, and 1 after
// a repeated remap shows that no second row was added.
qint64 idMapRows()
{
    return std::get<qint64>(db().scalar(QStringLiteral("SELECT COUNT(*) FROM _id_map")));
}

}  // namespace

class TestIdRemap : public QObject {
    Q_OBJECT

private:
    // Assigning a new folder in init deletes the previous test's folder. By then cleanup has
    // closed the database that lived in it.
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init()
    {
        // The photo root and the database path both point into the new folder before init opens
        // the database, so a run leaves the user's own data alone.
        m_dir = std::make_unique<QTemporaryDir>();
        LocalPhotoStore::setRootDir(m_dir->filePath(QStringLiteral("docs")));
        LocalDb::instance().setPath(m_dir->filePath(QStringLiteral("local.db")));
        LocalDb::instance().init();
        LocalDb::instance().setMeta(QStringLiteral("shop_id"), kShop);
    }
    void cleanup() { LocalDb::instance().close(); }

    // A generated id is the six characters of "local:" followed by a 36-character UUID, 42 in all,
    // which is why mid(6) gives the UUID. An id without the prefix, such as "42", comes back
    // whole.
    void localIds()
    {
        const QString id = LocalId::generate();
        QVERIFY(LocalId::isLocal(id));
        QCOMPARE(id.size(), 42);
        QCOMPARE(LocalId::clientUuidOf(id), id.mid(6));
        QCOMPARE(LocalId::clientUuidOf("42"), QStringLiteral("42"));
    }

    void nothingForPlainOrEqualIds_data()
    {
        QTest::addColumn<QString>("localId");
        QTest::addColumn<QString>("serverId");
        QTest::newRow("not device-made") << "c-1" << "42";
        QTest::newRow("same id") << "local:x" << "local:x";
    }
    // In both cases there is nothing to translate, so apply must not leave a row in _id_map. A
    // mapping of an id to itself would be useless to resolve.
    void nothingForPlainOrEqualIds()
    {
        QFETCH(QString, localId);
        QFETCH(QString, serverId);
        IdRemap::apply(localId, serverId, "customers");
        QCOMPARE(idMapRows(), 0);
    }

    // A customer made offline, then a sale to them queued: after the create's answer every
    // trace of the device-made id names the server's id, before the sale is sent.
    void customerThenSale()
    {
        LocalDb& local = LocalDb::instance();
        const QString cid = QStringLiteral("local:5a1e4c3e-0000-4000-8000-000000000001");
        local.upsertRows("customers", {Row{{"id", cid}, {"name", "Ko Aung"}, {"_pending", true}}});
        local.upsertRows("credit_payments", {Row{{"id", "local:p"}, {"customer_id", cid}, {"_pending", true}}});
        local.upsertRows("sales_receipts", {Row{{"id", "r1"}, {"customer_id", cid}, {"_pending", true}}});
        // The second movement belongs to another customer. It shows that the remap picks rows by
        // the id they hold and does not rewrite the whole column.
        local.upsertRows("stock_movements", {Row{{"id", "m1"}, {"customer_id", cid}, {"item_id", "i1"}}});
        local.upsertRows("stock_movements", {Row{{"id", "m2"}, {"customer_id", "other"}}});
        Outbox::enqueue(OutboxKind::createCustomer, {{"customers", cid}}, false, "op1", {{"p_name", "Ko Aung"}}, kShop,
                        QStringLiteral("customers"), cid);
        // The payload names the id in three places: as a top-level value, inside an object in a
        // list, and in the middle of a longer text. The first two must become "42" and the third
        // must stay.
        Outbox::enqueue(OutboxKind::checkout, {{"sales_receipts", "r1"}}, false, "op2",
                        {{"customer_id", cid}, {"lines", QJsonArray{QJsonObject{{"customer_id", cid}, {"qty", 1}}}},
                         {"note", "a note mentioning " + cid + " in text"}},
                        kShop);

        IdRemap::apply(cid, "42", "customers");

        QCOMPARE(IdRemap::resolve(cid), QStringLiteral("42"));
        const QList<OutboxOp> ops = Outbox::all();
        // The create's own record of its local id is rewritten too, so the queue holds the new id
        // even in the write that led to the remap.
        QCOMPARE(ops[0].remapLocalId, std::optional<QString>("42"));
        const QJsonObject sale = ops[1].payload;
        QCOMPARE(sale.value("customer_id").toString(), QStringLiteral("42"));
        QCOMPARE(sale.value("lines").toArray().first().toObject().value("customer_id").toString(), QStringLiteral("42"));
        // Only whole JSON strings are replaced.
        QVERIFY(sale.value("note").toString().contains(cid));

        // The customer row moves to the new key: it is found under "42", the old key is gone, and
        // its _pending mark is dropped because the server now has it. The credit payment below
        // keeps its mark, since only its reference changed.
        const auto customer = local.readRow("customers", "42");
        QVERIFY(customer);
        QVERIFY(!customer->contains("_pending"));
        QCOMPARE(customer->value("name").toString(), QStringLiteral("Ko Aung"));
        QVERIFY(!local.readRow("customers", cid));
        QCOMPARE(local.readRow("credit_payments", "local:p")->value("customer_id").toString(), QStringLiteral("42"));
        QCOMPARE(local.readRow("credit_payments", "local:p")->value("_pending").toBool(), true);
        QCOMPARE(local.readRow("sales_receipts", "r1")->value("customer_id").toString(), QStringLiteral("42"));
        QCOMPARE(local.readRow("stock_movements", "m1")->value("customer_id").toString(), QStringLiteral("42"));
        QCOMPARE(local.readRow("stock_movements", "m2")->value("customer_id").toString(), QStringLiteral("other"));
        // The promoted column follows the doc, so SQL filters find the rows under the new id.
        QCOMPARE(std::get<qint64>(db().scalar("SELECT COUNT(*) FROM stock_movements WHERE customer_id = '42'")), 1);

        // Repeating the remap (after a failure later in the push) is harmless.
        IdRemap::apply(cid, "42", "customers");
        QCOMPARE(idMapRows(), 1);
        QVERIFY(local.readRow("customers", "42"));
    }

    // A remap finds the writes that name the id through the ids each write names: its cost does
    // not grow with the writes waiting behind it. The work is the database's own steps, counted
    // in hundreds; one remap behind 200 other waiting writes, then behind 20,000.
    void remapCostDoesNotGrowWithTheQueue()
    {
        // Empties the queue, fills it with the given number of unrelated writes, adds one that
        // names sid, and returns how many writes the remap rewrote and what it cost. The fill is
        // one transaction, so 20,000 inserts share a single commit.
        const auto remapBehind = [](int others) {
            {
                SqliteTransaction tx(db());
                db().exec(QStringLiteral("DELETE FROM _outbox"));
                for (int i = 0; i < others; ++i)
                    Outbox::enqueue(OutboxKind::createSupplier, {}, false, Outbox::newOpId(),
                                    {{"p_name", QStringLiteral("Supplier %1").arg(i)}}, kShop, QStringLiteral("suppliers"),
                                    LocalId::generate());
                tx.commit();
            }
            const QString sid = LocalId::generate();
            // Queued last, so a search that walked the queue in order would pass all the other
            // writes first.
            Outbox::enqueue(OutboxKind::supplierCreditTxn, {}, false, Outbox::newOpId(),
                            {{"p_supplier_id_text", sid}, {"p_amount", 500}}, kShop);
            qint64 hundreds = 0;
            // SQLite calls the handler after about every 100 steps of its virtual machine.
            // Returning 0 lets the statement go on; any other value would interrupt it.
            sqlite3_progress_handler(
                db().handle(), 100,
                [](void* counter) {
                    ++*static_cast<qint64*>(counter);
                    return 0;
                },
                &hundreds);
            const int rewritten = IdRemapStorage::remapOutboxPayloads(sid, QStringLiteral("77"));
            // The handler holds a pointer to the local counter, so it has to go before the lambda
            // returns.
            sqlite3_progress_handler(db().handle(), 0, nullptr, nullptr);
            return std::pair{rewritten, hundreds};
        };
        const auto [smallRewritten, small] = remapBehind(200);
        const auto [bigRewritten, big] = remapBehind(20000);
        QCOMPARE(smallRewritten, 1);
        QCOMPARE(bigRewritten, 1);
        // The queue grows a hundredfold, so a cost per waiting write would far exceed this bound.
        // With small at 5, big may be at most 19; the added 10 leaves room when small is 0 or 1.
        QVERIFY2(big < 2 * small + 10, qPrintable(QStringLiteral("%1 vs %2 hundred steps").arg(big).arg(small)));
        QCOMPARE(Outbox::all().last().payload.value("p_supplier_id_text").toString(), QStringLiteral("77"));
    }

    // Writes queued before the ids were kept beside the queue are found too: the first opening
    // of such a file reads the ids they name, as values or as keys, and a write stored with a
    // payload that is no JSON names nothing and stops nothing.
    void writesQueuedBeforeTheIdIndexAreFound()
    {
        const QString cid = QStringLiteral("local:5a1e4c3e-0000-4000-8000-00000000000c");
        // The triggers go first, then the table they fill, so the raw inserts below record no ids,
        // just as in a file made before the table existed.
        for (const char* trigger : {"_outbox_ids_insert", "_outbox_ids_update", "_outbox_ids_delete"})
            db().exec(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(trigger)));
        db().exec(QStringLiteral("DROP TABLE _outbox_ids"));
        // The single arg call fills both places, so the payload names the id once as a value and
        // once as an object key.
        const QString payload = QStringLiteral(R"({"customer_id":"%1","by_customer":{"%1":2},"_local_rows":[]})").arg(cid);
        db().exec(QStringLiteral("INSERT INTO _outbox (id, kind, payload, created_at, shop_id, seq) VALUES "
                                 "('old-1', 'checkout', ?, 1, ?, 1), ('old-2', 'checkout', 'not json', 2, ?, 2)"),
                  {payload, kShop, kShop});
        // Closing and opening again runs the step that reads the ids out of the payloads already
        // queued.
        LocalDb::instance().close();
        LocalDb::instance().init();

        QCOMPARE(IdRemapStorage::remapOutboxPayloads(cid, QStringLiteral("42")), 1);
        const QJsonObject sale = Outbox::all().first().payload;
        QCOMPARE(sale.value("customer_id").toString(), QStringLiteral("42"));
        QCOMPARE(sale.value("by_customer").toObject().value("42").toInt(), 2);
        // Rewritten, the write names the id no more; a new write that names it is found.
        QCOMPARE(std::get<qint64>(db().scalar("SELECT COUNT(*) FROM _outbox_ids WHERE local_id = ?", {cid})), 0);
        Outbox::enqueue(OutboxKind::checkout, {}, false, "new-1", {{"customer_id", cid}}, kShop);
        QCOMPARE(IdRemapStorage::remapOutboxPayloads(cid, QStringLiteral("42")), 1);
        // A sent write leaves no ids behind.
        Outbox::remove("new-1");
        // The write with the broken payload is still queued here, yet the id table is empty,
        // because that write never named an id.
        Outbox::remove("old-1");
        QCOMPARE(std::get<qint64>(db().scalar("SELECT COUNT(*) FROM _outbox_ids")), 0);
    }

    void itemRemapMovesPhotoOnlyForItems()
    {
        db().exec(QStringLiteral("INSERT INTO _local_photos (item_id, shop_id, file_name, taken_at) VALUES (?, ?, 'f.jpg', 1)"),
                  {QStringLiteral("local:i"), kShop});
        db().exec(QStringLiteral("INSERT INTO _local_photos (item_id, shop_id, file_name, taken_at) VALUES (?, ?, 'g.jpg', 1)"),
                  {QStringLiteral("local:s"), kShop});
        // One row holds both ids in different columns, so the second remap has to keep what the
        // first one wrote.
        LocalDb::instance().upsertRows("restock_items", {Row{{"id", "r"}, {"item_id", "local:i"}, {"supplier_id", "local:s"}}});
        IdRemap::apply("local:i", "srv-i", "items");
        IdRemap::apply("local:s", "srv-s", "suppliers");
        const auto photoRows = [](const char* id) {
            return std::get<qint64>(db().scalar(QStringLiteral("SELECT COUNT(*) FROM _local_photos WHERE item_id = ?"),
                                                {QString::fromLatin1(id)}));
        };
        QCOMPARE(photoRows("srv-i"), 1);
        QCOMPARE(photoRows("local:i"), 0);
        QCOMPARE(photoRows("local:s"), 1);  // not an item: the photo index stays
        const auto restock = LocalDb::instance().readRow("restock_items", "r");
        QCOMPARE(restock->value("item_id").toString(), QStringLiteral("srv-i"));
        QCOMPARE(restock->value("supplier_id").toString(), QStringLiteral("srv-s"));
    }

    // An id without a mapping resolves to itself, while lookupIdMapping reports it as absent.
    // Mappings outlive clearMirror, because a queued write may still name a local id after the
    // mirrored rows are gone.
    void resolveUnknownAndSurvivesWipe()
    {
        QCOMPARE(IdRemap::resolve("local:never"), QStringLiteral("local:never"));
        IdRemapStorage::recordIdMapping("categories", "local:k", "7");
        LocalDb::instance().clearMirror();
        QCOMPARE(IdRemap::resolve("local:k"), QStringLiteral("7"));
        QVERIFY(!IdRemapStorage::lookupIdMapping("local:x"));
    }
};

TOLVANE_TEST_MAIN(TestIdRemap)
#include "tst_id_remap.moc"
