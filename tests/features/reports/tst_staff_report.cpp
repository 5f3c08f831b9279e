// The staff report: the grouping of sale lines, receipts and returns by member, the whole read
// of a window against a stand-in that cuts answers at 500 rows and hands out ties at random,
// the page's range chips, and cards as tall as what they hold.

#include "core/services/role_service.h"
#include "core/theme/app_theme.h"
#include "data/connectivity_service.h"
#include "data/paged_reader.h"
#include "features/reports/staff_report_page.h"
#include "ground/iso_time.h"
#include "platform/secure/memory_secure_store.h"
#include "shop/reports/staff_report_service.h"
#include "support/page_driving.h"
#include "support/stand_in_session.h"
#include "support/test_support.h"
#include "support/text_fit.h"
#include "support/page_shots.h"
#include "widgets/empty_state.h"

#include "dev_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <memory>

using namespace PageDriving;

// Lets the expected rows be a column of test data. It stands outside the unnamed namespace because
// the macro specialises a Qt template at global scope.
Q_DECLARE_METATYPE(QList<StaffReportRow>)

namespace {

// Sets the role alone; the other fields keep their defaults.
StaffAccess accessAs(const char* role)
{
    StaffAccess a;
    a.role = QString::fromLatin1(role);
    return a;
}

// A sale line as the service reads it. A null pointer for the member or the name becomes a JSON
// null, as in a row that nobody is recorded for.
QJsonObject line(const char* by, const char* name, const char* item, double qty, double total)
{
    return {{"created_by", by ? QJsonValue(by) : QJsonValue()}, {"created_by_name", name ? QJsonValue(name) : QJsonValue()},
            {"item_id", item}, {"qty", qty}, {"line_total", total}};
}

// The arguments follow the field order of StaffReportRow, as the braces fill it by position. An
// empty id stands for nobody, and an empty profit for one that is not shown, which differs from a
// profit of 0.
StaffReportRow row(std::optional<QString> by, QString name, int receipts, double revenue, double discounts, std::optional<double> profit,
                   int returns, double refunds)
{
    return StaffReportRow{std::move(by), std::move(name), receipts, revenue, discounts, profit, returns, refunds};
}

}  // namespace

class TstStaffReport : public QObject {
    Q_OBJECT

