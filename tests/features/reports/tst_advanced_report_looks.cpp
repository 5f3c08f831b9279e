// The advanced report's looks at 1366x768, read from a stand-in that hands rows out in a fixed
// order and a shop whose figures never tie, so the same shop gives the same picture every time:
// English and Myanmar, light and dark, the admin's page from top to bottom, the staff member's
// page, a search without a match and a range without sales. Each picture is taken once the page
// has stopped moving.

#include "core/services/role_service.h"
#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "features/reports/advanced_report_page.h"
#include "ground/iso_time.h"
#include "platform/secure/memory_secure_store.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "support/report_access.h"
#include "support/stand_in_session.h"
#include "support/test_support.h"

#include "dev_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimeZone>
#include <QUuid>

#include <functional>
#include <memory>

using namespace PageDriving;

namespace {

// Waits until two grabs in a row are the same picture (animations over), at most five seconds.
void waitStill(QWidget* page)
{
    // The first grab comes before any wait and serves only as the one to compare with, so a page
    // that is already still returns after a single 100 ms round.
    QImage last = page->grab().toImage();
    for (int i = 0; i < 50; ++i) {
        QTest::qWait(100);
        const QImage now = page->grab().toImage();
        if (now == last)
            return;
        last = now;
    }
    // Running out of rounds only warns, so the caller goes on and takes its picture of a page that
    // may still be moving.
    qWarning("the page did not stop moving");
}

}  // namespace

// The shop is filled once in initTestCase and every test reads it through a page of its own, which
// openPage loads and shots photographs. Role, language and theme are shared by the whole process,
// so init and the end of shots put them back; a test that changes one must not count on the next
// test setting it.
class TstAdvancedReportLooks : public QObject {
    Q_OBJECT

    QTemporaryDir prefsDir;
    QTemporaryDir localDir;
    std::unique_ptr<StandInSession> standIn;

    std::unique_ptr<AdvancedReportPage> openPage()
    {
        auto page = shown(std::make_unique<AdvancedReportPage>(), QSize(1366, 768));
        QSignalSpy loaded(page.get(), &AdvancedReportPage::loadFinished);
        // The wait ends at the first loadFinished after the page is shown. Thirty seconds without
        // one only warn, which is why the tests check the rows themselves.
        if (!loaded.wait(30000))
            qWarning("the advanced report did not load");
        return page;
    }

    // One picture per language and theme, at each scroll position given by scrollTo (from the
    // page's scroll bar), named "<name>_<en|my>_<light|dark>_<position>".
    void shots(AdvancedReportPage* page, const QString& name, const QList<QPair<QString, std::function<int(QScrollBar*)>>>& positions)
    {
        QScrollBar* scroll = page->scrollArea()->verticalScrollBar();
        // Two themes by two languages by the given positions: the admin's three positions make 12
        // pictures.
        for (const bool dark : {false, true}) {
            setPageShotsTheme(dark);
            for (const QString& lang : {QStringLiteral("en"), QStringLiteral("my")}) {
                setLanguage(lang);
                for (const auto& [where, scrollTo] : positions) {
                    // The first wait lets the new theme and language settle, because scrollTo may
                    // read the bar's maximum and that depends on the height of the laid-out page.
                    // The second lets the scrolling itself come to rest.
                    waitStill(page);
                    scroll->setValue(scrollTo(scroll));
                    waitStill(page);
                    // For example, "advanced_report_looks_admin_my_dark_top".
                    saveScreenshot(page, QStringLiteral("%1_%2_%3_%4").arg(name, lang, dark ? QStringLiteral("dark") : QStringLiteral("light"), where));
                }
            }
        }
        // The loops end on dark and Myanmar. Going back to light, English and the top gives a
        // second call on the same page, as in noMatchAndNoSales, the same start as the first.
        setPageShotsTheme(false);
        setLanguage(QStringLiteral("en"));
        scroll->setValue(0);
    }

private slots:
    void initTestCase()
    {
        useFreshPreferences(prefsDir);
        SecureStore::setShared(std::make_unique<MemorySecureStore>());
        setPageShotsTheme(false);
        LocalDb::instance().setPath(localDir.filePath(QStringLiteral("local.db")));
        Db::setLocalRunner(localQueryRunner());
        standIn = std::make_unique<StandInSession>();
        DevBackend& backend = standIn->backend();
        QVERIFY2(standIn->start(), qPrintable(backend.errorText()));
        const QString admin = backend.createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass-1"));
        const QString shopId = backend.createShop(QStringLiteral("Corner Shop"), admin);
        standIn->signIn(admin);
        RoleService::notifier().set(reportAccessAs("admin"));
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();

        // Six items, each sold to its own customer every day of the last eight and on three
        // days of the month before, one more piece each day than the item before it.
        const QStringList names{QStringLiteral("Green Tea"), QStringLiteral("Cola 330ml"), QStringLiteral("Potato Chips"),
                                QStringLiteral("ကော်ဖီမစ် Coffee Mix"), QStringLiteral("Mineral Water"), QStringLiteral("Instant Noodles")};
        QJsonArray itemRows;
        QJsonArray customerRows;
        QStringList itemIds;
        // Items 2 and 5, Potato Chips and Instant Noodles, become Snacks and the other four
        // Drinks. Sale prices run from 300 to 1050 and purchase prices from 200 to 650, so the
        // margin of item i is 100 + 60 * i, the same sum the sales below use for profit_amount.
        for (int i = 0; i < names.size(); ++i) {
            itemIds << QUuid::createUuid().toString(QUuid::WithoutBraces);
            itemRows.append(QJsonObject{{"id", itemIds[i]}, {"name_mm", names[i]}, {"category", i % 3 == 2 ? "Snacks" : "Drinks"},
                                        {"sub_category", i % 3 == 2 ? "Chips" : "Soda"}, {"sale_price", 300 + 150 * i},
                                        {"purchase_price", 200 + 90 * i}});
            customerRows.append(QJsonObject{{"name", QStringLiteral("Daw Aye %1").arg(i + 1)}});
        }
        backend.insertRows(shopId, QStringLiteral("items"), itemRows);
        backend.insertRows(shopId, QStringLiteral("customers"), customerRows);
        QStringList customerIds;
        for (const QJsonValue v : backend.rows(QStringLiteral("customers"), shopId))
            customerIds << QString::number(v.toObject().value("id").toInteger());
        // The customers were inserted without ids, so theirs are read back. Sorting fixes which id
        // goes with which item whatever order the rows came in; it sorts as text, so 10 would
        // stand before 9.
        customerIds.sort();

        const QDate today = QDate::currentDate();
        QJsonArray saleRows;
        QString returned;
        // Days back from today. Nothing is sold from 34 to 8 days ago, and noMatchAndNoSales takes
        // its empty range from that gap.
        for (const int d : {37, 36, 35, 7, 6, 5, 4, 3, 2, 1, 0}) {
            const QDate day = today.addDays(-d);
            for (int i = 0; i < names.size(); ++i) {
                // Odd offsets sell one piece more. Item 4 three days ago: 1 + 4 + 1 = 6 pieces at
                // 900, a line total of 5400 and a profit of 6 * 340 = 2040.
                const double qty = 1 + i + d % 2;
                const double price = 300 + 150 * i;
                const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                // Keeps the id of the Mineral Water sale of three days ago for the return below.
                if (d == 3 && i == 4)
                    returned = id;
                // Sales fall at 05:00, 05:10 and so on to 05:50 UTC. The minute is 10 * i, so a
                // seventh item would ask for minute 60, which is no valid QTime.
                saleRows.append(QJsonObject{{"id", id}, {"item_id", itemIds[i]}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", qty},
                                            {"line_total", qty * price}, {"profit_amount", qty * (100 + 60 * i)},
                                            {"moved_at", IsoTime::format(QDateTime(day, QTime(5, 10 * i), QTimeZone::utc()))},
                                            {"customer_id", customerIds[i].toLongLong()}});
            }
        }
        backend.insertRows(shopId, QStringLiteral("stock_movements"), saleRows);
        // One of the six pieces comes back the day after its sale, refunded at its full price of
        // 900.
        backend.insertRows(shopId, QStringLiteral("sales_returns"),
                           QJsonArray{QJsonObject{{"sale_movement_id", returned}, {"item_id", itemIds[4]}, {"qty", 1}, {"refund_amount", 900},
                                                  {"returned_at", IsoTime::format(QDateTime(today.addDays(-2), QTime(4, 0), QTimeZone::utc()))}}});
    }

