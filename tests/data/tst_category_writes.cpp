// The category and sub-category writes: what they write locally and queue offline, what they
// send online to the stand-in backend, and a category tree made offline that is pushed, has its
// device-made ids replaced and its renames carried into the items.

#include "support/test_support.h"

#include "data/local_db.h"
#include "data/local_id.h"
#include "data/offline_writes.h"
#include "data/outbox.h"
#include "data/sync_engine.h"
#include "dev_store.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "support/local_rows.h"
#include "support/offline_writes_bed.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Writes straight into the local database and queues nothing, so the tests that count outbox
// entries see just the write under test.
void putRow(const QString& table, const Row& row)
{
    LocalDb::instance().insertLocalRow(table, row);
}

}  // namespace

// Drives OfflineWrites and then looks at three places: the local rows, the outbox and the requests
// the backend received. Tests that do not call goOnline() expect queued results, so freshShop()
// has to leave the bed offline even when the test before it ended online.
class TestCategoryWrites : public QObject {
    Q_OBJECT

private:
    // One bed serves the whole class. It is started once, and init() gives every test a fresh shop
    // on it.
    OfflineWritesBed bed;

    // Three local items: Drinks/Tea, Drinks/Coffee, Snacks/Tea.
    void putItems()
    {
        // Items refer to their category and sub-category by name, not by id, which is why a rename
        // has to rewrite them. Tea stands under two categories so that a match on the sub-category
        // name alone would show up.
        putRow(QStringLiteral("items"), Row{{"id", bed.itemId(1)}, {"name_mm", "A"}, {"category", "Drinks"}, {"sub_category", "Tea"}});
        putRow(QStringLiteral("items"), Row{{"id", bed.itemId(2)}, {"name_mm", "B"}, {"category", "Drinks"}, {"sub_category", "Coffee"}});
        putRow(QStringLiteral("items"), Row{{"id", bed.itemId(3)}, {"name_mm", "C"}, {"category", "Snacks"}, {"sub_category", "Tea"}});
    }

    // Returns the column for items 1 to 3 in that order, so the result can be compared with a
    // plain list. Item 2 in the column "category", for example, is the second entry.
    QStringList itemColumn(const QString& column)
    {
        QStringList out;
        for (int n = 1; n <= 3; ++n)
            out << localRowOf(QStringLiteral("items"), bed.itemId(n)).value(column).toString();
        return out;
    }

private slots:
    void initTestCase() { QVERIFY(bed.start()); }
    void init() { bed.freshShop(); }

    // Renames, deletions and a sub-category without an id fail at once, writing nothing.
    void missingIdentifiers_data()
    {
        // The number picks the case in the switch of missingIdentifiers(); 4 lands in its default
        // branch.
        QTest::addColumn<int>("write");
        QTest::addColumn<QString>("message");
        QTest::newRow("rename category") << 0 << "Cannot rename a category with no id";
        QTest::newRow("rename sub-category") << 1 << "Cannot rename a sub-category with no id";
        QTest::newRow("delete category") << 2 << "Cannot delete a category with no id";
        QTest::newRow("delete sub-category") << 3 << "Cannot delete a sub-category with no id";
        QTest::newRow("sub-category without category") << 4 << "Cannot create a sub-category with no category";
    }

    void missingIdentifiers()
    {
        QFETCH(int, write);
        QFETCH(QString, message);
        // A JSON null stands for the missing id here, while the sub-category cases pass an empty
        // string. Both must be refused.
        const QJsonValue none(QJsonValue::Null);
        std::exception_ptr e;
        switch (write) {
        case 0: e = failureOfTask(OfflineWrites::renameCategory(none, QStringLiteral("X"), QStringLiteral("Y"))); break;
        case 1: e = failureOfTask(OfflineWrites::renameSubcategory(QStringLiteral("P"), QString(), QStringLiteral("X"), QString())); break;
        case 2: e = failureOfTask(OfflineWrites::deleteCategory(none)); break;
        case 3: e = failureOfTask(OfflineWrites::deleteSubcategory(QString())); break;
        default: e = failureOfTask(OfflineWrites::createSubcategory(none, QStringLiteral("X"), 0)); break;
        }
        QCOMPARE(failureText(e), message);
        // The refusal has to come before any side effect: an entry queued without an id would name
        // no row to change.
        QCOMPARE(Outbox::all().size(), 0);
        QCOMPARE(bed.backend().requests().size(), 0);
    }

