/*
 * Table-driven Qt tests for the functions in F that turn numbers, amounts, quantities, dates,
 * flags and names into text, and that read typed numbers leniently. The _data slots fill tables of
 * inputs and expected results; the slot of the same name fetches one row, passes it through
 * valueOf() where JSON matters, calls F and compares. Digit style and currency are global state
 * inside F, so display() sets them per row and cleanup() puts them back. The expected date-times
 * hold only under the time zone that initTestCase() sets first.
 */
#include "ground/f.h"
#include "support/test_support.h"

#include <QTimeZone>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>


namespace {
// An invalid QVariant, which is a different input from json(QJsonValue::Null): that one is a valid
// variant holding a JSON null. The tables test both.
const QVariant kNull;  // null
// Keeps QJsonValue as the stored type, which is what valueOf() looks for. Passing a plain bool or
// string to QVariant directly would test the non-JSON path instead.
QVariant json(const QJsonValue& v) { return QVariant::fromValue(v); }
QVariant row(const QJsonObject& o) { return QVariant::fromValue(o); }

// Values arrive as QVariant in the tables; a QJsonValue wrapped in one is handed over as JSON.
F::Value valueOf(const QVariant& v)
{
    // An exact type match: plain variants and whole QJsonObject rows do not take this branch.
    if (v.metaType() == QMetaType::fromType<QJsonValue>())
        return F::Value(v.value<QJsonValue>());
    return F::Value(v);
}
}  // namespace

