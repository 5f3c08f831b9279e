// The Stock tab against the stand-in backend: adding an item with a pack and a photo online and
// offline then syncing; a duplicate barcode, and one only a deleted item holds (free); a pack
// write refused after the create; an edit whose new photo_path is refused (the old cloud photo
// stays) and one that is accepted (it goes); an
// offline adjustment of a fractional stock that ends at the target after the sync; a sale-price
// edit in the price history's Sell tab (the stand-in writes item_price_history as a backend's
// trigger would); a staff edit without purchase_price; deleted suppliers left out of a list read
// page by page; an older load ending last; an edit asked for before the first load ends; Print
// Label from the unfolded card; the header that scrolls away with the cards and a new search
// that starts at the top; the card's brand, SELL and expiry pills; the form's labels shown
// whole; and screenshots of the list, the form and the dialogs.

#include "support/test_support.h"

#include "core/rules/custom_field_def.h"
#include "core/services/custom_field_service.h"
#include "core/services/item_photo_service.h"
#include "core/services/shop_profile_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_settings.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_photo_store.h"
#include "data/local_query.h"
#include "data/offline_writes.h"
#include "data/paged_reader.h"
#include "data/sync_engine.h"
#include "data/table_changes.h"
#include "features/stock/item_form_dialog.h"
#include "features/stock/price_history_sheet.h"
#include "features/stock/restock_add_dialog.h"
#include "features/stock/stock_adjust_dialog.h"
#include "features/stock/stock_item_model.h"
#include "features/stock/stock_item_panel.h"
#include "features/stock/stock_page.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "ground/whole_list_passes.h"
#include "platform/backend/backend_client.h"
#include "shop/catalogue/category_service.h"
#include "shop/catalogue/stock_item_actions.h"
#include "support/offline_writes_bed.h"
#include "support/output_doubles.h"
#include "support/page_driving.h"
#include "support/pdf_pages.h"
#include "support/stand_in_session.h"
#include "support/text_fit.h"
#include "support/page_shots.h"
#include "widgets/app_input_decoration.h"
#include "widgets/card_delegate.h"
#include "widgets/card_list_view.h"
#include "widgets/card_row.h"
#include "widgets/modal_overlay.h"
#include "widgets/scrolling_header_list.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// The bed is built with this row cap and initTestCase gives PagedReader the same page size, so a
// table of more than 40 rows needs a second page. deletedSuppliersNotOffered sizes its data from
// it; the other tests seed at most 31 items and stay below it.
constexpr int kCap = 40;

// Paints and encodes a one-colour JPEG in memory, so the photo tests need no picture files beside
// the program.
QByteArray stockPageJpeg(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.write(image);
    return out;
}

// Runs the event loop for up to 3 seconds until a T exists in the page's window, and returns null
// when none turns up. A dialog counts when its parent is an open ModalOverlay, or when its parent
// is no overlay at all. If several match, the last one found is returned.
template <typename T>
T* shownDialog(QWidget* page)
{
    T* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            // The search starts at the window and not at the page, so a dialog is found even when
            // its overlay is no child of the page.
            for (T* candidate : page->window()->findChildren<T*>()) {
                auto* overlay = qobject_cast<ModalOverlay*>(candidate->parentWidget());
                // A closing overlay still holds its old dialog for a while. Without this test a
                // second call could hand back the form that was just submitted or cancelled.
                if (!overlay || !overlay->isClosing())
                    found = candidate;
            }
            return found != nullptr;
        },
        3000);
    return found;
}

// Lets closing overlays finish before the next step opens another dialog or takes a picture. The
// result of the wait is dropped, so running into the 3 second limit does not fail the test here.
void waitOverlaysGone(QWidget* page)
{
    (void)QTest::qWaitFor([&] { return page->window()->findChildren<ModalOverlay*>().isEmpty(); }, 3000);
}

// Builds a custom field definition in one expression for screenshots(). By default the field has
// no options and is not required.
CustomFieldDef stockPageDef(const QString& key, const QString& en, const QString& my, const QString& type,
                            const QStringList& options = {}, bool required = false)
{
    CustomFieldDef def;
    def.fieldKey = key;
    def.labelEn = en;
    def.labelMy = my;
    def.fieldType = type;
    def.options = options;
    def.isRequired = required;
    return def;
}

// Cards of the list whose whole rectangle is inside the page.
int wholeCardsShown(StockPage* page)
{
    CardListView* list = page->listView();
    int n = 0;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        // A row the view has no place for gives an invalid rectangle, which must not count as a
        // card.
        if (!r.isValid())
            continue;
        // visualRect answers in the viewport's coordinates. The header moves the cards on the
        // page, so the rectangle is carried over to page coordinates before it is compared with
        // the page's own.
        const QRect onPage(list->viewport()->mapTo(page, r.topLeft()), r.size());
        // The condition is a bool and adds 1 or 0. A card that sticks out of the page by a single
        // pixel adds 0.
        n += page->rect().contains(onPage) && list->viewport()->isVisible();
    }
    return n;
}

// Turns the mouse wheel over the cards, notch by notch (negative: towards the end).
void turnWheel(StockPage* page, int notches)
{
    QWidget* viewport = page->listView()->viewport();
    const QPointF at = QPointF(viewport->rect().center());
    for (int i = 0; i < std::abs(notches); ++i) {
        // Qt counts 120 units of angle delta as one notch of an ordinary wheel, and a negative
        // value scrolls towards the end. The events go straight to the viewport, so the real mouse
        // pointer plays no part.
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, notches < 0 ? -120 : 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    // Gives the scrolling and the layout 30 ms of event loop, so that positions read by the caller
    // are the ones after the move.
    QTest::qWait(30);
}

// The search box's bottom edge on the page: at or above 0 once it has scrolled away.
int searchBottom(StockPage* page)
{
    // The point just below the box is mapped to the page. A box 40 high whose top sits at -50
    // gives -10, so it is out of sight; with its top at -10 it gives 30 and still shows in part.
    return page->searchBox()->mapTo(page, QPoint(0, page->searchBox()->height())).y();
}

}  // namespace

// Drives a real StockPage against the test backend. Most tests seed rows on the backend, open a
// page, start one of its actions as a coroutine, work the dialog it opens, and then run the
// coroutine to its end before checking the message bar, the list and the backend's rows. The
// action must be started before the dialog is looked for, and runTask must come after the button
// press, because the action waits for the dialog's answer. Language, theme, picker, sync status
// and the print service are shared by all tests in the process.
class TstStockPage : public QObject {
    Q_OBJECT
    OfflineWritesBed bed{OfflineWritesBed::cappedWithRandomTies(kCap)};
    // Holds the pictures to pick, and is the directory given to the local photo store and to the
    // print service. QTemporaryDir removes it when the test object goes.
    QTemporaryDir m_dir;
    QString m_picked;
    QString m_picked2;
    // Not owned: PrintService holds the object after initTestCase hands it over. It is kept here
    // so that tests can read the jobs and outputs it recorded.
    PdfFilePrintService* m_print = nullptr;

    // Builds the rights the page gets, as "admin" or "staff". The page is given them at
    // construction, so a test of the other role needs a new page.
    StaffAccess access(bool admin) const
    {
        StaffAccess a;
        a.role = admin ? QStringLiteral("admin") : QStringLiteral("staff");
        return a;
    }

