// The category pages and their dialogs against the stand-in backend: categories and
// sub-categories added, renamed, reordered and deleted online and offline (then synced); names
// only items carry; in-use refusals from the counts and from the backend; recovery refused
// offline; a failed read showing the load error. Screenshots of both pages and the dialogs.

#include "support/test_support.h"

#include "data/db.h"
#include "data/local_query.h"
#include "features/stock/category_detail_page.h"
#include "features/stock/category_dialogs.h"
#include "features/stock/category_manager_page.h"
#include "features/stock/category_rows_model.h"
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
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// The open dialog panel with the object name (not one on its way out).
QWidget* categoryOpenPanel(QWidget* page, const QString& name)
{
    // Stays null when no panel turns up within five seconds. Nothing fails in here, so the check
    // on the result belongs to the caller.
    QWidget* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            // Searches the whole window, so an overlay is found wherever it hangs below it. Only a
            // panel that is a direct child of a ModalOverlay counts; if several qualify, the last
            // one wins.
            for (QWidget* w : page->window()->findChildren<QWidget*>(name)) {
                auto* overlay = qobject_cast<ModalOverlay*>(w->parentWidget());
                // A closing overlay still has its panel in the widget tree, and one with progress
                // below 1.0 is not fully open yet. Skipping both keeps clicks and screenshots on a
                // panel that has come to rest.
                if (overlay && !overlay->isClosing() && overlay->progress() >= 1.0)
                    found = w;
            }
            return found != nullptr;
        },
        5000);
    return found;
}

// Waits until the overlay objects are destroyed, not merely closing, because findChildren() sees
// them until then. Returns quietly after five seconds even if one is left.
void categoryOverlaysGone(QWidget* page)
{
    (void)QTest::qWaitFor([&] { return page->window()->findChildren<ModalOverlay*>().isEmpty(); }, 5000);
}

// Types the name over whatever the open name dialog holds and submits it with Return. The task
// that opened the dialog must already be started and held by the caller, who finishes it with
// runTask() after this.
void answerName(QWidget* page, const QString& name)
{
    QWidget* dialog = categoryOpenPanel(page, QStringLiteral("categoryNameDialog"));
    QVERIFY(dialog);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
    PageDriving::typeText(field, name);
    QTest::keyClick(field, Qt::Key_Return);
}

// Waits for the named dialog and presses one of its buttons by object name. click() needs no
// position, so the layout and the language do not matter.
void pressIn(QWidget* page, const QString& dialogName, const QString& button)
{
    QWidget* dialog = categoryOpenPanel(page, dialogName);
    QVERIFY(dialog);
    dialog->findChild<QPushButton*>(button)->click();
}

// Titles in the order of the view's own model, so a search filter and the sorting show in the
// result.
QStringList cardTitles(CardListView* list)
{
    QStringList out;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        out << list->model()->index(i, 0).data(Qt::DisplayRole).toString();
    return out;
}

QString cardLine(CardListView* list, const QString& title)
{
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        const QModelIndex index = list->model()->index(i, 0);
        if (index.data(Qt::DisplayRole).toString() == title)
            return index.data(CardRoles::SubtitleRole).toStringList().join(u'\n');
    }
    return QStringLiteral("<none>");
}

// Button keys in their order on the card. An empty list means either no such card or a card
// without buttons, so a non-empty result also proves that the card exists.
QStringList cardButtons(CardListView* list, const QString& title)
{
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        const QModelIndex index = list->model()->index(i, 0);
        if (index.data(Qt::DisplayRole).toString() != title)
            continue;
        QStringList keys;
        for (const CardRowButton& b : index.data(CardRoles::ButtonsRole).value<QList<CardRowButton>>())
            keys << b.key;
        return keys;
    }
    return {};
}

// Clicks the card's row button with the key.
void clickCardButton(CardListView* list, const QString& title, const QString& key)
{
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        const QModelIndex index = list->model()->index(i, 0);
        if (index.data(Qt::DisplayRole).toString() != title)
            continue;
        const auto buttons = index.data(CardRoles::ButtonsRole).value<QList<CardRowButton>>();
        // buttonRect() takes the button's position in the list, not its key, so the position is
        // looked up from the key first.
        for (int b = 0; b < buttons.size(); ++b)
            if (buttons[b].key == key) {
                // The click goes to a point in the viewport, so the card must be scrolled into
                // view and the view given a moment to settle before its rectangle is asked for.
                list->scrollTo(index);
                QTest::qWait(50);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->buttonRect(index, b).center());
                return;
            }
    }
    // Reached both when no card has the title and when the card is there but lacks the key.
    QFAIL("no such card button");
}

}  // namespace

