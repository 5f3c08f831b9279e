// The credit arithmetic and the list rules without screens: the spread of general payments over
// credit sales in whole kyat, due dates and days overdue, the ageing of owing customers and its
// buckets, the customer search, filter and sorts, the customer dialog's term and patch, the
// profile's per-sale figures and history filters, and the most a sale payment may take.

#include "support/test_support.h"

#include "data/local_db.h"
#include "data/local_query.h"
#include "features/customers/credit_entry_flows.h"
#include "features/customers/customer_form_dialog.h"
#include "features/customers/customer_records.h"
#include "shop/customers/credit_texts.h"
#include "shop/customers/credit_aging_service.h"
#include "shop/customers/credit_allocation.h"
#include "shop/customers/customer_index.h"
#include "shop/customers/customer_profile_data.h"

#include <QJsonArray>
#include <QTemporaryDir>

namespace {

// The fixed "today" behind the day(n) dates and the ageing calls, so expected days overdue don't
// depend on the clock of the machine running the tests.
const QDate kToday(2026, 6, 15);

// ISO text of the date that many days before kToday: day(45) is 2026-05-01. A larger number means
// an older date.
QString day(int back) { return kToday.addDays(-back).toString(Qt::ISODate); }

// A sale row with only the keys these tests need. The defaults make a credit sale of customer 1
// whose due date is JSON null, so a sale without a due date is just the first three arguments.
Row sale(const char* id, double total, const QString& movedAt, const QJsonValue& due = QJsonValue(),
         const char* type = "CREDIT", const QJsonValue& customer = 1)
{
    return Row{{"id", QString::fromLatin1(id)}, {"line_total", total}, {"moved_at", movedAt}, {"due_date", due},
               {"payment_type", QString::fromLatin1(type)}, {"customer_id", customer}};
}

// A payment row. With the default null saleId it is a general payment, which is spread over the
// credit sales; with an id it counts against that sale first. Kind "ADD" stands for debt added by
// hand rather than money received.
Row pay(double amount, const QJsonValue& saleId = QJsonValue(), const char* kind = "PAY", const QJsonValue& customer = 1)
{
    return Row{{"amount", amount}, {"kind", QString::fromLatin1(kind)}, {"stock_movement_id", saleId}, {"customer_id", customer}};
}

// Reads the shares back in the order of ids, because a hash has no order of its own. An id absent
// from the map gives -1, which no expected share equals, so a sale left out of the result fails
// the comparison instead of passing as 0.
QList<qint64> sharesOf(const QHash<QString, qint64>& map, const QStringList& ids)
{
    QList<qint64> out;
    for (const QString& id : ids)
        out << map.value(id, -1);
    return out;
}

}  // namespace

// Qt Test runs each slot once per row that the slot of the same name with _data adds. QFETCH looks
// a column up by name and type, so a renamed or retyped column must change in both slots.
class TstCreditRules : public QObject {
    Q_OBJECT
private slots:
    // Sales are listed oldest first. In the last row the pool of 0.1 pays the first sale off; 0.2
    // and 0.3 stay, the running sums 0, 0.2 and 0.5 round to 0, 0 and 1, and the shares are the
    // steps between them: 0, 0, 1.
    void allocation_data()
    {
        QTest::addColumn<double>("pool");
        QTest::addColumn<QList<double>>("totals");
        QTest::addColumn<QList<double>>("direct");
        QTest::addColumn<QList<qint64>>("shares");
        QTest::newRow("no pool, whole amounts") << 0.0 << QList<double>{100, 250} << QList<double>{0, 50} << QList<qint64>{100, 200};
        // Each share is the rounded running total less the one before. 10.4, 20.8 and 31.2 round
        // to 10, 21 and 31, giving 10, 11 and 10. Rounding each sale alone would give 30 for a
        // debt of 31.2.
        QTest::newRow("thirds round cumulatively") << 0.0 << QList<double>{10.4, 10.4, 10.4} << QList<double>{0, 0, 0}
                                                   << QList<qint64>{10, 11, 10};
        // The running totals 0.5 and 1.0 both round to 1, so the first sale carries the whole kyat
        // and the second none. Rounded one by one they would add up to 2.
        QTest::newRow("halves") << 0.0 << QList<double>{0.5, 0.5} << QList<double>{0, 0} << QList<qint64>{1, 0};
        // The pool of 4,000 clears the first 3,000 and its last 1,000 goes to the second sale,
        // leaving 2,000 there.
        QTest::newRow("oldest paid first") << 4000.0 << QList<double>{3000, 3000} << QList<double>{0, 0} << QList<qint64>{0, 2000};
        // A pool larger than all the sales stops at 0; no share goes negative.
        QTest::newRow("surplus ignored") << 9999.0 << QList<double>{100, 200} << QList<double>{0, 0} << QList<qint64>{0, 0};
        // What a sale was paid beyond its total is the customer's money: it pays the next sales.
        QTest::newRow("an overpaid sale's surplus joins the pool")
            << 100.0 << QList<double>{100, 300} << QList<double>{150, 0} << QList<qint64>{0, 150};
        // The second sale was paid 250 for a total of 100. The 150 over goes back to the first,
        // older sale: 300 - 150 = 150. So surpluses must be gathered from all sales before the
        // spread starts.
        QTest::newRow("a surplus pays older sales too")
            << 0.0 << QList<double>{300, 100} << QList<double>{0, 250} << QList<qint64>{150, 0};
        // A pool below 0 counts as 0. Taken as it stands it would raise the share to 150, more
        // than the sale's own total.
        QTest::newRow("negative pool") << -50.0 << QList<double>{100} << QList<double>{0} << QList<qint64>{100};
        // Both kinds of payment come off the same sale: 5,000 - 2,000 direct - 1,000 general =
        // 2,000.
        QTest::newRow("direct and general") << 1000.0 << QList<double>{5000} << QList<double>{2000} << QList<qint64>{2000};
        // A debt held with a binary fraction still sums in whole hundredths.
        QTest::newRow("binary fractions") << 0.1 << QList<double>{0.1, 0.2, 0.3} << QList<double>{0, 0, 0}
                                          << QList<qint64>{0, 0, 1};
    }