    // Opens a page and returns it after its first load has reported, or after 5 seconds without a
    // report. Tests can therefore read items() at once. A test that must act while that load still
    // runs has to build the page itself, as openItemEditBeforeFirstLoad does.
    std::unique_ptr<StockPage> page(bool admin = true, QSize size = QSize(420, 860))
    {
        auto p = std::make_unique<StockPage>(access(admin), StockPage::Services{});
        // The spy has to exist before the page is shown, because the load may already end inside
        // PageDriving::shown. The count is looked at first for the same reason: waiting for a
        // signal that has already come would use up the full 5 seconds.
        QSignalSpy loaded(p.get(), &StockPage::itemsLoaded);
        auto shown = PageDriving::shown(std::move(p), size);
        if (loaded.isEmpty())
            loaded.wait(5000);
        return shown;
    }

    // Reads the backend's own rows, not the page or the device's copy. It returns the first item
    // with the name, or an empty object when there is none, which the offline tests use as proof
    // that nothing has arrived yet.
    QJsonObject serverItem(const QString& name)
    {
        for (const QJsonValue v : bed.serverRows(QStringLiteral("items")))
            if (v.toObject().value(QStringLiteral("name_mm")).toString() == name)
                return v.toObject();
        return {};
    }

    // Counts instead of finding, so that a create sent twice or one that should have been refused
    // shows up.
    int serverItemsNamed(const QString& name)
    {
        int n = 0;
        for (const QJsonValue v : bed.serverRows(QStringLiteral("items")))
            n += v.toObject().value(QStringLiteral("name_mm")).toString() == name;
        return n;
    }