    QTemporaryDir prefsDir;
    std::unique_ptr<StandInSession> standIn;
    // Borrowed from standIn, and good only as long as that lives.
    DevBackend* backend = nullptr;
    QString admin, ann, bo;
    QString shopId;
    QStringList items;
    // Summed while the lines are made, without the reversed one, and compared with the service's
    // total in wholeWindowIsRead.
    double expectedRevenue = 0;
    int expectedLines = 0;

private slots:
    void initTestCase()
    {
        useFreshPreferences(prefsDir);
        SecureStore::setShared(std::make_unique<MemorySecureStore>());
        useTheme(AppThemeSettings::lightDefault());
        DevBackend::Options options;
        // An answer stops at 500 rows, so the 1,200 lines cannot come in one read. The reader's
        // page size is set to the same number below.
        options.maxRows = 500;
        options.randomTies = true;
        standIn = std::make_unique<StandInSession>(options);
        backend = &standIn->backend();
        QVERIFY2(standIn->start(), qPrintable(backend->errorText()));
        PagedReader::setPageSize(500);
        admin = backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass-1"));
        ann = backend->createUser(QStringLiteral("ann@example.com"), QStringLiteral("secret-pass-2"));
        bo = backend->createUser(QStringLiteral("bo@example.com"), QStringLiteral("secret-pass-3"));
        shopId = backend->createShop(QStringLiteral("Corner Shop"), admin);
        backend->addMember(shopId, ann);
        backend->addMember(shopId, bo);
        standIn->signIn(admin);
        RoleService::notifier().set(accessAs("admin"));
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();
        backend->insertRows(shopId, QStringLiteral("items"),
                            QJsonArray{QJsonObject{{"name_mm", "Tea"}, {"purchase_price", 100}},
                                       QJsonObject{{"name_mm", "Rice"}, {"purchase_price", 50}}, QJsonObject{{"name_mm", "Gift"}}});
        for (const QJsonValue v : backend->rows(QStringLiteral("items"), shopId))
            items << v.toObject().value(QStringLiteral("id")).toString();

        // 1,200 sale lines in 30 checkouts of 40 lines, each checkout's lines sharing their time,
        // over the last five days; every third checkout by nobody (rows from before attribution).
        const QDateTime base = QDate::currentDate().addDays(-4).startOfDay().addSecs(9 * 3600);
        // Forty lines share each moment, so a page edge falls inside a checkout: counted by time,
        // twelve checkouts make 480 lines and the 500th is in the middle of the thirteenth. Random
        // ties would then lose or repeat lines if the reader went by time alone.
        QJsonArray lines;
        QJsonArray receipts;
        for (int c = 0; c < 30; ++c) {
            // Checkouts are three hours apart. The last, c = 29, comes 87 hours after 09:00 four
            // days ago, which is 00:00 today when no clock change lies between. The Today range
            // relies on that one.
            const QString at = IsoTime::format(base.addSecs(c * 3 * 3600));
            // Ten checkouts each for nobody, ann and bo; the last one, c = 29, is bo's.
            const QJsonValue by = c % 3 == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(c % 3 == 1 ? ann : bo);
            for (int l = 0; l < 40; ++l) {
                // Totals run from 100 to 500 in steps of 25: for c = 2 and l = 5 the count is 85,
                // which 17 divides, so the total is 100, and the next line has 125. Whole numbers
                // of this size add up exactly in a double, so the sums can be compared without a
                // tolerance.
                const double total = 100 + (c * 40 + l) % 17 * 25;
                lines.append(QJsonObject{{"item_id", items[l % 3]}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 1 + l % 2},
                                         {"line_total", total}, {"is_reversed", false}, {"moved_at", at}, {"created_by", by},
                                         {"created_by_name", QJsonValue::Null}});
                expectedRevenue += total;
                ++expectedLines;
            }
            receipts.append(QJsonObject{{"receipt_no", QStringLiteral("R-%1").arg(c)}, {"discount_amount", 10}, {"created_at", at}, {"created_by", by}});
        }
        // A reversed line is not counted.
        lines.append(QJsonObject{{"item_id", items[0]}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 1}, {"line_total", 99999},
                                 {"is_reversed", true}, {"moved_at", IsoTime::format(base)}, {"created_by", ann}});
        backend->insertRows(shopId, QStringLiteral("stock_movements"), lines);
        backend->insertRows(shopId, QStringLiteral("sales_receipts"), receipts);
        // A single return, by bo and inside the seeded days. It must not lower the revenue that is
        // compared later.
        backend->insertRows(shopId, QStringLiteral("sales_returns"),
                            QJsonArray{QJsonObject{{"refund_amount", 300}, {"qty", 1}, {"returned_at", IsoTime::format(base.addSecs(3600))}, {"created_by", bo}}});
    }

    // Runs before each test and undoes what an earlier one may have left: the delay of
    // newerRangeWins, the staff role of wholeWindowIsRead, the Burmese of the card tests. The
    // theme is not reset here.
    void init()
    {
        backend->clearFaults();
        RoleService::notifier().set(accessAs("admin"));
        setLanguage(QStringLiteral("en"));
    }

    void aggregate_data()
    {
        QTest::addColumn<Rows>("lines");
        QTest::addColumn<Rows>("receipts");
        QTest::addColumn<Rows>("returns");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QList<StaffReportRow>>("expected");
        const Rows none;
        // Two teas cost 2 x 100, so the tea line earns 500 - 200 = 300. The gift has no price and
        // adds its 300 to revenue alone, which makes 800.
        QTest::newRow("a line without a price counts in revenue, not in profit")
            << Rows{line("a", "Ann", "tea", 2, 500), line("a", "Ann", "gift", 1, 300)} << none << none << true
            << QList<StaffReportRow>{row("a", "Ann", 0, 800, 0, 300.0, 0, 0)};
        // The refund comes as text with a thousands comma and must read as 1200, and the name
        // loses its outer blanks. With no sale at all the member still gets a row.
        QTest::newRow("returns only: revenue 0; profit hidden from staff")
            << none << none << Rows{QJsonObject{{"created_by", "b"}, {"created_by_name", " Bo "}, {"refund_amount", "1,200"}}} << false
            << QList<StaffReportRow>{row("b", "Bo", 0, 0, 0, std::nullopt, 1, 1200)};
        // The blank name on the first line is passed over for "Ann", and the receipt's "Other"
        // comes too late to count. The discount of 5 is kept in its own field and leaves the
        // revenue at 200.
        QTest::newRow("first non-blank name, sale lines first")
            << Rows{line("a", " ", "tea", 1, 100), line("a", "Ann", "tea", 1, 100)}
            << Rows{QJsonObject{{"created_by", "a"}, {"created_by_name", "Other"}, {"discount_amount", 5}}} << none << true
            << QList<StaffReportRow>{row("a", "Ann", 1, 200, 5, 0.0, 0, 0)};
        // A null member and a receipt with no member field at all fall into the same row, which
        // keeps the name "Ghost" from the line. The member c earns 900 - 100 = 800 and comes
        // first, though its lines were given last.
        QTest::newRow("no id and no name: not recorded; by revenue, largest first")
            << Rows{line(nullptr, "Ghost", "tea", 1, 100), line("c", nullptr, "tea", 1, 900)}
            << Rows{QJsonObject{{"discount_amount", 1}}} << none << true
            << QList<StaffReportRow>{row("c", "", 0, 900, 0, 800.0, 0, 0), row(std::nullopt, "Ghost", 1, 100, 1, 0.0, 0, 0)};
    }
    void aggregate()
    {
        QFETCH(Rows, lines);
        QFETCH(Rows, receipts);
        QFETCH(Rows, returns);
        QFETCH(bool, admin);
        QFETCH(QList<StaffReportRow>, expected);
        // Only tea has a price; "gift" is absent from the map rather than priced at 0, which would
        // turn its whole total into profit.
        const QHash<QString, double> prices{{"tea", 100}};
        const QList<StaffReportRow> rows = StaffReportService::aggregate(lines, prices, receipts, returns, admin);
        // The lists are compared in order, so this checks the sorting too.
        QCOMPARE(rows, expected);
        // A row counts as recorded only with both an id and a name: in the last case neither c,
        // without a name, nor Ghost, without an id, does.
        for (const StaffReportRow& r : rows)
            QCOMPARE(r.isRecorded(), r.createdBy.has_value() && !r.displayName.isEmpty());
    }

    // 1,200 lines read in pages of 500 while ties come back at random: nothing lost, nothing twice.
    void wholeWindowIsRead()
    {
        // The window ends at the start of tomorrow, so all of today lies in it.
        StaffReportService service;
        const QList<StaffReportRow> rows =
            runTask(service.load(QDate::currentDate().addDays(-7).startOfDay(), QDate::currentDate().addDays(1).startOfDay()));
        double revenue = 0;
        int receipts = 0;
        for (const StaffReportRow& r : rows) {
            revenue += r.revenue;
            receipts += r.receipts;
            // About a third of each checkout's lines are for an item without a purchase price, and
            // an admin must still get a profit for every row.
            QVERIFY(r.profit.has_value());
        }
        // The refund of 300 lies in this window as well, yet the revenue is the full sum of the
        // lines: refunds have a field of their own. A line lost or read twice at a page edge would
        // show here.
        QCOMPARE(revenue, expectedRevenue);
        QCOMPARE(receipts, 30);
        // Nobody, ann and bo. The admin has sold nothing yet and so has no row.
        QCOMPARE(rows.size(), 3);
        // The lines were written without a name; the receipts got theirs from the stand-in
        // (the member's e-mail address, as the app names a member without a full name). The
        // checkouts by nobody make the one row not recorded.
        QSet<QString> names;
        int notRecorded = 0;
        for (const StaffReportRow& r : rows) {
            notRecorded += r.isRecorded() ? 0 : 1;
            names << r.displayName;
        }
        QCOMPARE(notRecorded, 1);
        // The empty name belongs to the checkouts by nobody. A set hides duplicates, so the number
        // of rows is checked first.
        QCOMPARE(names, (QSet<QString>{"ann@example.com", "bo@example.com", ""}));
        // Staff see no profit and cause no price reads.
        RoleService::notifier().set(accessAs("staff"));
        // Forgets the requests of the admin's load, so that the count below covers the staff's
        // load alone.
        backend->clearRequests();
        const QList<StaffReportRow> staffRows =
            runTask(service.load(QDate::currentDate().addDays(-7).startOfDay(), QDate::currentDate().addDays(1).startOfDay()));
        for (const StaffReportRow& r : staffRows)
            QVERIFY(!r.profit);
        QCOMPARE(backend->requestCount(QStringLiteral("/rest/v1/items")), 0);
    }

    // Two chips quickly: the first load is held back and ends last, and the newer range stays.
    void newerRangeWins()
    {
        const QDate today = QDate::currentDate();
        // A sale by the admin, who had none, brings a fourth row beside nobody, ann and bo.
        backend->insertRows(shopId, QStringLiteral("stock_movements"),
                            QJsonArray{QJsonObject{{"item_id", items[0]}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 1}, {"line_total", 700},
                                                   {"is_reversed", false}, {"moved_at", IsoTime::format(QDateTime::currentDateTime())},
                                                   {"created_by", admin}}});
        auto page = shown(std::make_unique<StaffReportPage>(), QSize(420, 860));
        QSignalSpy loaded(page.get(), &StaffReportPage::loadFinished);
        QVERIFY(loaded.wait(10000));
        // At open: today and the seven days before it.
        QCOMPARE(page->fromDay(), today.addDays(-7));
        QCOMPARE(page->toDay(), today);
        QCOMPARE(page->rows().size(), 4);
        DevBackend::Fault slow;
        // The delay has to be shorter than the wait of 2500 ms below, or the late answer would
        // come only after the checks.
        slow.delayMs = 1500;
        backend->injectFault(QStringLiteral("/rest/v1/stock_movements_readable"), slow);
        // No wait between the two calls: the second range must be asked for while the first is
        // still loading.
        page->setToday();
        page->setLast7Days();
        QVERIFY(loaded.wait(10000));
        // Gives the held-back answer time to arrive and do its harm, if the page let it.
        QTest::qWait(2500);
        // Seven days with today counted, so the first day is six days back, one later than at
        // opening.
        QCOMPARE(page->fromDay(), today.addDays(-6));
        // Today alone would give two rows, bo's checkout at midnight and the admin's sale, so four
        // rows show that the older answer did not replace the newer one.
        QCOMPARE(page->rows().size(), 4);
        QVERIFY(!page->isLoading());
    }

    // Each member's card is as tall as its lines, whatever the window's size and however many
    // cards there are: one card alone is not stretched to the height of the placeholder.
    // Eight receipts of one day, two of them reversed: the count and the average receipt stand on
    // the six the revenue counts (58,038 over 6 is 9,673), and their labels say so.
    void averageReceiptSharesTheRevenuesBasis()
    {
        const QDate day(2025, 1, 10);
        QJsonArray lines, receipts;
        for (int i = 0; i < 8; ++i) {
            const QDateTime at = day.startOfDay().addSecs(9 * 3600 + i * 600);
            // Only the lines of sales 6 and 7 say that they are reversed. The receipts carry no
            // such mark; each shares its member and its moment with its line.
            const bool reversed = i >= 6;
            lines.append(QJsonObject{{"item_id", items[0]}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 1}, {"line_total", 9673},
                                     {"is_reversed", reversed}, {"moved_at", IsoTime::format(at)}, {"created_by", ann},
                                     {"created_by_name", "Ann"}});
            // The receipt's time written in another zone: the same moment.
            receipts.append(QJsonObject{{"receipt_no", QStringLiteral("A-%1").arg(i)}, {"discount_amount", 0},
                                        {"created_at", at.toOffsetFromUtc(6 * 3600 + 1800).toString(Qt::ISODateWithMs)},
                                        {"created_by", ann}, {"created_by_name", "Ann"}});
        }
        backend->insertRows(shopId, QStringLiteral("stock_movements"), lines);
        backend->insertRows(shopId, QStringLiteral("sales_receipts"), receipts);
        auto page = shown(std::make_unique<StaffReportPage>(), QSize(1366, 768));
        QSignalSpy loaded(page.get(), &StaffReportPage::loadFinished);
        // The load at opening is waited for first, so that the next wait is for the range set
        // after it.
        QVERIFY(loaded.wait(10000));
        page->setRange(day, day);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(page->rows().size(), 1);
        // The row still counts all eight receipts. Only the card leaves the reversed ones out, so
        // the two numbers differ on purpose.
        QCOMPARE(page->rows()[0].receipts, 8);
        QWidget* card = page->cardAt(0);
        QVERIFY(card);
        // Looks up a figure by the object name of its box and the label named "value" inside it. A
        // missing box or label gives an empty text, so the comparison fails instead of reading
        // through a null pointer.
        const auto valueOf = [card](const char* stat) {
            QWidget* box = card->findChild<QWidget*>(QLatin1String(stat));
            QLabel* value = box ? box->findChild<QLabel*>(QStringLiteral("value")) : nullptr;
            return value ? value->text() : QString();
        };
        QCOMPARE(valueOf("receipts"), QStringLiteral("6"));
        // Dividing the same 58,038 by all eight receipts would show about 7,255.
        QCOMPARE(valueOf("average"), QStringLiteral("9,673 MMK"));
        // Not null here: without this box valueOf would have given an empty text and the
        // comparison above would have ended the test.
        QWidget* average = card->findChild<QWidget*>(QStringLiteral("average"));
        QStringList captions;
        for (QLabel* l : average->findChildren<QLabel*>())
            captions << l->text();
        QVERIFY(captions.contains(QStringLiteral("Avg. receipt (reversed sales left out, before returns)")));
    }

    // Six cases, three sizes by two ranges. The language goes with the range, so Today is checked
    // in Burmese and the eight days in English.
    void cardsFitTheirContent_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("todayOnly");
        QTest::addColumn<QString>("language");
        for (const QSize size : {QSize(1366, 768), QSize(800, 600), QSize(420, 860)})
            for (const bool today : {false, true})
                QTest::addRow("%dx%d, %s", size.width(), size.height(), today ? "today: one or two cards" : "eight days: three cards or more")
                    << size << today << (today ? QStringLiteral("my") : QStringLiteral("en"));
    }
    void cardsFitTheirContent()
    {
        QFETCH(QSize, size);
        QFETCH(bool, todayOnly);
        QFETCH(QString, language);
        setLanguage(language);
        auto page = shown(std::make_unique<StaffReportPage>(), size);
        QSignalSpy loaded(page.get(), &StaffReportPage::loadFinished);
        QVERIFY(loaded.wait(10000));
        // The load at opening has ended by now, so the wait inside belongs to the Today range.
        if (todayOnly) {
            page->setToday();
            QVERIFY(loaded.wait(10000));
        }
        // Today holds the last checkout (and the sale of newerRangeWins when it ran first).
        QVERIFY(todayOnly ? page->rows().size() <= 2 : page->rows().size() >= 3);
        QTest::qWait(700);  // the cards have come in
        saveScreenshot(page.get(), QStringLiteral("staff_report_cards_%1_%2_%3x%4")
                                       .arg(todayOnly ? QStringLiteral("today") : QStringLiteral("eight_days"), language)
                                       .arg(size.width())
                                       .arg(size.height()));
        for (int i = 0; i < page->rows().size(); ++i) {
            QWidget* card = page->cardAt(i);
            QVERIFY(card);
            // Wrapped text needs more height in a narrower card, so the height is asked for at the
            // card's actual width where its layout supports that; otherwise the size hint serves.
            const int needed = card->hasHeightForWidth() ? card->heightForWidth(card->width()) : card->sizeHint().height();
            // One pixel is allowed over the needed height; anything more counts as stretched.
            QVERIFY2(card->height() <= needed + 1,
                     qPrintable(QStringLiteral("card %1 is %2 px high for %3 px of content").arg(i).arg(card->height()).arg(needed)));
            // Every caption and figure is whole, however long its basis makes it.
            const QStringList clipped = TextFit::clipped(card);
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'\n')));
            QVERIFY2(card->geometry().right() <= page->width(), qPrintable(QStringLiteral("card %1 is wider than the page").arg(i)));
        }
    }

    // Takes eight pictures: two themes, two languages and two window sizes. Nothing is compared;
    // the test fails only if a page does not finish loading.
    void screenshots()
    {
        for (const bool dark : {false, true}) {
            useTheme(dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault());
            for (const QString& lang : {QStringLiteral("en"), QStringLiteral("my")}) {
                setLanguage(lang);
                for (const QSize size : {QSize(420, 860), QSize(1366, 768)}) {
                    // A new page for each picture, made after the theme and the language are set.
                    auto page = shown(std::make_unique<StaffReportPage>(), size);
                    QSignalSpy loaded(page.get(), &StaffReportPage::loadFinished);
                    QVERIFY(loaded.wait(10000));
                    QTest::qWait(700);
                    saveScreenshot(page.get(), QStringLiteral("staff_report_%1_%2_%3").arg(lang, dark ? "dark" : "light",
                                                                                          size.width() < 800 ? "phone" : "desktop"));
                }
            }
        }
        // The theme has to be put back here, because init() resets the language but not the theme.
        useTheme(AppThemeSettings::lightDefault());
        setLanguage(QStringLiteral("en"));
    }
};

TOLVANE_TEST_MAIN(TstStaffReport)
#include "tst_staff_report.moc"
