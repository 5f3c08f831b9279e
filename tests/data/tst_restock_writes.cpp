// The restock-list writes: rows added, changed, done, deleted and cleared, offline and online
// against the stand-in backend; rows added offline survive a full refresh while queued.

#include "support/test_support.h"

#include "data/id_remap.h"
#include "data/local_db.h"
#include "data/local_id.h"
#include "data/offline_writes.h"
#include "data/outbox.h"
#include "support/local_rows.h"
#include "support/offline_writes_bed.h"
#include "support/outbox_drain.h"

#include <QJsonArray>
#include <QTimeZone>

namespace {

// Runs the restock writes of OfflineWrites through runTask and looks at each result where it
// lands: in the outbox operation, in the local restock_items rows and, when online, in the
// backend's requests or rows. One bed serves the whole class and is reset before each test, so the
// queue sizes and positions checked below are counted from an empty outbox. A test that needs the
// backend calls goOnline itself; the others expect their writes to be queued.
const QString kRestock = QStringLiteral("restock_items");

RestockLine line(const QString& name)
{
    RestockLine l;
    l.name = name;
    return l;
}

// Writes straight to the local table, past OfflineWrites, so the row comes with no outbox
// operation and the backend does not know it. The id doubles as the name.
void putRestockRow(const QString& id, bool done)
{
    LocalDb::instance().insertLocalRow(kRestock, Row{{"id", id}, {"name", id}, {"is_done", done}});
}

}  // namespace

class TestRestockWrites : public QObject {
    Q_OBJECT

private:
    OfflineWritesBed bed;

private slots:
    void initTestCase() { QVERIFY(bed.start()); }
    // Qt Test calls this before every test function and again before every data row, which is why
    // setDone can reuse the id "r1" in each of its rows.
    void init() { bed.freshShop(); }

    // Three lines in one call must give one operation holding three rows, not three operations.
    // The order of the call is kept throughout: index 0 is Rice with nearly all fields set, 1 is
    // Oil with a name only, 2 is Salt.
    void addOffline()
    {
        RestockLine full = line(QStringLiteral("Rice"));
        full.itemId = QStringLiteral("00000000-0000-4000-8000-000000000001");
        full.qty = 5;
        full.note = QStringLiteral("big bags");
        full.category = QStringLiteral("Food");
        full.subCategory = QString();  // empty: not sent
        full.supplierId = 9;
        const RestockLine bare = line(QStringLiteral("Oil"));
        const RestockAdded added = runTask(OfflineWrites::addRestockItems({full, bare, line(QStringLiteral("Salt"))}));
        QVERIFY(added.result.queued);
        QCOMPARE(added.ids.size(), 3);

        const QList<OutboxOp> ops = Outbox::all();
        QCOMPARE(ops.size(), 1);
        QCOMPARE(ops.first().kind, OutboxKind::addRestockItems);
        QCOMPARE(ops.first().localRows.size(), 3);
        const QJsonArray rows = ops.first().payload.value(QStringLiteral("p_rows")).toArray();
        QCOMPARE(rows.size(), 3);
        // QJsonObject returns its keys sorted, so the expected list is alphabetical. Comparing the
        // whole list also shows that the empty sub_category was left out.
        QCOMPARE(rows[0].toObject().keys(),
                 (QStringList{"category", "id", "item_id", "name", "note", "qty", "supplier_id"}));
        // The supplier was set as the number 9 but travels as text. toString() gives an empty
        // string for a JSON number, so an unconverted id would fail here.
        QCOMPARE(rows[0].toObject().value(QStringLiteral("supplier_id")).toString(), QStringLiteral("9"));
        // Fields that were never set are left out of the payload, not sent as null.
        QCOMPARE(rows[1].toObject().keys(), (QStringList{"id", "name"}));
        QVERIFY(ops.first().payload.contains(QStringLiteral("p_created_at")));

        for (int i = 0; i < 3; ++i) {
            // The operation's local rows, the returned ids and p_rows share one order, so index i
            // means the same line in each of them.
            QCOMPARE(ops.first().localRows[i].pk, added.ids[i]);
            // Although made offline, these ids are not of the LocalId kind that IdRemap replaces
            // later; the row goes by the same id on both sides.
            QVERIFY(!LocalId::isLocal(added.ids[i]));
            const Row row = localRowOf(kRestock, added.ids[i]);
            QCOMPARE(row.value(QStringLiteral("_pending")).toBool(), true);
            QCOMPARE(row.value(QStringLiteral("is_done")).toBool(), false);
            QVERIFY(row.value(QStringLiteral("done_at")).isNull());
            // The local row and the payload carry the same creation time, so the row does not
            // change its time once the write has been sent.
            QCOMPARE(row.value(QStringLiteral("created_at")), ops.first().payload.value(QStringLiteral("p_created_at")));
        }
        const Row bareRow = localRowOf(kRestock, added.ids[1]);
        // The local row differs from the payload here: a field left out of the payload is still
        // present locally, as null. Presence and value are checked apart so that a missing column
        // is not taken for a null one.
        for (const char* key : {"item_id", "qty", "note", "category", "sub_category", "supplier_id"}) {
            QVERIFY2(bareRow.contains(QLatin1String(key)), key);
            QVERIFY2(bareRow.value(QLatin1String(key)).isNull(), key);
        }

        // No lines: nothing at all.
        const RestockAdded nothing = runTask(OfflineWrites::addRestockItems({}));
        QVERIFY(nothing.ids.isEmpty() && !nothing.result.queued);
        QCOMPARE(Outbox::all().size(), 1);
    }

