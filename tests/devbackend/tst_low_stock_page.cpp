// The low-stock and expiry page against the stand-in backend: which items each view lists and
// counts (a missing alert quantity counts as 5 whatever the shop's default), the filters, the
// sort, switching views, the buy price for the admin only, a card click landing in the Stock
// tab's item form, no reaction without that tab, and a failed read. Screenshots of both views
// for the admin and for staff.

#include "support/test_support.h"

#include "core/services/shop_profile_service.h"
#include "data/db.h"
#include "data/local_query.h"
#include "features/stock/item_form_dialog.h"
#include "features/stock/low_stock_page.h"
#include "features/stock/stock_page.h"
#include "support/offline_writes_bed.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "support/stand_in_session.h"
#include "widgets/card_list_view.h"
#include "widgets/card_row.h"
#include "widgets/empty_state.h"
#include "widgets/load_error_panel.h"
#include "widgets/modal_overlay.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// Reads the titles from the list's model and not from the page's own lists, so the result reflects
// the filters and the order on screen.
QStringList lowStockTitles(LowStockPage* page)
{
    QStringList out;
    const QAbstractItemModel* model = page->listView()->model();
    for (int i = 0; i < model->rowCount(); ++i)
        out << model->index(i, 0).data(Qt::DisplayRole).toString();
    return out;
}

// Looks a card up by its title, so callers do not depend on its row. A value made of several lines
// is joined with newlines and can be compared as one string.
QString lowStockRole(LowStockPage* page, const QString& title, int role)
{
    const QAbstractItemModel* model = page->listView()->model();
    for (int i = 0; i < model->rowCount(); ++i)
        if (model->index(i, 0).data(Qt::DisplayRole).toString() == title) {
            const QVariant v = model->index(i, 0).data(role);
            return v.typeId() == QMetaType::QStringList ? v.toStringList().join(u'\n') : v.toString();
        }
    // Differs from an empty value, so a failed comparison tells a missing card from a card with
    // nothing in that role.
    return QStringLiteral("<none>");
}

// Clicks with real mouse events on the viewport. The row must be scrolled into view first, since a
// rectangle outside the viewport cannot be hit, and the rectangle is read only after the scroll
// has settled.
void lowStockClickCard(LowStockPage* page, int row)
{
    CardListView* list = page->listView();
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    QTest::qWait(50);
    const QRect rect = list->visualRect(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 60, rect.center().y()));
}

}  // namespace

// The shop is filled once in initTestCase() and shared by all the tests, which only read it. A new
// item there can change the counts and the row numbers expected further down.
class TstLowStockPage : public QObject {
    Q_OBJECT
    OfflineWritesBed bed;

