// The backup text as pages arrive in any order: member order, the masked cost of items across
// pages, a failed read after rows were written, and answers that are not rows.

#include "ground/failures.h"
#include "shop/backup/backup_document.h"
#include "shop/backup/backup_export_stream.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// JSON text written with single quotes (moc does not read raw string literals).
QByteArray j(const char* text) { return QByteArray(text).replace('\'', '"'); }

// Tables are addressed by their place in tableKeys(). A key that is not in that list gives -1, so
// events must spell it exactly.
int tableIndex(const QString& key) { return int(BackupDocument::tableKeys().indexOf(key)); }

// Runs events "key:[rows]", "key:end", "key:fail" on a stream; every table not ended then ends,
// in reverse order so that tables behind the front end first.
QByteArray streamText(const QStringList& events, QStringList* skipped)
{
    // Plays the part of the readers that feed the stream: pages in the order of the events, then
    // an end for every table, and take() last.
    BackupExportStream stream;
    QSet<int> ended;
    for (const QString& event : events) {
        // Splits at the first colon only, so the colons inside the rows stay: "items:[{'id':1}]"
        // gives "items" and "[{'id':1}]".
        const qsizetype colon = event.indexOf(u':');
        const int table = tableIndex(event.left(colon));
        const QByteArray what = j(event.mid(colon + 1).toUtf8().constData());
        if (what == "fail" || what == "end") {
            if (what == "fail")
                stream.fail(table, std::make_exception_ptr(AppFailure(QStringLiteral("boom"))));
            else
                stream.finish(table);
            // A failed table counts as ended too, so the loop below does not finish it a second
            // time.
            ended.insert(table);
        } else {
            stream.addPage(table, what);
        }
    }
    for (int i = int(BackupDocument::tableKeys().size()) - 1; i >= 0; --i) {
        if (!ended.contains(i))
            stream.finish(i);
    }
    *skipped = stream.skipped();
    // The fixed time lets the test compare the head of the text byte for byte.
    return stream.take(QStringLiteral("2026-03-07T09:05:41.120"));
}

}  // namespace

