// The restock list against the stand-in backend: lines added by hand and from the catalogue,
// grouped by supplier, ticked, set aside, moved, removed, filled from low stock and cleared,
// online and offline with a sync after; "Added by" from the backend once pulled; a dismissed
// "Move to supplier" and a quantity-only edit on a line whose supplier and item are gone, both
// links kept. Screenshots of the list and the dialog.

#include "support/test_support.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_theme_settings.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "data/paged_reader.h"
#include "features/stock/restock_item_dialog.h"
#include "features/stock/restock_list_page.h"
#include "platform/backend/backend_client.h"
#include "support/offline_writes_bed.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "widgets/busy_button.h"
#include "widgets/card_list_view.h"
#include "widgets/confirm_dialog.h"
#include "widgets/empty_state.h"
#include "widgets/modal_overlay.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/searchable_select_field.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>
#include <QUuid>

namespace {

// The dialog opened afresh in each look (its blurred backdrop is taken when it opens).
void shootRestockDialog(RestockListPage* page, std::optional<Row> existing, const QString& name)
{
    struct Look {
        const char* language;
        bool dark;
        QSize size;
        const char* tag;
    };
    // Each language is shown in both themes. Light always goes with the phone width and dark with
    // the desktop width, so four looks are enough.
    const Look looks[] = {{"en", false, QSize(420, 860), "en_light_phone"},
                          {"my", true, QSize(1366, 768), "my_dark_desktop"},
                          {"en", true, QSize(1366, 768), "en_dark_desktop"},
                          {"my", false, QSize(420, 860), "my_light_phone"}};
    for (const Look& look : looks) {
        PageDriving::setLanguage(QString::fromLatin1(look.language));
        setPageShotsTheme(look.dark);
        page->resize(look.size);
        QTest::qWait(100);
        runTask(page->openRestockDialog(existing));
        RestockItemDialog* dialog = page->dialog();
        QVERIFY(dialog);
        // The add dialog opens blank, so it gets a name and a quantity for the picture. An edit
        // dialog already shows the values of its row.
        if (!existing) {
            PageDriving::typeText(dialog->nameField(), QStringLiteral("သကြား"));
            PageDriving::typeText(dialog->qtyField(), QStringLiteral("10"));
        }
        QTest::qWait(350);
        saveScreenshot(page, QStringLiteral("restock_%1_%2").arg(name, QLatin1String(look.tag)));
        // Closed without saving, so taking pictures leaves the list as it was. The wait for the
        // page to drop the dialog keeps the next round from picking up the old one.
        dialog->close();
        (void)QTest::qWaitFor([&] { return !page->dialog(); }, 3000);
        QTest::qWait(300);
    }
    // The callers go on in English, in the light theme and at phone width. The later check of the
    // card's menu depends on that width, because it decides which buttons leave the card.
    PageDriving::setLanguage(QStringLiteral("en"));
    setPageShotsTheme(false);
    page->resize(420, 860);
}

// The sheet that is open now (not one on its way out).
SearchableChoiceSheet* openSheet(QWidget* window)
{
    // Polls for up to five seconds and returns null if no sheet has settled by then, so callers
    // must check the result before using it.
    SearchableChoiceSheet* found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (SearchableChoiceSheet* s : window->findChildren<SearchableChoiceSheet*>()) {
            // The sheet may be a direct child of its overlay or sit deeper inside it. The direct
            // parent is tried first, then the loop below climbs until it meets an overlay or runs
            // out of parents.
            auto* overlay = qobject_cast<ModalOverlay*>(s->parentWidget() ? s->parentWidget() : nullptr);
            const ModalOverlay* o = overlay;
            for (QWidget* w = s->parentWidget(); w && !o; w = w->parentWidget())
                o = qobject_cast<ModalOverlay*>(w);
            // The overlay must also have finished opening. Keys or clicks sent during the
            // animation could reach a sheet that is not yet in place.
            if (o && !o->isClosing() && o->progress() >= 1.0)
                found = s;
        }
        return found != nullptr;
    }, 5000);
    return found;
}