    // A rename carries over to the items that named the old name, and only to them.
    void renameCarriesIntoItems_data()
    {
        // The last two columns hold the expected names of items 1 to 3 after the rename to "New".
        QTest::addColumn<bool>("sub");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QStringList>("subs");
        const QStringList cats{"Drinks", "Drinks", "Snacks"};
        const QStringList subs{"Tea", "Coffee", "Tea"};
        QTest::newRow("category") << false << "" << "Drinks" << QStringList{"New", "New", "Snacks"} << subs;
        // Without the old name there is no telling which items to change, so they keep theirs. The
        // category row itself is still renamed and the rename is still queued.
        QTest::newRow("category, no old name") << false << "" << "" << cats << subs;
        QTest::newRow("category, same name") << false << "" << "New" << cats << subs;
        // Only item 1 is both Drinks and Tea. Item 3 is Snacks/Tea and must keep its name.
        QTest::newRow("sub-category of Drinks") << true << "Drinks" << "Tea" << cats << QStringList{"New", "Coffee", "Tea"};
        // With no parent name, Tea could mean the one under Drinks or the one under Snacks, so no
        // item is touched.
        QTest::newRow("sub-category, no parent name") << true << "" << "Tea" << cats << subs;
        QTest::newRow("sub-category, no old name") << true << "Drinks" << "" << cats << subs;
    }

    void renameCarriesIntoItems()
    {
        QFETCH(bool, sub);
        QFETCH(QString, parent);
        QFETCH(QString, oldName);
        QFETCH(QStringList, categories);
        QFETCH(QStringList, subs);
        putItems();
        putRow(QStringLiteral("categories"), Row{{"id", 5}, {"name", "Drinks"}, {"is_active", true}});
        putRow(QStringLiteral("subcategories"), Row{{"id", 51}, {"name", "Tea"}, {"category_id", 5}, {"is_active", true}});
        const WriteResult result =
            sub ? runTask(OfflineWrites::renameSubcategory(parent, 51, QStringLiteral("New"), oldName))
                : runTask(OfflineWrites::renameCategory(5, QStringLiteral("New"), oldName));
        // Queued, because nothing in this test takes the bed online.
        QVERIFY(result.queued);
        QCOMPARE(itemColumn(QStringLiteral("category")), categories);
        QCOMPARE(itemColumn(QStringLiteral("sub_category")), subs);
        // Checked for each row of the table, so the category or sub-category gets its new name
        // even where no item changes.
        const Row renamed = localRowOf(sub ? QStringLiteral("subcategories") : QStringLiteral("categories"),
                                       sub ? QStringLiteral("51") : QStringLiteral("5"));
        QCOMPARE(renamed.value(QStringLiteral("name")).toString(), QStringLiteral("New"));
        // The rename is the sole write that queues here, as putRow() bypasses the outbox.
        const OutboxOp op = Outbox::all().first();
        QCOMPARE(op.kind, sub ? OutboxKind::renameSubcategory : OutboxKind::renameCategory);
        // The ids were passed as the numbers 5 and 51 but travel as text.
        QCOMPARE(op.payload.value(QStringLiteral("p_id_text")), QJsonValue(sub ? "51" : "5"));
        QCOMPARE(op.payload.value(QStringLiteral("p_name")).toString(), QStringLiteral("New"));
        // The entry lists no local rows, not even when items were rewritten along with the rename.
        QVERIFY(op.localRows.isEmpty());
    }

