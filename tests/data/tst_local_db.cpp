/*
 * Tests the local SQLite store: the database wrapper, the table catalogue, upgrades of older
 * files, the coding of JSON rows into typed columns, and the path of a pull. Pulled rows are first
 * staged, then an apply carries out the recorded drops and moves the staged rows into the mirror,
 * leaving the stage empty. Tests that need no file use the in-memory store from init; the others
 * open their own LocalDb on a file in m_dir. The threaded tests use semaphores and SQLite hooks to
 * force the order of events between the UI connection and the pull's connection.
 */
#include "data/doc_fields.h"
#include "data/local_db.h"
#include "data/pulled_page.h"
#include "data/sqlite_db.h"
#include "data/sqlite_error.h"
#include "data/sqlite_transaction.h"
#include "data/table_changes.h"
#include "ground/background_run.h"
#include "ground/failures.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSemaphore>
#include <QThreadPool>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QThread>
#include <QTimeZone>

#include <sqlite3.h>

#include <atomic>

namespace {

// Bad JSON aborts the run, because an empty row from a mistyped literal could let a test pass for
// the wrong reason. Valid JSON that is not an object, such as a list, gives an empty row.
Row obj(const char* json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad JSON in test: %s", json);
    return doc.object();
}

// The case numbers follow the order of the alternatives in SqlValue: 1 whole number, 2 double, 3
// text, 4 bytes. Index 0 is the SQL null and ends in the default as an invalid QVariant. If the
// variant is reordered these cases must follow, or std::get throws.
QVariant toVariant(const SqlValue& v)
{
    switch (v.index()) {
    case 1:
        return QVariant::fromValue(std::get<qint64>(v));
    case 2:
        return QVariant::fromValue(std::get<double>(v));
    case 3:
        return std::get<QString>(v);
    case 4:
        return std::get<QByteArray>(v);
    default:
        return {};
    }
}

QVariant scalar(SqliteDb& db, const QString& sql, const QList<SqlValue>& params = {})
{
    return toVariant(db.scalar(sql, params));
}

// Goes through QVariant, so a null result reads as 0. Where null and 0 must be told apart, use
// scalar and compare the variant.
qint64 count(SqliteDb& db, const QString& sql, const QList<SqlValue>& params = {})
{
    return scalar(db, sql, params).toLongLong();
}

// Reads only the first column of each row, in the order the query gives. Tests that need several
// values join them in SQL, for example id || ':' || is_active, which gives "c1:0".
QStringList texts(SqliteDb& db, const QString& sql)
{
    SqliteStatement s = db.prepare(sql);
    QStringList out;
    while (s.step())
        out << s.columnText(0);
    return out;
}

// Every mirrored row of every table and the schema, so a failed apply can be shown to change nothing.
QStringList mirrorSnapshot(SqliteDb& db)
{
    // The schema is part of the snapshot because a large apply rebuilds indexes, and one lost on
    // the way back would not show in the rows. SQLite's automatic indexes have no SQL text;
    // without COALESCE the null would swallow their whole line.
    QStringList out = texts(db, "SELECT type || ' ' || name || ' ' || COALESCE(sql, '') FROM sqlite_master ORDER BY name");
    for (const SyncTable& t : kSyncTables) {
        // Sorting by the key makes the snapshot independent of where a row sits in the table, so
        // two snapshots differ only when the content does.
        SqliteStatement s = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(t.name, t.pk));
        while (s.step()) {
            QStringList cells;
            for (int c = 0; c < s.columnCount(); ++c)
                cells << toVariant(s.columnValue(c)).toString();
            out << t.name + QLatin1Char(':') + cells.join(QLatin1Char('|'));
        }
    }
    return out;
}

// Reads the given time in the process's zone, so the result depends on the TZ value set in
// initTestCase. In Yangon, 10:00 on 1 May 2024 gives the stamp of 03:30 UTC.
qint64 localMs(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime).toMSecsSinceEpoch();
}

// The optional column is put at the end of the list. There is no seq column in either form: the
// upgrade has to add it and number the waiting writes.
QString oldOutbox(bool withShop)
{
    return QStringLiteral("CREATE TABLE _outbox (id TEXT PRIMARY KEY, kind TEXT NOT NULL, payload TEXT NOT NULL, "
                          "created_at INTEGER NOT NULL, status TEXT NOT NULL DEFAULT 'pending', attempts INTEGER NOT "
                          "NULL DEFAULT 0, last_error TEXT, last_attempt_at INTEGER%1)")
        .arg(withShop ? QStringLiteral(", shop_id TEXT") : QString());
}

// Builds a database as an older release left it. Versions 1 and 2 promoted fewer columns and
// had no shop or order on queued writes; 3 added the outbox's shop; 4 had every table but
// restock_items.is_unavailable and the outbox's seq.
void buildOldFile(const QString& path, int version, bool withOutbox)
{
    // Opened with the bare wrapper, since LocalDb would bring the file to the current version at
    // once. The path must be unused, as the CREATE statements fail on tables that exist.
    SqliteDb db(path);
    db.exec("PRAGMA synchronous = OFF");  // a fixture: no need to wait for the disk
    SqliteTransaction transaction(db);
    QStringList ddl;
    if (version <= 3) {
        ddl << "CREATE TABLE _sync_meta (key TEXT PRIMARY KEY, value TEXT)"
            << "CREATE TABLE items (id TEXT PRIMARY KEY, name_mm TEXT, barcode TEXT, doc TEXT NOT NULL)"
            << "CREATE TABLE categories (id TEXT PRIMARY KEY, name TEXT, doc TEXT NOT NULL)";
        if (version >= 2)
            ddl << "CREATE TABLE restock_items (id TEXT PRIMARY KEY, item_id TEXT, is_done INTEGER, doc TEXT NOT NULL)"
                << "CREATE TABLE _pending_drops (seq INTEGER PRIMARY KEY AUTOINCREMENT, table_name TEXT NOT NULL, "
                   "pk TEXT NOT NULL)"
                << "CREATE TABLE _pull_stage (seq INTEGER PRIMARY KEY AUTOINCREMENT, table_name TEXT NOT NULL, doc "
                   "TEXT NOT NULL)";
        if (version >= 3)
            ddl << "CREATE TABLE _local_photos (item_id TEXT PRIMARY KEY, shop_id TEXT NOT NULL, file_name TEXT NOT "
                   "NULL, taken_at INTEGER NOT NULL, cloud_path TEXT, pending_upload INTEGER NOT NULL DEFAULT 0)";
        if (withOutbox)
            ddl << oldOutbox(version >= 3);
    } else {
        // Version 4 is built from today's statements, without those that mention restock_items or
        // _outbox. That also leaves out their indexes and _outbox_ids, whose name contains
        // _outbox. The two tables are then added by hand in their older form, so a new table in
        // the schema would also appear in this fixture unless it is skipped here.
        for (const QString& s : LocalDb::schemaStatements()) {
            if (s.contains("restock_items") || s.contains("_outbox"))
                continue;
            ddl << s;
        }
        ddl << "CREATE TABLE restock_items (id TEXT PRIMARY KEY, item_id TEXT, supplier_id TEXT, is_done INTEGER, "
               "created_at INTEGER, updated_at INTEGER, doc TEXT NOT NULL)";
        if (withOutbox)
            ddl << oldOutbox(true);
    }
    for (const QString& s : ddl)
        db.exec(s);
    // The upgrade is expected to keep shop_id and forget both sync marks. It empties the mirror,
    // so a mark that survived would make the next pull skip rows that are no longer there.
    db.exec("INSERT INTO _sync_meta VALUES ('shop_id', 'shop-A'), ('last_sync.items', '2024-05-01T00:00:00Z'), "
            "('last_sync_completed_at', '2024-05-01T07:00:00')");
    db.exec("INSERT INTO items (id, name_mm, doc) VALUES ('i1', 'Tea', '{\"id\":\"i1\"}')");
    if (version >= 2)
        db.exec("INSERT INTO restock_items (id, item_id, doc) VALUES ('r1', 'i1', '{\"id\":\"r1\"}')");
    if (withOutbox) {
        // Inserted out of id order: the order of queued writes is their row order.
        const bool hasShop = db.tableColumns("_outbox").contains("shop_id");
        // The ids are chosen so that row order (c, a, b) differs from alphabetical order (a, b,
        // c). An upgrade that numbered the writes by id would be caught.
        for (const char* id : {"op-c", "op-a", "op-b"})
            db.exec(QStringLiteral("INSERT INTO _outbox (id, kind, payload, created_at) VALUES (?, 'checkout', '{}', 1)"),
                    {QString::fromLatin1(id)});
        // Only op-a gets a shop; the other two stay null. After the upgrade this tells a kept
        // value from one filled in from the metadata.
        if (hasShop)
            db.exec("UPDATE _outbox SET shop_id = 'shop-B' WHERE id = 'op-a'");
    }
    // Asks for the table instead of the version, so the row is added wherever the statements above
    // made one: from version 3 on for photos, and in version 4 for the id map.
    if (db.tableExists("_local_photos"))
        db.exec("INSERT INTO _local_photos (item_id, shop_id, file_name, taken_at) VALUES ('i1', 'shop-A', 'p.jpg', 5)");
    if (db.tableExists("_id_map"))
        db.exec("INSERT INTO _id_map VALUES ('local:1', 'customers', 'c-9', 7)");
    // The version is written in the same transaction as the tables and rows, so the file never
    // carries a version number without its content.
    db.setUserVersion(version);
    transaction.commit();
}

}  // namespace