// Each slot starts from the small shop that init() builds. Page methods such as addOrEdit() and
// deleteRow() start at once and return a task that waits for its dialog, so the order is: start
// the task, answer the dialog, then runTask(). Running the task first would leave it waiting for
// an answer that nobody gives. Work started by a click leaves no task in hand; act() waits for its
// signal instead.
class TstCategoryPages : public QObject {
    Q_OBJECT
    OfflineWritesBed bed;
    // The backend's id of "Drinks". init() sets it anew for each slot; drinksRow() callers and
    // activeSubNames() rely on it.
    qint64 m_drinks = 0;

    // Shows the page and returns it once its first load has ended. A load that takes longer than
    // ten seconds only prints a warning, and the slot's own checks then decide.
    template <typename Page>
    std::unique_ptr<Page> shown(std::unique_ptr<Page> page)
    {
        // Connected before the page is shown, since the load may already finish inside
        // PageDriving::shown(). In that case the spy is not empty and the wait is skipped; waiting
        // then would run into the timeout.
        QSignalSpy loaded(page.get(), &Page::loadFinished);
        page = PageDriving::shown(std::move(page));
        if (loaded.isEmpty() && !loaded.wait(10000))
            qWarning("the page did not load");
        return page;
    }

    // Runs an action that gives back no task and waits up to 20 seconds for actionFinished. The
    // action must answer its own dialogs, because the signal comes only after them. The overlays
    // are then waited out, so the next lookup cannot meet an old panel.
    template <typename Page, typename Action>
    static void act(Page* page, Action&& action)
    {
        // Must exist before action() runs, or a signal sent during it would be missed.
        QSignalSpy done(page, &Page::actionFinished);
        action();
        QVERIFY(QTest::qWaitFor([&] { return !done.isEmpty(); }, 20000));
        categoryOverlaysGone(page);
    }

    // The backend's row with exactly this name, the last one if several share it. Without a match
    // the object is empty, so isEmpty() tests for absence, and is_active reads as false for a
    // missing row as well as for a deactivated one.
    QJsonObject serverRow(const QString& table, const QString& name)
    {
        QJsonObject found;
        for (const QJsonValue v : bed.serverRows(table))
            if (v.toObject().value(QStringLiteral("name")).toString() == name)
                found = v.toObject();
        return found;
    }

    // The backend's view of the order under "Drinks", independent of what the page shows. Inactive
    // rows and those of other categories are left out.
    QStringList activeSubNames()
    {
        QList<QPair<double, QString>> subs;
        for (const QJsonValue v : bed.serverRows(QStringLiteral("subcategories"))) {
            const QJsonObject o = v.toObject();
            if (o.value(QStringLiteral("is_active")).toBool() && o.value(QStringLiteral("category_id")).toInteger() == m_drinks)
                subs << qMakePair(o.value(QStringLiteral("sort_order")).toDouble(), o.value(QStringLiteral("name")).toString());
        }
        // Pairs compare by sort_order first and by name on a tie. The rows from init() are (0,
        // Juice), (1, Tea) and (2, Water), which gives Juice, Tea, Water.
        std::sort(subs.begin(), subs.end());
        QStringList names;
        for (const auto& s : subs)
            names << s.second;
        return names;
    }

    // The row a detail page is opened with; id and name are all it is given here.
    static Row drinksRow(qint64 id) { return Row{{"id", id}, {"name", "Drinks"}}; }

private slots:
    // Runs once, before the first slot. The backend and the local query runner then stay in place,
    // while init() renews the data.
    void initTestCase()
    {
        setPageShotsTheme(false);
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
    }

