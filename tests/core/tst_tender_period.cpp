/*
 * Checks how payment tenders are read and labelled and how dates fall into fiscal periods. The
 * tables in the _data slots give the expected results, and the slot of the same name without the
 * suffix runs once for each row. The period tests then leave the tables: one sweeps every start
 * day over a range of dates, and the last changes the process time zone to reach days without 24
 * hours or without a midnight. Language and time zone are global state, so both are put back, the
 * first in cleanup() and the second by a scope guard.
 */
#include "core/rules/fiscal_period.h"
#include "core/rules/payment_tender.h"
#include "l10n/app_language.h"
#include "support/test_support.h"

#include <QJsonValue>

// Qt Test calls the private slots itself; cleanup() is a reserved name that it runs after each
// row, not a test.
class TstTenderPeriod : public QObject {
    Q_OBJECT
private slots:
    // tenderTable() leaves the language at Myanmar. A failed QCOMPARE returns at once, so
    // restoring it at the end of the test body would be skipped, and the next row would fail on
    // its English text.
    void cleanup() { appLanguageNotifier().set(AppLanguage::en); }

    // The value column is both the enum value and the index into PaymentTender::values(), so a
    // tender inserted in the middle must move in both.
    void tenderTable_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("my");
        QTest::addColumn<QString>("text");
        QTest::newRow("cash") << int(PaymentTender::cash) << "CASH" << "Cash" << QString::fromUtf8("ငွေသား") << "PaymentTender.cash";
        QTest::newRow("kbzPay") << int(PaymentTender::kbzPay) << "KBZPAY" << "KBZPay" << "KBZPay" << "PaymentTender.kbzPay";
        QTest::newRow("wavePay") << int(PaymentTender::wavePay) << "WAVEPAY" << "Wave Pay" << "Wave Pay" << "PaymentTender.wavePay";
        QTest::newRow("ayaPay") << int(PaymentTender::ayaPay) << "AYAPAY" << "AYA Pay" << "AYA Pay" << "PaymentTender.ayaPay";
        QTest::newRow("bank") << int(PaymentTender::bank) << "BANK" << "Bank transfer" << QString::fromUtf8("ဘဏ်လွှဲ") << "PaymentTender.bank";
        QTest::newRow("other") << int(PaymentTender::other) << "OTHER" << "Other" << QString::fromUtf8("အခြား") << "PaymentTender.other";
    }
    void tenderTable()
    {
        QFETCH(int, value);
        QFETCH(QString, wire);
        QFETCH(QString, en);
        QFETCH(QString, my);
        QFETCH(QString, text);
        const PaymentTender tender(static_cast<PaymentTender::Value>(value));
        QCOMPARE(PaymentTender::values().at(value), tender);
        QCOMPARE(tender.wire(), wire);
        QCOMPARE(PaymentTender::fromWire(wire), tender);
        QCOMPARE(PaymentTender::fromWire(QJsonValue(wire)), tender);
        QCOMPARE(tender.toString(), text);
        QCOMPARE(tender.label().en, en);
        QCOMPARE(tender.label().my, my);
        QCOMPARE(tender.label().text(), en);
        // label() is called again after the switch. Only the language has changed, so the same
        // tender must now answer with its Myanmar text.
        appLanguageNotifier().set(AppLanguage::my);
        QCOMPARE(tender.label().text(), my);
    }

    // Blank or absent input means cash, while input that is present but not a known code means
    // other. Case and outer white space do not count.
    void fromWire_data()
    {
        QTest::addColumn<QJsonValue>("code");
        QTest::addColumn<int>("tender");
        QTest::newRow("lower case with blanks") << QJsonValue(" kbzpay ") << int(PaymentTender::kbzPay);
        QTest::newRow("mixed case") << QJsonValue("WavePay") << int(PaymentTender::wavePay);
        QTest::newRow("tab and newline") << QJsonValue("\tbank\n") << int(PaymentTender::bank);
        QTest::newRow("empty") << QJsonValue("") << int(PaymentTender::cash);
        QTest::newRow("blanks only") << QJsonValue("   ") << int(PaymentTender::cash);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << int(PaymentTender::cash);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << int(PaymentTender::cash);
        QTest::newRow("unknown") << QJsonValue("CARD") << int(PaymentTender::other);
        // Only outer white space is dropped: the blank inside "Wave Pay" keeps it from matching
        // WAVEPAY.
        QTest::newRow("label, not code") << QJsonValue("Wave Pay") << int(PaymentTender::other);
        QTest::newRow("number") << QJsonValue(1) << int(PaymentTender::other);
    }
    void fromWire()
    {
        QFETCH(QJsonValue, code);
        QFETCH(int, tender);
        QCOMPARE(int(PaymentTender::fromWire(code).value()), tender);
        // The string overload is compared only for real strings. toString() turns the number 1
        // into an empty string, which gives cash, while the JSON overload gives other.
        if (code.isString())
            QCOMPARE(int(PaymentTender::fromWire(code.toString()).value()), tender);
    }

    // A period runs from start up to but not including end, and lastDay is the date before end.
    // The label is the month alone for start day 1 and month/day otherwise.
    void periods_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("startDay");
        QTest::addColumn<int>("back");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QDate>("lastDay");
        QTest::addColumn<QString>("label");
        QTest::newRow("day 1 mid-month") << QDate(2026, 3, 15) << 1 << 0 << QDate(2026, 3, 1) << QDate(2026, 4, 1) << QDate(2026, 3, 31) << "03";
        QTest::newRow("day 1 first day") << QDate(2026, 3, 1) << 1 << 0 << QDate(2026, 3, 1) << QDate(2026, 4, 1) << QDate(2026, 3, 31) << "03";
        QTest::newRow("day 1 December") << QDate(2026, 12, 31) << 1 << 0 << QDate(2026, 12, 1) << QDate(2027, 1, 1) << QDate(2026, 12, 31) << "12";
        // 10 January lies before the 25th, so its period began in the month before, on 25 December
        // 2025.
        QTest::newRow("day 25 across the year") << QDate(2026, 1, 10) << 25 << 0 << QDate(2025, 12, 25) << QDate(2026, 1, 25) << QDate(2026, 1, 24) << "12/25";
        QTest::newRow("day 25 on the start day") << QDate(2026, 1, 25) << 25 << 0 << QDate(2026, 1, 25) << QDate(2026, 2, 25) << QDate(2026, 2, 24) << "01/25";
        QTest::newRow("day 25 day before") << QDate(2026, 1, 24) << 25 << 0 << QDate(2025, 12, 25) << QDate(2026, 1, 25) << QDate(2026, 1, 24) << "12/25";
        // Start days are held within 1 to 28, days that every month has. 31 becomes 28, so 30
        // March falls in the period from 28 March, and the label shows 28 too.
        QTest::newRow("day 31 taken as 28") << QDate(2026, 3, 30) << 31 << 0 << QDate(2026, 3, 28) << QDate(2026, 4, 28) << QDate(2026, 4, 27) << "03/28";
        QTest::newRow("day 0 taken as 1") << QDate(2026, 3, 15) << 0 << 0 << QDate(2026, 3, 1) << QDate(2026, 4, 1) << QDate(2026, 3, 31) << "03";
        QTest::newRow("negative day taken as 1") << QDate(2026, 3, 15) << -7 << 0 << QDate(2026, 3, 1) << QDate(2026, 4, 1) << QDate(2026, 3, 31) << "03";
        QTest::newRow("back 1") << QDate(2026, 3, 15) << 1 << 1 << QDate(2026, 2, 1) << QDate(2026, 3, 1) << QDate(2026, 2, 28) << "02";
        QTest::newRow("back 1 leap February") << QDate(2024, 3, 15) << 1 << 1 << QDate(2024, 2, 1) << QDate(2024, 3, 1) << QDate(2024, 2, 29) << "02";
        QTest::newRow("day 28 in February, leap") << QDate(2024, 2, 29) << 28 << 0 << QDate(2024, 2, 28) << QDate(2024, 3, 28) << QDate(2024, 3, 27) << "02/28";
        QTest::newRow("day 28 before it, leap") << QDate(2024, 2, 27) << 28 << 0 << QDate(2024, 1, 28) << QDate(2024, 2, 28) << QDate(2024, 2, 27) << "01/28";
        // 14 February is a day short of the 15th, so its own period starts on 15 January; three
        // periods back from there is 15 October.
        QTest::newRow("day 15 back 3 across the year") << QDate(2026, 2, 14) << 15 << 3 << QDate(2025, 10, 15) << QDate(2025, 11, 15) << QDate(2025, 11, 14) << "10/15";
        QTest::newRow("back 13 from January") << QDate(2026, 1, 5) << 1 << 13 << QDate(2024, 12, 1) << QDate(2025, 1, 1) << QDate(2024, 12, 31) << "12";
        // 2 January belongs to the period from 10 December 2025. 25 months before that is 10
        // November 2023: two years, then one month more.
        QTest::newRow("back 25 with late start") << QDate(2026, 1, 2) << 10 << 25 << QDate(2023, 11, 10) << QDate(2023, 12, 10) << QDate(2023, 12, 9) << "11/10";
        QTest::newRow("back -1 is the next period") << QDate(2026, 12, 20) << 5 << -1 << QDate(2027, 1, 5) << QDate(2027, 2, 5) << QDate(2027, 2, 4) << "01/05";
        QTest::newRow("day 2 label pads the day") << QDate(2026, 7, 2) << 2 << 0 << QDate(2026, 7, 2) << QDate(2026, 8, 2) << QDate(2026, 8, 1) << "07/02";
    }
    void periods()
    {
        QFETCH(QDate, date);
        QFETCH(int, startDay);
        QFETCH(int, back);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QDate, lastDay);
        QFETCH(QString, label);
        const FiscalPeriod period = periodOf(date, startDay, back);
        QCOMPARE(period.start, start.startOfDay());
        QCOMPARE(period.end, end.startOfDay());
        QCOMPARE(period.lastDate(), lastDay);
        QCOMPARE(period.lastDay(), lastDay.startOfDay());
        QCOMPARE(periodLabel(period.start, startDay), label);
        // periodLabel takes a date and time or a date alone, and both must give the same text.
        QCOMPARE(periodLabel(period.start.date(), startDay), label);
        // The time of day plays no part.
        QCOMPARE(periodOf(QDateTime(date, QTime(23, 59, 59)), startDay, back), period);
    }

    void everyStartDayHoldsItsDate()
    {
        // For every start day, every day of two years (a leap year included) lies in its own
        // period, and consecutive periods meet without gap or overlap.
        for (int startDay = 1; startDay <= 28; ++startDay) {
            // The range takes in 29 February 2024 and two turns of the year.
            for (QDate day(2023, 12, 1); day < QDate(2025, 2, 1); day = day.addDays(1)) {
                const FiscalPeriod period = periodOf(day, startDay);
                QVERIFY2(period.start.date() <= day && day < period.end.date(), qPrintable(period.toString()));
                QCOMPARE(period.start.date().day(), startDay);
                // The period one back must end at the very moment this one starts.
                QCOMPARE(periodOf(day, startDay, 1).end, period.start);
            }
        }
    }

    void toStringForm()
    {
        QCOMPARE(periodOf(QDate(2026, 3, 9), 5).toString(), QStringLiteral("FiscalPeriod(2026-03-05 00:00:00.000 .. 2026-04-05 00:00:00.000)"));
    }

    // An invalid date gives an invalid period, not one starting on some default date.
    void invalidDate()
    {
        const FiscalPeriod period = periodOf(QDate(), 1);
        QVERIFY(!period.start.isValid());
        QVERIFY(!period.end.isValid());
    }

    // A day of 23 hours before the end must not shift the last day; a day whose midnight is
    // skipped by the clock still starts a period on that date.
    void daylightSavingZones()
    {
        // qgetenv gives a null array for an unset variable, so isNull() can tell unset from set
        // but empty.
        const QByteArray savedTz = qgetenv("TZ");
        // The guard runs on every way out, failed checks and the QSKIP below included, so later
        // tests do not inherit the changed zone.
        const auto restore = qScopeGuard([&] {
            if (savedTz.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", savedTz);
        });

        // US rules: clocks go forward on Sunday 8 March 2026 at 02:00.
        qputenv("TZ", "EST5EDT,M3.2.0,M11.1.0");
        const FiscalPeriod march = periodOf(QDate(2026, 2, 20), 9);
        // Probe for the zone being in force. 8 March has 23 hours, so 24 hours before midnight on
        // 9 March is 23:00 on 7 March. Landing on 8 March shows that the rule was not taken.
        if (march.end.addSecs(-24 * 3600).date() == march.end.date().addDays(-1))
            QSKIP("this platform does not take a POSIX TZ rule for local time");
        QCOMPARE(march.start.date(), QDate(2026, 2, 9));
        QCOMPARE(march.end.date(), QDate(2026, 3, 9));
        QCOMPARE(march.end.time(), QTime(0, 0));
        QCOMPARE(march.lastDate(), QDate(2026, 3, 8));
        QCOMPARE(march.lastDay().date(), QDate(2026, 3, 8));
        QCOMPARE(march.lastDay().time(), QTime(0, 0));
        // Clocks go back on 1 November 2026: a 25-hour day is the last one.
        const FiscalPeriod october = periodOf(QDate(2026, 10, 20), 2);
        // The period ends at 00:00 on 2 November. Going back 24 hours would give 01:00 on 1
        // November, the right date but not the start of the day.
        QCOMPARE(october.lastDay(), QDate(2026, 11, 1).startOfDay());

        // Clocks jump from 24:00 on the first Saturday of September to 01:00 on Sunday
        // 6 September 2026: that day has no midnight.
        qputenv("TZ", "XXX4YYY,M9.1.6/24,M4.1.6/24");
        const FiscalPeriod september = periodOf(QDate(2026, 9, 20), 6);
        QVERIFY(september.start.isValid());
        QCOMPARE(september.start.date(), QDate(2026, 9, 6));
        // The period before must end at the same first moment of 6 September, although that is not
        // 00:00.
        QCOMPARE(periodOf(QDate(2026, 8, 20), 6).end, september.start);
        QCOMPARE(periodOf(QDate(2026, 8, 20), 6).lastDate(), QDate(2026, 9, 5));
        QCOMPARE(periodLabel(september.start, 6), QStringLiteral("09/06"));
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is declared in a .cpp file.
TOLVANE_TEST_MAIN(TstTenderPeriod)
#include "tst_tender_period.moc"