    // A supplier made on this device forces the whole batch into the queue, online too; one the
    // server has replaced goes under the server's id.
    void deviceMadeSupplier()
    {
        const QString deviceSupplier = LocalId::generate();
        const QString replaced = LocalId::generate();
        // Records that the server has replaced this device id with 77. deviceSupplier gets no such
        // entry and so stays unknown to the server.
        IdRemap::apply(replaced, QStringLiteral("77"), QStringLiteral("suppliers"));
        OfflineWritesBed::goOnline();
        RestockLine withDevice = line(QStringLiteral("Rice"));
        withDevice.supplierId = deviceSupplier;
        // Oil has no supplier at all, yet it is queued along with Rice because both belong to one
        // call.
        QVERIFY(runTask(OfflineWrites::addRestockItems({line(QStringLiteral("Oil")), withDevice})).result.queued);
        QCOMPARE(bed.backend().requests().size(), 0);

        putRestockRow(QStringLiteral("r1"), false);
        // The same rule holds for a change: a patch that names a device-made supplier is queued
        // while online.
        QVERIFY(runTask(OfflineWrites::updateRestockItem(QStringLiteral("r1"), QJsonObject{{"supplier_id", deviceSupplier}})).queued);
        QCOMPARE(bed.backend().requests().size(), 0);
        OfflineWritesBed::goOffline();
        // Offline, the write is queued whatever the supplier is, which lets the test read the
        // stored patch and see 77 in place of the replaced id.
        QVERIFY(runTask(OfflineWrites::updateRestockItem(QStringLiteral("r1"), QJsonObject{{"supplier_id", replaced}, {"qty", 3}})).queued);
        const OutboxOp last = Outbox::all().last();
        QCOMPARE(last.kind, OutboxKind::updateRestockItem);
        QCOMPARE(last.payload.value(QStringLiteral("p_patch")).toObject().value(QStringLiteral("supplier_id")).toString(),
                 QStringLiteral("77"));
        // The replacement must reach the local row as well as the payload, or the two would name
        // different suppliers.
        const Row row = localRowOf(kRestock, QStringLiteral("r1"));
        QCOMPARE(row.value(QStringLiteral("supplier_id")).toString(), QStringLiteral("77"));
        QCOMPARE(row.value(QStringLiteral("qty")).toInt(), 3);
        // An empty patch adds no operation. The three counted next are the batch of two lines and
        // the two changes to r1.
        QVERIFY(!runTask(OfflineWrites::updateRestockItem(QStringLiteral("r1"), {})).queued);
        QCOMPARE(Outbox::all().size(), 3);
    }

