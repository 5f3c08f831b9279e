// The backup document against the stand-in: its export and its format, the checks before a
// restore, the restore's order and collapses, the shop's unique names and barcodes kept through
// swaps and reuse, paging past a row cap, skipped tables, the local copy after a restore, and the
// cloud snapshots.

#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "data/outbox.h"
#include "data/sync_engine.h"
#include "dev_backend.h"
#include "ground/failures.h"
#include "platform/backend/backend_client.h"
#include "shop/backup/backup_document.h"
#include "shop/backup/backup_export_stream.h"
#include "shop/backup/backup_json_text.h"
#include "shop/backup/backup_service.h"
#include "shop/backup/partial_restore_exception.h"
#include "support/local_rows.h"
#include "support/offline_writes_bed.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

// The 36-character form without braces, so an id can be compared as plain text with the one read
// back from a row.
QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// JSON text written with single quotes (moc does not read raw string literals).
QByteArray j(const char* text) { return QByteArray(text).replace('\'', '"'); }

// A document whose rows belong to shop (rows naming a shop keep theirs).
QJsonObject backupDocOf(const QString& shop, std::initializer_list<QPair<QString, QJsonValue>> tables)
{
    // QJsonObject keeps its members sorted by key, whatever order the caller lists the tables in.
    // A test that restores such a document therefore shows that the write order comes from the
    // service, not from the document.
    QJsonObject doc{{"exported_at", "2026-03-07T09:05:41.120"}, {"app", "Tolvane"}, {"version", 3}};
    for (const auto& t : tables) {
        // A value that is not an array goes into the document untouched; the shop is filled in on
        // the rows of an array.
        QJsonValue value = t.second;
        if (value.isArray()) {
            QJsonArray rows;
            for (const QJsonValue& v : value.toArray()) {
                // toObject() turns an entry that is not an object into an empty one, so it would
                // become a row holding nothing but the shop id. Tests of malformed rows write
                // their JSON as text instead.
                QJsonObject row = v.toObject();
                if (!row.contains("shop_id"))
                    row.insert("shop_id", shop);
                rows.append(row);
            }
            value = rows;
        }
        doc.insert(t.first, value);
    }
    return doc;
}

// No exception gives an empty string, so a test can expect success by comparing with QString() and
// print the failure's words when that comparison does not hold.
QString failureMessage(const std::exception_ptr& e) { return e ? failureText(e) : QString(); }

// Counts the POSTs sent to tables since the last clearRequests(), which newShop() calls. Calls of
// server functions (under rpc/) are left out, and so are requests with another method such as a
// read. A result of 0 is how the refusal tests show that nothing was written.
int writesIn(DevBackend& backend)
{
    int n = 0;
    for (const auto& r : backend.requests())
        n += (r.method == u"POST" && r.path.startsWith(u"/rest/v1/") && !r.path.startsWith(u"/rest/v1/rpc/")) ? 1 : 0;
    return n;
}

}  // namespace

class TestBackupService : public QObject {
    Q_OBJECT

    std::unique_ptr<DevBackend> m_backend;
    std::unique_ptr<BackendClient> m_client;
    QString m_user;
    QString m_shop;
    // Raised by the after-restore hook and set to 0 by init(), not by startBackend() or newShop().
    // It stands for the moment at which the app would drop its local copy.
    int m_afterRestore = 0;

    // Replaces the server, the user, the client and the shop together. Rows seeded before the call
    // are gone afterwards, and m_user and m_shop have new values, so a test calls this before it
    // seeds anything.
    void startBackend(DevBackend::Options options)
    {
        // The shared pointer is cleared before the client it points to is destroyed, and set again
        // once the new client has its token, so it does not dangle in between.
        BackendClient::setShared(nullptr);
        m_client.reset();
        m_backend = std::make_unique<DevBackend>(options);
        QVERIFY2(m_backend->start(), qPrintable(m_backend->errorText()));
        m_user = m_backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("pw-owner-1"));
        m_client = std::make_unique<BackendClient>(m_backend->url(), m_backend->key());
        m_client->setAccessToken(m_backend->accessTokenFor(m_user));
        BackendClient::setShared(m_client.get());
        newShop();
    }

    void newShop()
    {
        m_shop = m_backend->createShop(QStringLiteral("Shop ") + uuid(), m_user);
        m_client->setAccessToken(m_backend->accessTokenFor(m_user));
        m_backend->clearRequests();
        m_backend->clearFaults();
    }

    // Uses the client and the shop held at the moment of the call, so build the service after any
    // startBackend().
    BackupService service() { return BackupService(*m_client, m_shop); }
    QJsonObject backupDoc(std::initializer_list<QPair<QString, QJsonValue>> tables) { return backupDocOf(m_shop, tables); }

    // Keys are unique over all shops, as a real database's identities are.
    int m_nextKey = 100;
    // Counts up before returning, so the first key is 101. It is not reset when the server is
    // replaced, which costs nothing and keeps the keys distinct through the whole run.
    int key() { return ++m_nextKey; }

    // A category, a sub-category, a supplier, two items, a customer (returned) and an expense.
    int seedShop()
    {
        // The keys are drawn first because the later rows name the earlier ones: the sub-category
        // names its category, and the first item names the category, the sub-category and the
        // supplier. No movement is seeded, which exportWritesTheFormat() relies on when it expects
        // an empty movements list.
        const int cat = key();
        const int sub = key();
        const int supplier = key();
        const int customer = key();
        m_backend->insertRows(m_shop, "categories", {QJsonObject{{"id", cat}, {"name", "Drinks"}}});
        m_backend->insertRows(m_shop, "subcategories", {QJsonObject{{"id", sub}, {"name", "Cold"}, {"category_id", cat}}});
        m_backend->insertRows(m_shop, "suppliers", {QJsonObject{{"id", supplier}, {"name", "Ko Aung"}}});
        // The first item carries its category both as text and as an id, and a name beyond ASCII;
        // the second has only a name and a price, so an export meets a row with its optional links
        // left out.
        m_backend->insertRows(m_shop, "items",
                              {QJsonObject{{"id", uuid()}, {"name_mm", "Tea ☕ လက်ဖက်ရည်"}, {"category", "Drinks"},
                                           {"category_id", cat}, {"subcategory_id", sub}, {"supplier_id", supplier},
                                           {"sale_price", 1500}, {"purchase_price", 900}},
                               QJsonObject{{"id", uuid()}, {"name_mm", "Coffee"}, {"sale_price", 2000}}});
        m_backend->insertRows(m_shop, "customers", {QJsonObject{{"id", customer}, {"name", "Ma Hla"}, {"debt", 0}}});
        m_backend->insertRows(m_shop, "expenses", {QJsonObject{{"id", key()}, {"title", "Rent"}, {"amount", 50000}}});
        return customer;
    }