    void allocation()
    {
        QFETCH(double, pool);
        QFETCH(QList<double>, totals);
        QFETCH(QList<double>, direct);
        QFETCH(QList<qint64>, shares);
        QList<CreditSaleItem> items;
        QStringList ids;
        for (int i = 0; i < totals.size(); ++i) {
            ids << QString::number(i);
            // The initializer follows the field order of CreditSaleItem: paid directly, id, total.
            // The two amounts are both doubles, so swapping them would still compile.
            items << CreditSaleItem{direct[i], ids.last(), totals[i]};
        }
        QCOMPARE(sharesOf(allocateCreditRemaining(pool, items), ids), shares);
        // With no sales there is nothing to share, whatever the pool holds: the map stays empty.
        QVERIFY(allocateCreditRemaining(pool, {}).isEmpty());
    }

    // In the zoned row, 02:00 on 12 June at +06:30 is 19:30 on 11 June in UTC, so the sale is 4
    // days overdue on 15 June, not the 3 that its written date suggests.
    void dueDatesAndDaysOverdue_data()
    {
        QTest::addColumn<QJsonValue>("due");
        QTest::addColumn<double>("remaining");
        QTest::addColumn<int>("days");  // -1: none
        // A sale is not overdue on its due date itself; counting starts the day after, so the
        // smallest result is 1.
        QTest::newRow("today") << QJsonValue(day(0)) << 10.0 << -1;
        QTest::newRow("yesterday") << QJsonValue(day(1)) << 1.0 << 1;
        QTest::newRow("45 days") << QJsonValue(day(45)) << 10.0 << 45;
        // Nothing remaining means not overdue, however old the due date is.
        QTest::newRow("paid") << QJsonValue(day(45)) << 0.0 << -1;
        QTest::newRow("tomorrow") << QJsonValue(kToday.addDays(1).toString(Qt::ISODate)) << 10.0 << -1;
        // From here to the number row, a due value that holds no date gives no overdue days
        // instead of an error or a made-up day.
        QTest::newRow("null") << QJsonValue() << 10.0 << -1;
        QTest::newRow("empty") << QJsonValue(QString()) << 10.0 << -1;
        QTest::newRow("no date") << QJsonValue(QStringLiteral("soon")) << 10.0 << -1;
        QTest::newRow("number") << QJsonValue(42) << 10.0 << -1;
        // With a zone, the UTC day counts.
        QTest::newRow("zoned") << QJsonValue(kToday.addDays(-3).toString(Qt::ISODate) + QStringLiteral("T02:00:00+06:30"))
                               << 5.0 << 4;
        // Without a zone the written day is taken as it stands, so this is 2 days whatever the
        // time of day.
        QTest::newRow("date-time") << QJsonValue(day(2) + QStringLiteral("T08:00:00")) << 5.0 << 2;
        // A day that isn't in the calendar counts as no due date; it isn't carried over into
        // March, which would make the sale overdue.
        QTest::newRow("no such day") << QJsonValue(QStringLiteral("2025-02-30")) << 5.0 << -1;
        // White space after the day doesn't spoil the date.
        QTest::newRow("a line break after the day") << QJsonValue(day(3) + QLatin1Char('\n')) << 5.0 << 3;
    }

    void dueDatesAndDaysOverdue()
    {
        QFETCH(QJsonValue, due);
        QFETCH(double, remaining);
        QFETCH(int, days);
        // -1 can stand for "no value" here because a real result is at least 1.
        const std::optional<int> got = overdueDaysFor(parseDueDate(due), remaining, kToday);
        QCOMPARE(got.value_or(-1), days);
    }

    // The ageing of three owing customers: one with two overdue sales (10 and 45 days), one whose
    // sales are all paid, one whose only overdue sale is reversed or due today; and the buckets.
    void agingAndItsBuckets()
    {
        // The debt of customer 2 is text with a thousands separator, and must count as 1500 in the
        // summary further down.
        const Rows customers{Row{{"id", 1}, {"debt", 150}}, Row{{"id", 2}, {"debt", "1,500"}}, Row{{"id", 3}, {"debt", 40}},
                             Row{{"id", 4}, {"debt", 90}}};
        const Rows movements{
            sale("a", 100, day(20), day(10)),
            sale("b", 50, day(50), day(45)),
            sale("c", 700, day(60), day(31), "CREDIT", 2),
            sale("d", 40, day(5), day(1), "CREDIT", 3),
            Row{{"id", "e"}, {"line_total", 90}, {"moved_at", day(80)}, {"due_date", day(70)}, {"customer_id", 4},
                {"is_reversed", "TRUE"}},
            sale("f", 90, day(3), day(0), "CREDIT", 4)};
        // The general 700 pays all of customer 2's sale c. The 39 names sale d, so 1 of its 40
        // stays overdue for customer 3. Each customer's payments must reach only that customer's
        // sales.
        const Rows payments{pay(700, QJsonValue(), "PAY", 2), pay(39, QStringLiteral("d"), "PAY", 3)};
        const QList<CustomerAging> aged = CreditAgingService::build(customers, movements, payments, kToday);
        QCOMPARE(aged.size(), 4);
        // Customers come by their oldest overdue day, most days first: customer 1 with 45,
        // customer 3 with 1, then those with nothing overdue. The amount doesn't decide the order.
        QCOMPARE(aged[0].id.toInt(), 1);  // the oldest overdue first
        // Sales a and b are both unpaid and past due: 100 + 50.
        QCOMPARE(aged[0].overdueAmount, 150);
        QCOMPARE(aged[0].maxOverdueDays.value_or(-1), 45);
        QCOMPARE(aged[1].id.toInt(), 3);
        QCOMPARE(aged[1].overdueAmount, 1);
        QCOMPARE(aged[1].maxOverdueDays.value_or(-1), 1);
        // Customers 2 and 4 have nothing overdue and no day count. Only their amounts are checked,
        // so the order between these two is left open.
        for (int i : {2, 3}) {
            QCOMPARE(aged[i].overdueAmount, 0);
            QVERIFY(!aged[i].maxOverdueDays);
        }
        // The buckets and the current part together make up the recorded debts: 1 + 150 + 0 +
        // 1,629 = 1,780, which is 150 + 1,500 + 40 + 90.
        const AgingSummary s = CreditAgingService::summarize(aged);
        QCOMPARE(s.days1to30(), 1.0);
        QCOMPARE(s.days31to60(), 150.0);  // the whole 150 goes with the oldest sale
        QCOMPARE(s.over60(), 0.0);
        // What a customer owes beyond the overdue amount is current: all of customer 2's 1,500 and
        // customer 4's 90, and 40 - 1 = 39 of customer 3.
        QCOMPARE(s.current(), 1500.0 + 39.0 + 90.0);
        QCOMPARE(s.totalOverdue(), 151.0);

        // Bucket edges, and a recorded debt below the overdue amount.
        QList<CustomerAging> edges{{1, 30, 30, 30}, {2, 60, 60, 60}, {3, 61, 61, 61}, {4, 5, 20, 3}};
        // Day 30 still falls in the first bucket and day 60 in the second; day 61 opens the last.
        // The fourth customer adds its overdue 20 to the first bucket: 30 + 20 = 50.
        const AgingSummary e = CreditAgingService::summarize(edges);
        QCOMPARE(e.days1to30(), 50.0);
        QCOMPARE(e.days31to60(), 60.0);
        QCOMPARE(e.over60(), 61.0);
        // The fourth customer's debt is below its overdue 20, so the difference is negative. It
        // counts as 0 and must not pull the current sum below 0.
        QCOMPARE(e.current(), 0.0);
        // Only customers not deleted with a debt above 0 are aged.
        QCOMPARE(CreditAgingService::owing({Row{{"id", 1}, {"debt", 0}}, Row{{"id", 2}, {"debt", 5}, {"is_deleted", true}},
                                            Row{{"id", 3}, {"debt", 5}, {"is_deleted", QJsonValue()}}})
                     .size(),
                 1);
    }