    // Puts an item straight into the backend under the fixed id for n and returns that id. The
    // barcode is 88500 followed by n, so item 1 has 885001 and item 31 has 8850031. Neither the
    // device's copy nor an open page gets the row from this call; tests that need it locally call
    // bed.sync afterwards.
    QString seedItem(int n, const QString& name, double qty, QJsonObject more = {})
    {
        QJsonObject row{{"id", bed.itemId(n)}, {"name_mm", name}, {"category", "Drinks"}, {"purchase_price", 100},
                        {"sale_price", 150}, {"barcode", QStringLiteral("88500%1").arg(n)}};
        // Inserting an existing key replaces its value, so the caller's fields win over the
        // defaults, as with sale_price 1500 in the pill test.
        for (auto it = more.begin(); it != more.end(); ++it)
            row.insert(it.key(), it.value());
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"), QJsonArray{row});
        // Stock is seeded as an incoming movement and not as a number on the item. A quantity of 0
        // writes no movement at all, which gives an item that was never stocked.
        if (qty != 0)
            bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"),
                                     QJsonArray{QJsonObject{{"item_id", bed.itemId(n)}, {"direction", "IN"}, {"qty", qty},
                                                            {"reason", "PURCHASE"}, {"cost_price", 90}}});
        return bed.itemId(n);
    }

    // Fills the add form as a member would, then saves it.
    void fillAndSave(ItemFormDialog* form, const QString& name, const QString& barcode, bool pack, bool photo)
    {
        QVERIFY(form);
        PageDriving::typeInto(form->field(QStringLiteral("name")), name);
        PageDriving::typeInto(form->field(QStringLiteral("barcode")), barcode);
        form->chooseCategory(QStringLiteral("Drinks"));
        PageDriving::typeInto(form->field(QStringLiteral("buy")), QStringLiteral("400"));
        PageDriving::typeInto(form->field(QStringLiteral("sell")), QStringLiteral("500"));
        if (pack) {
            PageDriving::typeInto(form->field(QStringLiteral("packUnit")), QStringLiteral("box"));
            PageDriving::typeInto(form->field(QStringLiteral("packSize")), QStringLiteral("12"));
        }
        if (photo) {
            // Puts a fixed file in place of the system's file chooser, which a test could not
            // operate. The hook is static and shared by every form, so it is taken out again right
            // after the click.
            ItemFormDialog::setImagePicker([this](QWidget*) { return m_picked; });
            form->photoButton()->click();
            ItemFormDialog::setImagePicker({});
        }
        // The click only hands the form's answer to the waiting action. The saving is done when
        // the caller runs the coroutine to its end.
        form->submitButton()->click();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(bed.start());
        // The reader asks for pages as large as the backend's cap, so a full page means there may
        // be more rows to fetch.
        PagedReader::setPageSize(kCap);
        Db::setLocalRunner(localQueryRunner());
        LocalPhotoStore::setRootDir(m_dir.path());
        auto print = std::make_unique<PdfFilePrintService>(m_dir.path());
        // The raw pointer is taken before the move on the next line, which leaves the unique_ptr
        // empty.
        m_print = print.get();
        PrintService::setShared(std::move(print));
        m_picked = m_dir.filePath(QStringLiteral("picked.jpg"));
        m_picked2 = m_dir.filePath(QStringLiteral("picked2.jpg"));
        // Writes the pictures to real files, because the picker hook answers with a path and the
        // form has to read from it.
        for (const auto& [path, colour] : {std::pair{m_picked, QColor(Qt::red)}, std::pair{m_picked2, QColor(Qt::blue)}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(stockPageJpeg(300, 200, colour));
        }
    }

    void init()
    {
        // Runs before each test, so rows and ids of one test do not reach the next. The shop comes
        // first because the profile below takes its id.
        bed.freshShop();
        OfflineWritesBed::goOnline();
        ShopProfile profile;
        profile.shopId = bed.shopId();
        ShopProfileService::notifier().set(profile);
        // With cloud storage a picked photo goes to the bucket and the item gets a photo_path,
        // which the photo tests check.
        ItemPhotoService::locationNotifier().set(PhotoStorageLocation::cloud);
        // The definitions are shared by the whole process. Without this the fields set by
        // screenshots(), one of them required, would appear in the forms of other tests.
        CustomFieldService::notifier().set({});
    }

    // Qt Test calls this after a failed test too, so a test that stops half way does not leave its
    // language, theme or picker to the next one.
    void cleanup()
    {
        PageDriving::setLanguage(QStringLiteral("en"));
        useTheme(AppThemeSettings::lightDefault());
        ItemFormDialog::setImagePicker({});
    }

    // The stand-in writes item_price_history on a changed sale_price; a second item with a barcode
    // the shop already uses is refused as a unique violation naming the barcode.
    void standInPriceHistoryAndBarcode()
    {
        // Three writes give two history rows. The price goes from 150 to 175, then the second
        // write sends 175 again and adds no row, then the stock-in raises it from 175 to 180.
        const QString id = seedItem(1, QStringLiteral("Tea"), 10);
        runTask(OfflineWrites::updateItem(id, QJsonObject{{"sale_price", 175}}));
        runTask(OfflineWrites::updateItem(id, QJsonObject{{"note", "same price"}, {"sale_price", 175}}));
        runTask(OfflineWrites::stockIn(id, 5, 95, QStringLiteral("CASH"), QJsonValue(), QString(), true, 180));
        const QJsonArray history = bed.serverRows(QStringLiteral("item_price_history"));
        QCOMPARE(history.size(), 2);
        // The texts are gathered in a set, so the order in which the backend returns the rows does
        // not matter. The size was checked on the array before, since a set would hide a row
        // written twice.
        QSet<QString> seen;
        for (const QJsonValue v : history)
            seen << QStringLiteral("%1>%2 %3").arg(v[QStringLiteral("old_price")].toDouble()).arg(v[QStringLiteral("new_price")].toDouble())
                        .arg(v[QStringLiteral("source")].toString());
        QCOMPARE(seen, (QSet<QString>{QStringLiteral("150>175 update_item"), QStringLiteral("175>180 stock_in")}));

        NewItem dup;
        dup.name = QStringLiteral("Other");
        // The barcode seedItem gave to item 1.
        dup.barcode = QStringLiteral("885001");
        dup.category = QStringLiteral("Drinks");
        // The failure is caught as an exception pointer and passed to the same test the app uses
        // to pick its message, so this checks both the refusal and that it is recognised.
        const std::exception_ptr failure = failureOfTask(OfflineWrites::createItem(dup));
        QVERIFY(failure);
        QVERIFY(StockItemActions::isDuplicateBarcode(failure));
    }

    // Adds one item online and one offline through the same form. The first must be complete on
    // the backend at once. The second must show in the list straight away, be absent from the
    // backend, and arrive with its pack after the sync.
    void addWithPackAndPhotoOnlineThenOffline()
    {
        auto p = page();
        // A QCoro task starts running when it is called, so the form is already on its way here.
        // The task object must be kept, and run to its end once the form is filled.
        QCoro::Task<> add = p->addItem();
        fillAndSave(shownDialog<ItemFormDialog>(p.get()), QStringLiteral("Milk tea"), QStringLiteral("111"), true, true);
        runTask(std::move(add));
        QCOMPARE(PageDriving::barText(p.get()), QStringLiteral("Item added"));
        const QJsonObject online = serverItem(QStringLiteral("Milk tea"));
        QCOMPARE(online.value(QStringLiteral("pack_size")).toInt(), 12);
        QCOMPARE(online.value(QStringLiteral("pack_unit")).toString(), QStringLiteral("box"));
        // A path under items/ shows that the picture was uploaded and the path saved on the item,
        // not just kept on the device.
        QVERIFY(online.value(QStringLiteral("photo_path")).toString().startsWith(QStringLiteral("items/")));
        QCOMPARE(p->filteredItems().size(), 1);
        waitOverlaysGone(p.get());

        OfflineWritesBed::goOffline();
        QCoro::Task<> addOffline = p->addItem();
        fillAndSave(shownDialog<ItemFormDialog>(p.get()), QStringLiteral("Lime soda"), QStringLiteral("222"), true, true);
        runTask(std::move(addOffline));
        QCOMPARE(PageDriving::barText(p.get()), QStringLiteral("Saved on this device - will sync when back online"));
        // serverItem gives an empty object for a name it does not find: the offline item has not
        // been sent.
        QVERIFY(serverItem(QStringLiteral("Lime soda")).isEmpty());
        Rows shown = p->filteredItems();
        QCOMPARE(shown.size(), 2);
        OfflineWritesBed::goOnline();
        bed.sync({QStringLiteral("items"), QStringLiteral("stock_movements")});
        const QJsonObject synced = serverItem(QStringLiteral("Lime soda"));
        QCOMPARE(synced.value(QStringLiteral("pack_size")).toInt(), 12);
        QVERIFY(synced.value(QStringLiteral("photo_path")).toString().isEmpty());  // the photo waits on the device
        // The photo is stored under the item's id. Finding it under the id the backend now holds
        // shows that the id given offline survived the sync.
        QVERIFY(LocalPhotoStore::forShop(bed.shopId()).contains(synced.value(QStringLiteral("id")).toString()));
    }

    // Item 1 holds 885001 and the form asks for the same code. The refusal must become a plain
    // message, leave no "Copy" on the backend and add no card to the list.
    void duplicateBarcodeOnline()
    {
        seedItem(1, QStringLiteral("Tea"), 10);
        auto p = page();
        QCoro::Task<> add = p->addItem();
        fillAndSave(shownDialog<ItemFormDialog>(p.get()), QStringLiteral("Copy"), QStringLiteral("885001"), false, false);
        runTask(std::move(add));
        QCOMPARE(PageDriving::barText(p.get()), QStringLiteral("This barcode is already used by another item."));
        QCOMPARE(serverItemsNamed(QStringLiteral("Copy")), 0);
        QCOMPARE(p->items().size(), 1);
    }

    // A barcode that only a deleted item holds is free: a new item takes it, online or made
    // offline and synced later, and the deleted item gives it up in the same write, on the
    // backend and, after the pull, in the device's copy. A live item still keeps its own.
    void deletedItemsBarcodeIsFree_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("online") << false;
        QTest::newRow("made offline, synced later") << true;
    }
    void deletedItemsBarcodeIsFree()
    {
        QFETCH(bool, offline);
        const QString code = QStringLiteral("9900000004");
        // The code passed here replaces the one seedItem would have given. No movement is made, as
        // the quantity is 0.
        const QString gone = seedItem(4, QStringLiteral("Old soap"), 0, QJsonObject{{"barcode", code}});
        seedItem(5, QStringLiteral("Tea"), 0);
        runTask(OfflineWrites::updateItem(gone, QJsonObject{{"is_deleted", true}}));
        // Brings the deleted item into the device's copy while it still holds the code. The check
        // on the next line makes sure of that, or the test could pass without ever meeting the
        // conflict.
        bed.sync({QStringLiteral("items"), QStringLiteral("stock_movements")});
        QCOMPARE(LocalDb::instance().readRow(QStringLiteral("items"), gone)->value(QStringLiteral("barcode")).toString(), code);

        if (offline)
            OfflineWritesBed::goOffline();
        auto p = page();
        // Tea alone: the deleted item is in the copy but not in the list.
        QCOMPARE(p->items().size(), 1);
        QCoro::Task<> add = p->addItem();
        fillAndSave(shownDialog<ItemFormDialog>(p.get()), QStringLiteral("New soap"), code, false, false);
        runTask(std::move(add));
        QCOMPARE(PageDriving::barText(p.get()), offline ? QStringLiteral("Saved on this device - will sync when back online")
                                                        : QStringLiteral("Item added"));
        // Tea and the new item. The list may catch up a moment after the action ends, so the size
        // is polled for up to 10 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(p->items().size(), 2, 10000);
        if (offline) {
            OfflineWritesBed::goOnline();
            bed.sync({QStringLiteral("items"), QStringLiteral("stock_movements")});
        } else {
            bed.sync({QStringLiteral("items")});  // what another device that holds the deleted item pulls
        }
        const QJsonObject added = serverItem(QStringLiteral("New soap"));
        QCOMPARE(added.value(QStringLiteral("barcode")).toString(), code);
        // For a QJsonValue, isNull is false when the key is missing, so this asks for the row to
        // be there with its barcode set to null, not merely for the field to be absent.
        QVERIFY(serverItem(QStringLiteral("Old soap")).value(QStringLiteral("barcode")).isNull());
        QVERIFY(serverItem(QStringLiteral("Old soap")).value(QStringLiteral("is_deleted")).toBool());
        QCOMPARE(LocalDb::instance().readRow(QStringLiteral("items"), added.value(QStringLiteral("id")).toString())
                     ->value(QStringLiteral("barcode")).toString(),
                 code);
        QVERIFY(LocalDb::instance().readRow(QStringLiteral("items"), gone)->value(QStringLiteral("barcode")).isNull());

        // The live item's barcode is still its own.
        NewItem copy;
        copy.name = QStringLiteral("Copy of tea");
        // Tea was seeded with n = 5 and so holds 885005. It is not deleted, and the create must be
        // refused.
        copy.barcode = QStringLiteral("885005");
        copy.category = QStringLiteral("Drinks");
        const std::exception_ptr failure = failureOfTask(OfflineWrites::createItem(copy));
        QVERIFY(failure);
        QVERIFY(StockItemActions::isDuplicateBarcode(failure));
    }

    // The create went through and the pack write was refused: one item, kept in the list, and a
    // text that says the pack was not saved.
    void packRefusedAfterCreate()
    {
        auto p = page();
        // The pack is written by an update that follows the create. Refusing that update alone
        // lets the create through and stops the action between its two writes.
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/update_item_v1"),
                                  StandInSession::refused(400, QStringLiteral("P0001"), QStringLiteral("pack refused")));
        QCoro::Task<> add = p->addItem();
        fillAndSave(shownDialog<ItemFormDialog>(p.get()), QStringLiteral("Boxed"), QString(), true, false);
        runTask(std::move(add));
        // Exactly one: the failed second write must neither remove the item nor lead to another
        // create.
        QCOMPARE(serverItemsNamed(QStringLiteral("Boxed")), 1);
        // toInt gives 0 for a null or missing value, so this means no pack was stored.
        QCOMPARE(serverItem(QStringLiteral("Boxed")).value(QStringLiteral("pack_size")).toInt(), 0);
        QCOMPARE(PageDriving::barText(p.get()), QStringLiteral("Item created, but its pack was not saved: pack refused"));
        QCOMPARE(p->items().size(), 1);
    }

    // The old cloud photo is removed only after the new photo_path was accepted.
    void editPhotoKeepsOldObjectUntilPathSaved()
    {
        // The same edit is made twice, first with its update refused and then accepted. After a
        // refusal the item still points to the old object, so removing that object early would
        // leave the item with a path to nothing.
        const QString id = seedItem(1, QStringLiteral("Tea"), 10);
        const QString old = *runTask(ItemPhotoService::uploadBytes(id, stockPageJpeg(20, 20, Qt::green)));
        runTask(OfflineWrites::updateItem(id, QJsonObject{{"photo_path", old}}));
        // Tells whether an object exists by trying to download it; a failed download counts as
        // absent.
        const auto inBucket = [](const QString& path) {
            return !failureOfTask(BackendClient::shared()->download(ItemPhotoService::kBucket, path));
        };
        auto p = page();
        const Row row = p->items().first();
        ItemFormDialog::setImagePicker([this](QWidget*) { return m_picked; });
        // Placed after the update that set the old path and after the page has loaded, so the
        // edit's own update is the one it hits.
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/update_item_v1"),
                                  StandInSession::refused(400, QStringLiteral("P0001"), QStringLiteral("refused")));
        QCoro::Task<> edit = p->editItem(row);
        ItemFormDialog* form = shownDialog<ItemFormDialog>(p.get());
        form->photoButton()->click();
        form->submitButton()->click();
        runTask(std::move(edit));
        QCOMPARE(PageDriving::barText(p.get()), QStringLiteral("Update error: refused"));
        QVERIFY(inBucket(old));
        // The row and the object are checked together: the item still names the old path and that
        // path can still be downloaded.
        QCOMPARE(serverItem(QStringLiteral("Tea")).value(QStringLiteral("photo_path")).toString(), old);
        waitOverlaysGone(p.get());

        // The fault was used up by the first try, so this edit goes through. The row is read from
        // the page again and not reused from above.
        QCoro::Task<> again = p->editItem(p->items().first());
        form = shownDialog<ItemFormDialog>(p.get());
        form->photoButton()->click();
        form->submitButton()->click();
        runTask(std::move(again));
        QCOMPARE(PageDriving::barText(p.get()), QStringLiteral("Item updated"));
        const QString now = serverItem(QStringLiteral("Tea")).value(QStringLiteral("photo_path")).toString();
        // The new picture gets a path of its own and does not overwrite the old object. That is
        // what lets the old one stay untouched until the update is accepted.
        QVERIFY(now != old && now.startsWith(QStringLiteral("items/")));
        QVERIFY(inBucket(now));
        QVERIFY(!inBucket(old));
    }

    // Offline, a fractional stock adjusted to a whole target ends at the target after the sync.
    void adjustOfflineOnFractionalStock()
    {
        // One incoming movement of 12.7. Setting the stock to 12 has to send 0.7 out, since 12.7 -
        // 0.7 = 12. A difference worked out from whole numbers would be 0 and leave 12.7.
        seedItem(1, QStringLiteral("Rice"), 12.7);
        // The page reads the device's copy once it is offline, so the item and its movement must
        // be pulled first.
        bed.sync({QStringLiteral("items"), QStringLiteral("stock_movements")});
        OfflineWritesBed::goOffline();
        auto p = page();
        QCOMPARE(p->items().first().value(QStringLiteral("current_qty")).toDouble(), 12.7);
        QCoro::Task<> adjust = p->adjustStock(p->items().first());
        StockAdjustDialog* dialog = shownDialog<StockAdjustDialog>(p.get());
        QVERIFY(dialog);
        // The field is filled with the whole part of 12.7; rounding would have given 13. Saving
        // without typing therefore still changes the stock.
        QCOMPARE(dialog->qtyEdit()->text(), QStringLiteral("12"));
        dialog->saveButton()->click();
        runTask(std::move(adjust));
        QCOMPARE(PageDriving::barText(p.get()), QStringLiteral("Adjusted offline - will sync later"));
        QCOMPARE(p->items().first().value(QStringLiteral("current_qty")).toDouble(), 12.0);
        OfflineWritesBed::goOnline();
        bed.sync({QStringLiteral("items"), QStringLiteral("stock_movements")});
        // Adds up the movements on the backend after the sync, with those that are not IN counting
        // as negative. The sum, and not just the number shown on the device, has to reach the
        // target.
        double onHand = 0;
        for (const QJsonValue v : bed.serverRows(QStringLiteral("stock_movements"))) {
            const double q = v[QStringLiteral("qty")].toDouble();
            onHand += v[QStringLiteral("direction")].toString() == u"IN" ? q : -q;
        }
        // QCOMPARE compares doubles with a small tolerance, so the rest left by 12.7 - 0.7 in
        // binary does not matter.
        QCOMPARE(onHand, 12.0);
        waitOverlaysGone(p.get());

        // A typed quantity that rounds to the stock already there writes nothing and says so.
        QCoro::Task<> same = p->adjustStock(p->items().first());
        dialog = shownDialog<StockAdjustDialog>(p.get());
        // 12.2 rounds to 12, which is the stock after the first adjustment.
        PageDriving::typeInto(dialog->qtyEdit(), QStringLiteral("12.2"));
        dialog->saveButton()->click();
        runTask(std::move(same));
        QCOMPARE(PageDriving::barText(p.get()), QStringLiteral("Nothing changed - the stock is already 12"));
    }

    // Changes the price through the form and then looks at it in the price history. The backend
    // writes the history row, so the sheet can show the change only after the edit has been saved.
    void sellPriceEditShowsOnSellTab()
    {
        seedItem(1, QStringLiteral("Tea"), 10);
        auto p = page();
        QCoro::Task<> edit = p->editItem(p->items().first());
        ItemFormDialog* form = shownDialog<ItemFormDialog>(p.get());
        PageDriving::typeInto(form->field(QStringLiteral("sell")), QStringLiteral("175"));
        form->submitButton()->click();
        runTask(std::move(edit));
        waitOverlaysGone(p.get());
        // This action stays open as long as the sheet does. It is ended below by closing the
        // overlay, and runTask comes after that.
        QCoro::Task<> history = p->showPriceHistory(p->items().first());
        PriceHistorySheet* sheet = shownDialog<PriceHistorySheet>(p.get());
        QVERIFY(sheet);
        // Both tabs are waited for before either is checked, so switching to the Sell tab later
        // finds its content in place.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->shownState(QStringLiteral("purchase")) != u"loading" &&
                                     sheet->shownState(QStringLiteral("sell")) != u"loading",
                                 5000);
        QCOMPARE(sheet->currentTab(), QStringLiteral("purchase"));
        QCOMPARE(sheet->shownState(QStringLiteral("purchase")), QStringLiteral("list"));
        sheet->sellChip()->click();
        QCOMPARE(sheet->shownState(QStringLiteral("sell")), QStringLiteral("list"));
        // The seeded price is 150 and the new one 175, which makes one change of +25.
        QCOMPARE(sheet->changeTexts(QStringLiteral("sell")), QStringList{QStringLiteral("+25")});
        saveScreenshot(p->window(), QStringLiteral("stock_price_history_sell_en"));
        // The language is switched with the sheet open, so the picture also shows whether the open
        // sheet takes up the new texts.
        PageDriving::setLanguage(QStringLiteral("my"));
        sheet->purchaseChip()->click();
        saveScreenshot(p->window(), QStringLiteral("stock_price_history_purchase_my"));
        qobject_cast<ModalOverlay*>(sheet->parentWidget())->close();
        runTask(std::move(history));
    }

    void staffEditNeverSendsPurchasePrice()
    {
        seedItem(1, QStringLiteral("Tea"), 10);
        auto p = page(false);
        QCoro::Task<> edit = p->editItem(p->items().first());
        ItemFormDialog* form = shownDialog<ItemFormDialog>(p.get());
        // isVisibleTo asks whether the field is hidden inside the form, whatever the state of the
        // form's own parents.
        QVERIFY(!form->field(QStringLiteral("buy"))->isVisibleTo(form));
        PageDriving::typeInto(form->field(QStringLiteral("sell")), QStringLiteral("160"));
        form->submitButton()->click();
        runTask(std::move(edit));
        const QList<QJsonObject> calls = bed.callsOf(QStringLiteral("update_item_v1"));
        QCOMPARE(calls.size(), 1);
        const QJsonObject patch = calls.first().value(QStringLiteral("p_patch")).toObject();
        // The patch holds changed fields and nothing else. Comparing the whole key list catches
        // purchase_price and any other field a staff edit should not send.
        QCOMPARE(patch.keys(), QStringList{QStringLiteral("sale_price")});
    }

    // Suppliers are read page by page past the row cap, and deleted ones are left out.
    void deletedSuppliersNotOffered()
    {
        QJsonArray suppliers;
        // Gives Supplier 00 to Supplier 44, 45 rows for a page size of 40. The numbers are padded
        // to two digits so that sorting them as text gives the same order as sorting them as
        // numbers.
        for (int i = 0; i < kCap + 5; ++i)
            suppliers.append(QJsonObject{{"name", QStringLiteral("Supplier %1").arg(i, 2, 10, QLatin1Char('0'))}});
        suppliers.append(QJsonObject{{"name", "Gone"}, {"is_deleted", true}});
        // A null flag counts as not deleted. A filter that asks for false alone would lose this
        // row.
        suppliers.append(QJsonObject{{"name", "Null flag"}, {"is_deleted", QJsonValue::Null}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("suppliers"), suppliers);
        auto p = page();
        runTask(p->loadSuppliers());
        // 45 numbered suppliers and "Null flag" make 46, which is kCap + 6. "Gone" is the one left
        // out.
        QCOMPARE(p->suppliers().size(), kCap + 6);
        QStringList names = p->supplierNames().values();
        QVERIFY(!names.contains(QStringLiteral("Gone")));
        QVERIFY(names.contains(QStringLiteral("Null flag")));
        QCOMPARE(p->suppliers().first().value(QStringLiteral("name")).toString(), QStringLiteral("Supplier 44"));  // Z to A
    }

    // A load that started first and ends last leaves the newer list in place.
    // Read from the server before the copy is synced (a first sign-in's pull under way), the
    // items take their stock on a worker: the load makes no pass over the list on the UI thread.
    void serverLoadPutsStockInOffTheUiThread()
    {
        // A default status says that no sync has finished, which sends the page to the backend and
        // not to the device's copy.
        SyncEngine::status().set(SyncStatus{});
        seedItem(1, QStringLiteral("Tea"), 4);
        seedItem(2, QStringLiteral("Coffee"), 0);
        // Empties the request log so that the count below comes from this page's load and shows
        // that it really asked the backend.
        bed.backend().clearRequests();
        // The counter runs on through the whole process, so its value before the load is kept and
        // compared, not expected to be 0.
        const int passes = WholeListPasses::onUiThread();
        auto p = page();
        QVERIFY(bed.backend().requestCount(QStringLiteral("/rest/v1/items")) > 0);
        QCOMPARE(WholeListPasses::onUiThread(), passes);
        QCOMPARE(p->items().size(), 2);
        // Coffee has no movement at all and must still get a quantity of 0.
        for (const Row& row : p->items())
            QCOMPARE(row.value(QStringLiteral("current_qty")).toDouble(), row.value(QStringLiteral("name_mm")).toString() == u"Tea" ? 4.0 : 0.0);
    }

    // Starts a slow load and then a fast one. The slow one ends last with two items, and its
    // answer must be dropped because a newer load was started after it.
    void olderLoadEndingLastIsIgnored()
    {
        seedItem(1, QStringLiteral("Local one"), 1);
        bed.sync({QStringLiteral("items"), QStringLiteral("stock_movements")});
        // Seeded after the sync, so the device's copy has one item and the backend two. The length
        // of the list then tells which load filled it.
        seedItem(2, QStringLiteral("Server only"), 1);
        auto p = page();
        QCOMPARE(p->items().size(), 2);
        DevBackend::Fault slow;
        // Holds back the item requests for 800 ms. The newer load reads the device's copy and is
        // not slowed by it.
        slow.delayMs = 800;
        slow.count = 5;
        bed.backend().injectFault(QStringLiteral("/rest/v1/items"), slow);
        QCoro::Task<> older = p->loadItems(false);   // the backend: both items, answered late
        QCoro::Task<> newer = p->loadItems(true);    // the local copy: one item, answered now
        runTask(std::move(newer));
        QCOMPARE(p->items().size(), 1);
        runTask(std::move(older));
        QCOMPARE(p->items().size(), 1);
    }

    // A hidden Stock tab reads nothing on a change (of the items, of the sync engine's count or of
    // the categories): it reads once when it shows again, and keeps its scroll place.
    void hiddenTabReadsOnceWhenShown()
    {
        // Padded numbers keep the list in seeding order, and 30 cards are more than a page 500
        // high can show, so there is something to scroll.
        for (int n = 1; n <= 30; ++n)
            seedItem(n, QStringLiteral("Item %1").arg(n, 2, 10, QLatin1Char('0')), n);
        auto hidden = page(true, QSize(420, 500));
        // A second page that stays visible serves as the control: once it has reloaded, the
        // notices are known to have gone round, and a count of 0 on the hidden page means
        // something.
        auto shown = page(true, QSize(420, 500));
        QCOMPARE(hidden->items().size(), 30);
        QScrollBar* bar = hidden->scroller()->scrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // Half way down, so that a jump to either end would show. Item 31 sorts last and is added
        // below this place, leaving the cards above it as they were.
        bar->setValue(bar->maximum() / 2);
        const int place = bar->value();
        hidden->hide();
        QSignalSpy hiddenLoads(hidden.get(), &StockPage::itemsLoaded);
        QSignalSpy shownLoads(shown.get(), &StockPage::itemsLoaded);

        // seedItem writes to the backend behind the page's back, so the three notices that follow
        // are sent by hand. The visible page must gather them into one load.
        seedItem(31, QStringLiteral("Item 31"), 1);
        TableChanges::note(QStringLiteral("items"));
        SyncEngine::dataChanged().set(SyncEngine::dataChanged().value() + 1);
        CategoryService::changed().set(CategoryService::changed().value() + 1);
        QTRY_COMPARE(shownLoads.count(), 1);
        QCOMPARE(shown->items().size(), 31);
        QCOMPARE(hiddenLoads.count(), 0);
        QCOMPARE(hidden->items().size(), 30);

        hidden->show();
        QTRY_COMPARE(hiddenLoads.count(), 1);
        QCOMPARE(hidden->items().size(), 31);
        QCOMPARE(bar->value(), place);
        // Waits until the reload has fully ended and then counts again, so a second load set off
        // by the other notices would be caught.
        QTRY_VERIFY(!hidden->realtimeReloading());
        QCOMPARE(hiddenLoads.count(), 1);
    }

    // Shown again after a sync that changed nothing of the items, the tab takes the app's
    // catalogue as it stands: no sorting, indexing or showing the list again. A change of an
    // item is still read.
    void shownAgainAfterAnUnrelatedSyncKeepsItsList()
    {
        for (int n = 1; n <= 30; ++n)
            seedItem(n, QStringLiteral("Item %1").arg(n, 2, 10, QLatin1Char('0')), n);
        bed.sync({QStringLiteral("items"), QStringLiteral("stock_movements")});
        // Marks the sync as finished just now. Together with the pull above, this lets the page
        // work from the device's copy.
        SyncEngine::status().set(SyncStatus{}.copyWith(SyncPhase::idle, QDateTime::currentDateTime()));
        auto p = page(true, QSize(420, 500));
        QCOMPARE(p->items().size(), 30);
        // A model reset is how a list filled anew shows itself, so the count tells a reload that
        // kept the list from one that rebuilt it.
        QSignalSpy resets(p->model(), &QAbstractItemModel::modelReset);
        QSignalSpy loads(p.get(), &StockPage::itemsLoaded);
        p->hide();
        // Announces a finished sync without any change to an item while the page is hidden.
        SyncEngine::dataChanged().set(SyncEngine::dataChanged().value() + 1);
        p->show();
        // The load is still reported once when the page shows again, so waiting on itemsLoaded
        // works even when nothing was rebuilt.
        QTRY_COMPARE(loads.count(), 1);
        QTRY_VERIFY(!p->realtimeReloading());
        QCOMPARE(resets.count(), 0);
        QCOMPARE(p->items().size(), 30);

        std::optional<Row> tea = LocalDb::instance().readRow(QStringLiteral("items"), bed.itemId(1));
        QVERIFY(tea);
        // The new name sorts behind Item 30, so finding it as the last item shows that the changed
        // row was both read and sorted.
        tea->insert(QStringLiteral("name_mm"), QStringLiteral("Item 99"));
        // Written to the device's copy with no notice sent by hand: the write itself has to make
        // the visible page reload.
        LocalDb::instance().upsertRows(QStringLiteral("items"), {*tea});
        QTRY_COMPARE(loads.count(), 2);
        QTRY_VERIFY(!p->realtimeReloading());
        QCOMPARE(resets.count(), 1);
        QCOMPARE(p->items().last().value(QStringLiteral("name_mm")).toString(), QStringLiteral("Item 99"));
        // init does not touch the sync status, so it is set back here for the tests that follow.
        SyncEngine::status().set(SyncStatus{});
    }

    // An edit asked for while the first load still runs opens once the item is there.
    void openItemEditBeforeFirstLoad()
    {
        const QString id = seedItem(1, QStringLiteral("Tea"), 10);
        DevBackend::Fault slow;
        // Keeps the first load running for half a second, so the edit below is asked for while the
        // list is still empty.
        slow.delayMs = 500;
        bed.backend().injectFault(QStringLiteral("/rest/v1/items"), slow);
        // Built by hand because page() would not return until the load had ended. The request is
        // made before the page is even shown.
        auto p = std::make_unique<StockPage>(access(true), StockPage::Services{});
        p->openItemEdit(id);
        QCOMPARE(p->pendingEditItemId(), std::optional<QString>(id));
        auto shown = PageDriving::shown(std::move(p));
        ItemFormDialog* form = shownDialog<ItemFormDialog>(shown.get());
        QVERIFY(form);
        QVERIFY(form->isEdit());
        QCOMPARE(form->field(QStringLiteral("name"))->text(), QStringLiteral("Tea"));
        // The request is cleared when its form opens; otherwise a later load could open the same
        // form again.
        QVERIFY(!shown->pendingEditItemId());
        form->cancelButton()->click();
        waitOverlaysGone(shown.get());
        shown->openItemEdit(QStringLiteral("00000000-0000-4000-8000-000000000000"));
        QVERIFY(shown->pendingEditItemId());  // not loaded: stays pending, nothing opens
    }

    void printLabelFromCard()
    {
        seedItem(1, QStringLiteral("Tea"), 10);
        auto p = page();
        // The panel with the buttons exists for the unfolded card, so the card has to be unfolded
        // before unfoldedPanel is asked for.
        p->setExpanded(p->items().first().value(QStringLiteral("id")).toString());
        StockItemPanel* panel = p->unfoldedPanel();
        QVERIFY(panel);
        QSignalSpy done(p.get(), &StockPage::actionFinished);
        // The print service is shared by the tests and keeps its jobs, so labels printed earlier
        // are dropped before the comparison.
        m_print->jobs.clear();
        panel->button(QStringLiteral("printLabel"))->click();
        // Printing may finish within the click itself. In that case the signal is already recorded
        // and must not be waited for.
        QVERIFY(!done.isEmpty() || done.wait(5000));
        QCOMPARE(m_print->jobs, QStringList{QStringLiteral("label_885001")});
    }

    // At 1366x768 the summary, search and filters scroll away with the cards, so the whole
    // height shows cards; a new search then starts the list at its top with the search box back.
    void headerScrollsAwayWithTheCards_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("800x600") << QSize(800, 600);
    }
    void headerScrollsAwayWithTheCards()
    {
        QFETCH(QSize, size);
        for (int i = 1; i <= 30; ++i)
            seedItem(i, QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')), i);
        auto p = page(true, size);
        QCOMPARE(p->items().size(), 30);
        // Counted with the header in view, as the figure the scrolled list is measured against.
        const int atTop = wholeCardsShown(p.get());
        QVERIFY(searchBottom(p.get()) > 0);
        turnWheel(p.get(), -8);
        QVERIFY2(searchBottom(p.get()) <= 0, "the search box scrolled away");
        const int scrolled = wholeCardsShown(p.get());
        // At least three more whole cards must fit once the header has gone. Moving the header out
        // and leaving its space empty would not pass.
        QVERIFY2(scrolled >= atTop + 3,
                 qPrintable(QStringLiteral("%1 cards at the top, %2 scrolled").arg(atTop).arg(scrolled)));
        turnWheel(p.get(), 20);  // back up: the header comes back above the first card
        QVERIFY(searchBottom(p.get()) > 0);
        // indexAt takes viewport coordinates. Twenty notches up are more than the eight turned
        // down, so the list stands at its start and row 0 lies under the point.
        QCOMPARE(p->listView()->indexAt(QPoint(20, 20)).row(), 0);

        turnWheel(p.get(), -12);
        // Matches Item 10 to Item 19, ten items. Item 01 has a 0 after the space and stays out.
        // The small "i" also shows that case does not count.
        p->setSearchText(QStringLiteral("item 1"));
        QTRY_COMPARE(p->filteredItems().size(), 10);
        // The list gets shorter while it is scrolled down, so this checks that it goes back to the
        // start and does not stay at a place that no longer fits.
        QTRY_VERIFY(searchBottom(p.get()) > 0);
        QCOMPARE(p->listView()->verticalScrollBar()->value(), 0);
        QVERIFY(p->rect().contains(p->searchBox()->mapTo(p.get(), QPoint(0, 0))));
    }

    // The folded card's right column: the brand, "SELL " and the price, the expiry warning,
    // each in its own pill and colour; the brand stays when the item also has an expiry pill.
    void cardPillsShowBrandPriceAndExpiry_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("brand");
        QTest::addColumn<int>("expiresIn");  // days; 999: no expiry date
        QTest::addColumn<QStringList>("pills");
        // %1: the price as money.
        QTest::newRow("brand and expiry") << "en" << "Shwe" << 5 << QStringList{"SHWE", "SELL %1", "5d left"};
        // A date one day back gives the Expired text, not a negative count of days.
        QTest::newRow("expired, no brand") << "en" << "" << -1 << QStringList{"SELL %1", "Expired"};
        // A date 31 days ahead is too far off for an expiry pill. The brand is stored in small
        // letters and must be shown in capitals.
        QTest::newRow("brand only") << "en" << "coca cola" << 31 << QStringList{"COCA COLA", "SELL %1"};
        QTest::newRow("neither") << "en" << "" << 999 << QStringList{"SELL %1"};
        // An item that expires today still shows a count, of 0 days, and not the expired text.
        QTest::newRow("my, brand and expiry") << "my" << "Shwe" << 0 << QStringList{"SHWE", "ရောင်းဈေး %1", "0 ရက်လိုသေးသည်"};
    }
    void cardPillsShowBrandPriceAndExpiry()
    {
        QFETCH(QString, lang);
        QFETCH(QString, brand);
        QFETCH(int, expiresIn);
        QFETCH(QStringList, pills);
        PageDriving::setLanguage(lang);
        QJsonObject more{{"sale_price", 1500}};
        if (!brand.isEmpty())
            more.insert(QStringLiteral("brand"), brand);
        // The date is worked out from today, so the expected number of days holds whenever the
        // test runs.
        if (expiresIn != 999)
            more.insert(QStringLiteral("expiry_date"), F::date(QDate::currentDate().addDays(expiresIn)));
        seedItem(1, QStringLiteral("Tea leaf"), 10, more);
        auto p = page(true, QSize(420, 860));
        const QModelIndex index = p->model()->index(0);
        const auto shown = index.data(CardRoles::PillsRole).value<QList<CardPill>>();
        QStringList texts;
        for (const CardPill& pill : shown)
            texts << pill.text;
        // The expected texts take the price in the app's own money format, so they follow it when
        // it changes. Texts without %1 stay as they are.
        for (QString& pill : pills)
            pill = pill.arg(F::mmk(1500));
        QCOMPARE(texts, pills);

        // Painted: each pill inside the card, one under the other, in its own colour.
        CardListView* list = p->listView();
        const QRect item = list->visualRect(index);
        // Takes the pixels that were really painted. The texts above come from the model and would
        // be right even if the pills were drawn wrongly or not at all.
        const QImage shot = list->viewport()->grab().toImage();
        QRect previous;
        for (int i = 0; i < shown.size(); ++i) {
            const QRect r = list->cardDelegate()->pillRect(item, index, i);
            QVERIFY(CardDelegate::cardRect(item).contains(r));
            // On the first round previous is still an empty rectangle, which intersects nothing,
            // so the check begins to bite with the second pill.
            QVERIFY(!r.intersects(previous));
            previous = r;
            // The pill's text is its most saturated colour.
            QColor strongest(Qt::white);
            // Smoothed letter edges are a mix of text and background, so no pixel need have the
            // exact colour. The scan starts from white, with saturation 0, and keeps the strongest
            // tint it meets.
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (shot.pixelColor(x, y).hslSaturation() > strongest.hslSaturation())
                        strongest = shot.pixelColor(x, y);
            // Hues lie on a circle of 360 degrees. For 355 and 5 the plain gap is 350, and the
            // smaller of 350 and 10 is the true distance, which is below 25.
            const int hueGap = std::abs(strongest.hslHue() - shown[i].color.hslHue()) % 360;
            QVERIFY2(std::min(hueGap, 360 - hueGap) < 25, qPrintable(shown[i].text));
        }
    }

    // The form's field labels are shown whole (the long wholesale ones wrap above their
    // fields), in both languages, on a phone and at 800x600.
    void formLabelsShownWhole_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        QTest::newRow("en phone") << "en" << QSize(360, 760);
        QTest::newRow("my phone") << "my" << QSize(360, 760);
        QTest::newRow("en 800x600") << "en" << QSize(800, 600);
        QTest::newRow("my 800x600") << "my" << QSize(800, 600);
    }
    void formLabelsShownWhole()
    {
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        PageDriving::setLanguage(lang);
        auto p = page(true, size);
        QCoro::Task<> add = p->addItem();
        ItemFormDialog* form = shownDialog<ItemFormDialog>(p.get());
        QVERIFY(form);
        QTest::qWait(300);
        // Faults are gathered and not checked one by one, so a failure names all cut labels at
        // once and the screenshot and the closing of the form still take place.
        QStringList cut;
        for (QLineEdit* edit : form->findChildren<QLineEdit*>()) {
            const AppInputDecoration* decoration = AppInputDecoration::of(edit);
            // Fields without the decoration have no such label, and fields hidden in the form have
            // no useful width. Fields merely scrolled out of view still count as visible here and
            // are measured.
            if (!decoration || !edit->isVisibleTo(form))
                continue;
            // The text is measured with the size and weight the label is drawn in; the font of the
            // typed text would give another width.
            QFont font = edit->font();
            font.setPixelSize(AppInputDecoration::kLabelPixelSize);
            font.setWeight(QFont::DemiBold);
            // From the width go a fixed 26 and another 26 for each icon. A field 200 wide with
            // both icons leaves 200 - 78 = 122 for the label.
            const int room = edit->width() - 26 - (decoration->hasPrefixIcon() ? 26 : 0) - (decoration->hasSuffixIcon() ? 26 : 0);
            if (QFontMetrics(font).horizontalAdvance(decoration->labelText()) > room)
                cut << edit->objectName() + QStringLiteral(": ") + decoration->labelText();
        }
        // The loop above knows the decorated line edits; this adds the other texts of the form
        // that do not fit.
        for (const QString& fault : TextFit::clipped(form))
            cut << fault;
        form->scrollArea()->ensureWidgetVisible(form->field(QStringLiteral("wholesalePercent")));
        saveScreenshot(p.get(), QStringLiteral("stock_form_labels_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
        form->cancelButton()->click();
        runTask(std::move(add));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    // The Stock tab and an unfolded card with a brand and an expiry, in English and Myanmar,
    // light and dark, at 1366x768 and 800x600: at the top and scrolled on; then the card's label
    // printed, a long Myanmar name over a barcode too fine for a label printer, with its warning.
    void stockTabShots()
    {
        // Its id is kept because this card is unfolded later for the label. The long name and the
        // barcode with letters are chosen to strain the label's layout.
        const QString labelled = seedItem(1, QStringLiteral("လက်ဖက်ရည်ခြောက် အထူးကောင်း ရွှေလက်ဖက် ပိုက်ဆံအိတ်ထုပ် ကြီး"), 30,
                 {{"brand", "Shwe"}, {"pack_size", 12}, {"pack_unit", "box"}, {"unit", "pc"},
                  {"barcode", "ITEM-0001-BLUE-XL"}, {"expiry_date", F::date(QDate::currentDate().addDays(5))}});
        seedItem(2, QStringLiteral("Cola"), 3, {{"brand", "Coca Cola"}, {"expiry_date", F::date(QDate::currentDate().addDays(-2))}});
        seedItem(3, QStringLiteral("Dried fish"), 0, {{"category", "Snacks"}, {"sub_category", "Fish"}});
        for (int i = 4; i < 24; ++i)
            seedItem(i, QStringLiteral("Item %1").arg(i), i * 3);
        // Two themes, two languages and two sizes make eight rounds of four pictures. The tag in
        // the file name keeps a round from overwriting another's pictures.
        for (const bool dark : {false, true}) {
            useTheme(dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault());
            for (const char* lang : {"en", "my"}) {
                PageDriving::setLanguage(QLatin1String(lang));
                for (const QSize size : {QSize(1366, 768), QSize(800, 600)}) {
                    const QString tag = QStringLiteral("%1_%2x%3%4").arg(QLatin1String(lang)).arg(size.width()).arg(size.height())
                                            .arg(dark ? "_dark" : "");
                    // A new page for each round, opened after theme and language are set, so
                    // nothing scrolled or unfolded is carried over.
                    auto p = page(true, size);
                    saveScreenshot(p.get(), QStringLiteral("stock_tab_top_%1").arg(tag));
                    turnWheel(p.get(), -6);
                    saveScreenshot(p.get(), QStringLiteral("stock_tab_scrolled_%1").arg(tag));
                    // More notches up than were turned down, so the list is back at its start
                    // before the first card is unfolded.
                    turnWheel(p.get(), 20);
                    p->setExpanded(p->items().first().value(QStringLiteral("id")).toString());
                    QTest::qWait(100);
                    saveScreenshot(p.get(), QStringLiteral("stock_item_card_%1").arg(tag));
                    p->setExpanded(labelled);
                    QTest::qWait(100);
                    QSignalSpy printed(p.get(), &StockPage::actionFinished);
                    p->unfoldedPanel()->button(QStringLiteral("printLabel"))->click();
                    QVERIFY(!printed.isEmpty() || printed.wait(5000));
                    // The message can come a moment after the action has ended. Without this wait
                    // the picture might be taken before the warning shows.
                    QTRY_VERIFY(!PageDriving::barText(p.get()).isEmpty());
                    QTest::qWait(300);
                    saveScreenshot(p.get(), QStringLiteral("stock_label_warning_%1").arg(tag));
                }
            }
        }
        // The service has collected a label from every round. The last one is drawn as a picture
        // of its own, because the page's screenshots do not show the printed paper.
        PdfPages label(PdfPages::readFile(m_print->outputs.last()));
        label.render(0, 600).save(QDir(testOutputDir()).filePath(QStringLiteral("stock_label_page.png")));
        useTheme(AppThemeSettings::lightDefault());
    }

    void screenshots()
    {
        // One free text field and one required choice, so the form's pictures show both kinds.
        // init clears them again before the next test.
        CustomFieldService::notifier().set(
            {stockPageDef(QStringLiteral("size"), QStringLiteral("Size"), QStringLiteral("အရွယ်အစား"), QStringLiteral("text")),
             stockPageDef(QStringLiteral("grade"), QStringLiteral("Grade"), QStringLiteral("အဆင့်"), QStringLiteral("select"),
                          {QStringLiteral("A"), QStringLiteral("B")}, true)});
        seedItem(1, QStringLiteral("လက်ဖက်ရည်ခြောက်"), 30,
                 {{"brand", "Shwe"}, {"pack_size", 12}, {"pack_unit", "box"}, {"unit", "pc"}, {"note", "Top shelf"},
                  {"custom_fields", QJsonObject{{"size", "500g"}, {"grade", "A"}}}});
        seedItem(2, QStringLiteral("Cola"), 3, {{"expiry_date", F::date(QDate::currentDate().addDays(5))}});
        seedItem(3, QStringLiteral("Dried fish"), 0, {{"category", "Snacks"}, {"sub_category", "Fish"}});
        for (int i = 4; i < 14; ++i)
            seedItem(i, QStringLiteral("Item %1").arg(i), i * 3);
        // Four of the eight combinations: both languages are taken as light phone and as dark
        // desktop. That shows each theme, language and size without doubling the number of
        // pictures.
        for (const auto& [lang, dark, desktop] : {std::tuple{"en", false, false}, std::tuple{"my", true, true},
                                                  std::tuple{"en", true, true}, std::tuple{"my", false, false}}) {
            PageDriving::setLanguage(QLatin1String(lang));
            useTheme(dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault());
            const QString tag = QStringLiteral("%1_%2_%3").arg(QLatin1String(lang), dark ? "dark" : "light", desktop ? "desktop" : "phone");
            for (const bool admin : {true, false}) {
                auto p = page(admin, desktop ? QSize(1366, 768) : QSize(420, 860));
                saveScreenshot(p.get(), QStringLiteral("stock_list_folded_%1_%2").arg(admin ? "admin" : "staff", tag));
                p->setExpanded(p->items().first().value(QStringLiteral("id")).toString());
                QTest::qWait(50);
                saveScreenshot(p.get(), QStringLiteral("stock_list_unfolded_%1_%2").arg(admin ? "admin" : "staff", tag));
                // Staff get the folded and unfolded list alone; the dialogs are pictured for the
                // admin.
                if (!admin)
                    continue;
                QCoro::Task<> add = p->addItem();
                ItemFormDialog* form = shownDialog<ItemFormDialog>(p.get());
                PageDriving::typeInto(form->field(QStringLiteral("sell")), QStringLiteral("1000"));
                QTest::qWait(300);
                saveScreenshot(p.get(), QStringLiteral("stock_form_add_%1").arg(tag));
                // The form is longer than its window, so the part to be pictured is scrolled into
                // view first.
                form->scrollArea()->ensureWidgetVisible(form->field(QStringLiteral("packSize")));
                saveScreenshot(p.get(), QStringLiteral("stock_form_pack_%1").arg(tag));
                form->scrollArea()->ensureWidgetVisible(form->noteEdit());
                saveScreenshot(p.get(), QStringLiteral("stock_form_custom_%1").arg(tag));
                // The same closing steps follow the form and the adjust dialog: cancel, run the
                // action to its end, then wait for the overlay to go. A dialog still fading out
                // would otherwise appear in the next picture.
                form->cancelButton()->click();
                runTask(std::move(add));
                waitOverlaysGone(p.get());
                QCoro::Task<> edit = p->editItem(p->items().first());
                QVERIFY(shownDialog<ItemFormDialog>(p.get()));
                // Gives the dialog 300 ms to open and settle, so the picture does not catch it
                // half way.
                QTest::qWait(300);
                saveScreenshot(p.get(), QStringLiteral("stock_form_edit_%1").arg(tag));
                shownDialog<ItemFormDialog>(p.get())->cancelButton()->click();
                runTask(std::move(edit));
                waitOverlaysGone(p.get());
                QCoro::Task<> adjust = p->adjustStock(p->items().first());
                StockAdjustDialog* dialog = shownDialog<StockAdjustDialog>(p.get());
                // Typed for the picture only. The dialog is cancelled below, so no stock is
                // changed for the later rounds.
                PageDriving::typeInto(dialog->qtyEdit(), QStringLiteral("24"));
                QTest::qWait(300);
                saveScreenshot(p.get(), QStringLiteral("stock_adjust_%1").arg(tag));
                dialog->cancelButton()->click();
                runTask(std::move(adjust));
                waitOverlaysGone(p.get());
                QCoro::Task<> restock = p->addToRestockList(p->items().first());
                RestockAddDialog* restockDialog = shownDialog<RestockAddDialog>(p.get());
                QVERIFY(restockDialog);
                QTest::qWait(300);
                saveScreenshot(p.get(), QStringLiteral("stock_restock_add_%1").arg(tag));
                // Closed through its overlay, which ends the waiting action without adding
                // anything by a button press.
                qobject_cast<ModalOverlay*>(restockDialog->parentWidget())->close();
                runTask(std::move(restock));
                waitOverlaysGone(p.get());
            }
        }
    }
};

TOLVANE_TEST_MAIN(TstStockPage)
#include "tst_stock_page.moc"