    // passTime says whether the caller gives a time, sentTime whether one must end up in the
    // payload. They differ in two rows: done without a time still sends one, and not done drops
    // the one given.
    void setDone_data()
    {
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("passTime");
        QTest::addColumn<bool>("sentTime");
        QTest::newRow("done at a given time") << true << true << true;
        QTest::newRow("done now") << true << false << true;
        QTest::newRow("not done, time ignored") << false << true << false;
    }

    void setDone()
    {
        QFETCH(bool, done);
        QFETCH(bool, passTime);
        QFETCH(bool, sentTime);
        // The row starts in the opposite state, so the is_done check at the end can pass only if
        // the write changed it.
        putRestockRow(QStringLiteral("r1"), !done);
        const QDateTime at(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
        const std::optional<QDateTime> doneAt = passTime ? std::optional<QDateTime>(at) : std::nullopt;
        QVERIFY(runTask(OfflineWrites::setRestockDone(QStringLiteral("r1"), done, doneAt)).queued);
        const OutboxOp op = Outbox::all().first();
        QCOMPARE(op.kind, OutboxKind::setRestockDone);
        const QJsonValue sent = op.payload.value(QStringLiteral("p_done_at"));
        QCOMPARE(sent.isString(), sentTime);
        // The exact text is compared only when the test chose the time: 09:00 UTC on 2 March 2026,
        // written with milliseconds and a Z. For "done now" the clock decides, so being text is
        // enough.
        if (sentTime && passTime)
            QCOMPARE(sent.toString(), QStringLiteral("2026-03-02T09:00:00.000Z"));
        // Together with the check on sentTime this means that the value must be null when no time
        // is sent, not a number or a flag.
        QVERIFY(sent.isNull() || sent.isString());
        const Row row = localRowOf(kRestock, QStringLiteral("r1"));
        QCOMPARE(row.value(QStringLiteral("is_done")).toBool(), done);
        // The local row takes the very value that was sent, so both hold the same time or both are
        // null.
        QCOMPARE(row.value(QStringLiteral("done_at")), sent);
    }

    // a, c and d are done and b is open. d is deleted on its own first, so the clearing finds a
    // and c, reports 2 and leaves b.
    void deleteAndClearOffline()
    {
        putRestockRow(QStringLiteral("a"), true);
        putRestockRow(QStringLiteral("b"), false);
        putRestockRow(QStringLiteral("c"), true);
        putRestockRow(QStringLiteral("d"), true);
        QVERIFY(runTask(OfflineWrites::deleteRestockItem(QStringLiteral("d"))).queued);
        QVERIFY(localRowOf(kRestock, QStringLiteral("d")).isEmpty());
        const RestockCleared cleared = runTask(OfflineWrites::clearRestockDone());
        QVERIFY(cleared.result.queued);
        QCOMPARE(cleared.cleared, 2);
        const Rows left = localRowsOf(kRestock);
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().value(QStringLiteral("id")).toString(), QStringLiteral("b"));
        const QList<OutboxOp> ops = Outbox::all();
        QCOMPARE(ops.size(), 2);
        QCOMPARE(ops[1].kind, OutboxKind::clearRestockDone);
        // The clearing is queued as a single operation that names no rows: it has neither local
        // rows nor a p_id.
        QVERIFY(ops[1].localRows.isEmpty());
        QVERIFY(!ops[1].payload.contains(QStringLiteral("p_id")));
    }

