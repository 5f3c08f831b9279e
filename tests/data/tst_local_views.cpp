/*
 * Checks the sales report that LocalViews builds from the local database, using a temporary
 * database file. initTestCase fills items and stock_movements once, and the tests after it just
 * read them, so a movement added there changes the expected totals here. The data rows of
 * salesReport give a period and two filters; describe turns the answer into short strings to
 * compare. rowCarriesItemFields then compares one complete row, field by field.
 */
#include "data/local_db.h"
#include "data/local_views.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <memory>

namespace {

// Stops the whole test program on malformed JSON, so a typing slip in a fixture can't pass as a
// missing row. Valid JSON that is not an object would come back as an empty row.
Row obj(const char* json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad JSON in test: %s", json);
    return doc.object();
}

// "day|item|qty|revenue|profit" per row, "-" for an absent profit; rows of one day by item.
QStringList describe(const Rows& rows)
{
    QStringList out;
    for (const Row& r : rows) {
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(r.value(QStringLiteral("day")).toString(), r.value(QStringLiteral("item_id")).toString())
                   .arg(r.value(QStringLiteral("qty")).toDouble())
                   .arg(r.value(QStringLiteral("revenue")).toDouble())
                   .arg(r.contains(QStringLiteral("profit")) ? QString::number(r.value(QStringLiteral("profit")).toDouble())
                                                              : QStringLiteral("-"));
    }
    // The strings start with an ISO day and then the item, so a plain text sort gives a fixed
    // order whatever order the report uses within a day.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

class TestLocalViews : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void initTestCase()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        LocalDb& db = LocalDb::instance();
        db.setPath(m_dir->filePath(QStringLiteral("local.db")));
        // The three items cover the cost cases: i1 costs 100, i2 has no purchase price and so must
        // get no profit, and i3 has its cost as text in Myanmar digits, 20.
        db.upsertRows(QStringLiteral("items"),
                      {obj(R"({"id":"i1","name_mm":"Cola","category":"Drinks","sub_category":"Cold","purchase_price":100})"),
                       obj(R"({"id":"i2","name_mm":"Chips","category":"Snacks","sub_category":"Salty"})"),
                       obj(R"({"id":"i3","name_mm":"Tea","category":"Drinks","sub_category":"Hot","purchase_price":"၂၀"})")});
        // Myanmar time is UTC+6:30, so a day there starts at 17:30 UTC. For i1 on 1 May, m1, m2
        // and m3 count: 2 + 3 + 1 = 6 sold for 300 + 450 + 150 = 900, less 6 × 100 cost, a profit
        // of 300. m2 also has its numbers as text, and m4 has an offset instead of Z: its 03:00 is
        // 20:30 UTC on 30 April.
        db.upsertRows(
            QStringLiteral("stock_movements"),
            {
                // 1 May, Myanmar time.
                obj(R"({"id":"m1","item_id":"i1","reason":"SALE","direction":"OUT","qty":2,"line_total":300,"moved_at":"2024-05-01T10:00:00Z"})"),
                obj(R"({"id":"m2","item_id":"i1","reason":"SALE","direction":"OUT","qty":"3","line_total":"၄၅၀","moved_at":"2024-05-01T17:29:59.999Z"})"),
                obj(R"({"id":"m3","item_id":"i1","reason":"SALE","direction":"OUT","qty":1,"line_total":150,"moved_at":"2024-04-30T17:30:00Z"})"),
                obj(R"({"id":"m4","item_id":"i2","reason":"SALE","direction":"OUT","qty":1,"line_total":50,"moved_at":"2024-05-01T03:00:00+06:30"})"),
                obj(R"({"id":"m5","item_id":"i3","reason":"SALE","direction":"OUT","qty":2,"line_total":70,"moved_at":"2024-05-01T08:00:00Z"})"),
                // 2 May, Myanmar time: just after midnight and at 20:00 UTC on 1 May.
                obj(R"({"id":"m6","item_id":"i1","reason":"SALE","direction":"OUT","qty":1,"line_total":150,"moved_at":"2024-05-01T17:30:00Z"})"),
                obj(R"({"id":"m7","item_id":"i1","reason":"SALE","direction":"OUT","qty":1,"line_total":150,"moved_at":"2024-05-01T20:00:00Z"})"),
                // 30 April, Myanmar time: a minute before midnight.
                obj(R"({"id":"m8","item_id":"i1","reason":"SALE","direction":"OUT","qty":9,"line_total":900,"moved_at":"2024-04-30T17:29:00Z"})"),
                // Never counted: reversed, not a sale, not out, item missing from the mirror, no item.
                obj(R"({"id":"x1","item_id":"i1","reason":"SALE","direction":"OUT","qty":5,"line_total":5,"moved_at":"2024-05-01T09:00:00Z","is_reversed":true})"),
                obj(R"({"id":"x2","item_id":"i1","reason":"SALE","direction":"OUT","qty":5,"line_total":5,"moved_at":"2024-05-01T09:00:00Z","is_reversed":"TRUE"})"),
                obj(R"({"id":"x3","item_id":"i1","reason":"RETURN","direction":"OUT","qty":5,"line_total":5,"moved_at":"2024-05-01T09:00:00Z"})"),
                obj(R"({"id":"x4","item_id":"i1","reason":"SALE","direction":"IN","qty":5,"line_total":5,"moved_at":"2024-05-01T09:00:00Z"})"),
                obj(R"({"id":"x5","item_id":"ghost","reason":"SALE","direction":"OUT","qty":5,"line_total":5,"moved_at":"2024-05-01T09:00:00Z"})"),
                obj(R"({"id":"x6","reason":"SALE","direction":"OUT","qty":5,"line_total":5,"moved_at":"2024-05-01T09:00:00Z"})"),
            });
    }
    void cleanupTestCase()
    {
        // Closed first, because an open database file can keep the directory from being removed on
        // some platforms.
        LocalDb::instance().close();
        m_dir.reset();
    }