// Drives a BackupExportStream by hand, without a backend. Data rows go through streamText and are
// compared both as parsed JSON, for content, and as raw text, for order; the other tests call the
// stream directly to see failures and waiting.
class TestBackupExportStream : public QObject {
    Q_OBJECT

private slots:
    void pagesBecomeTheDocument_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QByteArray>("tables");  // the tables that are not empty, compact
        QTest::addColumn<QStringList>("skipped");
        // movements comes in first but must stand behind items and customers in the text, so its
        // page is held until they have ended.
        QTest::newRow("later table first")
            << QStringList{"movements:[{'id':7,'qty':2}]", "customers:[{'z':1,'a':2}]", "items:[{'id':'a'}]"}
            << j("{'items':[{'id':'a'}],'customers':[{'z':1,'a':2}],'movements':[{'id':7,'qty':2}]}") << QStringList{};
        // purchase_price is null in every row of both pages, so the member is dropped from all of
        // them.
        QTest::newRow("masked cost on every page")
            << QStringList{"items:[{'id':1,'purchase_price':null}]", "items:[{'id':2,'purchase_price':null}]"}
            << j("{'items':[{'id':1},{'id':2}]}") << QStringList{};
        // One real price on page two keeps the member everywhere, the null of page one included;
        // the first page alone cannot settle it.
        QTest::newRow("a price on a later page")
            << QStringList{"items:[{'id':1,'purchase_price':null}]", "items:[{'id':2,'purchase_price':5}]"}
            << j("{'items':[{'id':1,'purchase_price':null},{'id':2,'purchase_price':5}]}") << QStringList{};
        // The member is dropped only if every row has it as null. Here one row lacks it, so the
        // other keeps its null.
        QTest::newRow("a row without the key")
            << QStringList{"items:[{'id':1},{'id':2,'purchase_price':null}]"}
            << j("{'items':[{'id':1},{'id':2,'purchase_price':null}]}") << QStringList{};
        // Ending the tables in front first lets the suppliers page be written before its read
        // fails. Its row must then vanish from the text, while the expenses that arrived earlier
        // stay whole.
        QTest::newRow("optional read fails after its rows were written")
            << QStringList{"items:[{'id':1,'purchase_price':3}]", "expenses:[{'id':5}]", "items:end", "customers:end",
                           "movements:end", "categories:end", "subcategories:end", "suppliers:[{'id':4}]",
                           "suppliers:fail"}
            << j("{'items':[{'id':1,'purchase_price':3}],'expenses':[{'id':5}]}") << QStringList{"suppliers"};
    }

    void pagesBecomeTheDocument()
    {
        QFETCH(QStringList, events);
        QFETCH(QByteArray, tables);
        QFETCH(QStringList, skipped);
        QStringList gotSkipped;
        const QByteArray text = streamText(events, &gotSkipped);
        QVERIFY(text.startsWith("{\n  \"exported_at\": \"2026-03-07T09:05:41.120\",\n  \"app\": \"Tolvane\",\n  \"version\": 3,\n"));
        QVERIFY(!text.endsWith('\n'));
        const QJsonObject doc = QJsonDocument::fromJson(text).object();
        QStringList keys;
        const QJsonObject expected = QJsonDocument::fromJson(tables).object();
        for (const QString& key : BackupDocument::tableKeys()) {
            // A table without rows still has to be there as an empty array. The data rows list
            // only the tables with content, since a missing key yields an empty array in the
            // expected value.
            QVERIFY2(doc.value(key).isArray(), qPrintable(key));
            const QJsonArray want = expected.value(key).toArray();
            QCOMPARE(QJsonDocument(doc.value(key).toArray()).toJson(QJsonDocument::Compact),
                     QJsonDocument(want).toJson(QJsonDocument::Compact));
            // Line break and two spaces in front match only members of the outermost object. The
            // position stands for the order, which the parsed object does not keep.
            keys << QString::number(text.indexOf("\n  \"" + key.toUtf8() + "\": "));
        }
        // Members in the format's order, each row's members in the backend's order.
        QStringList sorted = keys;
        // The positions are held as text and must be compared as numbers: as text, "120" would
        // sort before "95".
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        QCOMPARE(keys, sorted);
        if (expected.contains("customers"))
            QVERIFY(text.contains("{\n      \"z\": 1,\n      \"a\": 2\n    }"));
        QCOMPARE(gotSkipped, skipped);
        // Holds for an export without failures whether the member is absent or empty, as both read
        // as an empty list.
        QCOMPARE(doc.value("skipped").toVariant().toStringList(), skipped);
    }

    // A required table's failure fails the whole export.
    void requiredFailureFailsTheExport()
    {
        BackupExportStream stream;
        stream.addPage(tableIndex("items"), j("[{'id':1}]"));
        stream.fail(tableIndex("movements"), std::make_exception_ptr(AppFailure(QStringLiteral("boom"))));
        for (int i = 0; i < BackupDocument::tableKeys().size(); ++i) {
            if (i != tableIndex("movements"))
                stream.finish(i);
        }
        // A page that arrives after the failure is not an error of its own; it just yields 0.
        QCOMPARE(stream.addPage(tableIndex("items"), j("[{'id':2}]")), 0);
        // The first failure is kept and comes out of take() with its own text, although all other
        // tables ended well.
        QCOMPARE(failureText(failureOf([&] { stream.take(QStringLiteral("t")); })), QStringLiteral("boom"));
    }

    // An answer that is not an array of rows is a failure, never an empty or shorter table.
    void answerThatIsNotRowsFails_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("object") << j("{'id':1}");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("number") << QByteArray("42");
        QTest::newRow("numbers") << QByteArray("[1,2]");
        // The first element is a proper row, yet the whole answer has to be refused; keeping the
        // row would make a shorter table.
        QTest::newRow("row and text") << j("[{'id':1},'x']");
    }

    void answerThatIsNotRowsFails()
    {
        QFETCH(QByteArray, answer);
        BackupExportStream stream;
        // The failure comes from addPage itself, at the bad answer, and names the table.
        const std::exception_ptr failure = failureOf([&] { stream.addPage(tableIndex("customers"), answer); });
        QVERIFY(failure);
        QVERIFY2(failureText(failure).contains(QStringLiteral("\"customers\" with something other than rows")),
                 qPrintable(failureText(failure)));
    }

    // A table behind the front reads a few pages ahead, then waits for its turn.
    void laterTableWaitsForItsTurn()
    {
        // items and customers have not ended, so movements is behind the front for the first half
        // of the test.
        BackupExportStream stream;
        const int movements = tableIndex("movements");
        for (int i = 0; i < BackupExportStream::kHeldPages; ++i) {
            QVERIFY(stream.mayRead(movements));
            stream.addPage(movements, j("[{'id':1}]"));
        }
        QVERIFY(!stream.mayRead(movements));
        bool turned = false;
        // The stream and the flag are passed as parameters, not captured: the coroutine keeps its
        // parameters, while captures would be gone with the temporary lambda at the end of the
        // statement. Both referenced objects outlive the wait.
        [](BackupExportStream& s, int table, bool& done) -> QCoro::Task<> {
            co_await s.turn(table);
            done = true;
        }(stream, movements, turned);
        // Runs the event loop for a while, so that a coroutine resumed too early would show.
        QTest::qWait(20);
        QVERIFY(!turned);
        // With both tables in front ended it is the turn of movements; the coroutine may resume
        // only through the event loop, hence the polling check.
        stream.finish(tableIndex("items"));
        stream.finish(tableIndex("customers"));
        QTRY_VERIFY(turned);
        // Reading is allowed again, although kHeldPages pages were already delivered: the limit
        // applies only while a table waits.
        QVERIFY(stream.mayRead(movements));
    }
};

QTEST_MAIN(TestBackupExportStream)
#include "tst_backup_export_stream.moc"