    // How a count is read from a backend answer.
    void answeredCount_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<int>("count");
        QTest::newRow("number") << QJsonValue(QJsonObject{{"deleted", 3}}) << 3;
        // A count sent as text is accepted, with the spaces around it ignored: " 4 " reads as 4.
        QTest::newRow("text") << QJsonValue(QJsonObject{{"deleted", " 4 "}}) << 4;
        QTest::newRow("unreadable") << QJsonValue(QJsonObject{{"deleted", "many"}}) << 0;
        QTest::newRow("null") << QJsonValue(QJsonObject{{"deleted", QJsonValue::Null}}) << 0;
        QTest::newRow("missing") << QJsonValue(QJsonObject{{"updated", 2}}) << 0;
        QTest::newRow("not a map") << QJsonValue(QJsonArray{1}) << 0;
    }

    // Calls the reader directly, without a backend. An answer it cannot read counts as 0 and does
    // not raise an error.
    void answeredCount()
    {
        QFETCH(QJsonValue, answer);
        QFETCH(int, count);
        QCOMPARE(OfflineWrites::_answeredCount(answer, QStringLiteral("deleted")), count);
    }

    // Online: the rows keep the ids chosen here on the server; clearing reports the backend's count.
    void online()
    {
        OfflineWritesBed::goOnline();
        const RestockAdded added = runTask(OfflineWrites::addRestockItems({line(QStringLiteral("Rice")), line(QStringLiteral("Oil"))}));
        QVERIFY(!added.result.queued);
        QStringList serverIds;
        for (const QJsonValue& v : bed.serverRows(kRestock))
            serverIds << v.toObject().value(QStringLiteral("id")).toString();
        // Both lists are sorted because only the set of ids matters here, not the order in which
        // the backend returns its rows.
        serverIds.sort();
        QStringList ids = added.ids;
        ids.sort();
        QCOMPARE(serverIds, ids);
        QVERIFY(!runTask(OfflineWrites::setRestockDone(added.ids[0], true)).queued);
        QVERIFY(!runTask(OfflineWrites::setRestockDone(added.ids[1], true)).queued);
        // A done row only this device knows of: cleared locally, not counted by the backend.
        putRestockRow(QStringLiteral("stray"), true);
        const RestockCleared cleared = runTask(OfflineWrites::clearRestockDone());
        QVERIFY(!cleared.result.queued);
        // Three done rows leave the local table but the result is 2, since the backend held only
        // Rice and Oil.
        QCOMPARE(cleared.cleared, 2);
        QCOMPARE(bed.serverRows(kRestock).size(), 0);
        QCOMPARE(localRowsOf(kRestock).size(), 0);
        QCOMPARE(Outbox::all().size(), 0);
    }

    // Rows added offline stay through a full refresh of the table while their write is queued
    // (a stale row does not), and are the server's rows under the same ids after the sync.
    void offlineRowsSurviveFullRefresh()
    {
        // This row has no queued write and is unknown to the backend, so nothing should hold it
        // back when the table is refreshed.
        LocalDb::instance().insertLocalRow(kRestock, Row{{"id", "stale"}, {"name", "Old"}, {"is_done", false}});
        const RestockAdded added = runTask(OfflineWrites::addRestockItems({line(QStringLiteral("Rice")), line(QStringLiteral("Oil"))}));
        QVERIFY(added.result.queued);

        OfflineWritesBed::goOnline();
        // Pulls the table without sending the queue first. The server does not have Rice and Oil
        // yet, so they are still here only because their write is waiting; the pending count of 1
        // below confirms that it was not sent.
        runTask(OutboxDrain::pull({kRestock}));
        QVERIFY(localRowOf(kRestock, QStringLiteral("stale")).isEmpty());
        for (const QString& id : added.ids)
            QCOMPARE(localRowOf(kRestock, id).value(QStringLiteral("_pending")).toBool(), true);
        QCOMPARE(Outbox::pendingCount().value(), 1);

        bed.sync({kRestock});
        QCOMPARE(Outbox::all().size(), 0);
        // Two rows and not four: the server's rows come back under the ids chosen offline and take
        // the place of the pending ones.
        QCOMPARE(localRowsOf(kRestock).size(), 2);
        for (const QString& id : added.ids) {
            const Row row = localRowOf(kRestock, id);
            QCOMPARE(row.value(QStringLiteral("shop_id")).toString(), bed.shopId());
            // _pending and _op_id mark a row whose write is still waiting. Both must be gone after
            // the sync, or the row would go on looking unsent.
            QVERIFY(!row.contains(QStringLiteral("_pending")));
            QVERIFY(!row.contains(QStringLiteral("_op_id")));
        }
    }
};

TOLVANE_TEST_MAIN(TestRestockWrites)
#include "tst_restock_writes.moc"