    // A category made on this device: its sub-category and its rename are queued even online,
    // under the device-made id; the sort position stays local.
    void deviceMadeCategoryQueuesItsFollowers()
    {
        // Made while still offline, so the category has a device-made id that the server does not
        // know yet.
        const CreatedWrite category = runTask(OfflineWrites::createCategory(QStringLiteral("Drinks")));
        QVERIFY(category.result.queued);
        QVERIFY(LocalId::isLocal(category.id));
        const Row row = localRowOf(QStringLiteral("categories"), category.id);
        QCOMPARE(row.value(QStringLiteral("name")).toString(), QStringLiteral("Drinks"));
        QCOMPARE(row.value(QStringLiteral("is_active")).toBool(), true);
        QCOMPARE(row.value(QStringLiteral("_pending")).toBool(), true);

        // Being online must not let the followers overtake the queued category: sent now, they
        // would name an id unknown to the backend.
        OfflineWritesBed::goOnline();
        const CreatedWrite sub = runTask(OfflineWrites::createSubcategory(category.id, QStringLiteral("Tea"), 2));
        QVERIFY(sub.result.queued);
        QVERIFY(runTask(OfflineWrites::renameCategory(category.id, QStringLiteral("Beverages"), QStringLiteral("Drinks"))).queued);
        // Nothing has been sent, neither the two new writes nor the category waiting in the
        // outbox.
        QCOMPARE(bed.backend().requests().size(), 0);

        const Row subRow = localRowOf(QStringLiteral("subcategories"), sub.id);
        QCOMPARE(subRow.value(QStringLiteral("category_id")).toString(), category.id);
        QCOMPARE(subRow.value(QStringLiteral("sort_order")).toInt(), 2);
        const QList<OutboxOp> ops = Outbox::all();
        // The order is that of the calls, and the rename stays an entry of its own instead of
        // being merged into the creation. Pushing in this order lets the category exist before
        // anything refers to it.
        QCOMPARE(ops.size(), 3);
        QCOMPARE(ops[0].kind, OutboxKind::upsertCategory);
        // A creation names the table of the row it made, whose device-made id gives way to the
        // server's after the push.
        QCOMPARE(ops[0].remapTable, std::optional<QString>(QStringLiteral("categories")));
        QCOMPARE(ops[1].kind, OutboxKind::upsertSubcategory);
        QCOMPARE(ops[1].remapTable, std::optional<QString>(QStringLiteral("subcategories")));
        // The payload still holds the device-made id. offlineTreeThenSync() shows that the
        // server's id stands in its place when the call is sent.
        QCOMPARE(ops[1].payload.value(QStringLiteral("p_category_id_text")).toString(), category.id);
        // The client uuid comes from the local id itself, so it can be worked out again from the
        // row.
        QCOMPARE(ops[1].payload.value(QStringLiteral("p_client_uuid")).toString(), LocalId::clientUuidOf(sub.id));
        QVERIFY(!ops[1].payload.contains(QStringLiteral("p_sort_order")));
        QCOMPARE(ops[2].kind, OutboxKind::renameCategory);
        // The local row shows the new name at once, although the creation is still queued.
        QCOMPARE(localRowOf(QStringLiteral("categories"), category.id).value(QStringLiteral("name")).toString(),
                 QStringLiteral("Beverages"));
    }