    // Builds and shows a page, then waits for its first read. The spy is attached before the page
    // is shown so that an early loadFinished is not missed. A timeout only warns, leaving the
    // caller's own checks to fail.
    std::unique_ptr<LowStockPage> shownPage(std::function<void(const QString&)> onEdit, bool admin, QSize size = QSize(420, 860))
    {
        auto page = std::make_unique<LowStockPage>(std::move(onEdit), admin);
        QSignalSpy loaded(page.get(), &LowStockPage::loadFinished);
        page = PageDriving::shown(std::move(page), size);
        // wait() sees only signals that arrive after it is called, so one already caught has to be
        // checked for first.
        if (loaded.isEmpty() && !loaded.wait(10000))
            qWarning("the low-stock page did not load");
        return page;
    }

private slots:
    void initTestCase()
    {
        setPageShotsTheme(false);
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
        bed.freshShop();
        OfflineWritesBed::goOnline();
        // The default of 20 is a decoy: if the page used it, "Six pieces" with 6 on hand would be
        // listed as low too.
        ShopProfile profile;
        profile.shopId = bed.shopId();
        profile.defaultAlertQty = 20;  // not used here: a missing alert quantity counts as 5
        ShopProfileService::notifier().set(profile);
        const QDate today = QDate::currentDate();
        // Dates are counted from today, so the expected "0d left" and "3d left" hold on whatever
        // day the test runs.
        const auto day = [&today](int n) { return today.addDays(n).toString(Qt::ISODate); };
        // Each item stands for one case. "Deleted" would be expiring if its flag were ignored,
        // "Cheese" at 31 days is too far off to be listed, and "Butter" has no date at all.
        // "Empty" gets no stock movement below, so it has 0 on hand.
        bed.backend().insertRows(
            bed.shopId(), QStringLiteral("items"),
            QJsonArray{
                QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "Five pieces"}, {"category", "Drinks"}, {"purchase_price", 1200}},
                QJsonObject{{"id", bed.itemId(2)}, {"name_mm", "Six pieces"}, {"category", "Drinks"}},
                QJsonObject{{"id", bed.itemId(3)}, {"name_mm", "Empty"}, {"category", "Food"}, {"sub_category", "Rice"},
                            {"alert_qty", 10}, {"unit", "bag"}},
                QJsonObject{{"id", bed.itemId(4)}, {"name_mm", "Oversold"}, {"category", "Food"}, {"alert_qty", 3}},
                QJsonObject{{"id", bed.itemId(5)}, {"name_mm", "Deleted"}, {"category", "Food"}, {"is_deleted", true},
                            {"expiry_date", day(1)}},
                QJsonObject{{"id", bed.itemId(6)}, {"name_mm", "Milk today"}, {"category", "Dairy"}, {"expiry_date", day(0)}},
                QJsonObject{{"id", bed.itemId(7)}, {"name_mm", "Yoghurt"}, {"category", "Dairy"}, {"expiry_date", day(-1)}},
                QJsonObject{{"id", bed.itemId(8)}, {"name_mm", "Cheese"}, {"category", "Dairy"}, {"expiry_date", day(31)}},
                QJsonObject{{"id", bed.itemId(9)}, {"name_mm", "Butter"}, {"category", "Dairy"}},
                QJsonObject{{"id", bed.itemId(10)}, {"name_mm", "Cream"}, {"category", "Dairy"},
                            {"expiry_date", day(3)}}});
        QJsonArray moves;
        // Pairs of item number and quantity. The dairy items get plenty, which keeps them out of
        // the low-stock view.
        const QList<QPair<int, int>> stock{{1, 5}, {2, 6}, {6, 100}, {7, 100}, {8, 100}, {9, 100}, {10, 40}};
        for (const auto& [n, qty] : stock)
            moves.append(QJsonObject{{"item_id", bed.itemId(n)}, {"direction", "IN"}, {"qty", qty}, {"reason", "PURCHASE"}});
        // A sale with nothing received before it leaves -2 on hand, so "Oversold" sorts ahead of
        // "Empty" at 0.
        moves.append(QJsonObject{{"item_id", bed.itemId(4)}, {"direction", "OUT"}, {"qty", 2}, {"reason", "SALE"}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), moves);
    }

    // Runs after a failed test as well. Faults left over from failedReadKeepsTheLists() or the
    // language switched in listsAndCounts() would otherwise reach the next test.
    void cleanup()
    {
        bed.backend().clearFaults();
        PageDriving::setLanguage(QStringLiteral("en"));
    }

    // Drives one page through a chain of steps. Each step starts from the filters the one before
    // it left, so moving or removing one changes what the later checks should expect.
    void listsAndCounts()
    {
        auto page = shownPage({}, true);
        QCOMPARE(lowStockTitles(page.get()), (QStringList{"Oversold", "Empty", "Five pieces"}));  // by quantity
        // -2 and 0 count as out, and 5 against the alert level of 5 counts as low, so a quantity
        // equal to the level is included. The tab's 3 is the sum of both.
        QCOMPARE(page->outCount(), 2);
        QCOMPARE(page->lowCount(), 1);
        QCOMPARE(page->countLabel(0)->text(), QStringLiteral("2"));
        QCOMPARE(page->countCaption(0)->text(), QStringLiteral("Out of stock"));
        QCOMPARE(page->viewTab(QStringLiteral("LOW"))->text(), QStringLiteral("Low Stock (3)"));
        QCOMPARE(page->viewTab(QStringLiteral("EXPIRING"))->text(), QStringLiteral("Expiring (3)"));
        // An item without a purchase price shows as 0 MMK to the admin; the line is not dropped.
        QCOMPARE(lowStockRole(page.get(), QStringLiteral("Empty"), CardRoles::SubtitleRole),
                 QStringLiteral("Food / Rice\nAlert level: 10 • Buy: 0 MMK"));
        QCOMPARE(lowStockRole(page.get(), QStringLiteral("Empty"), CardRoles::BadgeRole), QStringLiteral("0 bag"));
        QCOMPARE(lowStockRole(page.get(), QStringLiteral("Empty"), CardRoles::TagRole), QStringLiteral("OUT"));
        QCOMPARE(lowStockRole(page.get(), QStringLiteral("Five pieces"), CardRoles::TagRole), QStringLiteral("LOW"));
        QVERIFY(lowStockRole(page.get(), QStringLiteral("Five pieces"), CardRoles::SubtitleRole).endsWith(QStringLiteral("Alert level: 5 • Buy: 1,200 MMK")));
        savePageShots(page.get(), QStringLiteral("low_stock_low_admin"));

        // Filters: the status chip, the sort, the search, the category; "Matched" counts what is shown.
        page->statusChip(QStringLiteral("OUT"))->click();
        QCOMPARE(lowStockTitles(page.get()), (QStringList{"Oversold", "Empty"}));
        QCOMPARE(page->matchedLabel()->text(), QStringLiteral("Matched: 2"));
        QCOMPARE(page->viewTab(QStringLiteral("LOW"))->text(), QStringLiteral("Low Stock (3)"));  // whole list
        // Moves the sort from quantity to name while the OUT filter stays on, so the same two
        // cards change places.
        page->sortButton()->click();
        QCOMPARE(page->sortButton()->text(), QStringLiteral("Name A-Z"));
        QCOMPARE(lowStockTitles(page.get()), (QStringList{"Empty", "Oversold"}));
        // No title contains "rice". The match comes from the sub-category, with the spaces trimmed
        // and the case ignored.
        PageDriving::typeText(page->searchBox(), QStringLiteral("  RICE "));
        QCOMPARE(lowStockTitles(page.get()), QStringList{"Empty"});
        page->clearFilters();
        QCOMPARE(page->status(), QStringLiteral("ALL"));
        QCOMPARE(page->sort(), QStringLiteral("QTY_ASC"));
        QVERIFY(page->searchBox()->text().isEmpty());
        // Only categories with an item in this view are offered: Dairy is missing because no dairy
        // item is low.
        QCOMPARE(page->categories(), (QStringList{"Drinks", "Food"}));
        page->setCategory(QStringLiteral("Drinks"));
        QCOMPARE(lowStockTitles(page.get()), QStringList{"Five pieces"});
        // "Five pieces" is the only low item in Drinks and it is not out of stock, so the two
        // filters together match nothing.
        page->statusChip(QStringLiteral("OUT"))->click();
        QVERIFY(page->emptyState()->isVisible());
        QCOMPARE(page->emptyState()->title(), QStringLiteral("All stocked up"));

        // The other view: category and search reset, status and sort stay.
        page->sortButton()->click();
        // Together with the sort click above, this leaves every filter away from its default
        // before the switch, so it shows which ones are reset.
        PageDriving::typeText(page->searchBox(), QStringLiteral("x"));
        page->viewTab(QStringLiteral("EXPIRING"))->click();
        QCOMPARE(page->category(), QStringLiteral("ALL"));
        QVERIFY(page->searchBox()->text().isEmpty());
        QCOMPARE(page->status(), QStringLiteral("OUT"));
        QCOMPARE(page->sort(), QStringLiteral("NAME_ASC"));
        // The kept status and sort have no effect here: no expiring item is out of stock, yet
        // three are listed, and by name "Cream" would come first.
        QVERIFY(!page->statusChip(QStringLiteral("OUT"))->isVisible());
        QVERIFY(!page->clearButton()->isVisible());
        QCOMPARE(lowStockTitles(page.get()), (QStringList{"Yoghurt", "Milk today", "Cream"}));  // soonest first
        // Yesterday's date is expired, while today's still counts as expiring soon with 0 days
        // left.
        QCOMPARE(page->expiredCount(), 1);
        QCOMPARE(page->expiringSoonCount(), 2);
        QCOMPARE(lowStockRole(page.get(), QStringLiteral("Yoghurt"), CardRoles::BadgeRole), QStringLiteral("Expired"));
        QCOMPARE(lowStockRole(page.get(), QStringLiteral("Milk today"), CardRoles::BadgeRole), QStringLiteral("0d left"));
        QCOMPARE(lowStockRole(page.get(), QStringLiteral("Cream"), CardRoles::BadgeRole), QStringLiteral("3d left"));
        QVERIFY(lowStockRole(page.get(), QStringLiteral("Cream"), CardRoles::SubtitleRole)
                    .endsWith(QStringLiteral("Expires %1 · On hand: 40").arg(QDate::currentDate().addDays(3).toString(Qt::ISODate))));
        savePageShots(page.get(), QStringLiteral("low_stock_expiring_admin"));
        // The open page has to change its card texts by itself; it is neither rebuilt nor
        // refreshed here.
        PageDriving::setLanguage(QStringLiteral("my"));
        QCOMPARE(lowStockRole(page.get(), QStringLiteral("Cream"), CardRoles::BadgeRole), QStringLiteral("3 ရက်လိုသေးသည်"));
    }

    void staffSeeNoBuyPrice()
    {
        // The empty braces pass an empty std::function as the edit callback, and calling one
        // throws, so the page has to check it before a click uses it.
        auto page = shownPage({}, false);
        QCOMPARE(lowStockRole(page.get(), QStringLiteral("Empty"), CardRoles::SubtitleRole),
                 QStringLiteral("Food / Rice\nAlert level: 10"));
        savePageShots(page.get(), QStringLiteral("low_stock_low_staff"));
        page->setViewMode(QStringLiteral("EXPIRING"));
        savePageShots(page.get(), QStringLiteral("low_stock_expiring_staff"));
        // Without the Stock tab a click does nothing.
        QSignalSpy back(page.get(), &LowStockPage::backRequested);
        lowStockClickCard(page.get(), 0);
        // There is no signal to wait for when nothing should happen, so a late reaction gets a
        // fixed time to show up.
        QTest::qWait(100);
        QVERIFY(back.isEmpty());
    }

    // A click closes the page and opens the item's form on the Stock tab.
    void clickLandsInStockForm()
    {
        StaffAccess admin;
        admin.role = QStringLiteral("admin");
        auto stock = std::make_unique<StockPage>(admin, StockPage::Services{});
        QSignalSpy stockLoaded(stock.get(), &StockPage::itemsLoaded);
        stock = PageDriving::shown(std::move(stock));
        QVERIFY(!stockLoaded.isEmpty() || stockLoaded.wait(10000));
        // The callback may outlive the Stock page. QPointer turns null when that page is
        // destroyed, so a late click is ignored instead of reaching a deleted object.
        QPointer<StockPage> target(stock.get());
        auto page = shownPage([target](const QString& id) {
            if (target)
                target->openItemEdit(id);
        }, true);
        QSignalSpy back(page.get(), &LowStockPage::backRequested);
        // Rows are ordered by quantity, -2, 0, 5, so row 1 is the item with 0 on hand.
        lowStockClickCard(page.get(), 1);  // "Empty"
        QCOMPARE(back.size(), 1);
        ItemFormDialog* form = nullptr;
        // The form may open some time after the click, so the Stock page's window is searched
        // again until one turns up.
        QVERIFY(QTest::qWaitFor([&] {
            for (ItemFormDialog* f : stock->window()->findChildren<ItemFormDialog*>())
                form = f;
            return form != nullptr;
        }, 5000));
        // Edit mode and the name together show that the id passed through the callback opened that
        // very item and not a blank form.
        QVERIFY(form->isEdit());
        QCOMPARE(form->field(QStringLiteral("name"))->text(), QStringLiteral("Empty"));
    }

    // A failed read shows the error and keeps what was shown.
    void failedReadKeepsTheLists()
    {
        // The first read has to succeed before the fault is set, so that there are lists to keep.
        auto page = shownPage({}, true);
        QCOMPARE(page->lowItems().size(), 3);
        DevBackend::Fault refused = StandInSession::refused(500, QStringLiteral("XX000"), QStringLiteral("boom"));
        // Enough refusals to last through the refresh and also the first read of the second page
        // below.
        refused.count = 100;
        bed.backend().injectFault(QStringLiteral("/rest/v1/items"), refused);
        QSignalSpy loaded(page.get(), &LowStockPage::loadFinished);
        page->refreshButton()->click();
        QVERIFY(loaded.wait(10000));
        QVERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("Stock load error: ")));
        // Still the three items from the first read: a failure must neither empty the list nor
        // leave the page loading.
        QCOMPARE(page->lowItems().size(), 3);
        QVERIFY(!page->isLoading());
        QVERIFY(page->listView()->isVisible());
        // A page whose first read fails shows the failure, not "All stocked up".
        auto failed = shownPage({}, true);
        // The fault is still active, so this page never had any data. An empty list alone would
        // look like a well-stocked shop, which is why the error panel has to take the place of the
        // empty state.
        QVERIFY(failed->lowItems().isEmpty());
        QVERIFY(!failed->emptyState()->isVisible());
        QVERIFY(failed->loadErrorPanel()->isVisible());
        QVERIFY(failed->loadErrorPanel()->label()->text().startsWith(QStringLiteral("Stock load error: ")));
    }
};

TOLVANE_TEST_MAIN(TstLowStockPage)
#include "tst_low_stock_page.moc"