    // Rows read from the device's copy in no order and put in id order come out exactly as the
    // copy's own order by id gives them, whatever order they were read in.
    void localIdOrderIsTheCopys_data()
    {
        // The rows give only ids, with no expected order: the test asks the local copy for its
        // order and holds inLocalIdOrder to that.
        QTest::addColumn<QJsonArray>("ids");
        // The last two ids differ only in their final character, so the comparison has to go the
        // whole length.
        QTest::newRow("uuids") << QJsonArray{"9b2f6a1c-3d4e-4f50-8a61-72b3c4d5e6f7", "0d1f3c1e-1c1b-4b7a-9a57-0b7f0d3c5e21",
                                             "7d1f3c1e-1c1b-4b7a-9a57-0b7f0d3c5e21", "7d1f3c1e-1c1b-4b7a-9a57-0b7f0d3c5e20"};
        // As text 10 and 100 come before 9, as numbers after it. The mix also has a fraction and a
        // negative number, whose text form must match the copy's too.
        QTest::newRow("numbers order as their text") << QJsonArray{9, 10, 100, 2.5, -1, 11};
        QTest::newRow("prefixes and case") << QJsonArray{"ab", "a", "abc", "B", "b", "A", "local-2", "local-10"};
        // QString compares UTF-16 units, where a character above U+FFFF starts with a surrogate
        // and so sorts below U+E000 to U+FFFF. By code point, as in UTF-8 bytes, it sorts above
        // them. A plain QString comparison can therefore differ from a database's byte order.
        QTest::newRow("Myanmar text and characters beyond the surrogates")
            << QJsonArray{QString::fromUtf8("á"), QString::fromUtf8("ï¼¡"), QString::fromUtf8("ð"),
                          QStringLiteral("z"), QString::fromUtf8("áá­")};
    }
    void localIdOrderIsTheCopys()
    {
        QFETCH(QJsonArray, ids);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // LocalDb is one shared instance, so each data row points it at a database in its own
        // temporary directory before writing; no rows are left over from the run before.
        LocalDb::instance().setPath(dir.filePath(QStringLiteral("mirror.db")));
        Rows rows;
        for (const QJsonValue& id : ids)
            rows << Row{{"id", id}, {"customer_id", "7"}, {"reason", "SALE"}, {"line_total", 100}};
        LocalDb::instance().upsertRows(QStringLiteral("stock_movements"), rows);
        QuerySpec spec;
        spec.table = QStringLiteral("stock_movements");
        // Both reads select the same columns, because the comparisons below are of whole rows, not
        // just of ids.
        spec.select = QStringLiteral("id,line_total");
        const Rows unordered = runLocalQuery(spec);
        // The only difference between the two reads is this order, so the second gives the order
        // to expect.
        spec.orders = {QueryOrder{QStringLiteral("id"), true}};
        const Rows ordered = runLocalQuery(spec);
        // Closed before the comparisons, since a failing QCOMPARE returns from the slot at once
        // and would leave the shared database open while its directory is removed.
        LocalDb::instance().close();
        // Guards the test itself: if an id were lost or two fell together on writing, the order
        // comparisons would prove less.
        QCOMPARE(ordered.size(), ids.size());
        QCOMPARE(CreditAgingService::inLocalIdOrder(unordered), ordered);
        // Feeding the rows in backwards, and below the ordered rows backwards, shows that the
        // result doesn't lean on the order of reading.
        QCOMPARE(CreditAgingService::inLocalIdOrder(Rows(unordered.rbegin(), unordered.rend())), ordered);
        QCOMPARE(CreditAgingService::inLocalIdOrder(Rows(ordered.rbegin(), ordered.rend())), ordered);
    }