class TstFormatting : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots. The currency checks belong here because later
    // rows of display() change the currency, after which the starting value can no longer be seen.
    void initTestCase()
    {
        // Local time is Myanmar time (UTC+06:30) so local date-times are known.
        qputenv("TZ", "<+0630>-6:30");
        // Nothing has set the currency yet: amounts carry MMK after the number.
        QCOMPARE(F::currency().symbol, QStringLiteral("MMK"));
        QCOMPARE(F::currency().position, QStringLiteral("suffix"));
        QCOMPARE(F::mmk(2500), QStringLiteral("2,500 MMK"));
        QVERIFY(!F::burmeseDigits());
    }

    // Qt Test calls this after each data row, also when a QCOMPARE has returned early from the
    // test. Resetting at the end of display() would be skipped on failure and would leak Burmese
    // digits or a currency into the next row.
    void cleanup()
    {
        F::setBurmeseDigits(false);
        F::setCurrency(QStringLiteral("MMK"), QStringLiteral("suffix"));
    }

    // Every display operation, run once with ASCII digits and once with Burmese digits.
    void display_data()
    {
        // Selects the branch in display(); the text must match one of the names compared there.
        // The columns are filled by position, so their order here must match the order of the <<
        // chain in row_.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("arg");  // unit, or "symbol|position" for mmk
        QTest::addColumn<QString>("latin");
        QTest::addColumn<QString>("burmese");

        // Stands for a null QString. QString() == QString("") is true in Qt, so comparing directly
        // could not tell "no name" from an empty name; display() writes this marker when isNull()
        // holds.
        const QString nul = QStringLiteral("<null>");
        auto row_ = [](const char* name, const char* op, const QVariant& value, const QString& arg, const QString& latin,
                       const QString& burmese) { QTest::newRow(name) << QString::fromUtf8(op) << value << arg << latin << burmese; };

        // Numbers: "#,##0", halves away from zero, the comma stays ASCII.
        row_("num 1234.5", "numOnly", 1234.5, {}, "1,235", "၁,၂၃၅");
        // Halves go away from zero on the negative side too: rounding half up would give -1,234.
        row_("num -1234.5", "numOnly", -1234.5, {}, "-1,235", "-၁,၂၃၅");
        row_("num 1234", "numOnly", 1234, {}, "1,234", "၁,၂၃၄");
        // Tells the rule apart from round-half-to-even, which would give 2.
        row_("num 2.5", "numOnly", 2.5, {}, "3", "၃");
        row_("num -2.5", "numOnly", -2.5, {}, "-3", "-၃");
        // The largest double below 0.5. Adding 0.5 to it rounds to exactly 1.0, so a floor(x +
        // 0.5) implementation would print 1 here.
        row_("num just below half", "numOnly", 0.49999999999999994, {}, "0", "၀");
        // Rounds to negative zero; the sign must not show as "-0".
        row_("num small negative is 0", "numOnly", -0.4, {}, "0", "၀");
        row_("num millions", "numOnly", 1234567.0, {}, "1,234,567", "၁,၂၃၄,၅၆၇");
        // This is 2^53 + 1, which a double cannot hold. Going through double would end in 992, so
        // integers have to be formatted as integers.
        row_("num big integer exact", "numOnly", QVariant(qlonglong(9007199254740993LL)), {}, "9,007,199,254,740,993",
             "၉,၀၀၇,၁၉၉,၂၅၄,၇၄၀,၉၉၃");
        // Above the qlonglong maximum of about 9.22e18, so the rounded value cannot be cast to an
        // integer before grouping.
        row_("num beyond int64", "numOnly", 1e20, {}, "100,000,000,000,000,000,000", "၁၀၀,၀၀၀,၀၀၀,၀၀၀,၀၀၀,၀၀၀,၀၀၀");
        // Its magnitude does not fit in qlonglong, so negating the value to format the digits
        // would overflow.
        row_("num int64 min", "numOnly", QVariant(std::numeric_limits<qlonglong>::min()), {}, "-9,223,372,036,854,775,808",
             "-၉,၂၂၃,၃၇၂,၀၃၆,၈၅၄,၇၇၅,၈၀၈");
        row_("num not a number", "numOnly", QStringLiteral("abc"), {}, "0", "၀");
        row_("num null", "numOnly", kNull, {}, "0", "၀");
        row_("num typed myanmar", "numOnly", QStringLiteral("၁,၂၃၄"), {}, "1,234", "၁,၂၃၄");
        row_("num json", "numOnly", json(QJsonValue(98765.4)), {}, "98,765", "၉၈,၇၆၅");
        row_("num NaN", "numOnly", std::nan(""), {}, "0", "၀");

        // Amounts with the currency symbol before or after.
        row_("mmk suffix", "mmk", 2500, QStringLiteral("MMK|suffix"), "2,500 MMK", "၂,၅၀၀ MMK");
        row_("mmk prefix", "mmk", 2500, QStringLiteral("K|prefix"), "K2,500", "K၂,၅၀၀");
        // The position is compared with exact case: only "prefix" puts the symbol in front,
        // without a space. Anything else tested here gives the suffix form with one space.
        row_("mmk capital Prefix is suffix", "mmk", 2500, QStringLiteral("K|Prefix"), "2,500 K", "၂,၅၀၀ K");
        // Splitting "Ks|" keeps the empty second part, so parts.at(1) in display() is valid and
        // the position passed is an empty string.
        row_("mmk empty position is suffix", "mmk", -1500.5, QStringLiteral("Ks|"), "-1,501 Ks", "-၁,၅၀၁ Ks");
        row_("mmk text", "mmk", QStringLiteral("12၊500"), QStringLiteral("$|prefix"), "$12,500", "$၁၂,၅၀၀");

        // Quantities with units.
        row_("qty trimmed unit", "qtyWithUnit", 3, QStringLiteral("  box  "), "3 box", "၃ box");
        row_("qty no unit", "qtyWithUnit", 3, QString(), "3", "၃");
        row_("qty blank unit", "qtyWithUnit", 3, QStringLiteral("   "), "3", "၃");
        row_("qty grouped", "qtyWithUnit", 1500, QStringLiteral("pcs"), "1,500 pcs", "၁,၅၀၀ pcs");

        // Dates and date-times always keep ASCII digits.
        row_("date", "date", QDate(2024, 3, 5), {}, "2024-03-05", "2024-03-05");
        // The date is read in the date-time's own zone. Converted to local time, 23:30 UTC would
        // be 06:00 on 2025-01-01.
        row_("date of date-time unconverted", "date", QDateTime(QDate(2024, 12, 31), QTime(23, 30), QTimeZone::utc()), {},
             "2024-12-31", "2024-12-31");
        // The year is not padded to four digits.
        row_("date early year", "date", QDate(999, 1, 2), {}, "999-01-02", "999-01-02");
        row_("dateTime null", "dateTime", kNull, {}, "-", "-");
        row_("dateTime empty", "dateTime", QString(""), {}, "-", "-");
        row_("dateTime no date", "dateTime", QStringLiteral("yesterday"), {}, "-", "-");
        row_("dateTime bad month", "dateTime", QStringLiteral("2024-13-01T10:00:00Z"), {}, "-", "-");
        row_("dateTime utc text", "dateTime", QStringLiteral("2024-05-01T10:00:00Z"), {}, "2024-05-01 16:30", "2024-05-01 16:30");
        // 23:45 UTC plus 6:30 is 06:15 the next day; seconds and fraction are dropped, not
        // rounded.
        row_("dateTime micros offset", "dateTime", QStringLiteral("2024-05-01T23:45:10.123456+00:00"), {}, "2024-05-02 06:15",
             "2024-05-02 06:15");
        row_("dateTime other offset", "dateTime", QStringLiteral("2024-05-01T10:00:00+06:30"), {}, "2024-05-01 10:00",
             "2024-05-01 10:00");
        // Text without an offset is taken as local time already, so nothing is added.
        row_("dateTime local text", "dateTime", QStringLiteral("2024-05-01 08:05"), {}, "2024-05-01 08:05", "2024-05-01 08:05");
        row_("dateTime date only", "dateTime", QStringLiteral("2024-05-01"), {}, "2024-05-01 00:00", "2024-05-01 00:00");
        row_("dateTime value", "dateTime", QDateTime(QDate(2024, 1, 31), QTime(20, 0), QTimeZone::utc()), {},
             "2024-02-01 02:30", "2024-02-01 02:30");
        row_("dateTime json", "dateTime", json(QStringLiteral("2024-05-01T10:00:00Z")), {}, "2024-05-01 16:30",
             "2024-05-01 16:30");
        row_("dateTime json null", "dateTime", json(QJsonValue::Null), {}, "-", "-");

        // Edit fields always get ASCII digits and the shortest exact text.
        row_("edit 5.0", "editableNum", 5.0, {}, "5", "5");
        row_("edit text 7.50", "editableNum", QStringLiteral("7.50"), {}, "7.5", "7.5");
        row_("edit null", "editableNum", kNull, {}, "0", "0");
        row_("edit 0.1", "editableNum", 0.1, {}, "0.1", "0.1");
        // Grouping marks are removed as well as the digits converted, unlike numOnly, which puts
        // commas in.
        row_("edit typed", "editableNum", QStringLiteral("၁,၂၃၄.၂၅"), {}, "1234.25", "1234.25");
        row_("edit integer", "editableNum", QVariant(qlonglong(-42)), {}, "-42", "-42");
        row_("edit huge", "editableNum", 1e21, {}, "1e+21", "1e+21");
        // The exponent carries no padding zero: e-7, not e-07 as QString::number writes it.
        row_("edit tiny", "editableNum", 1.5e-7, {}, "1.5e-7", "1.5e-7");

        // Flags.
        row_("isTrue TRUE", "isTrue", QStringLiteral("TRUE"), {}, "true", "true");
        row_("isTrue bool", "isTrue", true, {}, "true", "true");
        // The number 1 does not count as true; only a real bool, JSON or not, and the word "true"
        // in any case do in these rows.
        row_("isTrue 1", "isTrue", 1, {}, "false", "false");
        row_("isTrue null", "isTrue", kNull, {}, "false", "false");
        row_("isTrue yes", "isTrue", QStringLiteral("yes"), {}, "false", "false");
        row_("isTrue json", "isTrue", json(true), {}, "true", "true");

        // Who made a row.
        row_("actor trimmed", "actorName", row({{"created_by_name", " Aye Aye "}}), {}, "Aye Aye", "Aye Aye");
        row_("actor only spaces", "actorName", row({{"created_by_name", "   "}}), {}, nul, nul);
        row_("actor missing", "actorName", row({{"id", "x"}}), {}, nul, nul);
        row_("actor null", "actorName", row({{"created_by_name", QJsonValue::Null}}), {}, nul, nul);

        // A member named: full name, else e-mail address (the seller on the counter's receipt and
        // the seller a stored receipt carries).
        row_("staff full name", "staffName", QStringLiteral(" Aye Aye "), "aye@shop.mm", "Aye Aye", "Aye Aye");
        // A name of spaces counts as missing, so the e-mail address from the arg column is used,
        // trimmed as well.
        row_("staff e-mail", "staffName", QStringLiteral("  "), " admin@demo.local ", "admin@demo.local", "admin@demo.local");
        row_("staff neither", "staffName", QString(), "", nul, nul);
    }
    void display()
    {
        QFETCH(QString, op);
        QFETCH(QVariant, value);
        QFETCH(QString, arg);
        QFETCH(QString, latin);
        QFETCH(QString, burmese);

        // Each row runs twice. Operations that must ignore the digit setting have the same text in
        // both columns, so a leak of Burmese digits into them fails the second pass.
        for (const bool digits : {false, true}) {
            F::setBurmeseDigits(digits);
            QString got;
            if (op == QLatin1String("numOnly")) {
                got = F::numOnly(valueOf(value));
            } else if (op == QLatin1String("mmk")) {
                const QStringList parts = arg.split(QLatin1Char('|'));
                F::setCurrency(parts.at(0), parts.at(1));
                got = F::mmk(valueOf(value));
            } else if (op == QLatin1String("qtyWithUnit")) {
                got = F::qtyWithUnit(valueOf(value), arg);
            } else if (op == QLatin1String("date")) {
                // The stored type picks the overload. toDate() on a date-time variant would
                // convert it before F saw it, and the QDateTime overload would go untested.
                got = value.typeId() == QMetaType::QDate ? F::date(value.toDate()) : F::date(value.toDateTime());
            } else if (op == QLatin1String("dateTime")) {
                got = value.typeId() == QMetaType::QDateTime ? F::dateTime(value.toDateTime()) : F::dateTime(valueOf(value));
            } else if (op == QLatin1String("editableNum")) {
                got = F::editableNum(valueOf(value));
            } else if (op == QLatin1String("isTrue")) {
                got = F::isTrue(valueOf(value)) ? QStringLiteral("true") : QStringLiteral("false");
            } else if (op == QLatin1String("staffName")) {
                const QString name = F::staffName(value.toString(), arg);
                got = name.isNull() ? QStringLiteral("<null>") : name;
            } else if (op == QLatin1String("actorName")) {
                const QString name = F::actorName(value.toJsonObject());
                got = name.isNull() ? QStringLiteral("<null>") : name;
            } else {
                // Makes a mistyped op fail instead of comparing an empty string.
                QFAIL("unknown operation");
            }
            QCOMPARE(got, digits ? burmese : latin);
        }
    }

    // Lenient reading: the kind of number matters (an integer stays an integer).
    void asNum_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");  // qlonglong or double

        auto i = [](qlonglong n) { return QVariant(n); };
        auto d = [](double n) { return QVariant(n); };
        QTest::newRow("null") << kNull << i(0);
        // A valid variant holding a null string, unlike the row above.
        QTest::newRow("empty") << QVariant(QString()) << i(0);
        QTest::newRow("junk") << QVariant(QStringLiteral("abc")) << i(0);
        // The whole text must be a number; a leading "12" is not salvaged.
        QTest::newRow("junk after number") << QVariant(QStringLiteral("12abc")) << i(0);
        QTest::newRow("myanmar digits with comma") << QVariant(QStringLiteral("၁,၂၃၄")) << i(1234);
        QTest::newRow("space grouping with fraction") << QVariant(QStringLiteral("1 234.50")) << d(1234.5);
        QTest::newRow("blanks around") << QVariant(QStringLiteral("  42  ")) << i(42);
        QTest::newRow("little section sign") << QVariant(QStringLiteral("12၊500")) << i(12500);
        // Only the little section sign ၊ acts as a grouping mark. The full stop ။ stays in the
        // text, which is then no number.
        QTest::newRow("myanmar full stop") << QVariant(QStringLiteral("12။500")) << i(0);
        QTest::newRow("no-break space") << QVariant(QStringLiteral("1\u00A0234")) << i(1234);
        QTest::newRow("commas") << QVariant(QStringLiteral("1,234,567")) << i(1234567);
        QTest::newRow("negative myanmar") << QVariant(QStringLiteral("-၅")) << i(-5);
        QTest::newRow("plus sign") << QVariant(QStringLiteral("+7")) << i(7);
        QTest::newRow("leading point") << QVariant(QStringLiteral(".5")) << d(0.5);
        // Exponent notation gives a double even when the value is whole.
        QTest::newRow("exponent") << QVariant(QStringLiteral("1e3")) << d(1000.0);
        // Does not fit in qlonglong, so it falls back to double rather than to 0.
        QTest::newRow("integer too big") << QVariant(QStringLiteral("99999999999999999999")) << d(1e20);
        QTest::newRow("NaN text") << QVariant(QStringLiteral("NaN")) << i(0);
        QTest::newRow("Infinity text") << QVariant(QStringLiteral("Infinity")) << i(0);
        QTest::newRow("inf text") << QVariant(QStringLiteral("-inf")) << i(0);
        // Parses to something beyond the double range, and non-finite results become integer 0.
        QTest::newRow("overflowing exponent") << QVariant(QStringLiteral("1e999")) << i(0);
        QTest::newRow("hex") << QVariant(QStringLiteral("0x10")) << i(0);
        QTest::newRow("two points") << QVariant(QStringLiteral("1.2.3")) << i(0);
        QTest::newRow("NaN value") << QVariant(std::nan("")) << i(0);
        QTest::newRow("infinite value") << QVariant(std::numeric_limits<double>::infinity()) << i(0);
        QTest::newRow("int value") << QVariant(12) << i(12);
        // A double stays a double though 12.0 is whole; the type of the input decides, not its
        // value.
        QTest::newRow("double value") << QVariant(12.0) << d(12.0);
        QTest::newRow("bool value") << QVariant(true) << i(0);
        QTest::newRow("json integer") << json(QJsonValue(42)) << i(42);
        QTest::newRow("json fraction") << json(QJsonValue(2.5)) << d(2.5);
        QTest::newRow("json typed text") << json(QStringLiteral("၄၂")) << i(42);
        QTest::newRow("json null") << json(QJsonValue::Null) << i(0);
        QTest::newRow("json bool") << json(true) << i(0);
    }
    void asNum()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        const QVariant got = F::asNum(valueOf(value));
        // Checked separately because QVariant compares numbers across types: 12 and 12.0 would
        // count as equal in the next line.
        QCOMPARE(got.typeId(), expected.typeId());
        QCOMPARE(got, expected);
    }

    // Names quoted in messages: short ones as they are, long ones cut at a whole letter with "…".
    void shortName_data()
    {
        QTest::addColumn<QString>("name");
        // The limit includes the "…": a longer name keeps at most maxChars - 1 characters. In the
        // last row, three characters of the name would end after "က" and cut off its marks, so the
        // cut moves back to "ab".
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short") << QStringLiteral("Tea") << 60 << QStringLiteral("Tea");
        QTest::newRow("exactly the limit") << QStringLiteral("abcde") << 5 << QStringLiteral("abcde");
        QTest::newRow("one over") << QStringLiteral("abcdef") << 5 << QStringLiteral("abcd\u2026");
        QTest::newRow("5000 letters") << QString(5000, QLatin1Char('W')) << 60 << QString(59, QLatin1Char('W')) + QChar(0x2026);
        // The first four characters are "abc " and the space is dropped before the "…", so the
        // result may be shorter than the limit.
        QTest::newRow("space before the cut") << QStringLiteral("abc defgh") << 5 << QStringLiteral("abc\u2026");
        // "ကျွ" is one letter with its two marks (three code points): never split from them.
        QTest::newRow("Myanmar letter kept with its marks") << QStringLiteral("abကျွန်") << 4 << QStringLiteral("ab\u2026");
    }
    void shortName()
    {
        QFETCH(QString, name);
        QFETCH(int, maxChars);
        QFETCH(QString, expected);
        QCOMPARE(F::shortName(name, maxChars), expected);
    }

    void currencyNotifierTellsScreens()
    {
        int changes = 0;
        const auto c = F::currencyNotifier().listen(this, [&](const F::Currency&) { ++changes; });
        F::setCurrency(QStringLiteral("K"), QStringLiteral("prefix"));
        // Setting the same symbol and position again must not notify. The first call does count as
        // a change, since the currency was MMK with suffix until then.
        F::setCurrency(QStringLiteral("K"), QStringLiteral("prefix"));
        QCOMPARE(changes, 1);
        QCOMPARE(F::mmk(QStringLiteral("1,000")), QStringLiteral("K1,000"));
        // The listener writes to a local variable by reference, and cleanup() calls setCurrency()
        // after this function has returned, so it has to be disconnected first.
        disconnect(c);
    }
};

// The .moc include below is needed because a Q_OBJECT class is defined in this .cpp rather than in
// a header.
TOLVANE_TEST_MAIN(TstFormatting)
#include "tst_formatting.moc"