    // Deleting a category offline deactivates it and its own sub-categories; deleting a
    // sub-category touches no item.
    void deletionsOffline()
    {
        putItems();
        putRow(QStringLiteral("categories"), Row{{"id", 5}, {"name", "Drinks"}, {"is_active", true}});
        putRow(QStringLiteral("subcategories"), Row{{"id", 51}, {"name", "Tea"}, {"category_id", 5}, {"is_active", true}});
        putRow(QStringLiteral("subcategories"), Row{{"id", 52}, {"name", "Coffee"}, {"category_id", 5}, {"is_active", true}});
        // Has the same name as 51 but belongs to category 6, so it shows that the deletion goes by
        // category_id and not by name.
        putRow(QStringLiteral("subcategories"), Row{{"id", 61}, {"name", "Tea"}, {"category_id", 6}, {"is_active", true}});

        const DeletedWrite category = runTask(OfflineWrites::deleteCategory(5));
        QVERIFY(category.result.queued);
        // Two local items still name Drinks, yet the count is 0: offline the use is not checked,
        // and the backend decides when the deletion is pushed.
        QCOMPARE(category.inUse, 0);
        // A field that is absent also reads as false, since toBool() falls back to false.
        const auto active = [](const QString& table, const char* id) {
            return localRowOf(table, QLatin1String(id)).value(QStringLiteral("is_active")).toBool();
        };
        QVERIFY(!active(QStringLiteral("categories"), "5"));
        QVERIFY(!active(QStringLiteral("subcategories"), "51"));
        QVERIFY(!active(QStringLiteral("subcategories"), "52"));
        // Must still be active here, or the deletion of 61 below would prove nothing.
        QVERIFY(active(QStringLiteral("subcategories"), "61"));

        const DeletedWrite sub = runTask(OfflineWrites::deleteSubcategory(61));
        QVERIFY(sub.result.queued);
        QVERIFY(!active(QStringLiteral("subcategories"), "61"));
        // The items keep the names they had, after the category deletion as well as after the
        // sub-category one.
        QCOMPARE(itemColumn(QStringLiteral("sub_category")), (QStringList{"Tea", "Coffee", "Tea"}));
        const QList<OutboxOp> ops = Outbox::all();
        // Two entries for four deactivated rows: 51 and 52 went with category 5 and are not queued
        // on their own.
        QCOMPARE(ops.size(), 2);
        QCOMPARE(ops[0].kind, OutboxKind::deleteCategory);
        QCOMPARE(ops[1].kind, OutboxKind::deleteSubcategory);
        QCOMPARE(ops[1].payload.value(QStringLiteral("p_id_text")).toString(), QStringLiteral("61"));
    }

    void reorder_data()
    {
        QTest::addColumn<QList<QJsonValue>>("ids");
        QTest::addColumn<QStringList>("sent");
        // The place in the list becomes the sort position: 74 gets 0, 72 gets 1, 71 gets 2 and 73
        // gets 3.
        QTest::newRow("four") << QList<QJsonValue>{74, 72, 71, 73} << QStringList{"74", "72", "71", "73"};
        // Empty ids are removed before positions are given out, so 73 gets 0 and 71 gets 1, with
        // no gaps. 72 and 74 are not named and keep their old position.
        QTest::newRow("empty ids are dropped") << QList<QJsonValue>{QJsonValue::Null, 73, QString(), 71}
                                               << QStringList{"73", "71"};
        // When no usable id remains, nothing is queued and no row changes, the same as for an
        // empty list.
        QTest::newRow("none left") << QList<QJsonValue>{QJsonValue::Null, QString()} << QStringList{};
        QTest::newRow("empty list") << QList<QJsonValue>{} << QStringList{};
    }

    void reorder()
    {
        QFETCH(QList<QJsonValue>, ids);
        QFETCH(QStringList, sent);
        // The starting position 9 lies outside the 0 to 3 that a reorder of four rows can give, so
        // an untouched row is easy to tell from a moved one.
        for (int id = 71; id <= 74; ++id)
            putRow(QStringLiteral("subcategories"), Row{{"id", id}, {"name", "S"}, {"category_id", 5}, {"sort_order", 9}});
        const WriteResult result = runTask(OfflineWrites::reorderSubcategories(ids));
        QCOMPARE(result.queued, !sent.isEmpty());
        // The whole order goes into one entry, however many rows it moves.
        QCOMPARE(Outbox::all().size(), sent.isEmpty() ? 0 : 1);
        for (int id = 71; id <= 74; ++id) {
            // indexOf() gives -1 for an id that was not sent, which below stands for the untouched
            // 9.
            const int position = int(sent.indexOf(QString::number(id)));
            QCOMPARE(localRowOf(QStringLiteral("subcategories"), QString::number(id)).value(QStringLiteral("sort_order")).toInt(),
                     position < 0 ? 9 : position);
        }
        if (!sent.isEmpty())
            QCOMPARE(Outbox::all().first().payload.value(QStringLiteral("p_ids")).toArray(), QJsonArray::fromStringList(sent));
    }