    void customerSearchFilterAndSort()
    {
        // The rows mix the forms a field may take: a debt as number or text, a flag as text, a
        // phone or name not there at all.
        const Rows rows{Row{{"id", 1}, {"name", "Zaw"}, {"phone", "09 123 456"}, {"debt", 0}},
                        Row{{"id", 2}, {"name", "Joanne"}, {"debt", "1,500"}},
                        Row{{"id", 3}, {"name", "aung"}, {"debt", -20}, {"phone", "0977"}},
                        Row{{"id", 4}, {"name", "Gone"}, {"is_deleted", "TRUE"}, {"debt", 10}},
                        Row{{"id", 5}, {"debt", 300}}};
        const QList<CustomerIndex::Entry> e = CustomerIndex::prepare(rows);
        // The deleted customer 4 is dropped in prepare, so the search, the sorts and the totals
        // below never meet it.
        QCOMPARE(e.size(), 4);
        // visible() returns positions in the prepared list, not customer ids. They differ once a
        // row is dropped: customer 5 sits at position 3. The lambda turns positions back into ids.
        const auto ids = [&e](const QList<int>& at) {
            QList<int> out;
            for (int i : at)
                out << e[i].row.value(QStringLiteral("id")).toInt();
            return out;
        };
        // A search of blanks only counts as no search, and without a sort the customers keep their
        // incoming order.
        QCOMPARE(ids(CustomerIndex::visible(e, QStringLiteral("  "))), (QList<int>{1, 2, 3, 5}));
        // The search ignores case and matches inside a name: "ANN" is found in "Joanne".
        QCOMPARE(ids(CustomerIndex::visible(e, QStringLiteral("ANN"))), QList<int>{2});
        QCOMPARE(ids(CustomerIndex::visible(e, QStringLiteral("123"))), QList<int>{1});
        // The space in the stored "09 123 456" is kept when matching, so digits typed straight
        // across it find nothing.
        QCOMPARE(ids(CustomerIndex::visible(e, QStringLiteral("0912"))), QList<int>{});
        // The typed text is trimmed before matching; with its blanks " 09 " would match neither
        // phone.
        QCOMPARE(ids(CustomerIndex::visible(e, QStringLiteral(" 09 "))), (QList<int>{1, 3}));
        QCOMPARE(ids(CustomerIndex::visible(e, QString(), QStringLiteral("DEBT"))), (QList<int>{2, 5}));
        // CLEAR takes in a debt of 0 and one below 0, so DEBT and CLEAR together hold every
        // customer in the list once.
        QCOMPARE(ids(CustomerIndex::visible(e, QString(), QStringLiteral("CLEAR"))), (QList<int>{1, 3}));
        // Plain character order of the lower-cased names; a missing name sorts first.
        QCOMPARE(ids(CustomerIndex::visible(e, QString(), QStringLiteral("ALL"), QStringLiteral("NAME_ASC"))),
                 (QList<int>{5, 3, 2, 1}));
        QCOMPARE(ids(CustomerIndex::visible(e, QString(), QStringLiteral("ALL"), QStringLiteral("DEBT_DESC"))),
                 (QList<int>{2, 5, 1, 3}));
        QCOMPARE(ids(CustomerIndex::visible(e, QString(), QStringLiteral("ALL"), QStringLiteral("DEBT_ASC"))),
                 (QList<int>{3, 1, 5, 2}));
        // Only debts above 0 are summed: 1,500 + 300. The -20 of customer 3 is not set off against
        // what the others owe, which would give 1,780.
        QCOMPARE(CustomerIndex::totalOutstanding(e), 1800.0);
        QCOMPARE(CustomerIndex::owingCount(e), 2);
    }