    void init()
    {
        // staffPage leaves the staff role behind, so the admin's is set again before each test.
        RoleService::notifier().set(reportAccessAs("admin"));
        setLanguage(QStringLiteral("en"));
    }

    void adminPage()
    {
        auto page = openPage();
        // Stops here if the load never came, since openPage only warns about it.
        QVERIFY(!page->rows().isEmpty());
        shots(page.get(), QStringLiteral("advanced_report_looks_admin"),
              {{QStringLiteral("top"), [](QScrollBar*) { return 0; }},
               {QStringLiteral("middle"), [](QScrollBar* s) { return s->maximum() / 2; }},
               {QStringLiteral("bottom"), [](QScrollBar* s) { return s->maximum(); }}});
    }

    void staffPage()
    {
        // Set before the page is made, so that it opens and loads under the staff role.
        RoleService::notifier().set(reportAccessAs("staff"));
        auto page = openPage();
        QVERIFY(!page->rows().isEmpty());
        shots(page.get(), QStringLiteral("advanced_report_looks_staff"),
              {{QStringLiteral("top"), [](QScrollBar*) { return 0; }}, {QStringLiteral("bottom"), [](QScrollBar* s) { return s->maximum(); }}});
    }

    void noMatchAndNoSales()
    {
        auto page = openPage();
        page->searchBox()->setText(QStringLiteral("no such item"));
        // The search hides rows without emptying the page's loaded ones, so this polls visibleRows
        // rather than waiting for a load.
        QTRY_VERIFY(page->visibleRows().isEmpty());
        shots(page.get(), QStringLiteral("advanced_report_looks_no_match"), {{QStringLiteral("bottom"), [](QScrollBar* s) { return s->maximum(); }}});
        page->searchBox()->clear();
        // The spy stands before setRange, so a load that ends quickly is not missed.
        QSignalSpy loaded(page.get(), &AdvancedReportPage::loadFinished);
        // From 20 to 15 days ago, between the sales 35 and 7 days back.
        page->setRange(QDate::currentDate().addDays(-20).startOfDay(), QDate::currentDate().addDays(-15).startOfDay());
        QVERIFY(loaded.wait(30000));
        QVERIFY(page->rows().isEmpty());
        shots(page.get(), QStringLiteral("advanced_report_looks_no_sales"),
              {{QStringLiteral("top"), [](QScrollBar*) { return 0; }}, {QStringLiteral("bottom"), [](QScrollBar* s) { return s->maximum(); }}});
    }
};

QTEST_MAIN(TstAdvancedReportLooks)
#include "tst_advanced_report_looks.moc"
