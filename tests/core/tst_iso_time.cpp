/*
 * Checks the conversions between microseconds since the epoch and ISO 8601 text. The format rows
 * run both ways, number to text and back, while the parse rows are accepted spellings that
 * formatting does not produce. Malformed text must come back as no value from parseMicros and as
 * an invalid date-time from parse.
 */
#include "ground/iso_time.h"
#include "support/test_support.h"

class TstIsoTime : public QObject {
    Q_OBJECT
private slots:
    void format_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("text");
        QTest::newRow("epoch") << qint64(0) << "1970-01-01T00:00:00.000Z";
        QTest::newRow("millis only") << qint64(1714557600123000) << "2024-05-01T10:00:00.123Z";
        // The fraction grows to six digits when the microseconds are not whole milliseconds:
        // 123456 stays as it is, while 123000 above is written as .123.
        QTest::newRow("micros kept") << qint64(1714557600123456) << "2024-05-01T10:00:00.123456Z";
        QTest::newRow("micros below a milli") << qint64(1714557600000001) << "2024-05-01T10:00:00.000001Z";
        QTest::newRow("leap day end") << qint64(1709251199999000) << "2024-02-29T23:59:59.999Z";
        // A negative count borrows from the second before: -1000 microseconds is one millisecond
        // before midnight.
        QTest::newRow("before epoch") << qint64(-1000) << "1969-12-31T23:59:59.999Z";
    }
    void format()
    {
        QFETCH(qint64, micros);
        QFETCH(QString, text);
        QCOMPARE(IsoTime::formatMicros(micros), text);
        // No row holds -42, so a failed parse cannot pass as a match.
        QCOMPARE(IsoTime::parseMicros(text).value_or(-42), micros);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("micros");
        QTest::newRow("Z no fraction") << "2024-05-01T10:00:00Z" << qint64(1714557600000000);
        QTest::newRow("+00:00 micros") << "2024-05-01T10:00:00.123456+00:00" << qint64(1714557600123456);
        // The offset is subtracted to reach UTC: 16:30 at +06:30 is 10:00Z.
        QTest::newRow("Myanmar offset") << "2024-05-01T16:30:00+06:30" << qint64(1714557600000000);
        QTest::newRow("negative offset") << "2024-05-01T05:00:00-05:00" << qint64(1714557600000000);
        QTest::newRow("offset without colon") << "2024-05-01T16:30:00+0630" << qint64(1714557600000000);
        QTest::newRow("one fraction digit") << "2024-05-01T10:00:00.5Z" << qint64(1714557600500000);
        // Digits past the sixth are dropped, not rounded; rounding would end in 457.
        QTest::newRow("nanoseconds cut") << "2024-05-01T10:00:00.123456789Z" << qint64(1714557600123456);
        QTest::newRow("space separator") << "2024-05-01 10:00:00+00" << qint64(1714557600000000);
        QTest::newRow("no zone is UTC") << "2024-05-01T10:00:00" << qint64(1714557600000000);
        // A date alone means midnight UTC.
        QTest::newRow("date only") << "2024-05-01" << qint64(1714521600000000);
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(qint64, micros);
        const auto parsed = IsoTime::parseMicros(text);
        QVERIFY(parsed.has_value());
        QCOMPARE(*parsed, micros);
        // The date-time is compared in milliseconds, so .123456 counts as 123 here.
        QCOMPARE(IsoTime::parse(text).toMSecsSinceEpoch(), micros / 1000);
    }

    void malformed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("words") << "yesterday";
        QTest::newRow("bad month") << "2024-13-01";
        QTest::newRow("bad day") << "2023-02-29T00:00:00Z";
        // Hour 24 is refused and does not roll over to the next day.
        QTest::newRow("bad hour") << "2024-05-01T24:00:00Z";
        QTest::newRow("trailing junk") << "2024-05-01T10:00:00Zx";
        QTest::newRow("empty fraction") << "2024-05-01T10:00:00.Z";
    }
    void malformed()
    {
        QFETCH(QString, text);
        QVERIFY(!IsoTime::parseMicros(text).has_value());
        QVERIFY(!IsoTime::parse(text).isValid());
    }

    void nowRoundTrips()
    {
        const QString now = IsoTime::now();
        QVERIFY(now.endsWith(QLatin1Char('Z')));
        // Formatting the parsed text must give the same string, so now() uses the same fraction
        // rule as formatMicros.
        QCOMPARE(IsoTime::formatMicros(*IsoTime::parseMicros(now)), now);
    }
};

TOLVANE_TEST_MAIN(TstIsoTime)
#include "tst_iso_time.moc"