// Answers the open sheet as a user would, by typing part of a label and pressing Return. A failed
// check leaves only this helper: the failure is recorded, but the calling test runs on to its next
// line.
void pickInSheet(QWidget* window, const QString& search)
{
    SearchableChoiceSheet* sheet = openSheet(window);
    QVERIFY(sheet);
    PageDriving::typeText(sheet->searchBox(), search);
    // Return needs an entry to take. An empty result is caught here, and not later as a choice
    // that never arrives.
    QVERIFY(!sheet->shownLabels().isEmpty());
    QTest::keyClick(sheet->searchBox(), Qt::Key_Return);
}

// Closes the sheet with Escape, which makes no choice. Callers use it to show that a dismissed
// sheet changes nothing, in contrast to clearInSheet.
void dismissSheet(QWidget* window)
{
    SearchableChoiceSheet* sheet = openSheet(window);
    QVERIFY(sheet);
    QTest::keyClick(sheet->searchBox(), Qt::Key_Escape);
}

// Clicks the entry that stands for no choice at all. The entry is checked first, since a sheet can
// be without one.
void clearInSheet(QWidget* window)
{
    SearchableChoiceSheet* sheet = openSheet(window);
    QVERIFY(sheet && sheet->clearEntry());
    QTest::mouseClick(sheet->clearEntry(), Qt::LeftButton);
}

// Clicks the row button with the key on the card that shows the restock row id.
void clickCardButton(RestockListPage* page, const QString& id, const QString& key)
{
    CardListView* list = page->listView();
    const QModelIndex index = list->model()->index(page->modelRowOf(id), 0);
    QVERIFY(index.isValid());
    // The card's buttons are not widgets. The model lists them per row, and the position of the
    // key in that list is the number buttonRect expects.
    const auto buttons = index.data(CardRoles::ButtonsRole).value<QList<CardRowButton>>();
    int button = -1;
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i].key == key)
            button = i;
    QVERIFY(button >= 0);
    // The card is scrolled into view before its rectangle is asked for, because the click must
    // land inside the visible viewport.
    list->scrollTo(index);
    QTest::qWait(50);
    const QRect rect = list->buttonRect(index, button);
    // An empty rectangle would mean that the button has no place on the card, and a click at its
    // centre would hit something else.
    QVERIFY(!rect.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// The overlay that holds w, when it is open and not on its way out.
bool restockShownOpen(QWidget* w)
{
    // The nearest overlay above the widget decides. A widget outside any overlay counts as not
    // open.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* o = qobject_cast<ModalOverlay*>(p))
            return !o->isClosing();
    return false;
}

// Waits for an open confirmation and accepts it. The action that asks must already be running, so
// callers start its task first, call this, and only then wait for the task.
void confirmYes(QWidget* window)
{
    // The dialog could be destroyed while the event loop runs during the wait below. QPointer then
    // turns null, and the second check catches it before the click.
    QPointer<ConfirmDialog> dialog;
    QVERIFY(QTest::qWaitFor([&] {
        for (ConfirmDialog* d : window->findChildren<ConfirmDialog*>())
            if (restockShownOpen(d))
                dialog = d;
        return dialog != nullptr;
    }, 5000));
    QTest::qWait(250);
    QVERIFY(dialog);
    dialog->confirmButton()->click();
}

}  // namespace

// Every answer holds at most two rows, and rows that tie come in any order: the list, its items and
// its suppliers are read whole or the test sees rows missing.
constexpr int kRestockCap = 2;

// The slots run in the order declared and share one shop. Each one leaves the restock list in a
// known state: the first two end with it empty, and the slot after them begins by relying on that.
class TstRestockPage : public QObject {
    Q_OBJECT
    OfflineWritesBed bed{OfflineWritesBed::cappedWithRandomTies(kRestockCap)};
    // Supplier ids as decimal text, filled by initTestCase. m_gone belongs to the supplier that is
    // marked deleted.
    QString m_aung;
    QString m_zaw;
    QString m_gone;

    // Returns a page whose first load has ended, so tests can read its rows at once. A timeout
    // only warns, because QVERIFY returns without a value and cannot be used in a function that
    // returns one.
    std::unique_ptr<RestockListPage> shownPage()
    {
        auto page = std::make_unique<RestockListPage>();
        QSignalSpy loaded(page.get(), &RestockListPage::loadFinished);
        page = PageDriving::shown(std::move(page));
        if (!QTest::qWaitFor([&] { return loaded.size() >= 1; }, 20000))
            qWarning("the restock list did not load");
        return page;
    }