    // Runs before each slot. "Drinks" is saved with Juice, Tea and Water; Cola uses the unsaved
    // sub-category "Soda", Green tea uses "tea" in lower case, and Chips names the unsaved
    // category "Snacks". The counts and "Not saved yet" lines expected below all come from these
    // three items.
    void init()
    {
        bed.freshShop();
        // The slot before may have ended offline, and the sync at the end of this method needs the
        // backend.
        OfflineWritesBed::goOnline();
        bed.backend().insertRows(bed.shopId(), QStringLiteral("categories"),
                                 QJsonArray{QJsonObject{{"name", "Drinks"}, {"is_active", true}, {"sort_order", 0}}});
        // The sub-categories refer to their category by id, so the category goes in first and its
        // id is read back before they are built.
        m_drinks = serverRow(QStringLiteral("categories"), QStringLiteral("Drinks")).value(QStringLiteral("id")).toInteger();
        QJsonArray subs;
        const char* names[] = {"Juice", "Tea", "Water"};
        for (int i = 0; i < 3; ++i)
            subs.append(QJsonObject{{"name", names[i]}, {"category_id", m_drinks}, {"is_active", true}, {"sort_order", i}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("subcategories"), subs);
        bed.backend().insertRows(
            bed.shopId(), QStringLiteral("items"),
            QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "Cola"}, {"category", "Drinks"}, {"sub_category", "Soda"}},
                       QJsonObject{{"id", bed.itemId(2)}, {"name_mm", "Green tea"}, {"category", "Drinks"}, {"sub_category", "tea"}},
                       QJsonObject{{"id", bed.itemId(3)}, {"name_mm", "Chips"}, {"category", "Snacks"}}});
        // Comes last so that the device holds all the rows above. The slot that opens its page
        // offline depends on this copy.
        bed.sync({QStringLiteral("items"), QStringLiteral("categories"), QStringLiteral("subcategories")});
    }

    // Qt Test runs this after a failed slot too, so leftover faults or the Myanmar language do not
    // spill into the next one.
    void cleanup()
    {
        bed.backend().clearFaults();
        PageDriving::setLanguage(QStringLiteral("en"));
    }

    // One long sequence on a single page: "Home  goods" and "Snack food" are created early and
    // deleted or refused later, so the steps cannot be moved or dropped one by one.
    void managerOnline()
    {
        auto page = shown(std::make_unique<CategoryManagerPage>());
        CardListView* list = page->listView();
        // "Snacks" has no saved row; it is listed because the item Chips carries the name.
        QCOMPARE(cardTitles(list), (QStringList{"Drinks", "Snacks"}));
        QCOMPARE(cardLine(list, QStringLiteral("Drinks")), QStringLiteral("2 item(s)"));
        QCOMPARE(cardLine(list, QStringLiteral("Snacks")), QStringLiteral("Not saved yet - from item data (1 items)"));
        QCOMPARE(cardButtons(list, QStringLiteral("Snacks")), (QStringList{"edit", "open"}));  // no Delete
        QCOMPARE(cardButtons(list, QStringLiteral("Drinks")), (QStringList{"edit", "delete", "open"}));
        savePageShots(page.get(), QStringLiteral("category_manager"));

        // Search: spaces around, any case; the Total card counts the matches.
        PageDriving::typeText(page->searchBox(), QStringLiteral("  dRI "));
        QCOMPARE(cardTitles(list), QStringList{"Drinks"});
        QCOMPARE(page->totalLabel()->text(), QStringLiteral("1"));
        PageDriving::typeText(page->searchBox(), QStringLiteral("zzz"));
        QVERIFY(page->emptyState()->isVisible());
        QCOMPARE(page->emptyState()->title(), QStringLiteral("No categories match this search"));

        // Add: the dialog, Enter saves, the search clears.
        auto adding = page->addOrEdit();
        // Waited for here only for the sake of the screenshot; answerName() looks the panel up
        // again itself.
        QWidget* dialog = categoryOpenPanel(page.get(), QStringLiteral("categoryNameDialog"));
        QVERIFY(dialog);
        saveScreenshot(page->window(), QStringLiteral("category_dialog_name_en"));
        // The outer spaces are trimmed and the two inner ones kept, so the name looked for below
        // has a double space.
        answerName(page.get(), QStringLiteral("  Home  goods "));
        runTask(std::move(adding));
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Category saved"));
        // The box still held "zzz" from the step before. Left there, it would hide the new
        // category from the list compared below.
        QVERIFY(page->searchBox()->text().isEmpty());
        QVERIFY(serverRow(QStringLiteral("categories"), QStringLiteral("Home  goods")).value(QStringLiteral("is_active")).toBool());
        QCOMPARE(cardTitles(list), (QStringList{"Drinks", "Home  goods", "Snacks"}));

        // A name taken.
        auto clash = page->addOrEdit();
        // Differs from the saved "Drinks" only in case, so this shows that the clash check ignores
        // case, while the message quotes the name as typed.
        answerName(page.get(), QStringLiteral("drinks"));
        runTask(std::move(clash));
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("A category named \"drinks\" already exists."));

        // Renaming to the same name still sends the rename.
        const int renames = bed.callsOf(QStringLiteral("rename_category_v1")).size();
        auto same = page->addOrEdit(page->rowNamed(QStringLiteral("Drinks")));
        answerName(page.get(), QStringLiteral("Drinks"));
        runTask(std::move(same));
        QCOMPARE(bed.callsOf(QStringLiteral("rename_category_v1")).size(), renames + 1);

        // Edit of a name only items carry saves it; the items keep their text.
        auto saving = page->addOrEdit(page->rowNamed(QStringLiteral("Snacks")));
        answerName(page.get(), QStringLiteral("Snack food"));
        runTask(std::move(saving));
        // Both names are listed: "Snack food" is now a saved row, while Chips still says "Snacks"
        // and keeps that unsaved card alive.
        QCOMPARE(cardTitles(list), (QStringList{"Drinks", "Home  goods", "Snack food", "Snacks"}));
        QVERIFY(!cardButtons(list, QStringLiteral("Snack food")).isEmpty());
        QCOMPARE(cardLine(list, QStringLiteral("Snacks")), QStringLiteral("Not saved yet - from item data (1 items)"));

        // In use by the loaded counts: the notice, nothing sent.
        const int deletes = bed.callsOf(QStringLiteral("delete_category_v1")).size();
        // The notice is answered inside the action, since actionFinished does not come while it is
        // open. The 2 in its text stands for Cola and Green tea.
        act(page.get(), [&] {
            clickCardButton(list, QStringLiteral("Drinks"), QStringLiteral("delete"));
            QWidget* notice = categoryOpenPanel(page.get(), QStringLiteral("categoryInUseDialog"));
            QVERIFY(notice);
            QCOMPARE(notice->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text(),
                     QStringLiteral("2 item(s) still use \"Drinks\". Move those items to a different category before deleting it."));
            saveScreenshot(page->window(), QStringLiteral("category_dialog_in_use_en"));
            notice->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        QCOMPARE(bed.callsOf(QStringLiteral("delete_category_v1")).size(), deletes);

        // Not in use: asked first; Cancel sends nothing, Delete deletes.
        act(page.get(), [&] {
            clickCardButton(list, QStringLiteral("Home  goods"), QStringLiteral("delete"));
            pressIn(page.get(), QStringLiteral("categoryDeleteDialog"), QStringLiteral("cancelButton"));
        });
        QCOMPARE(bed.callsOf(QStringLiteral("delete_category_v1")).size(), deletes);
        act(page.get(), [&] {
            clickCardButton(list, QStringLiteral("Home  goods"), QStringLiteral("delete"));
            QWidget* ask = categoryOpenPanel(page.get(), QStringLiteral("categoryDeleteDialog"));
            QVERIFY(ask);
            saveScreenshot(page->window(), QStringLiteral("category_dialog_delete_en"));
            ask->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
        });
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Category deleted"));
        QVERIFY(!serverRow(QStringLiteral("categories"), QStringLiteral("Home  goods")).value(QStringLiteral("is_active")).toBool());
        QVERIFY(!cardTitles(list).contains(QStringLiteral("Home  goods")));

        // In use by the backend's count (an item arrived after the page loaded): the notice, then a reload.
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(9)}, {"name_mm", "Crisps"}, {"category", "Snack food"}}});
        // The page has not reloaded since the insert and still counts no items for "Snack food",
        // so it asks for confirmation first. The backend then refuses, and the in-use notice
        // follows within the same action.
        act(page.get(), [&] {
            clickCardButton(list, QStringLiteral("Snack food"), QStringLiteral("delete"));
            pressIn(page.get(), QStringLiteral("categoryDeleteDialog"), QStringLiteral("deleteButton"));
            QWidget* notice = categoryOpenPanel(page.get(), QStringLiteral("categoryInUseDialog"));
            QVERIFY(notice);
            QVERIFY(notice->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text().startsWith(QStringLiteral("1 item(s) still use")));
            notice->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        QVERIFY(serverRow(QStringLiteral("categories"), QStringLiteral("Snack food")).value(QStringLiteral("is_active")).toBool());
        // Crisps is counted now, which shows that the page read its data again after the refusal.
        QCOMPARE(cardLine(list, QStringLiteral("Snack food")), QStringLiteral("1 item(s)"));
    }

    // Adds and renames one category and adds and deletes another, all offline, then checks what
    // the backend holds after the sync.
    void managerOffline()
    {
        // Loaded while still online; the network goes away under an open page.
        auto page = shown(std::make_unique<CategoryManagerPage>());
        OfflineWritesBed::goOffline();
        auto adding = page->addOrEdit();
        answerName(page.get(), QStringLiteral("Home"));
        runTask(std::move(adding));
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Saved on this device - will sync when back online"));
        QVERIFY(page->rowNamed(QStringLiteral("Home")));
        auto renaming = page->addOrEdit(page->rowNamed(QStringLiteral("Home")));
        answerName(page.get(), QStringLiteral("Household"));
        runTask(std::move(renaming));
        QVERIFY(page->rowNamed(QStringLiteral("Household")));
        auto adding2 = page->addOrEdit();
        answerName(page.get(), QStringLiteral("Toys"));
        runTask(std::move(adding2));
        // deleteRow() is called directly and returns its task, so runTask() can finish it and
        // act() is not needed.
        auto deleting = page->deleteRow(*page->rowNamed(QStringLiteral("Toys")));
        pressIn(page.get(), QStringLiteral("categoryDeleteDialog"), QStringLiteral("deleteButton"));
        runTask(std::move(deleting));
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Saved on this device - will sync when back online"));
        QVERIFY(!page->rowNamed(QStringLiteral("Toys")));
        savePageShots(page.get(), QStringLiteral("category_manager_offline"));

        // Recovery needs the network and changes nothing.
        runTask(page->rebuildFromItems());
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Recovering from items needs an internet connection."));
        QVERIFY(bed.callsOf(QStringLiteral("rebuild_categories_from_items_v1")).isEmpty());

        OfflineWritesBed::goOnline();
        // The waiting offline changes reach the backend here, so the rows are checked only after
        // it.
        bed.sync({QStringLiteral("categories"), QStringLiteral("subcategories"), QStringLiteral("items")});
        QVERIFY(serverRow(QStringLiteral("categories"), QStringLiteral("Household")).value(QStringLiteral("is_active")).toBool());
        // The category was added as "Home" and renamed before the sync; the backend ends up with
        // the last name only.
        QVERIFY(serverRow(QStringLiteral("categories"), QStringLiteral("Home")).isEmpty());
        // Holds for an inactive "Toys" row as well as for no row at all.
        QVERIFY(!serverRow(QStringLiteral("categories"), QStringLiteral("Toys")).value(QStringLiteral("is_active")).toBool());

        // Online, recovery rebuilds from the items.
        runTask(page->rebuildFromItems());
        QVERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("Recovered ")));
    }

    void failedReadShowsLoadError()
    {
        DevBackend::Fault refused = StandInSession::refused(500, QStringLiteral("XX000"), QStringLiteral("boom"));
        // Enough refusals to cover repeated reads, so the error lasts until clearFaults().
        refused.count = 100;
        bed.backend().injectFault(QStringLiteral("/rest/v1/categories"), refused);
        auto page = shown(std::make_unique<CategoryManagerPage>());
        QVERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("Load error: ")));
        QVERIFY(page->rows().isEmpty());
        // A failed read also leaves no rows, but it must not look like a shop without categories,
        // so the error panel takes the place of the empty state.
        QVERIFY(!page->emptyState()->isVisible());
        QVERIFY(page->loadErrorPanel()->isVisible());
        QVERIFY(page->loadErrorPanel()->label()->text().startsWith(QStringLiteral("Load error: ")));
        // Try again once the backend answers.
        bed.backend().clearFaults();
        // Made before the click, so that a quick reload is not missed; the first load ended before
        // this spy existed and is not counted.
        QSignalSpy loaded(page.get(), &CategoryManagerPage::loadFinished);
        page->loadErrorPanel()->retryButton()->click();
        QVERIFY(loaded.wait(10000));
        QVERIFY(!page->loadErrorPanel()->isVisible());
        QCOMPARE(cardTitles(page->listView()), (QStringList{"Drinks", "Snacks"}));
    }

    // The order carries over from step to step: Juice, Tea, Water becomes Tea, Water, Juice by the
    // drag, then Tea, Juice, Water by the menu. Each later check builds on the one before.
    void detailOnlineAndReorder()
    {
        auto page = shown(std::make_unique<CategoryDetailPage>(drinksRow(m_drinks)));
        CardListView* list = page->listView();
        // Saved rows by their order, then the names only items carry.
        QCOMPARE(cardTitles(list), (QStringList{"Juice", "Tea", "Water", "Soda"}));
        QCOMPARE(cardLine(list, QStringLiteral("Tea")), QStringLiteral("1 item(s)"));  // "tea" in any case
        QCOMPARE(cardLine(list, QStringLiteral("Soda")), QStringLiteral("Not saved yet - from item data (1 items)"));
        QVERIFY(page->dragHint()->isVisible());
        QVERIFY(page->unsavedHint()->isVisible());
        // Saved rows come first, so the draggable ones are rows 0 to 2. Row 3 is "Soda", which has
        // no saved row whose order could be stored.
        QCOMPARE(page->listModel()->draggableRows(), 3);
        QVERIFY(page->listModel()->flags(page->listModel()->index(2, 0)) & Qt::ItemIsDragEnabled);
        QVERIFY(!(page->listModel()->flags(page->listModel()->index(3, 0)) & Qt::ItemIsDragEnabled));
        savePageShots(page.get(), QStringLiteral("category_detail"));

        // A drag of the first row to the end, as the list view's drop asks for it.
        QSignalSpy moved(page->listModel(), &CategoryRowsModel::moveRequested);
        // As in Qt's moveRows(), the target is the row to insert before, counted in the old order.
        // Moving row 0 to 3 puts Juice behind Water, giving Tea, Water, Juice.
        QVERIFY(page->listModel()->moveRows(QModelIndex(), 0, 1, QModelIndex(), 3));
        // wait() counts only signals sent after it starts, so this also requires the request to
        // come from the event loop and not from within moveRows().
        QVERIFY(moved.wait(2000));
        // No task is in hand for the drop, so the list and then the backend are polled until they
        // show the new order.
        QTRY_COMPARE(cardTitles(list), (QStringList{"Tea", "Water", "Juice", "Soda"}));
        QTRY_COMPARE(activeSubNames(), (QStringList{"Tea", "Water", "Juice"}));
        // "Move up" from the card's menu.
        {
            // Row 2 is Juice after the drag. The menu belongs to the caller and is never shown;
            // triggering its action is enough.
            std::unique_ptr<QMenu> menu(list->buildContextMenu(list->model()->index(2, 0)));
            QAction* up = nullptr;
            for (QAction* a : menu->actions())
                if (a->objectName() == u"moveUp")
                    up = a;
            QVERIFY(up && up->isEnabled());
            act(page.get(), [&] { up->trigger(); });
        }
        QCOMPARE(activeSubNames(), (QStringList{"Tea", "Juice", "Water"}));
        // A refused reorder puts the order back.
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/reorder_subcategories_v1"),
                                  StandInSession::refused(400, QStringLiteral("P0001"), QStringLiteral("no")));
        // The same move as the drag, which would have put Tea behind Water. After the refusal the
        // list must read as it did before.
        runTask(page->onReorder(0, 3));
        QVERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("Reorder error: ")));
        QCOMPARE(cardTitles(list), (QStringList{"Tea", "Juice", "Water", "Soda"}));

        // Searching: no dragging, no hints.
        PageDriving::typeText(page->searchBox(), QStringLiteral("a"));
        // The filtered list leaves cards out (Juice has no "a"), so its positions are not those of
        // the full order and no row may be dragged.
        QCOMPARE(page->listModel()->draggableRows(), 0);
        QVERIFY(!page->dragHint()->isVisible() && !page->unsavedHint()->isVisible());
        // Emptying the box brings back the full list that the steps below look up rows in.
        PageDriving::typeText(page->searchBox(), QString());

        // Edit of an item-only name saves it last; in use refuses the delete; an unused one goes.
        auto saving = page->addOrEdit(page->rowNamed(QStringLiteral("Soda")));
        QWidget* dialog = categoryOpenPanel(page.get(), QStringLiteral("categoryNameDialog"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogSubtitle"))->text(), QStringLiteral("in Drinks"));
        answerName(page.get(), QStringLiteral("Soft drinks"));
        runTask(std::move(saving));
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Sub category saved"));
        QCOMPARE(activeSubNames(), (QStringList{"Tea", "Juice", "Water", "Soft drinks"}));
        QVERIFY(cardTitles(list).contains(QStringLiteral("Soda")));  // the items keep their text
        // Green tea carries "tea", which counts for "Tea" in any case, so the notice comes up
        // instead of the question. Juice below has no items and is asked about.
        auto refusing = page->deleteRow(*page->rowNamed(QStringLiteral("Tea")));
        pressIn(page.get(), QStringLiteral("categoryInUseDialog"), QStringLiteral("okButton"));
        runTask(std::move(refusing));
        auto deleting = page->deleteRow(*page->rowNamed(QStringLiteral("Juice")));
        pressIn(page.get(), QStringLiteral("categoryDeleteDialog"), QStringLiteral("deleteButton"));
        runTask(std::move(deleting));
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Sub category deleted"));
        QCOMPARE(activeSubNames(), (QStringList{"Tea", "Water", "Soft drinks"}));
    }

    // A category only items name: adding a sub-category saves the category first, offline,
    // and everything reaches the backend at the sync.
    void detailOfflineOnUnsavedCategory()
    {
        // Set before the page is made, so even its first load has to work from the rows synced in
        // init().
        OfflineWritesBed::goOffline();
        // A null id stands for a category without a saved row. Its one item, Chips, has no
        // sub-category, hence the empty state.
        auto page = shown(std::make_unique<CategoryDetailPage>(Row{{"id", QJsonValue::Null}, {"name", "Snacks"}}));
        QVERIFY(page->categoryId().isNull());
        QVERIFY(page->emptyState()->isVisible());
        QCOMPARE(page->emptyState()->title(), QStringLiteral("No sub categories yet"));
        auto adding = page->addOrEdit();
        answerName(page.get(), QStringLiteral("Chips"));
        runTask(std::move(adding));
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Saved on this device - will sync when back online"));
        // The category was saved along with its first sub-category; the "local:" prefix marks an
        // id given on the device rather than by the backend.
        QVERIFY(page->categoryId().toString().startsWith(QStringLiteral("local:")));
        auto adding2 = page->addOrEdit();
        answerName(page.get(), QStringLiteral("Nuts"));
        runTask(std::move(adding2));
        QCOMPARE(cardTitles(page->listView()), (QStringList{"Chips", "Nuts"}));
        // Moves Nuts from position 1 to 0. The rename of "Chips" follows on purpose after it: the
        // sync has to bring over both the new order and the new name.
        runTask(page->onReorder(1, 0));
        auto renaming = page->addOrEdit(page->rowNamed(QStringLiteral("Chips")));
        answerName(page.get(), QStringLiteral("Crisps"));
        runTask(std::move(renaming));
        savePageShots(page.get(), QStringLiteral("category_detail_offline"));

        OfflineWritesBed::goOnline();
        bed.sync({QStringLiteral("categories"), QStringLiteral("subcategories"), QStringLiteral("items")});
        const qint64 snacks = serverRow(QStringLiteral("categories"), QStringLiteral("Snacks")).value(QStringLiteral("id")).toInteger();
        // A missing row would read as id 0, so this proves that the category itself arrived.
        QVERIFY(snacks > 0);
        QList<QPair<double, QString>> subs;
        for (const QJsonValue v : bed.serverRows(QStringLiteral("subcategories"))) {
            const QJsonObject o = v.toObject();
            // Matches only if the sub-categories now point to the backend's numeric id instead of
            // the "local:" one they were saved under.
            if (o.value(QStringLiteral("category_id")).toInteger() == snacks && o.value(QStringLiteral("is_active")).toBool())
                subs << qMakePair(o.value(QStringLiteral("sort_order")).toDouble(), o.value(QStringLiteral("name")).toString());
        }
        std::sort(subs.begin(), subs.end());
        QCOMPARE(subs.size(), 2);
        QCOMPARE(subs[0].second, QStringLiteral("Nuts"));
        QCOMPARE(subs[1].second, QStringLiteral("Crisps"));
    }

    // The dialogs on their own: trimmed names, empty means none, Zawgyi made Unicode, a click
    // outside closes only the in-use notice.
    void dialogs()
    {
        // A bare window is enough as host, so the dialogs are tested without a page or its data.
        QWidget host;
        host.resize(420, 600);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto asking = CategoryDialogs::askForName(&host, LineIcons::Icon::Checklist, QStringLiteral("Tea"), Tx{"Edit", "ပြင်"});
        QWidget* dialog = categoryOpenPanel(&host, QStringLiteral("categoryNameDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->text(), QStringLiteral("Tea"));
        // The panel's parent is the overlay that covers the window, and its top left corner lies
        // outside the panel.
        QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));  // outside: stays
        // Gives a wrongly started close time to show; the lookup after it skips closing overlays
        // and would then find nothing.
        QTest::qWait(300);
        QVERIFY(categoryOpenPanel(&host, QStringLiteral("categoryNameDialog")));
        PageDriving::typeText(dialog->findChild<QLineEdit*>(QStringLiteral("nameField")), QStringLiteral("   "));
        dialog->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        // Three spaces trim to an empty name, and the dialog reports that as no answer at all.
        QCOMPARE(runTask(std::move(asking)), std::optional<QString>());
        // The next dialog has the same object name, so the old one must be gone before it is
        // looked up.
        categoryOverlaysGone(&host);
        auto zawgyi = CategoryDialogs::askForName(&host, LineIcons::Icon::Checklist, QString(), Tx{"Add", "ထည့်"});
        // In Zawgyi the medial ra is U+103B typed before its consonant and the asat is U+1039;
        // Unicode wants U+103C after the consonant and U+103A. The outer spaces go as well, and
        // the two inner ones stay.
        answerName(&host, QStringLiteral(" ျမန္မာ  စာ "));
        QCOMPARE(runTask(std::move(zawgyi)), std::optional<QString>(QStringLiteral("မြန်မာ  စာ")));
        categoryOverlaysGone(&host);
        auto confirming = CategoryDialogs::confirmDelete(&host, Tx{"Delete?", "ဖျက်?"}, Tx{"Sure?", "သေချာ?"});
        dialog = categoryOpenPanel(&host, QStringLiteral("categoryDeleteDialog"));
        QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(300);
        QVERIFY(categoryOpenPanel(&host, QStringLiteral("categoryDeleteDialog")));
        // Escape counts as a refusal, so the result is false, just as nothing may be deleted
        // without a clear yes.
        QTest::keyClick(dialog->parentWidget(), Qt::Key_Escape);
        QCOMPARE(runTask(std::move(confirming)), false);
        categoryOverlaysGone(&host);
        auto notice = CategoryDialogs::showInUse(&host, Tx{"In use", "သုံးနေ"}, Tx{"Used", "သုံးနေ"});
        dialog = categoryOpenPanel(&host, QStringLiteral("categoryInUseDialog"));
        // No button is pressed for this notice: the click outside must close it, or the task below
        // would not finish.
        QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        runTask(std::move(notice));
    }

    // Takes the three dialogs in Myanmar. The page opens in English and the language changes
    // before any dialog does; cleanup() sets it back.
    void dialogShotsInMyanmar()
    {
        auto page = shown(std::make_unique<CategoryDetailPage>(drinksRow(m_drinks)));
        PageDriving::setLanguage(QStringLiteral("my"));
        auto adding = page->addOrEdit();
        QVERIFY(categoryOpenPanel(page.get(), QStringLiteral("categoryNameDialog")));
        saveScreenshot(page->window(), QStringLiteral("category_dialog_name_my"));
        // Cancelled, as is the delete below, so the data stays as init() made it: Juice unused for
        // the question and Tea in use for the notice.
        pressIn(page.get(), QStringLiteral("categoryNameDialog"), QStringLiteral("cancelButton"));
        runTask(std::move(adding));
        // The next screenshot shows the whole window, so the previous overlay must have left it.
        categoryOverlaysGone(page.get());
        auto deleting = page->deleteRow(*page->rowNamed(QStringLiteral("Juice")));
        QVERIFY(categoryOpenPanel(page.get(), QStringLiteral("categoryDeleteDialog")));
        saveScreenshot(page->window(), QStringLiteral("category_dialog_delete_my"));
        pressIn(page.get(), QStringLiteral("categoryDeleteDialog"), QStringLiteral("cancelButton"));
        runTask(std::move(deleting));
        categoryOverlaysGone(page.get());
        auto refusing = page->deleteRow(*page->rowNamed(QStringLiteral("Tea")));
        QVERIFY(categoryOpenPanel(page.get(), QStringLiteral("categoryInUseDialog")));
        saveScreenshot(page->window(), QStringLiteral("category_dialog_in_use_my"));
        pressIn(page.get(), QStringLiteral("categoryInUseDialog"), QStringLiteral("okButton"));
        runTask(std::move(refusing));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc has to be included
// after it, or its meta-object code would be missing at link time.
TOLVANE_TEST_MAIN(TstCategoryPages)
#include "tst_category_pages.moc"