class TstLocalDb : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Replaced for each test, so in-memory tests start empty. Tests on files leave it unused and
    // make a LocalDb of their own.
    std::unique_ptr<LocalDb> m_local;

    SqliteDb& db() { return m_local->_database(); }
    // The folder lives as long as the test object, not one test, so two tests that use the same
    // name would open the same file.
    QString file(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private slots:
    // Runs before the data functions, so the local times that encodeValue_data works out use the
    // same zone as the code under test.
    void initTestCase()
    {
        // A zone away from UTC makes "no zone means local time" observable.
        qputenv("TZ", "Asia/Yangon");
        QVERIFY(m_dir.isValid());
    }

    void init() { m_local = std::make_unique<LocalDb>(QStringLiteral(":memory:")); }
    void cleanup() { m_local.reset(); }

    // ---- SQLite wrapper --------------------------------------------------------------------

    void sqliteBindsEveryType_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("sqlType");
        QTest::newRow("null") << QVariant() << "null";
        // This is 2^53 + 1, the first whole number a double cannot hold. If the value went through
        // a double on its way in or out, it would come back as 9007199254740992.
        QTest::newRow("int64") << QVariant::fromValue(qint64(9007199254740993)) << "integer";
        QTest::newRow("double") << QVariant(2.5) << "real";
        QTest::newRow("text") << QVariant(QStringLiteral("မင်္ဂလာပါ 'x'")) << "text";
        // The length is given because the bytes start with a zero, which would otherwise end the
        // literal at once and give an empty array.
        QTest::newRow("blob") << QVariant(QByteArray("\0\1\2", 3)) << "blob";
    }
    void sqliteBindsEveryType()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, sqlType);
        SqlValue bound;
        // A null variant matches none of the branches, so bound keeps its first alternative and is
        // bound as SQL null.
        if (value.typeId() == QMetaType::LongLong)
            bound = value.toLongLong();
        else if (value.typeId() == QMetaType::Double)
            bound = value.toDouble();
        else if (value.typeId() == QMetaType::QString)
            bound = value.toString();
        else if (value.typeId() == QMetaType::QByteArray)
            bound = value.toByteArray();
        SqliteDb sql(QStringLiteral(":memory:"));
        // The column has no declared type, so SQLite applies no conversion and typeof reports
        // exactly what was bound.
        sql.exec("CREATE TABLE t (v)");
        sql.exec("INSERT INTO t VALUES (?)", {bound});
        QCOMPARE(scalar(sql, "SELECT typeof(v) FROM t").toString(), sqlType);
        QCOMPARE(scalar(sql, "SELECT v FROM t"), value);
    }

    void sqliteErrorsAndTransactions()
    {
        SqliteDb sql(QStringLiteral(":memory:"));
        sql.exec("CREATE TABLE t (k TEXT PRIMARY KEY)");
        try {
            sql.exec("SELECT nope FROM t");
            QFAIL("no error");
        } catch (const SqliteError& e) {
            QVERIFY2(e.message().contains("no such column: nope"), qPrintable(e.message()));
        }
        {
            // A guard that ends without commit undoes its own work. The inner one goes back to its
            // savepoint and takes only 'b' with it; 'a' belongs to the outer transaction and is
            // kept by its commit.
            SqliteTransaction outer(sql);
            sql.exec("INSERT INTO t VALUES ('a')");
            {
                SqliteTransaction inner(sql);  // a savepoint
                QVERIFY(inner.isNested());
                sql.exec("INSERT INTO t VALUES ('b')");
            }  // not committed: only 'b' goes
            outer.commit();
        }
        QCOMPARE(texts(sql, "SELECT k FROM t"), QStringList{"a"});
        {
            SqliteTransaction tx(sql);
            sql.exec("INSERT INTO t VALUES ('c')");
            // SQLite undoes only the failed statement on a key conflict and leaves the transaction
            // open. It is the guard's destructor that removes 'c' and ends the transaction, as the
            // checks below show.
            QVERIFY_THROWS_EXCEPTION(SqliteError, sql.exec("INSERT INTO t VALUES ('a')"));
        }
        QCOMPARE(texts(sql, "SELECT k FROM t"), QStringList{"a"});
        QVERIFY(!sql.inTransaction());
        // A cached statement comes back reset and unbound.
        auto first = sql.cached("SELECT COUNT(*) FROM t WHERE k = ?");
        first->bind(1, QStringLiteral("a"));
        QVERIFY(first->step());
        QCOMPARE(first->columnInt64(0), 1);
        // The same SQL text gives the same statement object, even while first is still held. Its
        // parameter is unbound again, and k = NULL matches no row, so the count is 0 where the
        // bound statement gave 1. After this line first must not be relied on for its old row or
        // binding.
        auto again = sql.cached("SELECT COUNT(*) FROM t WHERE k = ?");
        QCOMPARE(again.get(), first.get());
        QVERIFY(again->step());
        QCOMPARE(again->columnInt64(0), 0);
    }

    // ---- Catalogue and schema --------------------------------------------------------------

    void catalogueHoldsItsInvariants()
    {
        QCOMPARE(kSyncTables.size(), 16);
        // The same size as the list means that no two tables share a name, since a repeated name
        // would take one place in the map.
        QCOMPARE(kSyncTablesByName.size(), 16);
        QCOMPARE(kSyncTables.first().name, "shop_profile");
        QCOMPARE(kSyncTables.last().name, "stock_take_lines");
        // Rules that other code builds on: the map points into the list and not at copies, the key
        // is text, a foreign key is a promoted text column whose target is in the catalogue, and
        // only restock_items is replaced whole by a pull. A new table has to meet them all.
        for (const SyncTable& t : kSyncTables) {
            QCOMPARE(kSyncTablesByName.value(t.name), &t);
            QCOMPARE(t.typeOf(t.pk), ColType::text);
            for (const auto& [column, target] : t.foreignKeys) {
                QCOMPARE(t.typeOf(column), ColType::text);
                QVERIFY2(kSyncTablesByName.contains(target), qPrintable(target));
            }
            QCOMPARE(t.fullRefresh, t.name == "restock_items");
        }
        QVERIFY(!kSyncTablesByName.contains("profiles"));
        QCOMPARE(kSyncTablesByName.value("items")->typeOf(u"expiry_date"), ColType::text);
        // Fields outside the promoted columns live only in the doc, so typeOf has no answer for
        // them. conditionOnAColumnThatIsNotPromotedFails relies on the same field.
        QCOMPARE(kSyncTablesByName.value("items")->typeOf(u"sale_price"), std::nullopt);
    }

    void schemaIsCreated_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("columns");  // name:type, in order
        QTest::newRow("shop_profile") << "shop_profile" << "shop_id:TEXT updated_at:INTEGER doc:TEXT";
        QTest::newRow("subcategories") << "subcategories"
                                       << "id:TEXT name:TEXT category_id:TEXT is_active:INTEGER sort_order:REAL "
                                          "updated_at:INTEGER doc:TEXT";
        QTest::newRow("restock_items") << "restock_items"
                                       << "id:TEXT item_id:TEXT supplier_id:TEXT is_done:INTEGER is_unavailable:INTEGER "
                                          "created_at:INTEGER updated_at:INTEGER doc:TEXT";
        QTest::newRow("stock_movements")
            << "stock_movements"
            << "id:TEXT item_id:TEXT direction:TEXT reason:TEXT customer_id:TEXT supplier_id:TEXT cost_price:REAL "
               "is_reversed:INTEGER reversed_of:TEXT moved_at:INTEGER created_at:INTEGER payment_type:TEXT "
               "due_date:TEXT tender:TEXT updated_at:INTEGER created_by:TEXT doc:TEXT";
        QTest::newRow("_outbox") << "_outbox"
                                 << "id:TEXT kind:TEXT payload:TEXT created_at:INTEGER status:TEXT attempts:INTEGER "
                                    "last_error:TEXT last_attempt_at:INTEGER shop_id:TEXT seq:INTEGER";
        QTest::newRow("_outbox_ids") << "_outbox_ids" << "local_id:TEXT op_id:TEXT";
        QTest::newRow("_pull_stage") << "_pull_stage" << "seq:INTEGER table_name:TEXT doc:TEXT";
        QTest::newRow("_local_photos") << "_local_photos"
                                       << "item_id:TEXT shop_id:TEXT file_name:TEXT taken_at:INTEGER cloud_path:TEXT "
                                          "pending_upload:INTEGER";
        QTest::newRow("_id_map") << "_id_map" << "local_id:TEXT table_name:TEXT server_id:TEXT created_at:INTEGER";
    }
    void schemaIsCreated()
    {
        QFETCH(QString, table);
        QFETCH(QString, columns);
        SqliteStatement info = db().prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table));
        QStringList actual;
        // In the rows of table_info, column 1 is the name and column 2 the declared type. The
        // joined text is compared whole, so a column that is missing, added or moved fails the
        // test.
        while (info.step())
            actual << info.columnText(1) + ':' + info.columnText(2);
        QCOMPARE(actual.join(' '), columns);
    }

    void schemaHasTablesIndexesAndVersion()
    {
        QCOMPARE(db().userVersion(), 5);
        // The 16 mirrored tables and seven private ones make 23. SQLite adds sqlite_sequence by
        // itself for the AUTOINCREMENT keys, so it is left out of the count.
        QCOMPARE(count(db(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'"), 23);
        const QStringList indexes =
            texts(db(), "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name");
        for (const char* name : {"idx_items_name_mm", "idx_items_updated_at", "idx_items_is_deleted_name_mm",
                                 "idx_stock_movements_item_id_direction", "idx_stock_movements_moved_at_reason",
                                 "idx_shop_profile_updated_at", "idx_outbox_created", "idx_outbox_seq", "idx_outbox_next",
                                 "idx_pull_stage_table", "idx_local_photos_pending", "idx_outbox_ids_op"})
            QVERIFY2(indexes.contains(QLatin1String(name)), name);
        QVERIFY(!indexes.contains("idx_items_id"));  // no index on the key
        // One per promoted non-key column, three composite, six private.
        int expected = 3 + 6;
        // The column list includes the key, which gets no index of its own, hence the minus one.
        // The items table has 11 columns and adds 10.
        for (const SyncTable& t : kSyncTables)
            expected += int(t.columns.size()) - 1;
        QCOMPARE(indexes.size(), expected);
        QCOMPARE(texts(db(), "SELECT sql FROM sqlite_master WHERE name = 'idx_items_is_deleted_name_mm'"),
                 QStringList{"CREATE INDEX idx_items_is_deleted_name_mm ON items (is_deleted, name_mm)"});
    }

    // ---- Opening, upgrade and set-back -----------------------------------------------------

    void upgradesOlderFiles_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("withOutbox");
        QTest::addColumn<QStringList>("shops");  // of op-c, op-a, op-b after the upgrade
        // Versions 1 and 2 stored no shop with a write, so all three take the shop from the
        // metadata. From version 3 on the column exists and is left as it is, even where it is
        // null, which the query below shows as an empty text.
        const QStringList allA{"shop-A", "shop-A", "shop-A"};
        const QStringList keptB{"", "shop-B", ""};
        QTest::newRow("v1") << 1 << true << allA;
        QTest::newRow("v2") << 2 << true << allA;
        QTest::newRow("v3 keeps the outbox's shops") << 3 << true << keptB;
        QTest::newRow("v4 keeps the outbox's shops") << 4 << true << keptB;
        QTest::newRow("v2 without an outbox") << 2 << false << QStringList();
        QTest::newRow("v4 without an outbox") << 4 << false << QStringList();
    }
    void upgradesOlderFiles()
    {
        QFETCH(int, version);
        QFETCH(bool, withOutbox);
        QFETCH(QStringList, shops);
        // The data tag is part of the name, so each row of the table upgrades a file of its own.
        const QString path = m_dir.filePath(QStringLiteral("old_%1_%2.db").arg(QTest::currentDataTag()).replace(' ', '_'));
        buildOldFile(path, version, withOutbox);

        LocalDb local(path);
        // The constructor does not open the file. This first use of the database does, and the
        // upgrade runs inside it.
        SqliteDb& sql = local._database();
        QCOMPARE(sql.userVersion(), 5);
        for (const SyncTable& t : kSyncTables) {
            const QStringList columns = sql.tableColumns(t.name);
            for (const QString& c : t.columnNames())
                QVERIFY2(columns.contains(c), qPrintable(t.name + '.' + c));
            QCOMPARE(count(sql, "SELECT COUNT(*) FROM " + t.name), 0);  // the mirror is emptied
        }
        QCOMPARE(texts(sql, "SELECT key || '=' || value FROM _sync_meta"), QStringList{"shop_id=shop-A"});
        // Queued writes keep their order (row order, not id order) and their shop.
        const QStringList order = withOutbox ? QStringList{"op-c", "op-a", "op-b"} : QStringList();
        QCOMPARE(texts(sql, "SELECT id FROM _outbox ORDER BY seq"), order);
        QCOMPARE(texts(sql, "SELECT COALESCE(shop_id, '') FROM _outbox ORDER BY seq"), shops);
        // The numbers start at 1 and have no gaps, given out in the row order of the old table.
        if (withOutbox)
            QCOMPARE(texts(sql, "SELECT seq FROM _outbox ORDER BY seq"), (QStringList{"1", "2", "3"}));
        // Photos and id mappings exist only on the device and cannot be pulled again, so the
        // upgrade carries them over. The expected counts follow which old versions had the tables.
        QCOMPARE(count(sql, "SELECT COUNT(*) FROM _local_photos"), version >= 3 ? 1 : 0);
        QCOMPARE(count(sql, "SELECT COUNT(*) FROM _id_map"), version >= 4 ? 1 : 0);
        // The store is usable at once.
        local.insertLocalRow("restock_items", obj(R"({"id":"r9","is_unavailable":true})"));
        QCOMPARE(count(sql, "SELECT is_unavailable FROM restock_items WHERE id = 'r9'"), 1);
    }

    void setsBackNewerFiles_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("6") << 6;
        QTest::newRow("40") << 40;
    }
    // A file from a newer version is kept as it is, and only its version number goes back to 5.
    // Unlike an upgrade, this leaves the mirrored rows, the sync marks and even unknown tables in
    // place.
    void setsBackNewerFiles()
    {
        QFETCH(int, version);
        const QString path = m_dir.filePath(QStringLiteral("newer_%1.db").arg(version));
        {
            // The inner scope closes this store, so the second one opens the file afresh and meets
            // the raised version number.
            LocalDb first(path);
            first.insertLocalRow("items", obj(R"({"id":"i1"})"));
            first.setMeta("last_sync.items", QStringLiteral("t"));
            first._database().exec("CREATE TABLE future_things (x)");
            first._database().setUserVersion(version);
        }
        LocalDb local(path);
        QCOMPARE(local._database().userVersion(), 5);
        QVERIFY(local.readRow("items", "i1").has_value());
        QCOMPARE(local.getMeta("last_sync.items"), QStringLiteral("t"));
        QVERIFY(local._database().tableExists("future_things"));
    }

    // Puts a view where the upgrade expects a table, so a step fails part of the way. All steps
    // must share one transaction: a file with some of them done and the old version number would
    // meet the same steps again at the next start.
    void failedVersionStepLeavesTheFileAndRetries()
    {
        const QString path = file("broken.db");
        buildOldFile(path, 3, true);
        {
            SqliteDb sql(path);
            sql.exec("DROP TABLE restock_items");
            sql.exec("CREATE VIEW restock_items AS SELECT 'r1' AS id, '{}' AS doc");  // cannot be altered
        }
        LocalDb local(path);
        QVERIFY_THROWS_EXCEPTION(SqliteError, local.init());
        // The failed store must not count as open, or later calls would work on a file that was
        // not upgraded.
        QVERIFY(!local.isOpen());
        {
            SqliteDb sql(path);
            // The old version number, the missing seq column, the surviving item and the absent
            // _id_map together show that nothing from the failed attempt stayed in the file.
            QCOMPARE(sql.userVersion(), 3);
            QVERIFY(!sql.tableColumns("_outbox").contains("seq"));
            QCOMPARE(count(sql, "SELECT COUNT(*) FROM items"), 1);
            QVERIFY(!sql.tableExists("_id_map"));
            // The original table was dropped above, so without the view there is no restock_items
            // at all. The retry has to cope with that as well.
            sql.exec("DROP VIEW restock_items");
        }
        local.init();  // the next use tries again
        QCOMPARE(local._database().userVersion(), 5);
        QCOMPARE(count(local._database(), "SELECT COUNT(*) FROM _outbox"), 3);
    }

    void failedOpenIsForgotten()
    {
        const QString blocker = file("not_a_folder");
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The parent of this path is a plain file, so no folder can be made there and the open
        // must fail.
        LocalDb local(blocker + "/tolvane_offline.db");
        QVERIFY_THROWS_EXCEPTION(AppFailure, local.init());
        QVERIFY(!local.isOpen());
        // Nothing of the failed attempt is kept, so the same object can be given another path and
        // opened.
        local.setPath(file("fine.db"));
        local.init();
        QVERIFY(local.isOpen());
        QVERIFY(LocalDb::defaultPath().endsWith("/tolvane_offline.db"));
    }

    // A file of this version made before the queue-order index existed gets it when it opens,
    // with its waiting writes kept.
    void queueIndexComesToAFileWithout()
    {
        const QString path = file("older.db");
        {
            LocalDb local(path);
            local.init();
            local._database().exec(QStringLiteral("INSERT INTO _outbox (id, kind, payload, created_at, shop_id, seq) "
                                                  "VALUES ('op-a', 'expense', '{}', 1, 'shop-A', 1)"));
            local._database().exec(QStringLiteral("DROP INDEX idx_outbox_next"));
        }
        // The file already carries version 5, so the index cannot come from a version step. It has
        // to be made by work that opening does for a file of the current version too.
        LocalDb local(path);
        local.init();
        QCOMPARE(count(local._database(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_outbox_next'"), 1);
        QCOMPARE(count(local._database(), "SELECT COUNT(*) FROM _outbox"), 1);
    }

    // A big shop's reads go through SQLite's bounded page cache: a memory map of the file would
    // keep every page a read touched in the app's memory (a whole catalogue read, most of it).
    void fileIsReadWithoutAMemoryMap()
    {
        LocalDb local(file("shop.db"));
        local.init();
        QCOMPARE(std::get<qint64>(local._database().scalar(QStringLiteral("PRAGMA mmap_size"))), qint64(0));
    }

    // ---- Metadata and emptying -------------------------------------------------------------

    void metaAndClearMirror()
    {
        QCOMPARE(m_local->getMeta("shop_id"), std::nullopt);
        m_local->setMeta("shop_id", QStringLiteral("shop-A"));
        m_local->setMeta("last_sync.items", QStringLiteral("2024-05-01T00:00:00.000Z"));
        // A second write to the same key replaces the first. Writing nullopt, as done for "gone"
        // below, makes the key read like one that was never set.
        m_local->setMeta("last_sync.items", QStringLiteral("2024-06-01T00:00:00.000Z"));
        QCOMPARE(m_local->getMeta("last_sync.items"), QStringLiteral("2024-06-01T00:00:00.000Z"));
        m_local->setMeta("gone", QStringLiteral("x"));
        m_local->setMeta("gone", std::nullopt);
        QCOMPARE(m_local->getMeta("gone"), std::nullopt);

        m_local->insertLocalRow("items", obj(R"({"id":"i1"})"));
        m_local->insertLocalRow("customers", obj(R"({"id":"c1"})"));
        m_local->recordPendingDrops({{"items", "i1"}});
        m_local->stagePulledRows("items", {obj(R"({"id":"i2"})")});
        db().exec("INSERT INTO _outbox (id, kind, payload, created_at) VALUES ('op', 'checkout', '{}', 1)");
        db().exec("INSERT INTO _id_map VALUES ('local:1', 'customers', 'c-9', 7)");
        db().exec("INSERT INTO _local_photos (item_id, shop_id, file_name, taken_at) VALUES ('i1', 's', 'f', 1)");

        // Splits the database in two. What a pull can bring back goes: mirrored rows, sync marks,
        // pending drops and the stage. What exists only on the device stays: the shop id, queued
        // writes, id mappings and photos. The sum of 3 below is one row in each of the last three
        // tables.
        m_local->clearMirror();
        for (const SyncTable& t : kSyncTables)
            QCOMPARE(count(db(), "SELECT COUNT(*) FROM " + t.name), 0);
        QCOMPARE(texts(db(), "SELECT key FROM _sync_meta"), QStringList{"shop_id"});
        QCOMPARE(m_local->pendingDropCount(), 0);
        QCOMPARE(count(db(), "SELECT COUNT(*) FROM _pull_stage"), 0);
        QCOMPARE(count(db(), "SELECT COUNT(*) FROM _outbox") + count(db(), "SELECT COUNT(*) FROM _id_map")
                     + count(db(), "SELECT COUNT(*) FROM _local_photos"),
                 3);
    }

    // ---- Row codec -------------------------------------------------------------------------

    void encodeValue_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("json");  // the value as JSON text
        QTest::addColumn<QVariant>("stored");
        // The column types travel through the data table as plain ints and are turned back into
        // ColType in the test, so the enum needs no Qt registration.
        const int text = int(ColType::text), number = int(ColType::number), flag = int(ColType::boolean),
                  time = int(ColType::timestamp);
        const auto ll = [](qint64 v) { return QVariant::fromValue(v); };
        QTest::newRow("text of text") << text << R"("Tea")" << QVariant("Tea");
        QTest::newRow("text of whole number") << text << "5" << QVariant("5");
        QTest::newRow("text of fraction") << text << "2.5" << QVariant("2.5");
        QTest::newRow("text of flag") << text << "true" << QVariant("true");
        QTest::newRow("text of null") << text << "null" << QVariant();
        QTest::newRow("number") << number << "3.25" << QVariant(3.25);
        // Text is accepted for a number column if it reads as a number once the spaces around it
        // are gone. Myanmar digits count as digits, so the next row gives 12.
        QTest::newRow("number from text") << number << R"(" 12.5 ")" << QVariant(12.5);
        QTest::newRow("number from Myanmar digits") << number << R"("၁၂")" << QVariant(12.0);
        QTest::newRow("number null") << number << "null" << QVariant();
        QTest::newRow("flag true") << flag << "true" << ll(1);
        QTest::newRow("flag false") << flag << "false" << ll(0);
        QTest::newRow("flag TRUE text") << flag << R"("TRUE")" << ll(1);
        QTest::newRow("flag 0 number") << flag << "0" << ll(0);
        QTest::newRow("flag 1 text") << flag << R"("1")" << ll(1);
        // An unknown word in a flag column is stored as null and raises nothing. A number column
        // is stricter: notANumberFailsTheWholeBatch shows that it throws.
        QTest::newRow("flag other text") << flag << R"("yes")" << QVariant();
        // Stamps are stored in whole milliseconds, so .123456 seconds keeps 123 and loses the last
        // three digits.
        QTest::newRow("time Z with micros") << time << R"("2024-05-01T10:00:00.123456Z")" << ll(1714557600123);
        // 16:30 at six and a half hours ahead of UTC is 10:00 UTC, so this row, the one after it
        // and the one before it agree to the second.
        QTest::newRow("time +06:30") << time << R"("2024-05-01T16:30:00+06:30")" << ll(1714557600000);
        QTest::newRow("time +00:00") << time << R"("2024-05-01T10:00:00+00:00")" << ll(1714557600000);
        QTest::newRow("time no zone is local") << time << R"("2024-05-01T10:00:00")" << ll(localMs(2024, 5, 1, 10, 0));
        QTest::newRow("time date only is local") << time << R"("2024-05-01")" << ll(localMs(2024, 5, 1, 0, 0));
        QTest::newRow("time number cut") << time << "1714557600123.9" << ll(1714557600123);
        // The fraction is cut towards zero, not rounded down: -1.5 becomes -1, where rounding down
        // would give -2.
        QTest::newRow("time negative cut") << time << "-1.5" << ll(-1);
        QTest::newRow("time bad text") << time << R"("soon")" << QVariant();
        QTest::newRow("time flag") << time << "true" << QVariant();
    }
    void encodeValue()
    {
        QFETCH(int, type);
        QFETCH(QString, json);
        QFETCH(QVariant, stored);
        // The value is wrapped in a list because a QJsonDocument holds an object or a list at its
        // root, not a lone value.
        const QJsonValue value = QJsonDocument::fromJson("[" + json.toUtf8() + "]").array().at(0);
        QCOMPARE(toVariant(LocalDb::encodeValue(ColType(type), value)), stored);
    }

    void localTimeDiffersFromUtc()
    {
        // Guards the two "is local" rows above: in Yangon local 10:00 is 03:30 UTC.
        QCOMPARE(localMs(2024, 5, 1, 10, 0), 1714557600000 - 23400000);
    }

    void notANumberFailsTheWholeBatch_data()
    {
        QTest::addColumn<QString>("bad");
        QTest::newRow("word") << R"("abc")";
        QTest::newRow("empty") << R"("")";
        QTest::newRow("flag") << "true";
    }
    void notANumberFailsTheWholeBatch()
    {
        QFETCH(QString, bad);
        QVERIFY_THROWS_EXCEPTION(
            ArgumentError, LocalDb::encodeValue(ColType::number, QJsonDocument::fromJson("[" + bad.toUtf8() + "]")[0]));
        // The first row is valid and comes before the bad one. It must still be missing
        // afterwards, because upsertRows stores a batch whole or not at all.
        const Rows rows{obj(R"({"id":"c1","credit_term_days":30})"),
                        QJsonObject{{"id", "c2"}, {"credit_term_days", QJsonDocument::fromJson("[" + bad.toUtf8() + "]")[0]}}};
        QVERIFY_THROWS_EXCEPTION(ArgumentError, m_local->upsertRows("customers", rows));
        QCOMPARE(m_local->readRow("customers", "c1"), std::nullopt);
    }

    void rowRoundTrip_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("stored");
        // One item with fields in unexpected types, so several conversions are checked on the same
        // row. It also has fields with no column of their own, such as sale_price and extra, which
        // must come back in the doc.
        const char* item = R"({"id":"i1","name_mm":"လက်ဖက်","is_deleted":"TRUE","is_active":1,"barcode":885001,)"
                           R"("created_at":"2024-05-01T16:30:00+06:30","expiry_date":"2025-01-31","sale_price":"1500",)"
                           R"("_pending":true,"_op_id":"op-1","extra":{"a":[1,2]}})";
        QTest::newRow("flag from capital text") << "items" << item << "is_deleted" << QVariant::fromValue(qint64(1));
        QTest::newRow("flag from number") << "items" << item << "is_active" << QVariant::fromValue(qint64(1));
        QTest::newRow("text from number") << "items" << item << "barcode" << QVariant("885001");
        QTest::newRow("time to epoch ms") << "items" << item << "created_at"
                                          << QVariant::fromValue(qint64(1714557600000));
        // expiry_date is a promoted text column, not a timestamp, so a plain date is stored as
        // written and gets no time zone.
        QTest::newRow("date stays text") << "items" << item << "expiry_date" << QVariant("2025-01-31");
        QTest::newRow("missing is null") << "items" << item << "supplier_id" << QVariant();
        QTest::newRow("number from text") << "subcategories" << R"({"id":"s1","sort_order":"3"})" << "sort_order"
                                          << QVariant(3.0);
        QTest::newRow("number key as text") << "shift_sessions" << R"({"id":42,"opened_at":1714557600000.7})"
                                            << "opened_at" << QVariant::fromValue(qint64(1714557600000));
        // The key of this table is shop_id, so the code has to go by SyncTable::pk and not assume
        // a column called id.
        QTest::newRow("shop_profile keyed by shop_id") << "shop_profile" << R"({"shop_id":"S","name":"Shop"})"
                                                       << "shop_id" << QVariant("S");
    }
    void rowRoundTrip()
    {
        QFETCH(QString, table);
        QFETCH(QString, row);
        QFETCH(QString, column);
        QFETCH(QVariant, stored);
        const Row written = obj(row.toUtf8().constData());
        const SyncTable& t = *kSyncTablesByName.value(table);
        m_local->upsertRows(table, {written});
        const QString key = written.value(t.pk).toVariant().toString();  // 42 -> "42"
        QCOMPARE(scalar(db(), QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(column, table, t.pk), {key}), stored);
        // The columns hold converted copies for filtering, while the doc keeps the values as they
        // came: is_deleted is 1 in its column and still "TRUE" in the row read back.
        QCOMPARE(m_local->readRow(table, key), std::optional<Row>(written));  // the doc is the row, whole
    }

    // Two rows with the same key in one batch leave the later one, and it replaces the earlier row
    // entirely, so the "note" field is gone. A row without a key fails the batch, including the
    // valid i2 before it.
    void upsertReplacesWholeRowsAndRejectsKeylessRows()
    {
        m_local->upsertRows("items", {obj(R"({"id":"i1","name_mm":"A","note":"x"})"),
                                      obj(R"({"id":"i1","name_mm":"B"})")});
        QCOMPARE(m_local->readRow("items", "i1"), std::optional<Row>(obj(R"({"id":"i1","name_mm":"B"})")));
        QCOMPARE(count(db(), "SELECT COUNT(*) FROM items"), 1);
        QVERIFY_THROWS_EXCEPTION(ArgumentError, m_local->upsertRows("items", {obj(R"({"id":"i2"})"),
                                                                                obj(R"({"name_mm":"no key"})")}));
        QCOMPARE(m_local->readRow("items", "i2"), std::nullopt);
        m_local->deleteLocalRow("items", "i1");
        QCOMPARE(m_local->readRow("items", "i1"), std::nullopt);
        // Tables without a local copy are left alone.
        m_local->upsertRows("profiles", {obj(R"({"id":"p"})")});
        QCOMPARE(m_local->readRow("profiles", "p"), std::nullopt);
        // A table without a local copy is no error for writes or patches. The call does nothing
        // and reports 0 rows.
        QCOMPARE(m_local->patchLocalRowsWhere("profiles", obj(R"({"id":"p"})"), obj(R"({"a":1})")), 0);
    }

    void patchAndDeleteWhere_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("conditions");
        QTest::addColumn<QString>("patch");  // empty for a delete
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("after");  // id:promoted value of the watched column, by id
        QTest::newRow("patch by name") << "categories" << R"({"name":"Drinks"})" << R"({"is_active":false})" << 2
                                       << QStringList{"c1:0", "c2:0", "c3:1"};
        // The patch gives the flag as text. The column still becomes 0, while the doc keeps the
        // text "false", which the last check of the test compares.
        QTest::newRow("patch by name and flag") << "categories" << R"({"name":"Drinks","is_active":true})"
                                                << R"({"is_active":"false"})" << 2
                                                << QStringList{"c1:0", "c2:0", "c3:1"};
        QTest::newRow("empty patch") << "categories" << R"({"name":"Drinks"})" << "{}" << 0
                                     << QStringList{"c1:1", "c2:1", "c3:1"};
        // Empty conditions match nothing. If they matched everything, a condition lost by a caller
        // would change or delete the whole table.
        QTest::newRow("empty conditions") << "categories" << "{}" << R"({"is_active":false})" << 0
                                          << QStringList{"c1:1", "c2:1", "c3:1"};
        // A null condition does not find rows where the field is missing, and none of the three
        // rows here is touched.
        QTest::newRow("absent value matches nothing") << "categories" << R"({"name":null})" << R"({"x":1})" << 0
                                                      << QStringList{"c1:1", "c2:1", "c3:1"};
        // Both true and "true" count as done, because the condition is compared with the promoted
        // column, where both are stored as 1. Only c3 is left.
        QTest::newRow("delete done lines") << "restock_items" << R"({"is_done":true})" << "" << 2
                                           << QStringList{"c3:0"};
    }
    void patchAndDeleteWhere()
    {
        QFETCH(QString, table);
        QFETCH(QString, conditions);
        QFETCH(QString, patch);
        QFETCH(int, result);
        QFETCH(QStringList, after);
        m_local->upsertRows("categories", {obj(R"({"id":"c1","name":"Drinks","is_active":true,"keep":"k"})"),
                                           obj(R"({"id":"c2","name":"Drinks","is_active":true})"),
                                           obj(R"({"id":"c3","name":"Snacks","is_active":true})")});
        m_local->upsertRows("restock_items", {obj(R"({"id":"c1","is_done":true})"), obj(R"({"id":"c2","is_done":"true"})"),
                                              obj(R"({"id":"c3","is_done":false})")});
        const Row where = obj(conditions.toUtf8().constData());
        // An empty patch text stands for a delete. It is not the same as "{}", which is a patch
        // without fields and changes nothing.
        const int n = patch.isEmpty() ? m_local->deleteLocalRowsWhere(table, where)
                                      : m_local->patchLocalRowsWhere(table, where, obj(patch.toUtf8().constData()));
        QCOMPARE(n, result);
        const QString column = table == "categories" ? "is_active" : "is_done";
        QCOMPARE(texts(db(), QStringLiteral("SELECT id || ':' || %1 FROM %2 ORDER BY id").arg(column, table)), after);
        if (table == "categories" && result > 0) {
            // c1 carries a field the patch does not name, which shows that a patch merges into the
            // doc instead of replacing it.
            const Row c1 = *m_local->readRow("categories", "c1");
            QCOMPARE(c1.value("keep").toString(), "k");  // the other fields stay
            QCOMPARE(c1.value("is_active"), obj(patch.toUtf8().constData()).value("is_active"));
        }
    }

    // Conditions run on promoted columns. A field that lives only in the doc is refused with a
    // message that says what to add, so the caller learns of the mistake instead of getting 0
    // rows. The patch itself may hold any field, promoted or not.
    void conditionOnAColumnThatIsNotPromotedFails()
    {
        const QString expected = "\"sale_price\" is not a promoted column on \"items\", so it cannot be filtered on. "
                                 "Add it to that table in kSyncTables first.";
        for (int i = 0; i < 2; ++i) {
            try {
                if (i == 0)
                    m_local->patchLocalRowsWhere("items", obj(R"({"sale_price":1})"), obj(R"({"a":1})"));
                else
                    m_local->deleteLocalRowsWhere("items", obj(R"({"sale_price":1})"));
                QFAIL("no failure");
            } catch (const ArgumentError& e) {
                QCOMPARE(e.message(), expected);
            }
        }
    }

    // ---- Pending drops and the pull stage --------------------------------------------------

    void applyStagedPull_data()
    {
        QTest::addColumn<QString>("localRows");  // table:json per line, written before
        QTest::addColumn<QString>("drops");      // table:pk per line
        QTest::addColumn<QString>("staged");     // table:json per line
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<int>("written");
        QTest::addColumn<QStringList>("mirror");  // table:id:name of every mirrored row, sorted

        // Traced: the drop removes i1, the drop for an unknown table is recorded like the other
        // and then discarded, i2 is added and i9 is overwritten. Two staged rows are written, and
        // no drop is left.
        QTest::newRow("drops then staged rows")
            << "items:{\"id\":\"i1\",\"name\":\"sent\",\"_pending\":true}\nitems:{\"id\":\"i9\",\"name\":\"old\"}"
            << "items:i1\nnot_a_table:x"
            << "items:{\"id\":\"i2\",\"name\":\"a\"}\nitems:{\"id\":\"i9\",\"name\":\"new\"}"
            << QStringList{"items"} << 2 << QStringList{"items:i2:a", "items:i9:new"};
        // Shows why drops come before staged rows. In the other order the drop would delete the
        // server's copy that had just been written, and i1 would be missing until a later pull.
        QTest::newRow("dropped row comes back from the server")
            << "items:{\"id\":\"i1\",\"name\":\"local\",\"_pending\":true}" << "items:i1"
            << "items:{\"id\":\"i1\",\"name\":\"server\"}" << QStringList{"items"} << 1
            << QStringList{"items:i1:server"};
        // The result counts staged rows, not keys: both versions of c1 are written in stage order,
        // so the count is 2 while one row remains.
        QTest::newRow("later stage wins on the same key")
            << "" << "" << "categories:{\"id\":\"c1\",\"name\":\"first\"}\ncategories:{\"id\":\"c1\",\"name\":\"second\"}"
            << QStringList{"categories"} << 2 << QStringList{"categories:c1:second"};
        // Only tables named in the call are written. The stage is emptied all the same, so the
        // categories row is gone and will not turn up in a later apply.
        QTest::newRow("tables outside the set are discarded")
            << "" << "" << "categories:{\"id\":\"c1\",\"name\":\"x\"}\nitems:{\"id\":\"i1\",\"name\":\"y\"}"
            << QStringList{"items"} << 1 << QStringList{"items:i1:y"};
        // In a full refresh a row missing from the stage is deleted, as r2 is, unless it is marked
        // _pending. The queued r1 also wins over the server's version, though the staged r1 is
        // part of the count of 2.
        QTest::newRow("full refresh keeps unsent lines")
            << "restock_items:{\"id\":\"r1\",\"name\":\"queued\",\"_pending\":true}\n"
               "restock_items:{\"id\":\"r2\",\"name\":\"deleted on server\"}"
            << "" << "restock_items:{\"id\":\"r1\",\"name\":\"server\"}\nrestock_items:{\"id\":\"r3\",\"name\":\"new\"}"
            << QStringList{"restock_items"} << 2 << QStringList{"restock_items:r1:queued", "restock_items:r3:new"};
        // A _pending value of false is treated like no mark at all. An empty answer for a
        // full-refresh table is a real answer: the server has no lines, so the table is emptied.
        QTest::newRow("full refresh with nothing staged empties the table")
            << "restock_items:{\"id\":\"r2\",\"name\":\"sent\",\"_pending\":false}" << "" << ""
            << QStringList{"restock_items"} << 0 << QStringList();
        // A staged row without a key is skipped and not counted, while upsertRows throws for one.
        // One bad row from the backend must not block the rest of the pull.
        QTest::newRow("staged row without a key is left out")
            << "" << "" << "items:{\"name\":\"keyless\"}\nitems:{\"id\":\"i1\",\"name\":\"ok\"}" << QStringList{"items"}
            << 1 << QStringList{"items:i1:ok"};
    }
    void applyStagedPull()
    {
        QFETCH(QString, localRows);
        QFETCH(QString, drops);
        QFETCH(QString, staged);
        QFETCH(QStringList, tables);
        QFETCH(int, written);
        QFETCH(QStringList, mirror);
        const auto lines = [](const QString& text) { return text.split('\n', Qt::SkipEmptyParts); };
        // The first section is the table name. The second takes everything after the first colon,
        // so the colons inside the JSON stay in place.
        for (const QString& line : lines(localRows))
            m_local->insertLocalRow(line.section(':', 0, 0), obj(line.section(':', 1).toUtf8().constData()));
        QList<PendingDrop> pending;
        for (const QString& line : lines(drops))
            pending << PendingDrop{line.section(':', 0, 0), line.section(':', 1)};
        m_local->recordPendingDrops(pending);
        QCOMPARE(m_local->pendingDropCount(), int(pending.size()));
        for (const QString& line : lines(staged)) {
            // Stage the keyless row raw: staging takes whatever the backend sent.
            m_local->stagePulledRows(line.section(':', 0, 0), {obj(line.section(':', 1).toUtf8().constData())});
        }

        QCOMPARE(m_local->applyStagedPull(QSet<QString>(tables.begin(), tables.end())), written);
        QStringList actual;
        // Rows are listed in catalogue order and then by key, and their content is taken from the
        // doc, so the expected lists can use fields that have no column.
        for (const SyncTable& t : kSyncTables) {
            SqliteStatement s = db().prepare(QStringLiteral("SELECT doc FROM %1 ORDER BY %2").arg(t.name, t.pk));
            while (s.step()) {
                const Row r = QJsonDocument::fromJson(s.columnUtf8(0)).object();
                actual << t.name + ':' + r.value("id").toString() + ':' + r.value("name").toString();
            }
        }
        QCOMPARE(actual, mirror);
        QCOMPARE(m_local->pendingDropCount(), 0);
        QCOMPARE(count(db(), "SELECT COUNT(*) FROM _pull_stage"), 0);
    }

    // The 1,200 items get sequence numbers in two runs of 700 and 500 with a categories row
    // between them. An apply that took the numbers of one table as unbroken would lose or repeat
    // rows at the gap. The result of 1,201 includes that extra row.
    void applyWritesLargeStagesInPages()
    {
        Rows rows;
        for (int i = 0; i < 1200; ++i)
            rows << QJsonObject{{"id", QStringLiteral("i%1").arg(i, 4, 10, QLatin1Char('0'))}, {"is_deleted", false}};
        m_local->stagePulledRows("items", rows.mid(0, 700));
        m_local->stagePulledRows("categories", {obj(R"({"id":"c1"})")});  // interleaved with other tables
        m_local->stagePulledRows("items", rows.mid(700));
        QCOMPARE(m_local->applyStagedPull({"items", "categories"}), 1201);
        QCOMPARE(count(db(), "SELECT COUNT(*) FROM items WHERE is_deleted = 0"), 1200);
    }

    // On a file the apply runs on a worker thread, in one transaction while no write waits for
    // it: the event loop turns while it runs and sees the copy before or after the pull, never
    // half of it; the rows written are announced once it has committed. A failed apply reaches
    // the caller and changes nothing. (A write made meanwhile: counterWriteGoesThroughALongApply.)
    void applyInBackgroundLetsTheEventLoopRun()
    {
        LocalDb local(file("background.db"));
        // 300 Myanmar characters take 900 bytes in UTF-8. The long text makes the apply last long
        // enough for the timer to fire during it.
        const QString note(300, QChar(0x1000));
        Rows rows;
        for (int i = 0; i < 4000; ++i)
            rows << QJsonObject{{"id", QStringLiteral("i%1").arg(i, 5, 10, QLatin1Char('0'))}, {"note", note}, {"is_deleted", false}};
        local.upsertRows("items", rows);
        // The staged rows differ from the local ones by this field alone, so counting it tells how
        // much of the pull a reader can see.
        for (Row& row : rows)
            row.insert("name_mm", "pulled");
        local.stagePulledRows("items", rows.mid(0, 3000));
        SqliteDb& ui = local._database();
        QList<qint64> seen;
        QTimer tick;
        // With an interval of 0 the timer fires on each turn of the event loop. It reads through
        // the UI connection while the worker writes through the other one.
        tick.setInterval(0);
        connect(&tick, &QTimer::timeout, this,
                [&] { seen << count(ui, "SELECT COUNT(*) FROM items WHERE json_extract(doc, '$.name_mm') = 'pulled'"); });
        QSignalSpy announced(&TableChanges::instance(), &TableChanges::rowsChanged);
        tick.start();
        QCOMPARE(runTask(local.applyStagedPullInBackground({"items"}, std::nullopt)), 3000);
        tick.stop();
        QVERIFY(!seen.isEmpty());
        for (const qint64 pulled : std::as_const(seen))
            QVERIFY2(pulled == 0 || pulled == 3000, qPrintable(QString::number(pulled)));
        QCOMPARE(count(ui, "SELECT COUNT(*) FROM items WHERE json_extract(doc, '$.name_mm') = 'pulled'"), 3000);
        // Waits for the signal instead of checking at once, since it may be delivered on a later
        // turn of the event loop than the task's result. One announcement has to carry all 3,000
        // keys.
        QTRY_VERIFY(std::any_of(announced.cbegin(), announced.cend(), [](const QList<QVariant>& args) {
            return args.at(0).value<TableChanges::ChangedRows>().keysOf("items").size() == 3000;
        }));

        // The second apply has a valid item and a movement whose cost_price is not a number. The
        // item must not appear either, because both tables belong to the same apply.
        local.stagePulledRows("items", {obj(R"({"id":"i00001","name_mm":"again"})")});
        local.stagePulledRows("stock_movements", {obj(R"({"id":"m1","cost_price":"lots"})")});
        const QStringList before = mirrorSnapshot(ui);
        const auto failing = [&local] { runTask(local.applyStagedPullInBackground({"items", "stock_movements"})); };
        QVERIFY_THROWS_EXCEPTION(AppFailure, failing());
        QCOMPARE(mirrorSnapshot(ui), before);
    }

    // The log an apply on a worker grew is written back and cut on that worker: the counter's
    // next write (the pull's watermarks, a sale) finds it empty, with nothing to cut on the UI
    // thread. The rows stand in the file, and the write after it goes through as ever.
    void applyInBackgroundLeavesNoLogToCut()
    {
        LocalDb local(file("apply_log.db"));
        const QString note(300, QChar(0x1000));
        Rows rows;
        for (int i = 0; i < 2000; ++i)
            rows << QJsonObject{{"id", QStringLiteral("l%1").arg(i, 5, 10, QLatin1Char('0'))}, {"note", note}, {"is_deleted", false}};
        local.upsertRows("items", rows.mid(0, 10));
        local.stagePulledRows("items", rows);
        const QFileInfo log(local.path() + QStringLiteral("-wal"));
        QCOMPARE(runTask(local.applyStagedPullInBackground({"items"}, std::nullopt)), 2000);
        // A new QFileInfo is made here because an existing one may answer from values it read
        // earlier. The size must be 0 before any further write, which shows that the worker
        // emptied the log and not the next writer.
        QCOMPARE(QFileInfo(log.filePath()).size(), 0);
        local.setMeta("last_sync.items", "2026-12-17T10:00:00.000000+00:00");
        QCOMPARE(count(local._database(), "SELECT COUNT(*) FROM items"), 2000);
        QCOMPARE(local.getMeta("last_sync.items"), std::optional<QString>("2026-12-17T10:00:00.000000+00:00"));
    }

    // A pulled page is staged on a worker through the pull's connection: while that connection is
    // busy (held here by another thread) the event loop goes on, and the page itself can be read
    // anew at once (the next answer); once the connection is free, the page staged is the one
    // handed over, its rows as they came.
    void pageStagedOnAWorkerLetsTheEventLoopRun()
    {
        LocalDb local(file("stage_background.db"));
        // Emptying the stage has no rows to remove here. It is called so that the pull's
        // connection is already open when the other thread takes hold of it.
        local.clearPullStage();  // the pull's connection, opened here
        PulledPage page;
        QVERIFY(page.read(R"([{"id":"s1","name_mm":"one","is_deleted":false},{"id":"s2","name_mm":"two","is_deleted":false}])"));
        QSemaphore held;
        QSemaphore release;
        QThreadPool other;
        // The other thread keeps the pull's connection until release is signalled. Through held,
        // the test goes on only when the connection is really taken.
        other.start([&] {
            local._onPullConnection([&](SqliteDb&) {
                held.release();
                release.acquire();
            });
        });
        held.acquire();
        QCoro::Task<> staging = local.stagePulledPageInBackground("items", page);
        // The page object is filled again while its first content still waits to be staged. The
        // task must therefore hold that content itself and not look into the page later.
        QVERIFY(page.read(R"([{"id":"s3","name_mm":"three","is_deleted":false}])"));
        int ticks = 0;
        QTimer tick;
        tick.setInterval(1);
        connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
        tick.start();
        // The connection is freed from the event loop. If staging blocked this thread, the timer
        // could not fire and the test would not get past the next line.
        QTimer::singleShot(60, this, [&release] { release.release(); });
        runTask(std::move(staging));
        tick.stop();
        // A 1 ms timer over about 60 ms should tick far more than five times. The low bound leaves
        // room for a slow machine.
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        QCOMPARE(local.applyStagedPull({"items"}), 2);
        QCOMPARE(texts(local._database(), "SELECT json_extract(doc, '$.name_mm') FROM items ORDER BY id"),
                 (QStringList{"one", "two"}));
        // The other thread uses the semaphores and the store by reference, so it has to end before
        // they go out of scope.
        other.waitForDone();
    }

    // The copy is emptied (a sign-out, another shop) while an apply asked for before waits for a
    // worker of the busy pool: the worker gets its turn while the copy is being emptied and waits
    // for the database; once the emptying has committed it writes nothing of its stage into the
    // emptied copy, and the stage is gone.
    void applyAskedBeforeAClearWritesNothingAfterIt()
    {
        LocalDb local(file("cleared.db"));
        Rows rows;
        for (int i = 0; i < 10; ++i)
            rows << QJsonObject{{"id", QStringLiteral("x%1").arg(i)}, {"name_mm", "of shop X"}, {"is_deleted", false}};
        local.upsertRows("items", rows.mid(0, 3));
        local.stagePulledRows("items", rows);

        // The pull's connection tells when its apply finds the database held by the emptying.
        QSemaphore applyWaits;
        local._onPullConnection([&applyWaits](SqliteDb& db) {
            // SQLite calls this handler when it finds the database locked. The first call signals
            // applyWaits, and returning 1 after a short sleep makes SQLite try again instead of
            // giving up with a busy error.
            sqlite3_busy_handler(
                db.handle(),
                [](void* waits, int tries) -> int {
                    if (tries == 0)
                        static_cast<QSemaphore*>(waits)->release();
                    sqlite3_sleep(1);
                    return 1;
                },
                &applyWaits);
        });
        // Every worker of the app's work pool is busy: the apply waits for one.
        QThreadPool* pool = &BackgroundRun::pool();
        const int workers = pool->maxThreadCount();
        QSemaphore poolFree;
        // Each task blocks one worker until poolFree has a permit for it. With all of them taken,
        // the apply asked for below can only queue.
        for (int i = 0; i < workers; ++i)
            pool->start([&poolFree] { poolFree.acquire(); });
        QCoro::Task<int> apply = local.applyStagedPullInBackground({"items"});

        // As the emptying commits, the pool is freed and the apply reaches the database.
        struct AtCommit {
            // Shared with the commit hook, which is a plain C callback and gets its data through
            // one pointer. The fired flag limits the work to the first commit.
            QSemaphore* poolFree;
            int workers;
            QSemaphore* applyWaits;
            bool fired = false;
            bool applyWaited = false;
        } atCommit{&poolFree, workers, &applyWaits};
        // The hook runs inside the commit, while the emptying still holds the database. Freeing
        // the workers here and waiting until the apply meets the lock fixes the order: the apply
        // has started, but cannot write until the mirror is empty. Returning 0 lets the commit go
        // through; another value would turn it into a rollback.
        sqlite3_commit_hook(
            local._database().handle(),
            [](void* arg) -> int {
                auto* at = static_cast<AtCommit*>(arg);
                if (!at->fired) {
                    at->fired = true;
                    at->poolFree->release(at->workers);
                    // Waits at most 20 seconds, so an apply that never reaches the lock fails the
                    // check below instead of hanging the run.
                    at->applyWaited = at->applyWaits->tryAcquire(1, 20000);
                }
                return 0;
            },
            &atCommit);
        local.clearMirror();
        // The hook points at a local struct, so it is removed as soon as the emptying is done.
        sqlite3_commit_hook(local._database().handle(), nullptr, nullptr);
        QVERIFY(atCommit.fired);
        QVERIFY(atCommit.applyWaited);

        // The apply was asked for before the emptying, with ten rows staged, yet it reports 0 and
        // the table stays empty. Rows of the former shop must not come back after a sign-out.
        QCOMPARE(runTask(std::move(apply)), 0);
        QCOMPARE(count(local._database(), "SELECT COUNT(*) FROM items"), 0);
        local._onPullConnection([](SqliteDb& db) { QCOMPARE(count(db, "SELECT COUNT(*) FROM _pull_stage"), 0); });
        pool->waitForDone();
    }

    // A long apply on the pull's worker lets a write at the counter through at once, whether it
    // writes changed rows over a full table or fills an empty one (its indexes built after): the
    // write returns while the apply is still under way, not when it has ended. The row written
    // at the counter is kept over the pull's older copy of it, and the rest of the pull is
    // applied after it. Emptying the mirror meanwhile stops the apply where it is.
    void counterWriteGoesThroughALongApply_data()
    {
        QTest::addColumn<bool>("tableHeldRows");
        QTest::newRow("changed rows over a full table") << true;
        QTest::newRow("an empty table filled") << false;
    }
    void counterWriteGoesThroughALongApply()
    {
        QFETCH(bool, tableHeldRows);
        constexpr int kRows = 40000;
        LocalDb local(file(tableHeldRows ? "long-apply-full.db" : "long-apply-empty.db"));
        const QString note(300, QChar(0x1000));
        Rows rows;
        for (int i = 0; i < kRows; ++i)
            rows << QJsonObject{{"id", QStringLiteral("i%1").arg(i, 6, 10, QLatin1Char('0'))}, {"note", note}, {"is_deleted", false}};
        // Decides which way the apply works. With 41,000 rows present and 40,000 staged, it writes
        // them one by one into the existing indexes; with an empty table it fills the rows first
        // and builds the indexes afterwards.
        if (tableHeldRows) {
            // More rows than the pull brings: it writes them one by one into the indexes.
            Rows held = rows;
            for (int i = 0; i < 1000; ++i)
                held << QJsonObject{{"id", QStringLiteral("x%1").arg(i)}, {"is_deleted", false}};
            local.upsertRows("items", held);
        }
        for (Row& row : rows)
            row.insert("name_mm", "pulled");
        SqliteDb& ui = local._database();
        // Increased on the worker by the update hook and read on this thread, hence atomic. SQLite
        // calls the hook once for each row inserted, updated or deleted through that connection.
        std::atomic<int> written{0};
        const auto countWrites = [](void* n, int, const char*, const char*, sqlite3_int64) { ++*static_cast<std::atomic<int>*>(n); };
        local._onPullConnection([&](SqliteDb& pull) { sqlite3_update_hook(pull.handle(), countWrites, &written); });
        // Waits until the apply has written 1,000 rows, so the next step surely falls into the
        // middle of it. After 60 seconds it gives up and returns false.
        const auto applyUnderWay = [&] {
            QElapsedTimer waited;
            waited.start();
            while (written.load() < 1000 && waited.elapsed() < 60000)
                QThread::msleep(1);
            return written.load() >= 1000;
        };

        // A write at the counter: the pull's copy of that item comes late in the stage.
        local.stagePulledRows("items", rows);
        written = 0;  // the staging's own writes
        QCoro::Task<int> apply = local.applyStagedPullInBackground({"items"}, std::nullopt);
        QVERIFY(applyUnderWay());
        QElapsedTimer took;
        took.start();
        // This is row 39,990 of 40,000, so the apply has not reached it yet when the counter
        // writes it. When it gets there, it must find the newer local row and leave it.
        local.insertLocalRow("items", obj(R"({"id":"i039990","name_mm":"typed at the counter","is_deleted":false})"));
        const qint64 tookMs = took.elapsed();
        // Judged by progress, not by time: if fewer rows than the whole stage were written when
        // the call returned, the write did not wait for the end. That holds on slow and fast
        // machines alike.
        QVERIFY2(written.load() < kRows, qPrintable(QStringLiteral("the write waited %1 ms, for the whole apply").arg(tookMs)));
        qInfo("the counter's write took %lld ms", tookMs);
        // One less than staged, because the row typed at the counter was kept and the pull's copy
        // of it skipped.
        QCOMPARE(runTask(std::move(apply)), kRows - 1);
        QCOMPARE(count(ui, "SELECT COUNT(*) FROM items WHERE json_extract(doc, '$.name_mm') = 'pulled'"), kRows - 1);
        QCOMPARE(local.readRow("items", "i039990")->value("name_mm").toString(), QStringLiteral("typed at the counter"));
        // With the full table, the 1,000 extra rows that the pull does not name are still there.
        // Items are not refreshed whole, so absence from a pull does not delete a row.
        QCOMPARE(count(ui, "SELECT COUNT(*) FROM items"), kRows + (tableHeldRows ? 1000 : 0));

        // The mirror emptied during the apply (a sign-out): it stops, and nothing comes back.
        rows = rows.mid(0, kRows / 2);
        for (Row& row : rows)
            row.insert("name_mm", "pulled again");
        local.stagePulledRows("items", rows);
        // Staging went through the same connection and was counted by the hook, so the counter
        // starts again at 0 before the apply.
        written = 0;
        QCoro::Task<int> stopped = local.applyStagedPullInBackground({"items"}, std::nullopt);
        QVERIFY(applyUnderWay());
        local.clearMirror();
        // Fewer than 20,000 writes show that clearMirror got in between two parts of the apply.
        // The empty table below shows that the apply did not carry on afterwards.
        QVERIFY2(written.load() < kRows / 2, "the mirror was emptied only after the whole apply");
        runTask(std::move(stopped));
        QCOMPARE(count(ui, "SELECT COUNT(*) FROM items"), 0);
        // The hook holds the address of a local counter and is removed before that counter goes
        // out of scope.
        local._onPullConnection([](SqliteDb& pull) { sqlite3_update_hook(pull.handle(), nullptr, nullptr); });
    }

    // Only the drops recorded before the pull began fetching are applied; a later drop waits for
    // the next pull, unless this pull staged the server's copy of its row.
    void applyKeepsDropsRecordedDuringTheFetch()
    {
        m_local->upsertRows("sales_receipts", {obj("{\"id\":\"before\"}"), obj("{\"id\":\"during\"}"),
                                               obj("{\"id\":\"during-staged\",\"_op_id\":\"o\"}")});
        m_local->recordPendingDrops({{"sales_receipts", "before"}});
        // The mark is the number of the last drop recorded before the fetch. The apply takes drops
        // up to the mark; a later one may belong to a row the server did not know of when it
        // answered.
        const qint64 mark = m_local->lastPendingDropSeq();
        // Three drops after the mark: one with no staged row, which has to wait, one whose row the
        // pull did bring, and one for a table without a local copy. Only the first is still
        // recorded after the apply.
        m_local->recordPendingDrops({{"sales_receipts", "during"}, {"sales_receipts", "during-staged"}, {"profiles", "p"}});
        m_local->stagePulledRows("sales_receipts", {obj("{\"id\":\"during-staged\",\"receipt_no\":\"R-1\"}")});
        QCOMPARE(m_local->applyStagedPull({"sales_receipts"}, mark), 1);
        QVERIFY(!m_local->readRow("sales_receipts", "before"));
        QVERIFY(m_local->readRow("sales_receipts", "during"));
        // The local row was dropped and replaced by the staged one, which is known by its
        // receipt_no.
        QCOMPARE(m_local->readRow("sales_receipts", "during-staged")->value("receipt_no").toString(), QStringLiteral("R-1"));
        QCOMPARE(texts(db(), "SELECT pk FROM _pending_drops"), QStringList{"during"});
        // The next pull applies it.
        QCOMPARE(m_local->applyStagedPull({"sales_receipts"}, m_local->lastPendingDropSeq()), 0);
        QVERIFY(!m_local->readRow("sales_receipts", "during"));
        QCOMPARE(m_local->pendingDropCount(), 0);
    }

    // The apply reads the promoted fields straight out of each staged text. Whatever the text
    // holds, every column must store what encodeValue makes of the field as DocFields reads it
    // (the same types, absent and null alike, numbers, flags, times, texts byte for byte), the
    // text itself is kept unchanged, and a text without a key is left out.
    void applyStoresTheDecodedFields_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("doc");
        const auto row = [](const char* name, const char* table, const QByteArray& doc) {
            QTest::newRow(name) << QString::fromLatin1(table) << doc;
        };
        row("plain item", "items",
            R"({"barcode":"8850000000001","category":"Drinks","created_at":"2024-05-01T10:00:00.000000Z","custom_fields":{"a":1},"expiry_date":"2025-06-30","id":"i1","is_active":true,"is_deleted":false,"name_mm":"ကော်ဖီ","sub_category":"Hot","supplier_id":null,"updated_at":"2024-05-01T10:00:00.123456+06:30"})");
        row("spaces and new lines", "items",
            " {\n \"id\" : \"i2\" ,\t\"is_active\" : true , \"created_at\" : \"2024-05-01T10:00:00Z\" } ");
        // Text columns get a flag, numbers, an object and a list; the flag columns get texts; the
        // time columns get numbers. Reading straight from the text must convert them just as the
        // decoder does.
        row("fields of other types", "items",
            R"({"id":"i3","barcode":8850000000002,"category":true,"sub_category":1.5,"supplier_id":-0,"expiry_date":{"y":[1,2]},"name_mm":["a"],"is_deleted":"TRUE","is_active":"0","created_at":1714557600123.9,"updated_at":-5})");
        row("flags in words and numbers", "items",
            R"({"id":"i4","is_deleted":"yes","is_active":1,"barcode":"","category":"False"})");
        // The escape stands for the letter e, so the first flag reads "True" once decoded. A
        // reader that compared the raw characters would miss it.
        row("a flag with an escape", "items", "{\"id\":\"i5\",\"is_deleted\":\"Tru\\u0065\",\"is_active\":\"ｔrue\"}");
        row("flags in other letters", "items", R"({"id":"i16","is_deleted":"ｔrue","is_active":"ＴRUE","category":"ｔrue"})");
        row("times of every form", "items",
            R"({"id":"i6","created_at":"2024-05-01 10:00:00","updated_at":" 2024-05-01T10:00:00,5Z ","expiry_date":"2024-05-01"})");
        row("times that are no times", "items",
            R"({"id":"i7","created_at":"soon","updated_at":"２０２４-05-01T10:00:00Z"})");
        row("a time longer than any stamp", "items",
            R"({"id":"i8","created_at":"2024-05-01T10:00:00.123456789012345678901234567890123456789012345678901234567890Z","updated_at":"2024-05-01"})");
        row("escaped texts", "items",
            "{\"id\":\"i\\\"9\",\"name_mm\":\"\\u1000\\u102c \\\"x\\\"\\\\\",\"category\":\"a\\/b\",\"sub_category\":\"\\ud83d\\ude00\"}");
        // Holds a byte order mark at the start and in the middle of a text, a byte that is not
        // UTF-8, the code point U+FFFF and an encoded surrogate. The literal is split before "BOM
        // first" because B is a hex digit and would become part of the escape.
        row("texts QString reads differently", "items",
            QByteArray("{\"id\":\"i10\",\"name_mm\":\"\xef\xbb\xbf" "BOM first\",\"category\":\"BOM \xef\xbb\xbf inside\","
                       "\"sub_category\":\"bad \xff byte\",\"barcode\":\"\xef\xbf\xbf\",\"supplier_id\":\"\xed\xa0\x80\"}"));
        row("a repeated key gives its last value", "items",
            R"({"id":"i11","name_mm":"first","is_active":false,"name_mm":"last","is_active":"true"})");
        row("a number as the key", "items", R"({"id":42,"name_mm":"n"})");
        // An empty text is still a key, so this row is stored. Only a null or missing key leaves a
        // row out, as in the two rows further down.
        row("an empty key", "items", R"({"id":"","name_mm":"e"})");
        row("an escaped key name", "items", "{\"i\\u0064\":\"i12\",\"name_mm\":\"x\"}");
        row("a null key", "items", R"({"id":null,"name_mm":"x"})");
        row("no key", "items", R"({"name_mm":"x"})");
        row("a list", "items", R"([{"id":"i13"}])");
        row("no JSON", "items", "id=i14");
        row("cut short", "items", R"({"id":"i15","name_mm":)");
        row("numbers in texts", "subcategories",
            R"({"id":"s1","sort_order":" ၁၂ ","is_active":"1","category_id":7})");
        row("numbers of every form", "subcategories", R"({"id":"s2","sort_order":-12.5e2,"updated_at":"2024-05-01T10:00:00-03:00"})");
        // The number is 2^53 + 1, which a double cannot hold. The column must get the value the
        // decoder ends up with, whatever rounding that includes.
        row("a whole number beyond doubles", "subcategories", R"({"id":"s3","sort_order":9007199254740993})");
        row("a number past integers", "customers", R"({"id":"k1","credit_term_days":123456789012345678901234567890})");
        // The doc has an id field as well as shop_id, and only the latter is the key. Its value
        // "not the key" must not be used.
        row("the key of a table keyed by another name", "shop_profile",
            R"({"shop_id":"shop-1","updated_at":"2024-05-01T10:00:00Z","id":"not the key"})");
    }
    void applyStoresTheDecodedFields()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, doc);
        // Inserted directly, as raw bytes, so texts that are not valid JSON or not valid UTF-8
        // reach the stage unchanged.
        SqliteStatement stage = db().prepare("INSERT INTO _pull_stage (table_name, doc) VALUES (?, ?)");
        stage.bind(1, table).bindUtf8Text(2, doc).run();

        const SyncTable& t = *findSyncTable(table);
        QStringList names = t.columnNames();
        const DocFields fields(names);
        QList<QJsonValue> values;
        // The expected values come from the ordinary decoder, not from a list in the test, so the
        // test compares two ways of reading the same text. For a text that is no object the key is
        // missing, and the row counts as not keyed.
        fields.read(doc.constData(), doc.size(), values);
        const QJsonValue key = values.at(names.indexOf(t.pk));
        const bool keyed = !key.isNull() && !key.isUndefined();

        QCOMPARE(m_local->applyStagedPull({table}), keyed ? 1 : 0);
        QCOMPARE(count(db(), "SELECT COUNT(*) FROM " + table), keyed ? 1 : 0);
        if (!keyed)
            return;
        SqliteStatement stored = db().prepare(QStringLiteral("SELECT %1, doc FROM %2").arg(names.join(", "), table));
        QVERIFY(stored.step());
        for (int i = 0; i < names.size(); ++i) {
            const SqlValue expected = LocalDb::encodeValue(t.columns.at(i).type, values.at(i));
            const SqlValue actual = stored.columnValue(i);
            // The type is compared before the value, so a whole number stored in place of a double
            // is reported even if the two look alike.
            QVERIFY2(actual.index() == expected.index(), qPrintable(names.at(i) + ": another type"));
            // Texts are compared as UTF-8 bytes, because turning the stored text into a QString
            // could hide the very differences that some rows are about.
            if (std::holds_alternative<QString>(expected))
                QCOMPARE(stored.columnUtf8(i), std::get<QString>(expected).toUtf8());  // byte for byte
            else
                QVERIFY2(actual == expected, qPrintable(names.at(i) + ": " + toVariant(actual).toString()));
        }
        // The doc is selected after the promoted columns, so its index equals their number. It has
        // to match the staged text byte for byte, spacing included.
        QCOMPARE(stored.columnUtf8(names.size()), doc);
    }

    void stageCanBeClearedByTable()
    {
        m_local->stagePulledRows("items", {obj(R"({"id":"i1"})")});
        m_local->stagePulledRows("categories", {obj(R"({"id":"c1"})")});
        m_local->stagePulledRows("profiles", {obj(R"({"id":"p1"})")});  // no local copy: not staged
        m_local->clearStagedTable("items");
        QCOMPARE(texts(db(), "SELECT table_name FROM _pull_stage"), QStringList{"categories"});
        m_local->clearPullStage();
        QCOMPARE(count(db(), "SELECT COUNT(*) FROM _pull_stage"), 0);
    }

    // A page staged from the backend's text stages what the decoded rows would, each row's
    // fields unchanged; anything but a list of rows stages nothing and is left to the decoder.
    void stagePulledText_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("staged");
        QTest::newRow("rows") << QByteArray(" [{\"id\":\"i1\",\"updated_at\":\"2024-05-01T10:00:00.123456+00:00\",\"sale_price\":1.50},\n"
                                            " {\"id\":\"i2\",\"name_mm\":\"\\u1000\\u102c \\\"x\\\"\",\"updated_at\":null,"
                                            "\"custom_fields\":{\"a\":[1,2e3,true]}},\n"
                                            " {\"updated_at\":5,\"id\":\"i3\",\"name_mm\":\"ကော်ဖီ\"}] ")
                              << true;
        QTest::newRow("no rows") << QByteArray("[]") << true;
        // A blank page is not an empty list. "[]" is an answer with no rows and counts as staged,
        // while blank text is handed back to the decoder.
        QTest::newRow("empty") << QByteArray("  ") << false;
        QTest::newRow("an object") << QByteArray("{\"id\":\"i1\"}") << false;
        // The first element is a valid row, but nothing of the page may stay behind. Otherwise
        // that row would be staged a second time after the decoder has read the page.
        QTest::newRow("a number in the list") << QByteArray("[{\"id\":\"i1\"},7]") << false;
        QTest::newRow("malformed") << QByteArray("[{\"id\":\"i1\"},") << false;
        QTest::newRow("broken UTF-8") << QByteArray("[{\"id\":\"\xff\"}]") << false;
    }
    void stagePulledText()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, staged);
        const auto answer = m_local->stagePulledText("items", page);
        QCOMPARE(answer.has_value(), staged);
        if (!staged) {
            QCOMPARE(count(db(), "SELECT COUNT(*) FROM _pull_stage"), 0);
            return;
        }
        const QJsonArray rows = QJsonDocument::fromJson(page).array();
        QCOMPARE(answer->count, rows.size());
        // Sorted by seq, so the stage must also keep the order of the page. An apply relies on it
        // when a key occurs twice.
        QStringList docs = texts(db(), "SELECT doc FROM _pull_stage WHERE table_name = 'items' ORDER BY seq");
        QCOMPARE(docs.size(), rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(QJsonDocument::fromJson(docs.at(i).toUtf8()).object(), rows.at(i).toObject());
            // The answer holds one stamp for each row, as the original text. It is empty where
            // updated_at is not a text, here null in the second row and 5 in the third, so the
            // positions still match the rows.
            const QJsonValue stamp = rows.at(i).toObject().value("updated_at");
            QCOMPARE(answer->stamps.at(i), stamp.isString() ? stamp.toString() : QString());
        }
        if (!rows.isEmpty())
            QCOMPARE(answer->last, rows.last().toObject());
        QCOMPARE(m_local->stagePulledText("profiles", page).has_value(), false);  // no local copy
    }

    // The stage belongs to the open database: staged rows are not written into the file, so a
    // pull cut short leaves nothing for a later start to apply, and rows that an older version
    // left staged in the file are dropped on opening.
    void stageIsNotKeptInTheFile()
    {
        const QString path = file("stage.db");
        {
            LocalDb first(path);
            first.stagePulledRows("items", {obj(R"({"id":"i1"})")});
            // In SQLite a bare table name can mean a connection's own temporary table, while
            // "main." always names the one in the file. Both this second connection and the
            // qualified query below look at the file and must find no rows.
            SqliteDb other(path);  // another connection to the file sees no staged row
            QCOMPARE(count(other, "SELECT COUNT(*) FROM _pull_stage"), 0);
            QCOMPARE(count(first._database(), "SELECT COUNT(*) FROM main._pull_stage"), 0);
            // Puts a row straight into the file's table, as an older version would have left it,
            // so that opening the file again has something to drop.
            first._database().exec("INSERT INTO main._pull_stage (table_name, doc) VALUES ('items', '{\"id\":\"old\"}')");
        }
        LocalDb again(path);
        QCOMPARE(count(again._database(), "SELECT COUNT(*) FROM _pull_stage"), 0);
        QCOMPARE(count(again._database(), "SELECT COUNT(*) FROM main._pull_stage"), 0);
        QCOMPARE(again.applyStagedPull({"items"}), 0);
        QCOMPARE(count(again._database(), "SELECT COUNT(*) FROM items"), 0);
    }

    // A large import is one transaction, which the write-ahead log holds whole until it commits.
    // Written back after it, the log is cut to its limit at the next write instead of keeping
    // its largest size on the disk: here an import of about 48 MB, then a sale.
    void logIsCutBackAfterALargeImport()
    {
        const QString path = file("log.db");
        LocalDb local(path);
        Rows items;
        // 12,000 notes of 4,000 characters come to 48,000,000 bytes, well above the 40 MB that the
        // log must have reached after the commit.
        const QString note(4000, QLatin1Char('n'));
        for (int i = 0; i < 12000; ++i)
            items.append(Row{{"id", QStringLiteral("i%1").arg(i)}, {"name_mm", QStringLiteral("Item %1").arg(i)}, {"note", note}});
        {
            // The outer transaction makes the import a single commit, so the log cannot be written
            // back part of the way through.
            SqliteTransaction tx(local._database());
            local.upsertRows("items", items);
            tx.commit();
        }
        QVERIFY(QFileInfo(path + "-wal").size() > 40LL * 1024 * 1024);  // the import went through the log
        // This small write is the one that cuts the log. Measured before it, the file would still
        // have its largest size.
        local.insertLocalRow("stock_movements", obj(R"({"id":"m1","item_id":"i1"})"));
        const qint64 log = QFileInfo(path + "-wal").size();
        QVERIFY2(log <= 33LL * 1024 * 1024, qPrintable(QString::number(log)));
        QCOMPARE(count(local._database(), "SELECT COUNT(*) FROM items"), 12000);
    }

    void failedApplyChangesNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("newItems");  // from 5,000 on the item indexes are rebuilt after the rows
        QTest::newRow("text in a number column of a later table") << "number" << 1100;
        QTest::newRow("SQLite refuses a row mid-way") << "trigger" << 1100;
        QTest::newRow("bulk: text in a number column") << "number" << 6000;
        QTest::newRow("bulk: SQLite refuses a row mid-way") << "trigger" << 6000;
    }
    // Each fault strikes after part of the work is done, in the row-by-row way with 1,100 items
    // and in the bulk way with 6,000. The mirror, the schema, the stage and the pending drop must
    // all be as before, so the next apply can start from the same point.
    void failedApplyChangesNothing()
    {
        QFETCH(QString, fault);
        QFETCH(int, newItems);
        m_local->upsertRows("categories", {obj(R"({"id":"c1","name":"before"})")});
        m_local->upsertRows("items", {obj(R"({"id":"i1","name_mm":"dropped?"})"), obj(R"({"id":"i2","name_mm":"old"})")});
        m_local->upsertRows("restock_items", {obj(R"({"id":"r1","is_done":false})")});
        m_local->recordPendingDrops({{"items", "i1"}});
        m_local->stagePulledRows("categories", {obj(R"({"id":"c1","name":"after"})")});
        Rows items;
        for (int i = 0; i < newItems; ++i)
            items << QJsonObject{{"id", QStringLiteral("n%1").arg(i)}, {"name_mm", "new"}};
        // Staged after all the new items, so the trigger refuses it only when those have been
        // written. It also has a local row with the same key, which must keep the name "old".
        items << obj(R"({"id":"i2","name_mm":"boom"})");
        m_local->stagePulledRows("items", items);
        m_local->stagePulledRows("restock_items", {obj(R"({"id":"r2"})")});
        if (fault == "number")
            m_local->stagePulledRows("stock_movements", {obj(R"({"id":"m1","cost_price":"lots"})")});
        else
            db().exec("CREATE TRIGGER refuse BEFORE INSERT ON items WHEN NEW.name_mm = 'boom' "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END");

        // Taken after the trigger was created, since the snapshot includes the schema and would
        // otherwise differ because of the fault itself.
        const QStringList before = mirrorSnapshot(db());
        const qint64 stagedBefore = count(db(), "SELECT COUNT(*) FROM _pull_stage");
        const QSet<QString> all{"categories", "items", "restock_items", "stock_movements"};
        QVERIFY_THROWS_EXCEPTION(AppFailure, m_local->applyStagedPull(all));
        QCOMPARE(mirrorSnapshot(db()), before);
        QCOMPARE(count(db(), "SELECT COUNT(*) FROM _pull_stage"), stagedBefore);
        QCOMPARE(m_local->pendingDropCount(), 1);
        // An open transaction left behind would swallow later writes and keep the database locked
        // for other connections.
        QVERIFY(!db().inTransaction());

        // Once the cause is gone the next pull applies everything.
        if (fault == "number")
            m_local->clearStagedTable("stock_movements");
        else
            db().exec("DROP TRIGGER refuse");
        // The three beyond the new items are c1, i2 and r2, so 1,100 new items give 1,103. In the
        // number case the movement was removed from the stage and adds nothing.
        QCOMPARE(m_local->applyStagedPull(all), newItems + 3);
        QCOMPARE(m_local->readRow("items", "i1"), std::nullopt);
        QCOMPARE(count(db(), "SELECT COUNT(*) FROM items WHERE name_mm = 'new'"), newItems);
        // In the bulk case the indexes were taken away and built again, so their number is
        // checked. A missing one would not change any result, only make queries slower.
        QCOMPARE(count(db(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'items'"),
                 11 + 1);  // ten promoted columns, one composite, the key
        QCOMPARE(m_local->readRow("categories", "c1")->value("name").toString(), "after");
        // r1 has no _pending mark and was not staged, so the full refresh of restock_items removes
        // it, now that the apply succeeds.
        QCOMPARE(m_local->readRow("restock_items", "r1"), std::nullopt);
    }
};

TOLVANE_TEST_MAIN(TstLocalDb)
#include "tst_local_db.moc"