    // Presses the refresh button and waits for the load that follows. The spy is new on each call,
    // so an earlier load cannot satisfy the wait.
    static void reload(RestockListPage* page)
    {
        QSignalSpy loaded(page, &RestockListPage::loadFinished);
        page->refreshButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return loaded.size() >= 1; }, 20000));
    }

    // Runs a page action to its end (it emits actionFinished when done).
    template <typename Action>
    static void act(RestockListPage* page, Action&& action)
    {
        // Connected before the action runs, so an action that finishes at once is not missed.
        QSignalSpy done(page, &RestockListPage::actionFinished);
        action();
        QVERIFY(QTest::qWaitFor([&] { return done.size() >= 1; }, 20000));
    }

    // Reads the row from the backend and not from the page, to check what was really stored. The
    // result is an empty object when the row is gone, which the tests use to prove a removal.
    QJsonObject serverRow(const QString& id)
    {
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("restock_items")))
            if (v.toObject().value(QStringLiteral("id")).toString() == id)
                return v.toObject();
        return {};
    }

    // Finds the id of a row the page has just created. It returns the first match or an empty
    // string, so the names used in a test must be unique.
    QString rowIdNamed(RestockListPage* page, const QString& name)
    {
        for (const Row& r : page->rows())
            if (r.value(QStringLiteral("name")).toString() == name)
                return r.value(QStringLiteral("id")).toString();
        return {};
    }