    // Online: server ids, a name clash recognised, and a deletion the backend refuses because
    // items still use the category leaves the local rows active.
    void online()
    {
        OfflineWritesBed::goOnline();
        // The item is put on the server alone. The inUse count of 1 further down can therefore
        // only come from the backend.
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "A"}, {"category", "Drinks"}}});
        const CreatedWrite drinks = runTask(OfflineWrites::createCategory(QStringLiteral("Drinks")));
        QVERIFY(!drinks.result.queued);
        QVERIFY(!LocalId::isLocal(drinks.id));
        // The pending mark belongs to rows waiting in the outbox, and this one was confirmed
        // directly.
        QVERIFY(!localRowOf(QStringLiteral("categories"), drinks.id).contains(QStringLiteral("_pending")));

        // The leading space and the small d do not make it a new name: it still clashes with
        // Drinks.
        const std::exception_ptr taken = failureOfTask(OfflineWrites::createCategory(QStringLiteral(" drinks")));
        QVERIFY(OfflineWrites::isNameTaken(taken));
        // Other failures must not pass for a name clash, and neither must a null pointer, which
        // means that nothing failed.
        QVERIFY(!OfflineWrites::isNameTaken(std::make_exception_ptr(NetworkFailure(QStringLiteral("down")))));
        QVERIFY(!OfflineWrites::isNameTaken(nullptr));
        // The refused creation left no local row behind.
        QCOMPARE(localRowsOf(QStringLiteral("categories")).size(), 1);

        const CreatedWrite tea = runTask(OfflineWrites::createSubcategory(drinks.id, QStringLiteral("Tea"), 0));
        QVERIFY(!tea.result.queued);
        // RowValue::text() brings the stored id to text, so the comparison does not depend on
        // whether it is kept as a number or a string.
        QCOMPARE(RowValue::text(localRowOf(QStringLiteral("subcategories"), tea.id).value(QStringLiteral("category_id"))), drinks.id);

        // Unlike the offline deletion, the answer is known before the local rows are touched, so a
        // refusal needs no undoing.
        const DeletedWrite kept = runTask(OfflineWrites::deleteCategory(drinks.id));
        QVERIFY(!kept.result.queued);
        QCOMPARE(kept.inUse, 1);
        QVERIFY(localRowOf(QStringLiteral("categories"), drinks.id).value(QStringLiteral("is_active")).toBool());
        QVERIFY(localRowOf(QStringLiteral("subcategories"), tea.id).value(QStringLiteral("is_active")).toBool());

        // The item on the server names no sub-category, so nothing holds Tea back and it is
        // deactivated locally at once.
        const DeletedWrite gone = runTask(OfflineWrites::deleteSubcategory(tea.id));
        QCOMPARE(gone.inUse, 0);
        QVERIFY(!localRowOf(QStringLiteral("subcategories"), tea.id).value(QStringLiteral("is_active")).toBool());
        QCOMPARE(Outbox::all().size(), 0);
        // toString() gives an empty string for a JSON number, so this also proves that the id was
        // sent as text.
        QCOMPARE(bed.callsOf(QStringLiteral("delete_category_v1")).first().value(QStringLiteral("p_id_text")).toString(),
                 drinks.id);
    }

    // A deletion queued offline for a category that items still use: the backend keeps the
    // category, and the sync engine's next cycle brings it and its sub-category back locally.
    void queuedDeletionOfCategoryInUse()
    {
        // The engine is reached through static calls, so it is reset here and again at the end to
        // keep the member shop out of other tests.
        SyncEngine::_reset();
        SyncEngine::_setMemberShop(bed.shopId());
        OfflineWritesBed::goOnline();
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "A"}, {"category", "Drinks"}}});
        // Both are created online, so they have server ids from the start and the later deletion
        // needs no id replaced.
        const CreatedWrite drinks = runTask(OfflineWrites::createCategory(QStringLiteral("Drinks")));
        const CreatedWrite tea = runTask(OfflineWrites::createSubcategory(drinks.id, QStringLiteral("Tea"), 0));
        // Both rows changed long ago, and newer rows carry the tables' watermarks past them.
        for (const QString& table : {QStringLiteral("categories"), QStringLiteral("subcategories")})
            bed.backend().store().exec(QStringLiteral("UPDATE \"t_%1\" SET doc = json_set(doc, '$.updated_at', ?) WHERE shop_id = ?")
                                           .arg(table),
                                       {QStringLiteral("2020-01-01T00:00:00.000000+00:00"), bed.shopId()});
        // Made after the dates were set back, so these rows are newer than Drinks and Tea. The
        // sync below then moves past 2020, and a pull of recent changes alone would not bring the
        // old rows again.
        const CreatedWrite snacks = runTask(OfflineWrites::createCategory(QStringLiteral("Snacks")));
        runTask(OfflineWrites::createSubcategory(snacks.id, QStringLiteral("Chips"), 0));
        runTask(SyncEngine::syncNow());
        // Confirms the starting state, so that the inactive row seen later is the work of the
        // offline deletion.
        QVERIFY(localRowOf(QStringLiteral("categories"), drinks.id).value(QStringLiteral("is_active")).toBool());

        OfflineWritesBed::goOffline();
        const DeletedWrite deleted = runTask(OfflineWrites::deleteCategory(drinks.id));
        QVERIFY(deleted.result.queued);
        // As in deletionsOffline(), nothing is counted offline, although the server has an item in
        // Drinks.
        QCOMPARE(deleted.inUse, 0);
        QVERIFY(!localRowOf(QStringLiteral("categories"), drinks.id).value(QStringLiteral("is_active")).toBool());

        OfflineWritesBed::goOnline();
        // This one cycle has to push the deletion, notice that the backend kept the category, and
        // restore the rows that were deactivated locally.
        runTask(SyncEngine::syncNow());
        // A refused deletion is settled and leaves the outbox. If it stayed, it would be sent
        // again with each cycle.
        QCOMPARE(Outbox::all().size(), 0);
        // Taking the first row relies on Drinks, which was created before Snacks, being listed
        // first.
        QVERIFY(bed.serverRows(QStringLiteral("categories")).first().toObject().value(QStringLiteral("is_active")).toBool());
        QVERIFY(localRowOf(QStringLiteral("categories"), drinks.id).value(QStringLiteral("is_active")).toBool());
        // The sub-category was deactivated together with its category and has to return with it.
        QVERIFY(localRowOf(QStringLiteral("subcategories"), tea.id).value(QStringLiteral("is_active")).toBool());
        SyncEngine::_reset();
    }

    // Made offline: a category, a sub-category under it and both renamed, then synced. The
    // backend holds the renamed tree, the device-made ids are replaced everywhere, and the
    // items name the new names on both sides.
    void offlineTreeThenSync()
    {
        const QStringList tables{"categories", "subcategories", "items"};
        // The item already names Drinks and Tea, although neither exists as a row yet. This works
        // because items hold names and not ids.
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "A"}, {"category", "Drinks"},
                                                        {"sub_category", "Tea"}}});
        OfflineWritesBed::goOnline();
        // Brings the item into the local database, so that the offline renames below find a row to
        // rewrite.
        bed.sync(tables);
        OfflineWritesBed::goOffline();

        const CreatedWrite category = runTask(OfflineWrites::createCategory(QStringLiteral("Drinks")));
        // Refers to the category by its device-made id, the one place where the two queued
        // creations depend on each other.
        const CreatedWrite sub = runTask(OfflineWrites::createSubcategory(category.id, QStringLiteral("Tea"), 0));
        QVERIFY(runTask(OfflineWrites::renameCategory(category.id, QStringLiteral("Beverages"), QStringLiteral("Drinks"))).queued);
        // The parent is given by its new name, because the rename before has already changed the
        // item to Beverages. With "Drinks" no local item would match.
        QVERIFY(runTask(OfflineWrites::renameSubcategory(QStringLiteral("Beverages"), sub.id, QStringLiteral("Green tea"),
                                                         QStringLiteral("Tea")))
                    .queued);
        const Row renamedLocally = localRowOf(QStringLiteral("items"), bed.itemId(1));
        QCOMPARE(renamedLocally.value(QStringLiteral("category")).toString(), QStringLiteral("Beverages"));
        QCOMPARE(renamedLocally.value(QStringLiteral("sub_category")).toString(), QStringLiteral("Green tea"));
        // Two creations and two renames. The rewritten item adds no entry of its own.
        QCOMPARE(Outbox::pendingCount().value(), 4);

        OfflineWritesBed::goOnline();
        bed.sync(tables);
        QCOMPARE(Outbox::all().size(), 0);

        const QJsonArray serverCategories = bed.serverRows(QStringLiteral("categories"));
        // A single row shows that the rename reached the category just created and did not make a
        // second one.
        QCOMPARE(serverCategories.size(), 1);
        const QJsonObject serverCategory = serverCategories.first().toObject();
        QCOMPARE(serverCategory.value(QStringLiteral("name")).toString(), QStringLiteral("Beverages"));
        // The id is taken from the server's row and serves below as the reference for both the
        // calls and the local copy.
        const QString categoryId = RowValue::text(serverCategory.value(QStringLiteral("id")));
        const QJsonArray serverSubs = bed.serverRows(QStringLiteral("subcategories"));
        QCOMPARE(serverSubs.size(), 1);
        QCOMPARE(serverSubs.first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Green tea"));
        QCOMPARE(RowValue::text(serverSubs.first().toObject().value(QStringLiteral("category_id"))), categoryId);
        const QString subId = RowValue::text(serverSubs.first().toObject().value(QStringLiteral("id")));
        // The entry was queued with the device-made id, so it must have been replaced after the
        // category's push and before this call.
        QCOMPARE(bed.callsOf(QStringLiteral("upsert_subcategory_v1")).first().value(QStringLiteral("p_category_id_text")).toString(),
                 categoryId);
        // The same holds for the rename: it has to wait for the server id that the sub-category's
        // creation brings.
        QCOMPARE(bed.callsOf(QStringLiteral("rename_subcategory_v1")).first().value(QStringLiteral("p_id_text")).toString(), subId);

        // The local copy: the server's ids, no trace of the device-made ones, the renamed item.
        for (const QString& table : tables) {
            for (const Row& row : localRowsOf(table)) {
                // Searching the whole row as text finds a leftover id in whatever field it hides,
                // and the row is printed when the check fails.
                const QByteArray doc = QJsonDocument(row).toJson();
                QVERIFY2(!doc.contains(category.id.toUtf8()) && !doc.contains(sub.id.toUtf8()), doc.constData());
            }
        }
        // Looked up by the server's id, so the row must have been moved to the new key and not
        // merely altered inside.
        const Row localCategory = localRowOf(QStringLiteral("categories"), categoryId);
        QCOMPARE(localCategory.value(QStringLiteral("name")).toString(), QStringLiteral("Beverages"));
        QVERIFY(!localCategory.contains(QStringLiteral("_pending")));
        // The link from sub-category to category has to follow the replaced id, or Tea's successor
        // would hang under a category that no longer exists locally.
        QCOMPARE(RowValue::text(localRowOf(QStringLiteral("subcategories"), subId).value(QStringLiteral("category_id"))),
                 categoryId);
        // The sync must not bring back the old names: the item was pulled as Drinks/Tea earlier
        // and has to keep the renamed pair.
        const Row item = localRowOf(QStringLiteral("items"), bed.itemId(1));
        QCOMPARE(item.value(QStringLiteral("category")).toString(), QStringLiteral("Beverages"));
        QCOMPARE(item.value(QStringLiteral("sub_category")).toString(), QStringLiteral("Green tea"));
        // The test queued no write for the item, so the server's copy changes through the two
        // pushed renames.
        const QJsonObject serverItem = bed.serverRows(QStringLiteral("items")).first().toObject();
        QCOMPARE(serverItem.value(QStringLiteral("category")).toString(), QStringLiteral("Beverages"));
        QCOMPARE(serverItem.value(QStringLiteral("sub_category")).toString(), QStringLiteral("Green tea"));
    }
};

TOLVANE_TEST_MAIN(TestCategoryWrites)
#include "tst_category_writes.moc"