    void creditTerm_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("rowTerm");  // -1: a new customer
        QTest::addColumn<int>("term");
        QTest::newRow("capped") << QStringLiteral("5000") << -1 << 3650;
        // A whole number below 0 is read and raised to 0; it doesn't fall back to the customer's
        // present 10.
        QTest::newRow("below 0") << QStringLiteral("-3") << 10 << 0;
        // Text that isn't a whole number leaves the customer's present term as it is, rather than
        // being cut to 7.
        QTest::newRow("fraction keeps") << QStringLiteral("7.5") << 14 << 14;
        // Myanmar digits are not read as a number here, so this too falls back to the present 14.
        QTest::newRow("myanmar digits keep") << QStringLiteral("၃၀") << 14 << 14;
        // With no customer row to fall back on, the term is 0.
        QTest::newRow("empty on a new one") << QString() << -1 << 0;
        QTest::newRow("thirty") << QStringLiteral(" 30 ") << -1 << 30;
        // Too large for a 64-bit integer, yet it gives the cap and not the fallback. The present
        // term is 0 here so that the two outcomes can be told apart.
        QTest::newRow("huge") << QStringLiteral("99999999999999999999") << 0 << 3650;
    }

    void creditTerm()
    {
        QFETCH(QString, typed);
        QFETCH(int, rowTerm);
        QFETCH(int, term);
        // No row at all, not a row with an odd term, is what marks a new customer to termOf.
        const std::optional<Row> row = rowTerm < 0 ? std::nullopt : std::optional<Row>(Row{{"credit_term_days", rowTerm}});
        QCOMPARE(CustomerFormDialog::termOf(typed, row), term);
    }

    void editPatchHoldsWhatChanged()
    {
        const Row row{{"id", 7}, {"name", "Ko Ko"}, {"phone", "0911"}, {"customer_type", "wholesale"}, {"credit_term_days", 15}};
        // The blanks round the name and the upper-case type are no changes against the row, so
        // only the phone may end up in the patch.
        CustomerFormDialog::Values v = CustomerFormDialog::valuesOf(QStringLiteral(" Ko Ko "), QStringLiteral("0922"),
                                                                    QStringLiteral("  "), QStringLiteral("WHOLESALE"), {});
        // With no term given, the patch says nothing about the term, and the row's 15 stays.
        QCOMPARE(CustomerFormDialog::patchOf(row, v, std::nullopt), (QJsonObject{{"phone", "0922"}}));
        // An emptied phone must go into the patch as JSON null. Leaving the key out would mean
        // "unchanged" and the old number would stay.
        v.phone.reset();
        const QJsonObject cleared = CustomerFormDialog::patchOf(row, v, 15);
        QCOMPARE(cleared.keys(), QStringList{"phone"});
        QVERIFY(cleared.value(QStringLiteral("phone")).isNull());
        v.phone = QStringLiteral("0911");
        // Values equal to the row's give an empty patch, so a caller can tell that there is
        // nothing to save.
        QVERIFY(CustomerFormDialog::patchOf(row, v, 15).isEmpty());
        QCOMPARE(CustomerFormDialog::patchOf(row, v, 30), (QJsonObject{{"credit_term_days", 30}}));
        v.customerType = QStringLiteral("RETAIL");
        QCOMPARE(CustomerFormDialog::patchOf(row, v, std::nullopt), (QJsonObject{{"customer_type", "RETAIL"}}));
        // Zawgyi typed into the name is stored as Unicode.
        const CustomerFormDialog::Values z = CustomerFormDialog::valuesOf(QStringLiteral("ေမာင္ေမာင္"), {}, {}, "RETAIL", {});
        // Zawgyi text puts the vowel sign before its consonant, Unicode after it, so a name kept
        // as typed would not match the same name in Unicode.
        QCOMPARE(z.name, QStringLiteral("မောင်မောင်"));
    }

    void profileFiguresAndRemaining()
    {
        CustomerProfileData d;
        // Sales go in newest first. The debt is what the sales leave plus the 300 added by hand:
        // 2,490.4 + 300 = 2,790.4.
        d.setRows(Row{{"id", 1}, {"debt", 2790.4}},
                  Rows{sale("new", 3000, QStringLiteral("2026-06-10T10:00:00Z"), day(2)),
                       sale("cash", 800, QStringLiteral("2026-06-05T10:00:00Z"), QJsonValue(), "CASH"),
                       Row{{"id", "rev"}, {"line_total", 999}, {"payment_type", "CREDIT"}, {"is_reversed", "TRUE"}},
                       sale("old", 3000, QStringLiteral("2026-06-01T10:00:00Z"), day(10), "credit"),
                       sale("frac", 1000.4, QStringLiteral("2026-05-01T10:00:00Z"))},
                  Rows{pay(4000), pay(500, QStringLiteral("frac")), pay(300, QJsonValue(), "ADD"),
                       pay(10, QStringLiteral("new"), "pay")},
                  {});
        // The reversed sale is dropped, which fixes the positions used below: 0 new, 1 cash, 2
        // old, 3 frac.
        QCOMPARE(d.sales.size(), 4);
        // The general 4000 pays the oldest first: frac (1000.4 less 500 against it), then old.
        QCOMPARE(d.remainingFor(d.sales[3]), 0);
        QCOMPARE(d.remainingFor(d.sales[2]), 0);  // old: 3000 - (4000 - 500.4)
        QCOMPARE(d.remainingFor(d.sales[0]), 2490);  // new: 3000 - 10 direct - 499.6 left of the pool
        QCOMPARE(d.remainingFor(d.sales[1]), 0);  // cash
        // A cash sale counts as paid in full although no payment row names it.
        QCOMPARE(d.paidFor(d.sales[1]), 800.0);
        // The figure is the total less the whole-kyat remaining, 3,000 - 2,490 = 510, not the
        // exact 10 + 499.6 = 509.6. So paid and remaining always add up on screen.
        QCOMPARE(d.paidFor(d.sales[0]), 510.0);
        // Sale old is 10 days past its due date, but the general payment has cleared it.
        QVERIFY(!d.overdueDaysFor(d.sales[2], kToday));
        QCOMPARE(d.overdueDaysFor(d.sales[0], kToday).value_or(-1), 2);
        QCOMPARE(d.totalSpent(), 3000 + 800 + 3000 + 1000.4);
        // Lower-case "credit" counts as a credit sale too, as does "pay" as a payment in the sums
        // below.
        QCOMPARE(d.creditPurchaseCount(), 3);
        QCOMPARE(d.cashPurchaseCount(), 1);
        QCOMPARE(d.totalCreditItems(), 7000.4);
        // 4,000 + 500 + 10; the "ADD" row of 300 is no payment and has its own total.
        QCOMPARE(d.paidTotal(), 4510.0);
        QCOMPARE(d.itemSpecificPaidTotal(), 510.0);
        QCOMPARE(d.manualAddTotal(), 300.0);
        QVERIFY(d.lastPurchaseAt().has_value());

        CustomerProfileData::HistoryFilter f;
        QCOMPARE(d.filteredSales(f), (QList<int>{0, 1, 2, 3}));
        f.type = QStringLiteral("CASH");
        f.status = QStringLiteral("UNPAID");
        // Type and status must both hold, and a cash sale is never unpaid, so this pair finds
        // nothing.
        QVERIFY(d.filteredSales(f).isEmpty());
        f.type = QStringLiteral("ALL");
        // Of the credit sales only new still has something remaining.
        QCOMPARE(d.filteredSales(f), QList<int>{0});
        f.status = QStringLiteral("PAID");
        QCOMPARE(d.filteredSales(f), (QList<int>{1, 2, 3}));
    }

    // A credit sale of 4 pieces for 26,800, 10,000 of it paid: what its returns refunded is no
    // longer owed on it, in the profile and in the ageing alike; its pieces and refund are summed.
    void returnsComeOffWhatIsOwed_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("direct");           // the 10,000 paid against the sale, else a general payment
        QTest::addColumn<QList<double>>("qtys");    // the returns of the sale
        QTest::addColumn<QList<double>>("refunds");
        QTest::addColumn<QString>("returnedSale");  // the sale the returns name
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("returnedQty");
        QTest::addColumn<double>("refund");
        const QList<double> none;
        // The casts to qint64 are needed: Qt Test checks that each value has exactly the type of
        // its column, and a plain 16800 is an int.
        QTest::newRow("no return") << "CREDIT" << true << none << none << "s" << qint64(16800) << 10000.0 << 0.0 << 0.0;
        // 26,800 - 13,400 refunded - 10,000 paid = 3,400; the next row gets the same from a
        // general payment.
        QTest::newRow("2 of 4 back, paid against the sale")
            << "CREDIT" << true << QList<double>{2} << QList<double>{13400} << "s" << qint64(3400) << 10000.0 << 2.0 << 13400.0;
        QTest::newRow("2 of 4 back, paid in general")
            << "CREDIT" << false << QList<double>{2} << QList<double>{13400} << "s" << qint64(3400) << 10000.0 << 2.0 << 13400.0;
        QTest::newRow("two returns summed")
            << "credit" << true << QList<double>{1, 1} << QList<double>{6700, 6700} << "s" << qint64(3400) << 10000.0 << 2.0
            << 13400.0;
        // After the refund the sale costs 26,800 - 20,100 = 6,700. The 10,000 paid covers that, so
        // remaining stops at 0 and the paid figure at 6,700.
        QTest::newRow("refund above what remains")
            << "CREDIT" << true << QList<double>{3} << QList<double>{20100} << "s" << qint64(0) << 6700.0 << 3.0 << 20100.0;
        // A return counts only for the sale it names, so the amounts are those of the row without
        // a return.
        QTest::newRow("a return of another sale")
            << "CREDIT" << true << QList<double>{2} << QList<double>{13400} << "x" << qint64(16800) << 10000.0 << 0.0 << 0.0;
        // For a cash sale the paid figure stays at the full total and the refund is shown beside
        // it, not taken off.
        QTest::newRow("cash sale") << "CASH" << true << QList<double>{2} << QList<double>{13400} << "s" << qint64(0) << 26800.0
                                   << 2.0 << 13400.0;
    }
    void returnsComeOffWhatIsOwed()
    {
        QFETCH(QString, type);
        QFETCH(bool, direct);
        QFETCH(QList<double>, qtys);
        QFETCH(QList<double>, refunds);
        QFETCH(QString, returnedSale);
        QFETCH(qint64, remaining);
        QFETCH(double, paid);
        QFETCH(double, returnedQty);
        QFETCH(double, refund);
        // The bytes need a name of their own: sale() takes a char pointer, which must stay valid
        // during the call.
        const QByteArray typeText = type.toLatin1();
        const Row s = sale("s", 26800, day(10), day(3), typeText.constData());
        const Rows payments{pay(10000, direct ? QJsonValue(QStringLiteral("s")) : QJsonValue())};
        Rows returns;
        for (qsizetype i = 0; i < qtys.size(); ++i)
            returns << Row{{"sale_movement_id", returnedSale}, {"qty", qtys[i]}, {"refund_amount", refunds[i]}, {"customer_id", 1}};
        CustomerProfileData d;
        // The debt of 50,000 is far above what the sale leaves, so the limit that the debt sets on
        // the lines stays out of play here.
        d.setRows(Row{{"id", 1}, {"debt", 50000}}, Rows{s}, payments, {}, returns);
        QCOMPARE(d.remainingFor(d.sales[0]), remaining);
        QCOMPARE(d.paidFor(d.sales[0]), paid);
        QCOMPARE(d.returnedQtyFor(d.sales[0]), returnedQty);
        QCOMPARE(d.refundFor(d.sales[0]), refund);
        QCOMPARE(d.isPaid(d.sales[0]), remaining <= 0);
        // The ageing is compared only for the rows typed exactly "CREDIT"; the cash row and the
        // lower-case row end here.
        if (!CustomerProfileData::isCredit(s) || type != u"CREDIT")
            return;
        // The ageing's overdue amount is the same remaining.
        const QList<CustomerAging> aged =
            CreditAgingService::build({Row{{"id", 1}, {"debt", 50000}}}, Rows{s}, payments, returns, kToday);
        QCOMPARE(aged.size(), 1);
        // The sale is 3 days past due, so all that remains on it is overdue.
        QCOMPARE(aged[0].overdueAmount, remaining);
    }

    // A credit sale of Lemon soda x2 (9,400) and Cola x1 (4,800) with 3,000 received, which the
    // checkout spread as 1,986 and 1,014 over the lines; then the Lemon soda is returned for
    // 9,400, leaving a debt of 1,800; and what may follow. What the returned line was paid
    // beyond what it still costs pays the other lines; the lines never owe more than the debt,
    // and owe nothing once the debt is 0 or below. The ageing counts the same amounts.
    void remainingAddsUpToTheDebt_data()
    {
        QTest::addColumn<QList<double>>("totals");  // oldest first
        QTest::addColumn<QList<double>>("direct");
        QTest::addColumn<QList<double>>("refunds");
        QTest::addColumn<double>("general");
        QTest::addColumn<double>("debt");
        QTest::addColumn<QList<qint64>>("remaining");
        QTest::addColumn<QList<double>>("paid");
        QTest::addColumn<bool>("addsUp");  // no debt added by hand: the lines owe the whole debt
        const QList<double> sold{9400, 4800};
        const QList<double> lemonBack{9400, 0};
        // The returned line costs 9,400 - 9,400 = 0, so its 1,986 is free and moves on: 4,800 -
        // 1,014 - 1,986 = 1,800, which is the debt.
        QTest::newRow("a returned line's payment moves to the kept line")
            << sold << QList<double>{1986, 1014} << lemonBack << 0.0 << 1800.0 << QList<qint64>{0, 1800}
            << QList<double>{0, 3000} << true;
        // The kept line's own payments are now 1,014 + 1,800 = 2,814; with the 1,986 moved over
        // that makes its full 4,800.
        QTest::newRow("then paid against the kept line")
            << sold << QList<double>{1986, 2814} << lemonBack << 0.0 << 0.0 << QList<qint64>{0, 0} << QList<double>{0, 4800}
            << true;
        QTest::newRow("then paid in general")
            << sold << QList<double>{1986, 1014} << lemonBack << 1800.0 << 0.0 << QList<qint64>{0, 0}
            << QList<double>{0, 4800} << true;
        // Only 1,800 of the general 7,000 finds something to pay. The other 5,200 shows in the
        // negative debt, and the kept line's paid figure stops at its cost of 4,800.
        QTest::newRow("the shop owes the customer")
            << sold << QList<double>{1986, 1014} << lemonBack << 7000.0 << -5200.0 << QList<qint64>{0, 0}
            << QList<double>{0, 4800} << true;
        // The 5,200 paid on the fully refunded line is more than the 3,916 the other costs, so
        // neither line owes anything.
        QTest::newRow("a line the debt no longer covers")
            << QList<double>{49500, 3916} << QList<double>{5200, 0} << QList<double>{49500, 0} << 0.0 << -5200.0
            << QList<qint64>{0, 0} << QList<double>{0, 3916} << true;
        // The sales alone would leave 2,000, but the debt is 1,500. The missing 500 counts as paid
        // on the oldest sale, so the lines add up to the debt.
        QTest::newRow("beyond the debt, the oldest counts paid first")
            << QList<double>{1000, 1000} << QList<double>{0, 0} << QList<double>{0, 0} << 0.0 << 1500.0
            << QList<qint64>{500, 1000} << QList<double>{500, 0} << true;
        // The debt is 1,000 more than the sale. The debt limits the lines but never raises them,
        // so the sale stays at its 4,800.
        QTest::newRow("debt added by hand stays off the lines")
            << QList<double>{4800} << QList<double>{0} << QList<double>{0} << 0.0 << 5800.0 << QList<qint64>{4800}
            << QList<double>{0} << false;
    }
    void remainingAddsUpToTheDebt()
    {
        QFETCH(QList<double>, totals);
        QFETCH(QList<double>, direct);
        QFETCH(QList<double>, refunds);
        QFETCH(double, general);
        QFETCH(double, debt);
        QFETCH(QList<qint64>, remaining);
        QFETCH(QList<double>, paid);
        QFETCH(bool, addsUp);
        Rows sales, payments, returns;
        QStringList ids;
        for (qsizetype i = 0; i < totals.size(); ++i) {
            ids << QStringLiteral("s%1").arg(i);
            const QByteArray id = ids.last().toLatin1();
            // The test's lists run oldest first while setRows takes newest first, hence the
            // prepend. The first sale is 20 days old and each next one a day younger; all fell due
            // 10 days ago.
            sales.prepend(sale(id.constData(), totals[i], day(int(20 - i)), day(10)));  // newest first, as read
            if (direct[i] > 0)
                payments << pay(direct[i], ids.last());
            if (refunds[i] > 0)
                returns << Row{{"sale_movement_id", ids.last()}, {"qty", 1}, {"refund_amount", refunds[i]}, {"customer_id", 1}};
        }
        if (general > 0)
            payments << pay(general);
        const Row customer{{"id", 1}, {"debt", debt}};
        CustomerProfileData d;
        d.setRows(customer, sales, payments, {}, returns);
        QList<qint64> got;
        QList<double> gotPaid;
        qint64 sum = 0;
        // Walks the profile's sales from the end, so that the results line up with the expected
        // lists, which are oldest first.
        for (qsizetype i = d.sales.size() - 1; i >= 0; --i) {
            const Row& s = d.sales[i];
            got << d.remainingFor(s);
            gotPaid << d.paidFor(s);
            sum += got.last();
            // Nothing remaining: no due date shown, no Pay button, never overdue.
            QCOMPARE(d.isPaid(s), got.last() == 0);
            // All the due dates are past, so being overdue depends on the remaining amount alone.
            QCOMPARE(d.overdueDaysFor(s, kToday).has_value(), got.last() > 0);
        }
        QCOMPARE(got, remaining);
        QCOMPARE(gotPaid, paid);
        // A debt below 0 means the lines owe nothing, not a negative sum.
        if (addsUp)
            QCOMPARE(sum, qint64(std::max(0.0, debt)));
        const QList<CustomerAging> aged = CreditAgingService::build({customer}, sales, payments, returns, kToday);
        // build() ages the customers it is given, even with a debt of 0 or below as in some rows
        // here. Leaving those out is the work of owing(), which has to be called first.
        QCOMPARE(aged.size(), 1);
        QCOMPARE(aged[0].overdueAmount, sum);
    }

    // A balance below 0 is what the shop owes the customer, wherever a balance is named: the
    // delete question, the list and credit book line and the profile's figure.
    void balanceBelowZeroIsWhatTheShopOwes_data()
    {
        QTest::addColumn<double>("debt");
        QTest::addColumn<QString>("questionEn");  // the delete question's balance line
        QTest::addColumn<QString>("questionMy");
        QTest::addColumn<QString>("lineEn");
        QTest::addColumn<QString>("lineMy");
        // The question's sentence ends with a full stop and the list line doesn't. The amount is
        // shown without its sign, as the words already say who owes.
        QTest::newRow("the shop owes") << -5200.0 << "The shop owes this customer 5,200 MMK."
                                       << "ဆိုင်မှ ဤဖောက်သည်အား 5,200 MMK ပြန်ပေးရန် ရှိပါသည်။"
                                       << "The shop owes this customer 5,200 MMK"
                                       << "ဆိုင်မှ ဤဖောက်သည်အား 5,200 MMK ပြန်ပေးရန် ရှိပါသည်";
        QTest::newRow("the customer owes") << 5200.0 << "This customer still owes 5,200 MMK."
                                           << "ဤဖောက်သည်တွင် ကြွေး 5,200 MMK ကျန်ရှိနေပါသေးသည်။" << "Debt: 5,200 MMK"
                                           << "ကြွေး: 5,200 MMK";
        // At 0 the question has no balance part at all, while the list line still shows the 0.
        QTest::newRow("square") << 0.0 << "" << "" << "Debt: 0 MMK" << "ကြွေး: 0 MMK";
    }
    void balanceBelowZeroIsWhatTheShopOwes()
    {
        QFETCH(double, debt);
        QFETCH(QString, questionEn);
        QFETCH(QString, questionMy);
        QFETCH(QString, lineEn);
        QFETCH(QString, lineMy);
        const ConfirmDialog::Question q = CustomerRecords::deleteQuestion(QStringLiteral("Ma Aye"), debt);
        // The balance is the last paragraph of the message, after a blank line. With a single
        // paragraph there is none, which the comparison below reads as empty text.
        const QStringList en = q.message.en.split(QStringLiteral("\n\n"));
        const QStringList my = q.message.my.split(QStringLiteral("\n\n"));
        QCOMPARE(en.size() > 1 ? en.last() : QString(), questionEn);
        QCOMPARE(my.size() > 1 ? my.last() : QString(), questionMy);
        QVERIFY(!q.message.en.contains(QStringLiteral("-5,200")));
        QCOMPARE(CreditTexts::balanceLine(debt).en, lineEn);
        QCOMPARE(CreditTexts::balanceLine(debt).my, lineMy);
        if (debt < 0)
            QCOMPARE(CreditTexts::balance(debt).en, lineEn);
    }

    void historySearchAndDates()
    {
        CustomerProfileData d;
        // Local midnight is written as UTC text, as stored times are. The filter has to turn it
        // back to the local day, so the test holds in any time zone; in zones ahead of UTC the
        // stored date is 2 May.
        Row a = sale("a", 10, QDateTime(QDate(2026, 5, 3), QTime(0, 0)).toUTC().toString(Qt::ISODate));
        a.insert(QStringLiteral("items"), QJsonObject{{"name_mm", "Green Tea"}, {"category", "Drinks"}, {"sub_category", "Leaf"}});
        // The last second of 3 May, against midnight of 4 May in the next sale: together they mark
        // the end of the day that the date filter must respect.
        Row b = sale("b", 10, QDateTime(QDate(2026, 5, 3), QTime(23, 59, 59)).toUTC().toString(Qt::ISODate));
        b.insert(QStringLiteral("note"), QStringLiteral("for the wedding"));
        Row c = sale("c", 10, QDateTime(QDate(2026, 5, 4), QTime(0, 0)).toUTC().toString(Qt::ISODate));
        // Has "tea" in the sub-category only, so a search that looked there would wrongly find it.
        c.insert(QStringLiteral("items"), QJsonObject{{"name_mm", "Soap"}, {"sub_category", "tea"}});
        // A time that can't be read: such a sale has no day, so any date limit hides it, but it
        // must show when no dates are set.
        Row bad = sale("bad", 10, QStringLiteral("yesterday"));
        d.setRows(Row{{"id", 1}}, Rows{a, b, c, bad}, {}, {});
        CustomerProfileData::HistoryFilter f;
        f.search = QStringLiteral(" TEA ");
        QCOMPARE(d.filteredSales(f), QList<int>{0});  // not the sub-category
        f.search = QStringLiteral("drinks");
        QCOMPARE(d.filteredSales(f), QList<int>{0});
        f.search = QStringLiteral("Wedding");
        // The note is searched as well, again without regard to case.
        QCOMPARE(d.filteredSales(f), QList<int>{1});
        f.search.clear();
        f.first = QDate(2026, 5, 3);
        f.last = QDate(2026, 5, 3);
        // First and last day are both included, so the same date twice means that one whole day.
        QCOMPARE(d.filteredSales(f), (QList<int>{0, 1}));
        f.first.reset();
        f.last.reset();
        QCOMPARE(d.filteredSales(f).size(), 4);
        // Sale b has no items object, so there is no name to give, and the result is empty rather
        // than a placeholder.
        QVERIFY(!CustomerProfileData::itemName(b));
    }

    // The pay-one-sale dialog's lines add up: item total less refunds less paid is the remaining.
    void payItemLinesAddUp_data()
    {
        QTest::addColumn<double>("paidToIt");
        QTest::addColumn<double>("refund");
        QTest::addColumn<QStringList>("lines");
        // 17,200 - 8,600 - 1,564 = 7,036: the four lines can be checked by eye.
        QTest::newRow("a return refunded half") << 1564.0 << 8600.0
                                                << QStringList{"Item total: 17,200 MMK", "Refunded (returns): 8,600 MMK",
                                                               "Already paid: 1,564 MMK", "Remaining: 7,036 MMK"};
        QTest::newRow("no return: no refund line")
            << 1564.0 << 0.0 << QStringList{"Item total: 17,200 MMK", "Already paid: 1,564 MMK", "Remaining: 15,636 MMK"};
    }
    void payItemLinesAddUp()
    {
        QFETCH(double, paidToIt);
        QFETCH(double, refund);
        QFETCH(QStringList, lines);
        const Row s = sale("s", 17200, day(10), day(3));
        Rows returns;
        if (refund > 0)
            returns << Row{{"sale_movement_id", "s"}, {"qty", 1}, {"refund_amount", refund}, {"customer_id", 1}};
        CustomerProfileData d;
        d.setRows(Row{{"id", 1}, {"debt", 50000}}, Rows{s}, Rows{pay(paidToIt, QStringLiteral("s"))}, {}, returns);
        const Row& held = d.sales[0];
        // The figures come from the profile's own methods, so this also checks that refund, paid
        // and remaining fit together there, not just the wording.
        const QList<Tx> figures = CreditEntryFlows::payItemFigures(held, d.refundFor(held), d.paidFor(held), d.remainingFor(held));
        QStringList en, my;
        for (const Tx& t : figures) {
            en << t.en;
            my << t.my;
        }
        QCOMPARE(en, lines);
        // Both languages must have the same number of lines; the refund line has to come or go in
        // both.
        QCOMPARE(my.size(), lines.size());
        QCOMPARE(my.contains(QStringLiteral("ပြန်အမ်းပြီး (ပစ္စည်းပြန်): 8,600 MMK")), refund > 0);
    }

    void payableForASale()
    {
        // The lower of the two amounts, in whole kyat and rounded down: 250.75 gives 250. Rounding
        // to the nearest would allow 251, more than the amount itself.
        QCOMPARE(CreditEntryFlows::payableFor(300, 250.75), 250);
        // Less than one kyat leaves nothing to pay, where rounding would give 1.
        QCOMPARE(CreditEntryFlows::payableFor(300, 0.9), 0);
        QCOMPARE(CreditEntryFlows::payableFor(120, 5000), 120);
        // A note of blanks only falls back to the given default; a typed one is trimmed and used
        // as it is.
        QCOMPARE(CreditEntryFlows::noteOf(QStringLiteral("   "), QStringLiteral("Manual pay debt")), QStringLiteral("Manual pay debt"));
        QCOMPARE(CreditEntryFlows::noteOf(QStringLiteral(" cash "), QStringLiteral("x")), QStringLiteral("cash"));
    }
};

// The include after this line is needed because the Q_OBJECT class is defined in a .cpp file: its
// moc output has to be compiled here, after the class.
TOLVANE_TEST_MAIN(TstCreditRules)
#include "tst_credit_rules.moc"