private slots:
    void initTestCase()
    {
        setPageShotsTheme(false);
        QVERIFY(bed.start());
        // The reader's page size has to match the backend's cap. With two rows per answer, even
        // three items need a second read.
        PagedReader::setPageSize(kRestockCap);
        Db::setLocalRunner(localQueryRunner());
        bed.freshShop();
        bed.backend().insertRows(bed.shopId(), QStringLiteral("suppliers"),
                                 QJsonArray{QJsonObject{{"name", "Aung Traders"}}, QJsonObject{{"name", "Zaw Wholesale"}},
                                            QJsonObject{{"name", "Gone Co"}, {"is_deleted", true}}});
        // The suppliers were inserted without ids, so the rows are read back and told apart by
        // first letter: A, Z, and anything else is the deleted one. A new supplier here needs its
        // own case.
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("suppliers"))) {
            const QString name = v.toObject().value(QStringLiteral("name")).toString();
            const QString id = QString::number(v.toObject().value(QStringLiteral("id")).toInteger());
            (name.startsWith(u'A') ? m_aung : name.startsWith(u'Z') ? m_zaw : m_gone) = id;
        }
        bed.backend().insertRows(bed.shopId(), QStringLiteral("categories"),
                                 QJsonArray{QJsonObject{{"name", "Drinks"}, {"is_active", true}}});
        // Only Milk is low: it holds 4 against an alert of 10. Rice has 40 against 5, the first
        // item has 50 and no alert set, and the last is deleted. The low-stock steps in onlineDay
        // and offlineThenSynced count on exactly this.
        bed.backend().insertRows(
            bed.shopId(), QStringLiteral("items"),
            QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "ကော်ဖီ"}, {"category", "Drinks"}, {"supplier_id", m_aung.toLongLong()}},
                       QJsonObject{{"id", bed.itemId(2)}, {"name_mm", "Milk"}, {"category", "Drinks"}, {"alert_qty", 10}},
                       QJsonObject{{"id", bed.itemId(3)}, {"name_mm", "Rice"}, {"alert_qty", 5}},
                       QJsonObject{{"id", bed.itemId(4)}, {"name_mm", "Old soap"}, {"is_deleted", true}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"),
                                 QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"qty", 50}, {"reason", "PURCHASE"}},
                                            QJsonObject{{"item_id", bed.itemId(2)}, {"direction", "IN"}, {"qty", 4}, {"reason", "PURCHASE"}},
                                            QJsonObject{{"item_id", bed.itemId(3)}, {"direction", "IN"}, {"qty", 40}, {"reason", "PURCHASE"}}});
        // The sync below needs the backend, so the device goes online first.
        OfflineWritesBed::goOnline();
        // The local copy the offline case reads.
        bed.sync({QStringLiteral("items"), QStringLiteral("stock_movements"), QStringLiteral("suppliers"),
                  QStringLiteral("categories")});
    }

    void cleanup()
    {
        // The language is global to the application, and a fault left on the backend would hit the
        // next test, so both are reset even after a failure.
        PageDriving::setLanguage(QStringLiteral("en"));
        bed.backend().clearFaults();
    }

    // One list followed from empty to empty. The steps build on each other: rows added early are
    // later moved, ticked, removed and cleared, so the counts further down depend on the order.
    void onlineDay()
    {
        OfflineWritesBed::goOnline();
        auto page = shownPage();
        QVERIFY(page->rows().isEmpty());
        QCOMPARE(page->suppliers().size(), 2);  // the deleted one is not offered
        QCOMPARE(page->items().size(), 3);
        QVERIFY(page->emptyState()->isVisible());
        QCOMPARE(page->emptyState()->title(), QStringLiteral("Nothing to restock"));
        savePageShots(page.get(), QStringLiteral("restock_empty"));
        // The filter also decides what the action button does. Under the done filter it clears
        // completed rows, and under the pending one it adds low stock, so the test goes back to
        // pending before it uses the button for that.
        page->chip(RestockList::Filter::done)->click();
        QCOMPARE(page->emptyState()->title(), QStringLiteral("No completed items yet"));
        QVERIFY(page->emptyState()->subtitle().isEmpty());
        QVERIFY(!page->actionButton()->isEnabled());  // nothing to clear
        page->chip(RestockList::Filter::pending)->click();

        shootRestockDialog(page.get(), std::nullopt, QStringLiteral("dialog_add"));
        // By hand: a typed name with a quantity, a note and a supplier.
        page->addButton()->click();
        RestockItemDialog* dialog = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (dialog = page->dialog()) != nullptr; }, 5000));
        QTest::qWait(300);
        QVERIFY(!dialog->isEdit());
        // Saving without a name only shows a message. The dialog stays open and is not left in its
        // saving state, so the same dialog is filled in below.
        dialog->saveButton()->click();  // no name yet
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Please enter or pick an item name"));
        QVERIFY(!dialog->isSaving());
        PageDriving::typeText(dialog->nameField(), QStringLiteral("Sugar"));
        PageDriving::typeText(dialog->qtyField(), QStringLiteral("1a0"));
        QCOMPARE(dialog->qtyField()->text(), QStringLiteral("10"));  // only digits and the point
        // The note is stored without the spaces around it, as the check on the stored row shows.
        PageDriving::typeText(dialog->noteField(), QStringLiteral("  brown  "));
        QTest::mouseClick(dialog->supplierField(), Qt::LeftButton);
        pickInSheet(page.get(), QStringLiteral("zaw"));
        // The choice reaches the field only after the sheet has answered, so the comparison is
        // repeated until it holds or times out.
        QTRY_COMPARE(dialog->supplierField()->value(), QStringLiteral("Zaw Wholesale"));
        act(page.get(), [&] { dialog->saveButton()->click(); });
        QVERIFY(!page->dialog());
        const QString sugar = rowIdNamed(page.get(), QStringLiteral("Sugar"));
        QVERIFY(!sugar.isEmpty());
        QJsonObject stored = serverRow(sugar);
        QCOMPARE(stored.value(QStringLiteral("qty")).toDouble(), 10.0);
        QCOMPARE(stored.value(QStringLiteral("note")).toString(), QStringLiteral("brown"));
        QCOMPARE(QString::number(stored.value(QStringLiteral("supplier_id")).toInteger()), m_zaw);
        QVERIFY(!stored.value(QStringLiteral("created_by_name")).toString().isEmpty());
        QVERIFY(page->groupBySupplier());  // a row with a supplier: grouped at first

        // From the catalogue: the item fills name, category and supplier.
        page->addButton()->click();
        // The pointer from the first dialog is of no use once that dialog has closed, so it is set
        // again from the page.
        QVERIFY(QTest::qWaitFor([&] { return (dialog = page->dialog()) != nullptr; }, 5000));
        QTest::qWait(300);
        QTest::mouseClick(dialog->itemField(), Qt::LeftButton);
        pickInSheet(page.get(), QStringLiteral("ကော်"));
        QTRY_COMPARE(dialog->nameField()->text(), QStringLiteral("ကော်ဖီ"));
        QCOMPARE(dialog->categoryField()->value(), QStringLiteral("Drinks"));
        QCOMPARE(dialog->supplierField()->value(), QStringLiteral("Aung Traders"));
        act(page.get(), [&] { dialog->saveButton()->click(); });
        const QString coffee = rowIdNamed(page.get(), QStringLiteral("ကော်ဖီ"));
        stored = serverRow(coffee);
        // Picking from the catalogue stores a link to the item and not just its name. The
        // low-stock step below relies on this item counting as already listed.
        QCOMPARE(stored.value(QStringLiteral("item_id")).toString(), bed.itemId(1));
        QCOMPARE(stored.value(QStringLiteral("category")).toString(), QStringLiteral("Drinks"));

        // Low stock: Milk (4 of 10) is added; coffee is on the list, rice is well stocked.
        act(page.get(), [&] { page->actionButton()->click(); });
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("1 item(s) added"));
        QVERIFY(!rowIdNamed(page.get(), QStringLiteral("Milk")).isEmpty());
        // A second press adds nothing but still reports that it finished, so act returns and the
        // message can be checked. The list holds three rows: two added through the dialog and
        // Milk.
        act(page.get(), [&] { page->actionButton()->click(); });
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("All low-stock items are already on the list"));
        QCOMPARE(page->rows().size(), 3);
        savePageShots(page.get(), QStringLiteral("restock_grouped"));
        page->groupToggle()->click();
        QVERIFY(!page->groupBySupplier());
        savePageShots(page.get(), QStringLiteral("restock_flat"));
        reload(page.get());
        QVERIFY(!page->groupBySupplier());  // the member's choice outlives a reload

        // Set aside, moved, ticked.
        const QString milk = rowIdNamed(page.get(), QStringLiteral("Milk"));
        // The set-aside button of the card.
        act(page.get(), [&] { clickCardButton(page.get(), milk, QStringLiteral("aside")); });
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Marked as not available from supplier"));
        QVERIFY(serverRow(milk).value(QStringLiteral("is_unavailable")).toBool());
        // Move to supplier is in the card's context menu, with every row button.
        {
            CardListView* list = page->listView();
            const QModelIndex index = list->model()->index(page->modelRowOf(milk), 0);
            // The menu is built directly from the card's index, without a right click. The caller
            // owns it, hence the unique_ptr.
            std::unique_ptr<QMenu> menu(list->buildContextMenu(index));
            QStringList entries;
            QAction* move = nullptr;
            for (QAction* a : menu->actions()) {
                entries << a->text();
                if (a->objectName() == u"moveToSupplier")
                    move = a;
            }
            // At phone width the edit button leaves the card for the menu.
            QCOMPARE(entries, (QStringList{"Remove", "Back to the main list", "Mark as received", "Edit", "Move to supplier"}));
            QVERIFY(move);
            // The trigger only opens the supplier sheet. The action ends after the choice is made,
            // so the spy has to be in place before and is waited for after the pick.
            QSignalSpy moved(page.get(), &RestockListPage::actionFinished);
            move->trigger();
            pickInSheet(page.get(), QStringLiteral("aung"));
            QVERIFY(QTest::qWaitFor([&] { return moved.size() >= 1; }, 20000));
        }
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Moved to Aung Traders"));
        QCOMPARE(QString::number(serverRow(milk).value(QStringLiteral("supplier_id")).toInteger()), m_aung);
        runTask(page->setDone(sugar, true));
        QVERIFY(serverRow(sugar).value(QStringLiteral("is_done")).toBool());
        QVERIFY(!serverRow(sugar).value(QStringLiteral("done_at")).isNull());
        // A done row leaves the pending list at once, in the page's own rows and without a reload.
        QVERIFY(!RestockList::filtered(page->rows(), RestockList::Filter::pending).contains(*page->rowById(sugar)));
        // Milk is set aside and now also done. Together with Sugar that makes the 2 shown on the
        // clear button, since being set aside does not keep a done row out of the count.
        act(page.get(), [&] { clickCardButton(page.get(), milk, QStringLiteral("done")); });
        QVERIFY(serverRow(milk).value(QStringLiteral("is_done")).toBool());
        page->chip(RestockList::Filter::done)->click();
        QVERIFY(page->doneNote()->isVisible());
        QCOMPARE(page->actionButton()->text(), QStringLiteral("Clear Completed (2)"));
        savePageShots(page.get(), QStringLiteral("restock_done_filter"));

        // Removed after a yes.
        auto removing = page->removeWithConfirm(coffee);
        // The removal is already running and waits for this answer. Waiting for the task first
        // would block, as nothing would be left to press the button.
        confirmYes(page.get());
        runTask(std::move(removing));
        QVERIFY(serverRow(coffee).isEmpty());
        QVERIFY(!page->rowById(coffee));

        // Clearing takes the done rows, the set-aside one too.
        auto clearing = page->clearDone();
        confirmYes(page.get());
        runTask(std::move(clearing));
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("2 completed item(s) cleared"));
        QCOMPARE(bed.serverRows(QStringLiteral("restock_items")).size(), 0);
        QVERIFY(page->rows().isEmpty());
    }

    // A line whose supplier was deleted and whose item is gone: a dismissed move changes nothing,
    // a quantity-only edit keeps both links, and only "No Supplier" clears the supplier.
    void linksToWhatIsGoneAreKept()
    {
        OfflineWritesBed::goOnline();
        // A fixed id, so that the row can be inserted directly into the backend and followed from
        // there. The dialog could not create it, because it does not offer deleted suppliers or
        // items.
        const QString id = QStringLiteral("9b2f5c3e-1111-4222-8333-444455556666");
        bed.backend().insertRows(bed.shopId(), QStringLiteral("restock_items"),
                                 QJsonArray{QJsonObject{{"id", id}, {"name", "Old soap"}, {"item_id", bed.itemId(4)},
                                                        {"supplier_id", m_gone.toLongLong()}, {"qty", 3}, {"is_done", false},
                                                        {"created_by_name", "Ko Min"}}});
        auto page = shownPage();
        QVERIFY(page->rowById(id));
        // Earlier steps have already called this function, so the test compares against this count
        // instead of zero.
        const int updates = bed.callsOf(QStringLiteral("update_restock_item_v1")).size();

        auto moving = page->moveToSupplier(id);
        dismissSheet(page.get());
        runTask(std::move(moving));
        // A dismissed sheet must not be taken for the choice of no supplier. No update was sent,
        // and the row on the page still has its link.
        QCOMPARE(bed.callsOf(QStringLiteral("update_restock_item_v1")).size(), updates);
        QCOMPARE(QString::number(page->rowById(id)->value(QStringLiteral("supplier_id")).toInteger()), m_gone);

        shootRestockDialog(page.get(), page->rowById(id), QStringLiteral("dialog_edit"));
        runTask(page->openRestockDialog(page->rowById(id)));
        RestockItemDialog* dialog = page->dialog();
        QVERIFY(dialog && dialog->isEdit());
        QCOMPARE(dialog->qtyField()->text(), QStringLiteral("3"));
        // The deleted supplier is not among the choices, so its name cannot be shown. The field
        // shows a general label while the row keeps the real id.
        QCOMPARE(dialog->supplierField()->value(), QStringLiteral("Other Supplier"));
        QTest::qWait(300);
        // A dismissed supplier sheet is no use of the picker.
        QTest::mouseClick(dialog->supplierField(), Qt::LeftButton);
        dismissSheet(page.get());
        QTest::qWait(300);
        PageDriving::typeText(dialog->qtyField(), QStringLiteral("7"));
        act(page.get(), [&] { dialog->saveButton()->click(); });
        const QList<QJsonObject> calls = bed.callsOf(QStringLiteral("update_restock_item_v1"));
        QCOMPARE(calls.size(), updates + 1);
        // The patch holds only the field that changed. If it also carried the supplier or the
        // item, neither of which the dialog can find, the save could replace the links with null.
        QCOMPARE(calls.last().value(QStringLiteral("p_patch")).toObject(), (QJsonObject{{"qty", 7}}));
        QJsonObject stored = serverRow(id);
        QCOMPARE(stored.value(QStringLiteral("item_id")).toString(), bed.itemId(4));
        QCOMPARE(QString::number(stored.value(QStringLiteral("supplier_id")).toInteger()), m_gone);
        QCOMPARE(stored.value(QStringLiteral("created_by_name")).toString(), QStringLiteral("Ko Min"));
        // Who added a line is not the client's to rewrite.
        runTask(BackendClient::shared()->rpc(
            QStringLiteral("update_restock_item_v1"),
            QJsonObject{{"p_id", id}, {"p_patch", QJsonObject{{"created_by_name", "Mallory"}, {"qty", 9}}},
                        {"p_client_op_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}}));
        stored = serverRow(id);
        QCOMPARE(stored.value(QStringLiteral("created_by_name")).toString(), QStringLiteral("Ko Min"));
        // The new quantity was stored, so the call did run. The backend dropped only the name from
        // the patch and did not refuse the whole of it.
        QCOMPARE(stored.value(QStringLiteral("qty")).toDouble(), 9.0);

        // The clear entry is the one way out of the group.
        auto clearing = page->moveToSupplier(id);
        clearInSheet(page.get());
        runTask(std::move(clearing));
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Removed from its supplier group"));
        // Here the supplier really is null, unlike after the dismissed sheet: the clear entry is
        // an explicit choice and is sent as one.
        QVERIFY(serverRow(id).value(QStringLiteral("supplier_id")).isNull());
        // Removes the row so that the next test starts with an empty list.
        act(page.get(), [&] { runTask(page->deleteRow(id)); });
    }

    // Everything offline, then one sync: the backend ends with the device's list, and the pulled
    // rows name who added them.
    void offlineThenSynced()
    {
        // From here the page works from the copy synced in initTestCase, which holds the items,
        // stock and suppliers that the low-stock step needs.
        OfflineWritesBed::goOffline();
        auto page = shownPage();
        QVERIFY(page->rows().isEmpty());
        page->addButton()->click();
        RestockItemDialog* dialog = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (dialog = page->dialog()) != nullptr; }, 5000));
        QTest::qWait(300);
        PageDriving::typeText(dialog->nameField(), QStringLiteral("Salt"));
        // The field accepts a lone decimal point. It is saved as a quantity of 0, as checked
        // below, and does not block the save.
        PageDriving::typeText(dialog->qtyField(), QStringLiteral("."));
        act(page.get(), [&] { dialog->saveButton()->click(); });
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Saved on this device - will sync when back online"));
        // The row has its id before the backend has seen it. The same id finds it on the backend
        // after the sync, so later steps can go on using it.
        const QString salt = rowIdNamed(page.get(), QStringLiteral("Salt"));
        QCOMPARE(page->rowById(salt)->value(QStringLiteral("qty")).toDouble(), 0.0);  // "." is 0
        act(page.get(), [&] { page->actionButton()->click(); });  // low stock: Milk
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Saved on this device - will sync when back online"));
        const QString milk = rowIdNamed(page.get(), QStringLiteral("Milk"));
        QVERIFY(!milk.isEmpty());
        // Queued on top of the insert that is itself still waiting. The sync has to send both, and
        // the insert must come first for the change to find its row.
        runTask(page->toggleUnavailable(milk));
        runTask(page->setDone(salt, true));
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Saved on this device - will sync when back online"));

        OfflineWritesBed::goOnline();
        bed.sync({QStringLiteral("restock_items")});
        // Offline again before the reload, so the page can read only the local copy. The name of
        // who added the row must then have come from the pull.
        OfflineWritesBed::goOffline();
        QCOMPARE(bed.serverRows(QStringLiteral("restock_items")).size(), 2);
        QVERIFY(serverRow(salt).value(QStringLiteral("is_done")).toBool());
        QVERIFY(serverRow(milk).value(QStringLiteral("is_unavailable")).toBool());
        reload(page.get());
        const QString addedBy = page->rowById(milk)->value(QStringLiteral("created_by_name")).toString();
        QVERIFY(!addedBy.isEmpty());
        QCOMPARE(addedBy, serverRow(milk).value(QStringLiteral("created_by_name")).toString());

        // Clearing offline, synced.
        page->chip(RestockList::Filter::done)->click();
        // Only Salt is done, so clearing takes that row and leaves Milk, which is merely set
        // aside. The backend keeps both until the sync below.
        auto clearing = page->clearDone();
        confirmYes(page.get());
        runTask(std::move(clearing));
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Saved on this device - will sync when back online"));
        OfflineWritesBed::goOnline();
        bed.sync({QStringLiteral("restock_items")});
        QCOMPARE(bed.serverRows(QStringLiteral("restock_items")).size(), 1);
        // The one remaining row is Milk: the sync carried over the removal and touched nothing
        // else.
        QVERIFY(!serverRow(milk).isEmpty());
    }
};

TOLVANE_TEST_MAIN(TstRestockPage)
#include "tst_restock_page.moc"