private slots:
    void initTestCase()
    {
        // While this hook is set, a finished restore is counted here instead of starting the app's
        // own work on the local copy.
        BackupService::setAfterRestore([this] { ++m_afterRestore; });
        startBackend(DevBackend::Options{});
    }

    void cleanupTestCase()
    {
        // The hook captures this object and the shared pointer refers to its client, so both are
        // taken away before the object is destroyed.
        BackupService::setAfterRestore({});
        BackendClient::setShared(nullptr);
    }

    void init()
    {
        // Qt Test calls init() before each data row as well as each test function, so counts and
        // shops are not carried from one row to the next.
        m_afterRestore = 0;
        newShop();
    }

    // ---- the document text ----

    void jsonTextLaysOutInBackendOrder()
    {
        // The members come out as z, a, m, n, the order they went in, where a pass through
        // QJsonObject would sort them. The string holds a comma, a closing brace and an escaped
        // quote, none of which may be taken for structure. The last argument is the depth the
        // value starts at: with 1, members stand four spaces in and the closing brace two, and the
        // first brace is not indented because it follows its key.
        QByteArray out;
        BackupJsonText::appendIndented(out, "{\"z\":1,\"a\":[],\"m\":{\"k\":\"x,}\\\"y\"},\"n\":[1,{\"b\":null}]}", 1);
        QCOMPARE(out, QByteArray("{\n    \"z\": 1,\n    \"a\": [],\n    \"m\": {\n      \"k\": \"x,}\\\"y\"\n    },\n"
                                 "    \"n\": [\n      1,\n      {\n        \"b\": null\n      }\n    ]\n  }"));
        // Three elements: an object, a string that itself holds a closing bracket, and a number,
        // with stray spaces around them. Splitting at each comma or bracket without regard to
        // strings would go wrong at the second.
        QCOMPARE(BackupJsonText::arrayElements(j(" [ {'a':1} , 's]' ,2 ] ")).size(), 3);
        // Taking out a member from the middle takes exactly one comma with it, so the rest is
        // still valid JSON.
        QCOMPARE(BackupJsonText::withoutMember(j("{'a':1,'purchase_price':null,'b':'c'}"), "purchase_price"),
                 QByteArray(j("{'a':1,'b':'c'}")));
        // An array that is never closed is a failure, not a shorter list.
        QVERIFY(failureOf([] { BackupJsonText::arrayElements(j("[{'a':1")); }));
    }

    void exportWritesTheFormat()
    {
        seedShop();
        BackupService s = service();
        const QByteArray text = runTask(s.exportData());
        QVERIFY(!text.endsWith('\n'));
        QVERIFY(text.startsWith("{\n  \"exported_at\": \""));
        // The fraction has three or six digits and the closing quote follows at once, so the time
        // carries no zone.
        QVERIFY(QRegularExpression(QStringLiteral("\"exported_at\": \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?\""))
                    .match(QString::fromUtf8(text))
                    .hasMatch());
        // A table without rows stays on one line as [], while the first row of the next one opens
        // four spaces in, with its members at six.
        QVERIFY(text.contains("\"movements\": [],\n  \"categories\": [\n    {\n      \""));
        QVERIFY(text.contains("\"skipped\": []\n}"));
        QVERIFY(text.contains("Tea ☕ လက်ဖက်ရည်"));  // not escaped
        // Member order: the format's keys in order.
        const QJsonObject doc = QJsonDocument::fromJson(text).object();
        QCOMPARE(doc.value("app").toString(), QStringLiteral("Tolvane"));
        // Collects where each top-level member starts in the text. The search includes the line
        // break and exactly two spaces, so a member of the same name inside a row, which stands
        // deeper, is not found.
        QStringList order;
        for (const QString& key : QStringList{"exported_at", "app", "version"} + BackupDocument::tableKeys() + QStringList{"skipped"})
            order << QString::number(text.indexOf("\n  \"" + key.toUtf8() + "\": "));
        QStringList sorted = order;
        // The positions are compared as numbers: as text, "1000" would sort before "90".
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        QCOMPARE(order, sorted);
        // A missing key gives -1, which sorts to the front. Were the first key missing, the order
        // would still look right, so this is checked apart.
        QVERIFY(!order.contains(QStringLiteral("-1")));
        QCOMPARE(doc.value("items").toArray().size(), 2);
        QVERIFY(doc.value("items").toArray().first().toObject().contains("purchase_price"));
    }

    // Export, change the rows, restore, export again: the same document but its time.
    void roundTripGivesTheSameDocument()
    {
        // With this option a restored row keeps the change time the backup gives it. Otherwise the
        // second export would differ from the first in those times, although the restore was
        // right.
        startBackend([] {
            DevBackend::Options o;
            o.keepGivenUpdatedAt = true;
            return o;
        }());
        const int customer = seedShop();
        BackupService s = service();
        const QByteArray first = runTask(s.exportData());
        const QString itemId = m_backend->rows("items", m_shop).first().toObject().value("id").toString();
        // Inserting a row whose id is already there changes that row; the tests use this to stand
        // for edits made after a backup.
        m_backend->insertRows(m_shop, "items", {QJsonObject{{"id", itemId}, {"name_mm", "changed"}, {"sale_price", 1}}});
        m_backend->insertRows(m_shop, "customers", {QJsonObject{{"id", customer}, {"name", "changed"}}});
        runTask(s.importData(first));
        QCOMPARE(m_afterRestore, 1);
        const QByteArray second = runTask(s.exportData());
        // Cuts from the key to the end of its line and leaves the line break, so the rest of the
        // two texts can be compared byte for byte.
        const auto withoutTime = [](QByteArray t) {
            const qsizetype at = t.indexOf("\"exported_at\"");
            return t.remove(at, t.indexOf('\n', at) - at);
        };
        QCOMPARE(withoutTime(second), withoutTime(first));
        // The whole texts differ, which shows that the second export took its own time and that
        // the comparison above really had something to leave out.
        QVERIFY(first != second);
        startBackend(DevBackend::Options{});
    }

    // ---- refusals before any write ----

    void notABackupIsRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Each of these parses as a JSON object and breaks a rule of the format; all must end in
        // the same message, before any write.
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("other app") << QByteArray(j("{'app':'Other','version':3,'items':[]}"));
        QTest::newRow("version 4") << QByteArray(j("{'app':'Tolvane','version':4}"));
        // The version must be a JSON number: the text '3' is not converted.
        QTest::newRow("version text") << QByteArray(j("{'app':'Tolvane','version':'3'}"));
        QTest::newRow("items a string") << QByteArray(j("{'app':'Tolvane','version':3,'items':'x'}"));
        QTest::newRow("rows not objects") << QByteArray(j("{'app':'Tolvane','version':2,'customers':[1,2]}"));
    }
    void notABackupIsRefused()
    {
        QFETCH(QByteArray, text);
        BackupService s = service();
        const std::exception_ptr e = failureOfTask(s.importData(text));
        QCOMPARE(failureMessage(e), BackupService::notBackupMessage());
        QCOMPARE(writesIn(*m_backend), 0);
        QCOMPARE(m_afterRestore, 0);
        // Valid JSON that is not an object at all gets a message of its own, apart from the one
        // for an object that is not a backup.
        QCOMPARE(failureMessage(failureOfTask(s.importData("[1]"))), QStringLiteral("Exception: Invalid backup file"));
    }

    void anotherShopsFileIsRefused()
    {
        // The other shop belongs to the same user, so the refusal has to come from the shop named
        // in the rows and not from what the account may do.
        const QString other = m_backend->createShop(QStringLiteral("Other"), m_user);
        // The customer is this shop's own and only the expense is foreign. A check made table by
        // table during the writing could store the customer first; finding no customer afterwards
        // shows that the shop ids were checked beforehand.
        const QJsonObject doc = backupDoc({{"customers", QJsonArray{QJsonObject{{"id", 5}, {"name", "A"}, {"shop_id", m_shop}}}},
                                           {"expenses", QJsonArray{QJsonObject{{"id", 9}, {"title", "x"}, {"shop_id", other}}}}});
        BackupService s = service();
        QCOMPARE(failureMessage(failureOfTask(s.importDataMap(doc))), BackupService::otherShopMessage());
        QCOMPARE(writesIn(*m_backend), 0);
        QCOMPARE(m_backend->rows("customers", m_shop).size(), 0);
    }

    // A 300 MB document is read whole and checked to its last row before anything is written.
    void largeDocumentIsCheckedWhole()
    {
        // One row with its comma takes 199 bytes, so reaching 300 MB takes about 1.58 million
        // copies of it.
        const QByteArray row = j("{'id':'0123e567-e89b-12d3-a456-426614174000','item_id':'0123e567-e89b-12d3-a456-426614174001',")
                               + j("'direction':'IN','qty':3,'unit_price':1500,'note':null,'shop_id':'") + m_shop.toUtf8() + j("'}");
        QByteArray text = j("{'app':'Tolvane','version':3,'movements':[");
        // Slightly more than the loop fills, so the last row and the closing brackets fit without
        // moving 300 MB to a larger block.
        text.reserve(301 * 1024 * 1024);
        while (text.size() < 300LL * 1024 * 1024)
            text += row + ',';
        // The only row of another shop is the very last, so a check that samples rows or stops
        // early would let the document through. It also follows the comma the loop left behind,
        // which keeps the JSON valid.
        text += j("{'id':'x','shop_id':'") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + j("'}]}");
        BackupService s = service();
        // Moved, so the test does not hold on to the 300 MB while the service works with them.
        QCOMPARE(failureMessage(failureOfTask(s.importData(std::move(text)))), BackupService::otherShopMessage());
        QCOMPARE(writesIn(*m_backend), 0);
    }

    // A row the tables would not take refuses the whole document before the first write, in
    // words that say what is wrong; so do rows past a table's ceiling and rows no real shop has.
    void rowsTheTablesRefuseWriteNothing_data()
    {
        QTest::addColumn<QByteArray>("tables");  // the document's tables, with SHOP for the shop
        QTest::addColumn<QString>("says");
        // The categories are in order and the fault lies in the items, so the case also shows that
        // a good table is not written ahead of a bad one.
        QTest::newRow("price not a number")
            << j("'categories':[{'id':1,'name':'Drinks','shop_id':SHOP}],"
                 "'items':[{'id':'0123e567-e89b-12d3-a456-426614174000','name_mm':'Tea','sale_price':'abc','shop_id':SHOP}]")
            << QStringLiteral("items, row 1: sale_price must be a number, not \"abc\"");
        // Both rows are nameless and the message names the first; rows are counted from 1.
        QTest::newRow("nameless items") << j("'items':[{'shop_id':SHOP},{'shop_id':SHOP}]")
                                        << QStringLiteral("items, row 1: the item has no name");
        // A name of nothing but spaces counts as no name.
        QTest::newRow("blank item name") << j("'items':[{'name_mm':'  ','shop_id':SHOP}]")
                                         << QStringLiteral("items, row 1: the item has no name");
        // A row without a shop id is refused as such, even when it holds nothing else. The same
        // goes for the next case, where the rows are otherwise complete.
        QTest::newRow("empty rows") << j("'items':[{},{},{}]") << QStringLiteral("does not say which shop");
        QTest::newRow("shop id stripped")
            << j("'suppliers':[{'id':4,'name':'Ko Aung'}],'items':[{'name_mm':'Soap','supplier_id':4}]")
            << QStringLiteral("does not say which shop");
        QTest::newRow("not a column") << j("'customers':[{'id':1,'name':'A','colour':'red','shop_id':SHOP}]")
                                      << QStringLiteral("customers, row 1: \"colour\" is not a column");
        // The first row passes, so the number in the message must be the row's position and not
        // simply 1.
        QTest::newRow("later row") << j("'customers':[{'id':1,'name':'A','shop_id':SHOP},{'id':'two','shop_id':SHOP}]")
                                   << QStringLiteral("customers, row 2: id must be a whole number, not \"two\"");
        QTest::newRow("bad time") << j("'expenses':[{'id':1,'spent_at':'yesterday','shop_id':SHOP}]")
                                  << QStringLiteral("expenses, row 1: spent_at must be a date and time");
        // The name alone is 5 MB, and the message gives the row's place without repeating its
        // content.
        QTest::newRow("row past any real row")
            << (j("'customers':[{'id':1,'name':'") + QByteArray(5 * 1024 * 1024, 'a') + j("','shop_id':SHOP}]"))
            << QStringLiteral("customers, row 1 is larger than any real row");
        // Numbers past what the server's columns take, and text holding NUL, are refused before
        // the first write, not after the tables before them were written.
        QTest::newRow("sale price 1e308 after a category")
            << j("'categories':[{'id':1,'name':'Drinks','shop_id':SHOP}],"
                 "'items':[{'id':'0123e567-e89b-12d3-a456-426614174000','name_mm':'Tea','sale_price':1e308,'shop_id':SHOP}]")
            << QStringLiteral("items, row 1: sale_price must lie from -9007199254740992 to 9007199254740992, not 1e+308");
        // A double near this size moves in steps of 2, so 2^53 + 2 is the first one above the
        // limit. The limit itself, 2^53, still counts as inside.
        QTest::newRow("debt 2^53 + 2") << j("'customers':[{'id':1,'name':'A','debt':9007199254740994,'shop_id':SHOP}]")
                                       << QStringLiteral("customers, row 1: debt must lie from -9007199254740992 to "
                                                         "9007199254740992, not 9007199254740994");
        // 2147483648 is 2^31, one more than a signed 4-byte integer holds.
        QTest::newRow("alert_qty past a 4-byte integer")
            << j("'items':[{'id':'0123e567-e89b-12d3-a456-426614174000','name_mm':'Tea','alert_qty':2147483648,'shop_id':SHOP}]")
            << QStringLiteral("items, row 1: alert_qty must lie from -2147483648 to 2147483647, not 2147483648");
        // 2^53 + 1 has no double of its own: read as one it becomes 9007199254740992, which lies
        // within the range and would pass as a different id. The refusal, with the exact digits in
        // its message, needs the number to be read as an integer.
        QTest::newRow("id 2^53 + 1") << j("'customers':[{'id':9007199254740993,'name':'A','shop_id':SHOP}]")
                                     << QStringLiteral("customers, row 1: id must lie from -9007199254740992 to "
                                                       "9007199254740992, not 9007199254740993");
        // An id may come as text made of digits, and the range holds for it just as for a number.
        QTest::newRow("text id past 2^53") << j("'customers':[{'id':'9007199254740994','name':'A','shop_id':SHOP}]")
                                           << QStringLiteral("customers, row 1: id must lie from");
        // The number sits inside the receipt's list of lines, so the check has to go down into
        // nested values and not stop at the columns.
        QTest::newRow("number in a receipt's lines past 2^53")
            << j("'sales_receipts':[{'id':'0123e567-e89b-12d3-a456-426614174000','lines':[{'qty':9007199254740993}],"
                 "'shop_id':SHOP}]")
            << QStringLiteral("sales_receipts, row 1: lines holds a number past 9007199254740992");
        // The JSON escape is spelled out here and becomes a NUL when the document is parsed. A
        // real NUL in the literal would end the C string that j() takes.
        QTest::newRow("NUL in a name") << j("'customers':[{'id':1,'name':'Ma\\u0000Hla','shop_id':SHOP}]")
                                       << QStringLiteral("customers, row 1: name holds a NUL character");
        QByteArray flood = j("'categories':[");
        // Runs from 0 up to and including 100000, which makes 100001 rows, one past the ceiling.
        for (int i = 0; i <= 100000; ++i)
            flood += j("{'name':'c','shop_id':SHOP},");
        // Drops the comma after the last row, so that the document is refused for its size and not
        // for its syntax.
        flood.chop(1);
        QTest::newRow("past the ceiling") << (flood + ']') << QStringLiteral("more than 100000 rows of categories");
    }
    void rowsTheTablesRefuseWriteNothing()
    {
        QFETCH(QByteArray, tables);
        QFETCH(QString, says);
        int marked = 0;
        // Counts how often the service announces that it is about to write; the checks come before
        // that, so a refused document must leave it at 0.
        BackupService::setBeforeRestore([&marked] { ++marked; });
        // SHOP stands without quotes in the data and gets them here, together with the id, because
        // the rows are built before any shop exists. The search minds the case, so the shop_id
        // keys are left alone.
        const QByteArray text = j("{'app':'Tolvane','version':3,") + tables.replace("SHOP", '"' + m_shop.toUtf8() + '"') + '}';
        BackupService s = service();
        const QString message = failureMessage(failureOfTask(s.importData(text)));
        // The hook refers to a local variable and the checks below can return early, so it is
        // taken away before them.
        BackupService::setBeforeRestore({});
        QVERIFY2(message.contains(says), qPrintable(message));
        QCOMPARE(writesIn(*m_backend), 0);
        QCOMPARE(marked, 0);
        QCOMPARE(m_afterRestore, 0);
    }

    // ---- the restore ----

    // A refusal the server still gives reaches the user in plain words naming the table, never
    // as the server's own policy text.
    void refusalsInPlainWords_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("serverText");
        QTest::addColumn<QString>("says");
        QTest::newRow("row-level security")
            << 403 << "42501" << "new row violates row-level security policy for table \"customers\""
            << "The server does not let this account change the customers rows, so the restore stopped. Sign in as "
               "the shop's owner and try again. (42501)";
        // The server's text names the constraint but no value, so the message can only speak of a
        // value that must be unique. In the next case the text quotes the name, and the message
        // passes it on.
        QTest::newRow("unique") << 409 << "23505" << "duplicate key value violates unique constraint \"customers_pkey\""
                                << "Two rows of customers share a value that must be unique, so the server refused "
                                   "them. (23505)";
        QTest::newRow("category name taken")
            << 409 << "23505" << "CATEGORY_NAME_TAKEN: the name \"Drinks\" is already used"
            << "Two rows of customers would share the name \"Drinks\", which must be unique, so the server refused them. "
               "(23505)";
        QTest::newRow("out of range") << 400 << "22003" << "value \"2147483648\" is out of range for type integer"
                                      << "A row of customers holds a value the server does not take, so the server "
                                         "refused it. (22003)";
    }
    void refusalsInPlainWords()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, serverText);
        QFETCH(QString, says);
        m_backend->injectFault(QStringLiteral("/rest/v1/customers"), {1, status, code, serverText});
        BackupService s = service();
        const QString message = failureMessage(
            failureOfTask(s.importDataMap(backupDoc({{"customers", QJsonArray{QJsonObject{{"id", 90000 + key()}, {"name", "Ma Hla"}}}}}))));
        // The whole message is compared, so nothing of the server's own wording can slip in beside
        // the plain words; only the error code is kept, in brackets.
        QCOMPARE(message, says);
        QCOMPARE(m_afterRestore, 0);  // nothing was written
    }

    // The local copy is marked before the first write. When the server took nothing of the
    // restore (its first write refused, or never sent) the mark is taken away again; when it took
    // some, or may have (an answer lost), the mark stays for the whole pull after it. Offline, a
    // restore does not start.
    void markedBeforeTheFirstWrite_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("kept");       // restores after which the mark stays
        QTest::addColumn<int>("takenAway");  // restores after which it is taken away
        QTest::newRow("first write refused") << "refused" << 0 << 1;
        QTest::newRow("server not reached") << "gone" << 0 << 1;
        // From the client's side this and the next case look alike: the connection drops without
        // an answer. In this one the server wrote nothing and in the next it did, so the mark must
        // stay in both.
        QTest::newRow("answer lost") << "lost" << 1 << 0;
        QTest::newRow("answer lost after commit") << "committed" << 1 << 0;
        // The customers are written before the expenses fail, so the server does hold part of the
        // restore.
        QTest::newRow("a later table fails") << "later" << 1 << 0;
        // The restore ends before the mark is set, so there is none to keep and none to take away.
        QTest::newRow("offline") << "offline" << 0 << 0;
    }
    void markedBeforeTheFirstWrite()
    {
        QFETCH(QString, outcome);
        QFETCH(int, kept);
        QFETCH(int, takenAway);
        int marked = 0;
        int unmarked = 0;
        BackupService::setBeforeRestore([&marked] { ++marked; });
        BackupService::setNothingRestored([&unmarked] { ++unmarked; });
        // (Keys apart from the other cases': this restore may write its customer.)
        const QJsonObject doc = backupDoc({{"customers", QJsonArray{QJsonObject{{"id", 90000 + key()}, {"name", "Ma Hla"}}}},
                                           {"expenses", QJsonArray{QJsonObject{{"id", 90000 + key()}, {"title", "Rent"}}}}});
        // For the outcomes "gone" and "offline" this fault keeps its defaults, and no request of
        // the restore gets as far as it; newShop() clears it before the next case.
        DevBackend::Fault fault;
        if (outcome == u"refused")
            fault = {1, 403, QStringLiteral("42501"), QStringLiteral("new row violates row-level security policy")};
        if (outcome == u"lost" || outcome == u"committed") {
            fault.dropConnection = true;
            // Decides whether the server carries out the write before the connection drops or
            // drops it unhandled.
            fault.applyBeforeDrop = outcome == u"committed";
        }
        if (outcome == u"later")
            m_backend->injectFault(QStringLiteral("/rest/v1/expenses"), {1, 500, QStringLiteral("XX000"), QStringLiteral("boom")});
        else
            m_backend->injectFault(QStringLiteral("/rest/v1/customers"), fault);
        // A server that is gone: nothing listens at the address.
        std::unique_ptr<BackendClient> gone;
        if (outcome == u"gone") {
            auto stopped = std::make_unique<DevBackend>(DevBackend::Options{});
            QVERIFY(stopped->start());
            gone = std::make_unique<BackendClient>(stopped->url(), m_backend->key());
        }
        if (outcome == u"offline")
            OfflineWritesBed::goOffline();
        BackupService s = gone ? BackupService(*gone, m_shop) : service();
        const QString message = failureMessage(failureOfTask(s.importDataMap(doc)));
        // Runs for each outcome and before the first check, because connectivity is shared by the
        // whole process and a failed check would otherwise leave the later tests offline.
        OfflineWritesBed::goOnline();
        BackupService::setBeforeRestore({});
        BackupService::setNothingRestored({});
        QVERIFY(!message.isEmpty());
        // Marked once as soon as a write is about to be tried, even when the server turns out to
        // be gone.
        QCOMPARE(marked, outcome == u"offline" ? 0 : 1);
        QCOMPARE(m_afterRestore, kept);
        QCOMPARE(unmarked, takenAway);
        if (outcome == u"offline")
            QCOMPARE(message, BackupService::needsServerMessage());
        // Once the server took part of it, the failure says how much.
        if (kept && outcome != u"later")
            QVERIFY2(message.startsWith(QStringLiteral("The restore stopped part-way: 0 of 2 rows reached the server "
                                                       "(the answer to the last write was lost")),
                     qPrintable(message));
        if (outcome == u"later")
            QVERIFY2(message.contains(QStringLiteral("expenses")), qPrintable(message));
    }

    // Items and movements name suppliers: an empty shop takes the whole document.
    void suppliersGoFirst()
    {
        const QString item = uuid();
        // The item and the movement both name supplier 4, while the suppliers come last in this
        // list and, sorted by key, in the document too. Written in either of those orders, the
        // item would reach an empty shop before its supplier.
        const QJsonObject doc = backupDoc(
            {{"items", QJsonArray{QJsonObject{{"id", item}, {"name_mm", "Soap"}, {"supplier_id", 4}, {"shop_id", m_shop}}}},
             {"suppliers", QJsonArray{QJsonObject{{"id", 4}, {"name", "Ko Aung"}}}},
             {"movements", QJsonArray{QJsonObject{{"id", uuid()}, {"item_id", item}, {"supplier_id", 4}, {"qty", 3},
                                                  {"direction", "IN"}}}}});
        BackupService s = service();
        runTask(s.importDataMap(doc));
        QCOMPARE(m_backend->rows("items", m_shop).size(), 1);
        // The document calls this table "movements"; on the server it is stock_movements.
        QCOMPARE(m_backend->rows("stock_movements", m_shop).size(), 1);
        QCOMPARE(m_afterRestore, 1);
    }

    // Categories "Drinks" (3) and " drinks " (7): items naming 7 by id or by spelling follow 3.
    void duplicateCategoriesFollowTheSurvivor()
    {
        const QString a = uuid();
        const QString b = uuid();
        // The duplicate with the higher id stands first on purpose: category 3 survives because
        // its id is lower, not because of its place. Sub-categories 12 and 10 become duplicates
        // only once category 7 has turned into 3, since until then they lie in different
        // categories; so the categories have to be collapsed before them. Item a changes its ids
        // and its spelling, item b only its spelling.
        const QJsonObject doc = backupDoc(
            {{"categories", QJsonArray{QJsonObject{{"id", 7}, {"name", " drinks "}}, QJsonObject{{"id", 3}, {"name", "Drinks"}}}},
             {"subcategories", QJsonArray{QJsonObject{{"id", 12}, {"name", "cold"}, {"category_id", 7}},
                                          QJsonObject{{"id", 10}, {"name", "Cold"}, {"category_id", 3}}}},
             {"items", QJsonArray{QJsonObject{{"id", a}, {"name_mm", "Tea"}, {"category", "DRINKS"}, {"category_id", 7},
                                              {"sub_category", "cold"}, {"subcategory_id", 12}},
                                  QJsonObject{{"id", b}, {"name_mm", "Cola"}, {"category", " drinks "}, {"category_id", 3}}}}});
        BackupService s = service();
        runTask(s.importDataMap(doc));
        QCOMPARE(m_backend->rows("categories", m_shop).size(), 1);
        QCOMPARE(m_backend->rows("subcategories", m_shop).size(), 1);
        for (const QJsonValue& v : m_backend->rows("items", m_shop)) {
            const QJsonObject item = v.toObject();
            QCOMPARE(item.value("category_id").toInt(), 3);
            QCOMPARE(item.value("category").toString(), QStringLiteral("Drinks"));
            // Only this item names a sub-category, and it must move from 12 "cold" to 10 "Cold".
            if (item.value("id").toString() == a) {
                QCOMPARE(item.value("subcategory_id").toInt(), 10);
                QCOMPARE(item.value("sub_category").toString(), QStringLiteral("Cold"));
            }
        }
    }

    // Ids that are not whole numbers sort after the numbers, in input order (a strict order).
    void collapseOrdersNumbersFirst()
    {
        // Normalised, the names are x, x, x, y, x and blank. By id the rows stand 1, "3", 9, then
        // "a", "b" and the one without an id. Of the rows named x, "3" comes first and survives,
        // while "a" and "b" go and their references turn to "3". The row without an id stays
        // although its name is x too.
        Rows rows{QJsonObject{{"id", "a"}, {"name", "X"}}, QJsonObject{{"id", "3"}, {"name", "x"}},
                  QJsonObject{{"id", "b"}, {"name", "x "}}, QJsonObject{{"id", 1}, {"name", "Y"}},
                  QJsonObject{{"name", "x"}}, QJsonObject{{"id", 9}, {"name", " "}}};
        Rows refs{QJsonObject{{"category_id", "a"}}, QJsonObject{{"category_id", "b"}}, QJsonObject{{"category_id", 3}}};
        // The function gives the value by which rows count as duplicates, the list pairs a column
        // with the rows whose references must follow, and the last argument is changed in place.
        BackupService::collapseDuplicates([](const Row& r) { return BackupService::_normalName(r.value("name")); },
                                          {{QStringLiteral("category_id"), &refs}}, rows);
        QStringList ids;
        for (const Row& r : rows)
            ids << r.value("id").toVariant().toString();
        // The text "3" counts as a whole number and sorts between 1 and 9. The row without an id
        // shows as an empty string at the end.
        QCOMPARE(ids, (QStringList{"1", "3", "9", QString()}));
        QCOMPARE(refs[0].value("category_id").toString(), QStringLiteral("3"));
        QCOMPARE(refs[1].value("category_id").toString(), QStringLiteral("3"));
        // Without a duplicate the rows stay exactly as they came.
        Rows plain{QJsonObject{{"id", 5}, {"name", "B"}}, QJsonObject{{"id", 2}, {"name", "A"}}};
        // The ids come as 5 and then 2, so sorting the rows without need would show in the
        // comparison.
        const Rows before = plain;
        BackupService::collapseDuplicates([](const Row& r) { return BackupService::_normalName(r.value("name")); }, {}, plain);
        QCOMPARE(plain, before);
    }

    void chunksOf500()
    {
        QJsonArray customers;
        // 1201 rows make two full chunks and a rest of 201. The null phone is there so that the
        // check on the request bodies has a null to look for.
        for (int i = 1; i <= 1201; ++i)
            customers.append(QJsonObject{{"id", i}, {"name", QStringLiteral("C%1").arg(i)}, {"phone", QJsonValue()}});
        BackupService s = service();
        runTask(s.importDataMap(backupDoc({{"customers", customers}})));
        QList<int> sizes;
        for (const auto& r : m_backend->requests()) {
            if (r.method == u"POST" && r.path == u"/rest/v1/customers") {
                sizes << QJsonDocument::fromJson(r.body).array().size();
                QVERIFY(!r.body.contains("\"phone\""));  // nulls are not written
                // Asks the server not to send the written rows back, which would double the
                // traffic of a large restore.
                QVERIFY(r.headers.value("prefer").contains("return=minimal"));
            }
        }
        QCOMPARE(sizes, (QList<int>{500, 500, 201}));
        QCOMPARE(m_backend->rows("customers", m_shop).size(), 1201);
    }

    void optionalFailuresEndPartial()
    {
        // Two failures in one restore, a table that is not essential and the call that brings the
        // identity counters into line. Neither stops it: the expense still arrives, and the error
        // at the end lists both, the second under a readable name.
        m_backend->injectFault(QStringLiteral("/rest/v1/sales_returns"), {1, 500, QStringLiteral("XX000"), QStringLiteral("boom")});
        m_backend->injectFault(QStringLiteral("/rest/v1/rpc/resync_identity_sequences"),
                               {1, 500, QStringLiteral("XX000"), QStringLiteral("boom")});
        const QJsonObject doc = backupDoc({{"customers", QJsonArray{QJsonObject{{"id", 9001}, {"name", "A"}}}},
                                           {"sales_returns", QJsonArray{QJsonObject{{"id", 9001}, {"qty", 1}}}},
                                           {"expenses", QJsonArray{QJsonObject{{"id", 9001}, {"title", "x"}, {"amount", 1}}}}});
        BackupService s = service();
        const std::exception_ptr e = failureOfTask(s.importDataMap(doc));
        QCOMPARE(failureMessage(e), QStringLiteral("Some data could not be restored: sales_returns, identity sequences"));
        QCOMPARE(m_backend->rows("expenses", m_shop).size(), 1);
        QCOMPARE(m_afterRestore, 1);  // a partial restore drops the local copy too
    }

    // ---- export faults ----

    // A row cap below the page size still reads every row.
    void exportPagesPastARowCap()
    {
        startBackend([] {
            DevBackend::Options o;
            // The server cuts each answer to 500 rows, so 1200 items need several reads. A page
            // shorter than the one asked for must not be taken for the end of the table.
            o.maxRows = 500;
            return o;
        }());
        QJsonArray items;
        for (int i = 0; i < 1200; ++i)
            items.append(QJsonObject{{"id", uuid()}, {"name_mm", QStringLiteral("item %1").arg(i)}});
        m_backend->insertRows(m_shop, "items", items);
        BackupService s = service();
        const QJsonArray rows = QJsonDocument::fromJson(runTask(s.exportData())).object().value("items").toArray();
        QCOMPARE(rows.size(), 1200);
        // The number of rows alone would also be right if one page were read twice and another
        // missed; the distinct ids rule that out.
        QSet<QString> distinct;
        for (const QJsonValue& row : rows)
            distinct.insert(row.toObject().value("id").toString());
        QCOMPARE(distinct.size(), 1200);
        startBackend(DevBackend::Options{});
    }

    // The text is written as pages arrive: a table behind the one being written reads only a few
    // pages ahead of its turn, so the export never holds a whole table beside the text.
    void laterTablesReadOnlyAFewPagesAhead()
    {
        startBackend([] {
            DevBackend::Options o;
            o.maxRows = 100;
            return o;
        }());
        QJsonArray items;
        QJsonArray moves;
        // With the cap of 100, each of the two tables fills exactly six pages.
        for (int i = 0; i < 600; ++i) {
            items.append(QJsonObject{{"id", uuid()}, {"name_mm", QStringLiteral("item %1").arg(i)}, {"purchase_price", 5}});
            moves.append(QJsonObject{{"id", uuid()}, {"direction", "IN"}, {"qty", 1}});
        }
        m_backend->insertRows(m_shop, "items", items);
        m_backend->insertRows(m_shop, "stock_movements", moves);
        BackupService s = service();
        const QJsonObject doc = QJsonDocument::fromJson(runTask(s.exportData())).object();
        QCOMPARE(doc.value("items").toArray().size(), 600);
        QCOMPARE(doc.value("movements").toArray().size(), 600);
        int movementReads = 0;
        int movementReadsBeforeItemsEnded = 0;
        // Goes through the requests in the order they arrived. Each read of items overwrites the
        // second counter with the movement reads so far, so it ends with the number made by the
        // time items were last read.
        for (const auto& r : m_backend->requests()) {
            if (r.path == u"/rest/v1/stock_movements_readable")
                ++movementReads;
            else if (r.path == u"/rest/v1/items_readable")
                movementReadsBeforeItemsEnded = movementReads;
        }
        // Six full pages and a seventh, empty one: after a full page the reader cannot know that
        // the table has ended until it asks again.
        QCOMPARE(movementReads, 7);
        // Reading the movements fully in advance would put all their reads before the last one of
        // items; the limit is the number of pages the export holds back for a waiting table.
        QVERIFY2(movementReadsBeforeItemsEnded <= BackupExportStream::kHeldPages,
                 qPrintable(QString::number(movementReadsBeforeItemsEnded)));
        startBackend(DevBackend::Options{});
    }

    void failedOptionalReadIsSkipped()
    {
        seedShop();
        m_backend->injectFault(QStringLiteral("/rest/v1/expenses"), {1, 500, QStringLiteral("XX000"), QStringLiteral("boom")});
        BackupService s = service();
        // exportDocument() returns the skipped tables beside the text, where exportData() gives
        // the text alone.
        const BackupExport done = runTask(s.exportDocument());
        QCOMPARE(done.skipped, QStringList{QStringLiteral("expenses")});
        // A skipped table looks just like one without rows, so its name under "skipped" is what
        // tells the two apart.
        QVERIFY(done.text.contains("\"expenses\": [],"));
        QVERIFY(done.text.contains("\"skipped\": [\n    \"expenses\"\n  ]\n}"));
        // A required table failing fails the export.
        m_backend->injectFault(QStringLiteral("/rest/v1/customers"), {1, 500, QStringLiteral("XX000"), QStringLiteral("boom")});
        // The failure reaches the caller, who gets no document, rather than one that lacks its
        // customers.
        QVERIFY(failureOfTask(s.exportData()));
    }

    // ---- the local copy after a restore ----

    // Restored rows keep change times older than the last pull: the copy is dropped and pulled whole.
    void restoredRowsReachTheLocalCopy()
    {
        startBackend([] {
            DevBackend::Options o;
            o.keepGivenUpdatedAt = true;
            return o;
        }());
        // Declared before the database file is opened in it; the database is closed at the end of
        // the test, before this directory is removed.
        QTemporaryDir dir;
        LocalDb::instance().setPath(dir.filePath(QStringLiteral("local.db")));
        LocalDb::instance().init();
        // Sync and connectivity keep their state in the process, so both are set by hand to a
        // known start: this shop, online, with nothing left from earlier tests.
        SyncEngine::_reset();
        LocalDb::instance().setMeta(QStringLiteral("shop_id"), m_shop);
        SyncEngine::_setMemberShop(m_shop);
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();
        BackupService::setAfterRestore({});  // the app's own: drop the copy and sync

        m_backend->insertRows(m_shop, "customers", {QJsonObject{{"id", 1}, {"name", "Old name"}}});
        BackupService s = service();
        // The backup holds "Old name" with its change time, which is older than the edit and the
        // pull that follow.
        QJsonObject doc = QJsonDocument::fromJson(runTask(s.exportData())).object();
        m_backend->insertRows(m_shop, "customers", {QJsonObject{{"id", 1}, {"name", "New name"}}});
        // The pull brings "New name" to the local copy. From here on, a pull of newer changes
        // alone would pass over the older row that the restore puts back.
        runTask(SyncEngine::syncNow());
        QTRY_VERIFY(!SyncEngine::isRunning());
        // Gives an empty name while the table has no rows, so the wait below does not end in the
        // moment between dropping the copy and filling it again.
        const auto localName = [] {
            const Rows rows = localRowsOf(QStringLiteral("customers"));
            return rows.isEmpty() ? QString() : rows.first().value("name").toString();
        };
        QCOMPARE(localName(), QStringLiteral("New name"));

        runTask(s.importDataMap(doc));
        // The restore returns before the sync it sets off has finished, so both the end of the
        // sync and the old name are waited for.
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::isRunning() && localName() == QStringLiteral("Old name"), 10000);

        // Puts the counting hook back for the tests that follow, since init() resets the count but
        // does not set the hook.
        BackupService::setAfterRestore([this] { ++m_afterRestore; });
        SyncEngine::_reset();
        LocalDb::instance().close();
        startBackend(DevBackend::Options{});
    }

    // ---- cloud snapshots ----

    void cloudCreateListRestoreDelete()
    {
        const int customer = seedShop();
        BackupService s = service();
        QCOMPARE(failureMessage(failureOfTask(s.restoreLatestCloudBackup())),
                 QStringLiteral("There is no cloud backup of this shop yet, so there is nothing to restore."));
        QCOMPARE(runTask(s.createCloudBackup()), QStringList());
        // Lets a few milliseconds pass so that the two snapshots have different creation times;
        // the newest-first order checked below depends on it.
        QTest::qWait(5);
        // A second customer makes the snapshots tell themselves apart by their counts, 1 in the
        // older and 2 in the newer.
        m_backend->insertRows(m_shop, "customers", {QJsonObject{{"id", key()}, {"name", "Ko Ko"}}});
        runTask(s.createCloudBackup());
        const QList<CloudBackupInfo> list = runTask(s.listCloudBackups());
        QCOMPARE(list.size(), 2);
        QVERIFY(list[0].label.startsWith(QStringLiteral("Backup ")));
        QCOMPARE(list[0].customerCount, 2);  // newest first
        QCOMPARE(list[1].customerCount, 1);
        QCOMPARE(list[0].itemCount, 2);

        // Restore the older one over a changed name.
        m_backend->insertRows(m_shop, "customers", {QJsonObject{{"id", customer}, {"name", "changed"}}});
        runTask(s.restoreCloudBackup(list[1].id));
        QString name;
        for (const QJsonValue& v : m_backend->rows("customers", m_shop))
            if (v.toObject().value("id").toInt() == customer)
                name = v.toObject().value("name").toString();
        QCOMPARE(name, QStringLiteral("Ma Hla"));
        // Ko Ko is not in the older snapshot and is still there: a restore writes the rows it has
        // and leaves the others alone.
        QCOMPARE(m_backend->rows("customers", m_shop).size(), 2);  // never deletes

        runTask(s.deleteCloudBackup(list[0].id));
        QCOMPARE(runTask(s.listCloudBackups()).size(), 1);
        // Another shop sees none of them.
        const QString otherUser = m_backend->createUser(QStringLiteral("b@example.com"), QStringLiteral("pw-other-1"));
        m_backend->createShop(QStringLiteral("B"), otherUser);
        // A client of its own with the other user's token, so the list is asked for by a different
        // account on the same server.
        BackendClient other(m_backend->url(), m_backend->key());
        other.setAccessToken(m_backend->accessTokenFor(otherUser));
        BackupService theirs(other, QString());
        QCOMPARE(runTask(theirs.listCloudBackups()).size(), 0);
    }

    // The shop's own cloud backup comes back: a movement whose line total passes 10^15 (the
    // opening stock of an item added before the backend bounded it) is a row the server stores,
    // so the restore's check takes it too.
    void ownBackupWithALargeLineTotalRestores()
    {
        const QString item = uuid();
        const QString movement = uuid();
        m_backend->insertRows(m_shop, "items",
                              {QJsonObject{{"id", item}, {"name_mm", "Gold bar"}, {"purchase_price", 1e9}, {"sale_price", 1.5e9}}});
        // 2000000 pieces at 10^9 make 2 × 10^15. That is above 10^15 but below 2^53, about 9.007 ×
        // 10^15, so it is held exactly and lies within the range the document check allows for
        // numbers.
        m_backend->insertRows(m_shop, "stock_movements",
                              {QJsonObject{{"id", movement}, {"item_id", item}, {"direction", "IN"}, {"reason", "PURCHASE"},
                                           {"qty", 2000000}, {"cost_price", 1e9}, {"line_total", 2e15}}});
        BackupService s = service();
        runTask(s.createCloudBackup());
        // Overwrites the line total with 1, so finding 2 × 10^15 again can only be the work of the
        // restore.
        m_backend->insertRows(m_shop, "stock_movements", {QJsonObject{{"id", movement}, {"item_id", item}, {"qty", 1}, {"line_total", 1}}});
        QCOMPARE(failureMessage(failureOfTask(s.restoreLatestCloudBackup())), QString());
        const QJsonArray rows = m_backend->rows("stock_movements", m_shop);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toObject().value("line_total").toDouble(), 2e15);
    }

    // A snapshot larger than the cap of an ordinary answer (a large shop's) is read whole: it is
    // bounded by what a backup may hold, not by that cap.
    void snapshotPastTheAnswerCapRestores()
    {
        QJsonArray customers;
        // 300 names of more than 300 characters come to over 90000 bytes, well past the limit of
        // 65536 set below.
        for (int i = 0; i < 300; ++i)
            customers.append(QJsonObject{{"id", key()}, {"name", QStringLiteral("Customer %1 ").arg(i) + QString(300, u'x')}});
        m_backend->insertRows(m_shop, "customers", customers);
        BackupService s = service();
        runTask(s.createCloudBackup());
        // The limit is lowered only after the snapshot is made, and put back before the checks,
        // which may return early; later tests use the same client.
        const BackendClient::Limits before = m_client->limits();
        BackendClient::Limits small = before;
        small.maxAnswerBytes = 64 * 1024;  // the snapshot is about 100 KB
        m_client->setLimits(small);
        const QString message = failureMessage(failureOfTask(s.restoreLatestCloudBackup()));
        m_client->setLimits(before);
        QCOMPARE(message, QString());
        QCOMPARE(m_afterRestore, 1);
    }

    // The server keeps an active category's name to one active row, as its category functions do
    // (CATEGORY_NAME_TAKEN): a backup's "drinks" of another id gives way to the server's "Drinks",
    // and the backup's sub-category and item follow it; a row written as given meets the same rule.
    void categoryNameTakenOnTheServer()
    {
        const int onServer = key();
        const int inBackup = key();
        const int sub = key();
        const QString item = uuid();
        m_backend->insertRows(m_shop, "categories", {QJsonObject{{"id", onServer}, {"name", "Drinks"}}});
        // The backup's category differs from the server's in id, case and a leading space, yet
        // counts as the same name. Its sub-category and item still name the id from the backup, so
        // both must be turned to the server's row.
        const QJsonObject doc = backupDoc(
            {{"categories", QJsonArray{QJsonObject{{"id", inBackup}, {"name", " drinks"}, {"is_active", true}}}},
             {"subcategories", QJsonArray{QJsonObject{{"id", sub}, {"name", "Cold"}, {"category_id", inBackup}}}},
             {"items", QJsonArray{QJsonObject{{"id", item}, {"name_mm", "Tea"}, {"category", " drinks"},
                                              {"category_id", inBackup}, {"subcategory_id", sub}}}}});
        BackupService s = service();
        QCOMPARE(failureMessage(failureOfTask(s.importDataMap(doc))), QString());
        // Counts the active rows whose name comes to "drinks" once trimmed and in lower case; a
        // row that does not say whether it is active counts as active.
        int drinks = 0;
        for (const QJsonValue& v : m_backend->rows("categories", m_shop)) {
            const QJsonObject row = v.toObject();
            if (row.value("name").toString().trimmed().toLower() == u"drinks" && row.value("is_active").toBool(true))
                ++drinks;
        }
        QCOMPARE(drinks, 1);
        const QJsonObject restoredItem = m_backend->rows("items", m_shop).first().toObject();
        QCOMPARE(restoredItem.value("category_id").toInteger(), onServer);
        QCOMPARE(restoredItem.value("category").toString(), QStringLiteral("Drinks"));
        QCOMPARE(m_backend->rows("subcategories", m_shop).first().toObject().value("category_id").toInteger(), onServer);

        // Stays empty if the server takes the row, and the check below then fails; so a missing
        // refusal is noticed as well as a wrong one.
        QString code;
        try {
            runTask(m_client->restUpsert(QStringLiteral("categories"), QJsonObject{{"id", key()}, {"name", "DRINKS "}}));
        } catch (const BackendRefusal& refusal) {
            code = refusal.code() + u' ' + refusal.message();
        }
        QVERIFY2(code.startsWith(QStringLiteral("23505 CATEGORY_NAME_TAKEN")), qPrintable(code));
        // An inactive row may keep the name.
        runTask(m_client->restUpsert(QStringLiteral("categories"), QJsonObject{{"id", key()}, {"name", "Drinks"}, {"is_active", false}}));
    }

    // Names swapped after the backup: each is freed on the server before it is taken again
    // (through a temporary name), so the backup comes back whole, and its items keep their rows.
    void swappedNamesRestore_data()
    {
        // The names the two categories hold at the time of the restore, while the backup has
        // "Drinks" and "Juice".
        QTest::addColumn<QString>("firstNow");
        QTest::addColumn<QString>("secondNow");
        // Here one order works without a detour: the second category takes back "Juice", which
        // nobody holds, and that frees "Drinks" for the first. In the swapped case each name is
        // held by the other row, so neither can go first.
        QTest::newRow("renamed one after the other") << "Cold drinks" << "Drinks";
        QTest::newRow("swapped") << "Juice" << "Drinks";
    }
    void swappedNamesRestore()
    {
        QFETCH(QString, firstNow);
        QFETCH(QString, secondNow);
        const int drinks = key();
        const int juice = key();
        const int cold = key();
        const int fresh = key();
        m_backend->insertRows(m_shop, "categories",
                              {QJsonObject{{"id", drinks}, {"name", "Drinks"}}, QJsonObject{{"id", juice}, {"name", "Juice"}}});
        m_backend->insertRows(m_shop, "subcategories",
                              {QJsonObject{{"id", cold}, {"name", "Cold"}, {"category_id", drinks}},
                               QJsonObject{{"id", fresh}, {"name", "Fresh"}, {"category_id", drinks}}});
        const QString item = uuid();
        m_backend->insertRows(m_shop, "items", {QJsonObject{{"id", item}, {"name_mm", "Cola"}, {"category", "Drinks"},
                                                            {"category_id", drinks}, {"subcategory_id", cold}}});
        // The backup is taken before the renames, so it holds the original names.
        BackupService exporter = service();
        const QByteArray backup = runTask(exporter.exportData());
        // One name after the other, as the category page renames.
        const auto rename = [this](const char* table, int id, const QString& name) {
            runTask(m_client->restUpdate(QLatin1String(table), QJsonObject{{"name", name}},
                                         {{QStringLiteral("id"), QStringLiteral("eq.%1").arg(id)}}));
        };
        // The way over "Interim" is needed because a direct rename would meet a name still in use.
        // The first category lets go of "Drinks", the second takes it and frees "Juice", and then
        // the first takes its final name.
        rename("categories", drinks, QStringLiteral("Interim"));
        rename("categories", juice, secondNow);
        rename("categories", drinks, firstNow);
        // The two sub-categories are swapped in both cases; they lie in the same category, so
        // their names clash just as the categories' do.
        rename("subcategories", cold, QStringLiteral("Interim"));
        rename("subcategories", fresh, QStringLiteral("Cold"));
        rename("subcategories", cold, QStringLiteral("Fresh"));

        BackupService s = service();
        QCOMPARE(failureMessage(failureOfTask(s.importData(backup))), QString());
        // One map can hold both tables because key() does not give the same number twice.
        QHash<int, QString> names;
        for (const char* table : {"categories", "subcategories"})
            for (const QJsonValue& v : m_backend->rows(QLatin1String(table), m_shop))
                names.insert(v.toObject().value("id").toInt(), v.toObject().value("name").toString());
        QCOMPARE(names.value(drinks), QStringLiteral("Drinks"));
        QCOMPARE(names.value(juice), QStringLiteral("Juice"));
        QCOMPARE(names.value(cold), QStringLiteral("Cold"));
        QCOMPARE(names.value(fresh), QStringLiteral("Fresh"));
        const QJsonObject restored = m_backend->rows("items", m_shop).first().toObject();
        // The item still names its own category and sub-category: a clash of names with a row that
        // the backup itself renames must not be solved by merging the two.
        QCOMPARE(restored.value("category_id").toInt(), drinks);
        QCOMPARE(restored.value("subcategory_id").toInt(), cold);
    }

    // A barcode is the shop's own: an earlier backup whose deleted item's barcode a new item holds
    // now restores whole, its item giving way (it comes back without the barcode, and the restore
    // names it); two items of the backup that swapped barcodes since get theirs back.
    void reusedBarcodeGivesWay()
    {
        const QString soap = uuid();
        const QString rice = uuid();
        const QString oil = uuid();
        const int customer = key();
        // Soap stands for a barcode that someone else takes over, rice and oil for two that are
        // exchanged within the backup's own rows.
        m_backend->insertRows(m_shop, "items",
                              {QJsonObject{{"id", soap}, {"name_mm", "Soap"}, {"barcode", "8851000008"}, {"is_deleted", false}},
                               QJsonObject{{"id", rice}, {"name_mm", "Rice"}, {"barcode", "111"}},
                               QJsonObject{{"id", oil}, {"name_mm", "Oil"}, {"barcode", "222"}}});
        m_backend->insertRows(m_shop, "customers", {QJsonObject{{"id", customer}, {"name", "Ma Hla"}}});
        BackupService exporter = service();
        const QByteArray backup = runTask(exporter.exportData());
        // Soap deleted, its barcode taken by a new item; rice and oil swapped theirs.
        m_backend->insertRows(m_shop, "items", {QJsonObject{{"id", soap}, {"is_deleted", true}, {"barcode", QJsonValue()}}});
        const QString newSoap = uuid();
        m_backend->insertRows(m_shop, "items", {QJsonObject{{"id", newSoap}, {"name_mm", "New soap"}, {"barcode", "8851000008"}}});
        // Swapped over a free value, as the shop's barcodes are unique: rice goes from 111 to 333,
        // oil from 222 to 111, and rice from 333 to 222.
        m_backend->insertRows(m_shop, "items", {QJsonObject{{"id", rice}, {"barcode", "333"}}});
        m_backend->insertRows(m_shop, "items", {QJsonObject{{"id", oil}, {"barcode", "111"}}});
        m_backend->insertRows(m_shop, "items", {QJsonObject{{"id", rice}, {"barcode", "222"}}});
        // The name is changed so that the check at the end can tell whether the restore went on to
        // the customers after giving up a barcode.
        m_backend->insertRows(m_shop, "customers", {QJsonObject{{"id", customer}, {"name", "Ma Hla Hla"}}});

        BackupService s = service();
        const QStringList givenUp = runTask(s.importData(backup));
        // importData() returns the items that lost their barcode, each as its name with the
        // barcode in brackets. Rice and oil are missing from the list because they got theirs
        // back.
        QCOMPARE(givenUp, QStringList{QStringLiteral("Soap (8851000008)")});
        QHash<QString, QJsonObject> items;
        for (const QJsonValue& v : m_backend->rows("items", m_shop))
            items.insert(v.toObject().value("id").toString(), v.toObject());
        // The old item is active again but without a barcode, and the newer item that took it over
        // keeps it.
        QVERIFY(items.value(soap).value("barcode").isNull());
        QCOMPARE(items.value(soap).value("is_deleted"), QJsonValue(false));
        QCOMPARE(items.value(newSoap).value("barcode").toString(), QStringLiteral("8851000008"));
        QCOMPARE(items.value(rice).value("barcode").toString(), QStringLiteral("111"));
        QCOMPARE(items.value(oil).value("barcode").toString(), QStringLiteral("222"));
        // The tables after the items were written too.
        QCOMPARE(m_backend->rows("customers", m_shop).first().toObject().value("name").toString(), QStringLiteral("Ma Hla"));
        QVERIFY(BackupService::barcodesGivenUpMessage(givenUp).endsWith(QStringLiteral(": Soap (8851000008)")));
    }

    // A clash the restore cannot free is named: two items of one backup with the same barcode.
    void clashIsNamed()
    {
        // The shop is empty, so the clash lies within the document and there is no row on the
        // server to free. The document's own checks let the pair through, and the message comes
        // from the server's refusal.
        const QJsonObject doc = backupDoc({{"items", QJsonArray{QJsonObject{{"id", uuid()}, {"name_mm", "A"}, {"barcode", "4711"}},
                                                                QJsonObject{{"id", uuid()}, {"name_mm", "B"}, {"barcode", "4711"}}}}});
        BackupService s = service();
        QCOMPARE(failureMessage(failureOfTask(s.importDataMap(doc))),
                 QStringLiteral("Two rows of items would share the barcode \"4711\", which must be unique, so the server "
                                "refused them. (23505)"));
    }

    void cloudInfoFromRow()
    {
        // A time that cannot be read falls back to the present, with five seconds allowed for the
        // test itself, and a missing label becomes "Backup".
        const CloudBackupInfo bare = CloudBackupInfo::fromRow(QJsonObject{{"id", 4}, {"created_at", "garbage"}});
        QCOMPARE(bare.label, QStringLiteral("Backup"));
        QVERIFY(qAbs(bare.createdAt.secsTo(QDateTime::currentDateTime())) < 5);
        // A time with six digits of fraction must be read too; it names no zone, and its hour
        // stays 9. The count 3.9 is cut to 3, not rounded, and the missing customer count is 0.
        const CloudBackupInfo full = CloudBackupInfo::fromRow(
            QJsonObject{{"id", 4}, {"label", "L"}, {"created_at", "2026-03-07T09:05:41.120347"}, {"item_count", 3.9}});
        QCOMPARE(full.createdAt.time().hour(), 9);
        QCOMPARE(full.itemCount, 3);
        QCOMPARE(full.customerCount, 0);
    }
};

// The moc output is included below because the class with Q_OBJECT is defined in a source file and
// not in a header; without it the class's meta-object would be missing at link time.
TOLVANE_TEST_MAIN(TestBackupService)
#include "tst_backup_service.moc"