    void salesReport_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("subCategory");
        QTest::addColumn<QStringList>("expected");

        // These moments just pick days: 12:00 UTC is 18:30 on 1 May in Myanmar, and 00:00 UTC is
        // 06:30 on 2 May. With both ends equal the report still covers that whole day.
        const QDateTime may1(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
        const QDateTime may2(QDate(2024, 5, 2), QTime(0, 0), QTimeZone::utc());
        const QStringList day1{"2024-05-01|i1|6|900|300", "2024-05-01|i2|1|50|-", "2024-05-01|i3|2|70|30"};
        const QStringList day2{"2024-05-02|i1|2|300|100"};

        QTest::newRow("one day, midnight edges") << may1 << may1 << QString() << QString() << day1;
        QTest::newRow("two days") << may1 << may2 << QString() << QString() << (day1 + day2);
        QTest::newRow("after midnight only") << may2 << may2 << QString() << QString() << day2;
        // Here m8 alone counts: 900 less 9 × 100 is a profit of 0, which must appear as 0 and not
        // as absent.
        QTest::newRow("day before")
            << may1.addDays(-1) << may1.addDays(-1) << QString() << QString() << QStringList{"2024-04-30|i1|9|900|0"};
        QTest::newRow("category") << may1 << may2 << "Drinks" << QString()
                                  << QStringList{"2024-05-01|i1|6|900|300", "2024-05-01|i3|2|70|30",
                                                 "2024-05-02|i1|2|300|100"};
        QTest::newRow("sub-category") << may1 << may2 << QString() << "Hot" << QStringList{"2024-05-01|i3|2|70|30"};
        QTest::newRow("both filters, no match") << may1 << may2 << "Snacks" << "Hot" << QStringList{};
        QTest::newRow("empty filters filter nothing") << may1 << may1 << "" << "" << day1;
        // 23400 seconds is 6:30 hours. 00:10 there is 17:40 UTC on 30 April, so a period cut by
        // UTC dates would begin a day early.
        QTest::newRow("ends given in Myanmar time")
            << QDateTime(QDate(2024, 5, 1), QTime(0, 10), QTimeZone(23400))
            << QDateTime(QDate(2024, 5, 1), QTime(23, 50), QTimeZone(23400)) << QString() << QString() << day1;
        QTest::newRow("no sales") << may1.addYears(1) << may2.addYears(1) << QString() << QString() << QStringList{};
    }
    void salesReport()
    {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(QString, category);
        QFETCH(QString, subCategory);
        QFETCH(QStringList, expected);

        const Rows rows = LocalViews::salesReport({from, to, category, subCategory});
        QCOMPARE(describe(rows), expected);
        // describe sorts its output, so the day order is checked on the report's own rows. ISO
        // days compare correctly as text.
        for (qsizetype i = 1; i < rows.size(); ++i)
            QVERIFY(rows[i - 1].value(QStringLiteral("day")).toString() <= rows[i].value(QStringLiteral("day")).toString());
    }

    void rowCarriesItemFields()
    {
        const QDateTime may1(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
        const Rows rows = LocalViews::salesReport({may1, may1, QStringLiteral("Drinks"), QStringLiteral("Cold")});
        QCOMPARE(rows.size(), 1);
        // Compares the complete object, so an extra field fails as much as a missing one.
        QCOMPARE(rows.first(), obj(R"({"day":"2024-05-01","item_id":"i1","name_mm":"Cola","category":"Drinks",
                                       "sub_category":"Cold","qty":6,"revenue":900,"profit":300})"));
    }
};

TOLVANE_TEST_MAIN(TestLocalViews)
#include "tst_local_views.moc"
