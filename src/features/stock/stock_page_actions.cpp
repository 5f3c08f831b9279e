/*
 * Runs the actions a member takes on catalogue items: run() turns a card's action key into a
 * coroutine and launch() starts it, refusing a second start while the same action on the same item
 * is still going. The actions that change an item ask or pick first, then write, report in a
 * transient bar and have the page load again through init(). Add and delete also change the shared
 * list state before that load, so the cards follow at once. The page can be destroyed during any
 * wait, so code that still needs it afterwards tests a QPointer first.
 */
#include "features/stock/stock_page_actions.h"

#include "core/services/custom_field_service.h"
#include "core/services/shop_profile_service.h"
#include "data/db.h"
#include "data/db_query.h"
#include "data/offline_setup.h"
#include "data/offline_writes.h"
#include "features/stock/barcode_label_service.h"
#include "features/stock/item_form_dialog.h"
#include "features/stock/item_import_flow.h"
#include "features/stock/price_history_sheet.h"
#include "features/stock/restock_add_dialog.h"
#include "features/stock/stock_adjust_dialog.h"
#include "features/stock/stock_list_state.h"
#include "features/stock/stock_page.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "shop/catalogue/item_row.h"
#include "shop/catalogue/stock_item_actions.h"
#include "shop/stock/stock_item_card.h"
#include "widgets/confirm_dialog.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QPointer>

namespace {

// Shared by add, edit and restock for a write that was queued; adjustStock has its own wording for
// that case.
const Tx kStockPageSavedOnDevice{"Saved on this device - will sync when back online",
                        "ဒီဖုန်းထဲမှာ သိမ်းထားပါပြီ - အင်တာနက် ပြန်ရရင် sync လုပ်ပါမည်"};

// The words from OfflineSetup are appended to both languages unchanged, so only the prefix is
// translated. With the prefix "Add item error: " the English text is that prefix followed directly
// by the words, which is why prefixes end in a space.
Tx stockPageWorded(const Tx& prefix, const std::exception_ptr& error)
{
    const QString words = OfflineSetup::readableError(error);
    return Tx(prefix.en + words, prefix.my + words);
}

// Same joining as stockPageWorded, but the words come from UiGuard::word instead of
// OfflineSetup::readableError. Delete and photo failures use this one.
Tx stockPageRawText(const Tx& prefix, const std::exception_ptr& error)
{
    const QString words = UiGuard::word(error);
    return Tx(prefix.en + words, prefix.my + words);
}

// A null or absent name_mm gives "-", so the delete question and the restock messages always have
// something to put in the sentence.
QString stockPageName(const Row& item)
{
    const QJsonValue v = item.value(QStringLiteral("name_mm"));
    return v.isNull() || v.isUndefined() ? QStringLiteral("-") : RowValue::text(v);
}

}  // namespace

// Being a child of the page, this object is deleted with it, so a QPointer to this object also
// tells whether m_page may still be used. The state is held by reference: an upsert or remove here
// changes the very list the page shows.
StockPageActions::StockPageActions(StockPage* page, StockListState& state) : QObject(page), m_page(page), m_state(state) {}

// Starts an action unless its key is already in m_busy. A refused press returns before anything is
// started, so it emits no finished() of its own. Exceptions that leave the action end up with
// UiGuard, under the "Error: " prefix.
void StockPageActions::launch(const QString& busyKey, std::function<QCoro::Task<>()> action)
{
    if (m_busy.contains(busyKey))
        return;  // one write per press
    m_busy.insert(busyKey);
    QPointer<StockPageActions> self(this);
    UiGuard::launch(m_page, Tx{"Error: ", "အမှား: "}, [self, busyKey, action]() -> QCoro::Task<> {
        // A destructor frees the key, so it happens on a normal end, an early co_return and an
        // exception alike; otherwise one failure would leave that action blocked for the item. The
        // key is removed before finished() is emitted, so a slot that starts the same action again
        // is not refused.
        struct Release {
            QPointer<StockPageActions> actions;
            QString key;
            ~Release()
            {
                if (actions) {
                    actions->m_busy.remove(key);
                    emit actions->finished();
                }
            }
        } release{self, busyKey};
        // The action is called only once release exists, so a throw from the call itself also
        // frees the key. Locals are destroyed in reverse order: the action's task goes first, then
        // the key is freed.
        QCoro::Task<> run = action();
        co_await std::move(run);
    });
}

// An unknown key does nothing. The lambdas capture the row by copy, because the action outlives
// this call and a reload may replace the caller's row meanwhile.
void StockPageActions::run(const QString& key, const Row& item)
{
    const QString id = ItemRow::id(item);
    // The key joins action and item: editing item 42 gives "edit:42", which blocks a second edit
    // of 42 but neither "adjust:42" nor "edit:43". The two stock movement keys skip launch(),
    // since they only hand the item to another tab.
    const QString busy = key + QLatin1Char(':') + id;
    if (key == QLatin1String("edit"))
        launch(busy, [this, item] { return editItem(item); });
    else if (key == QLatin1String("photo"))
        launch(busy, [this, item] { return changePhoto(item); });
    else if (key == QLatin1String("adjust"))
        launch(busy, [this, item] { return adjustStock(item); });
    else if (key == QLatin1String("priceHistory"))
        launch(busy, [this, item] { return showPriceHistory(item); });
    else if (key == QLatin1String("stockIn"))
        m_page->openStockMovement(item, true);
    else if (key == QLatin1String("stockOut"))
        m_page->openStockMovement(item, false);
    else if (key == QLatin1String("restock"))
        launch(busy, [this, item] { return addToRestockList(item); });
    else if (key == QLatin1String("printLabel"))
        launch(busy, [this, item] { return printLabel(item); });
    else if (key == QLatin1String("delete"))
        launch(busy, [this, item] { return deleteItem(item); });
}

QCoro::Task<> StockPageActions::addItem()
{
    QPointer<StockPageActions> self(this);
    ItemFormDialog::Options options;
    options.categories = m_state.categories();
    options.suppliers = m_state.suppliers();
    options.supplierNames = m_state.supplierNames();
    options.defaultAlertQty = m_page->defaultAlertQty();
    // "ALL" is the filter's value for no category, not a category an item can have, so the form
    // then starts without one. Any other filter value is preselected for the new item.
    if (m_state.category() != QLatin1String("ALL"))
        options.initialCategory = m_state.category();
    options.initialSubCategory = m_state.subCategory();
    options.canSeeCost = m_page->canSeeCostPrices();
    options.customDefs = CustomFieldService::notifier().value();
    options.shopWholesalePercent = ShopProfileService::notifier().value().defaultWholesalePercent;
    QCoro::Task<std::optional<ItemFormResult>> form = showItemFormDialog(m_page, std::move(options));
    const std::optional<ItemFormResult> result = co_await std::move(form);
    // A cancelled form gives no result. The self test has to come after the wait, since the page
    // may have closed while the form was open.
    if (!result || !self)
        co_return;
    StockItemActions::Added added;
    try {
        QCoro::Task<StockItemActions::Added> write = StockItemActions::addItem(*result);
        added = co_await std::move(write);
    } catch (...) {
        // A duplicate barcode gets its own text in place of the general error. The handler only
        // reports and ends the coroutine, as C++ allows no co_await inside a catch block.
        const std::exception_ptr failure = std::current_exception();
        if (self)
            say(StockItemActions::isDuplicateBarcode(failure)
                    ? StockItemActions::duplicateBarcodeText()
                    : stockPageWorded(Tx{"Add item error: ", "ပစ္စည်းထည့် ချို့ယွင်းချက်: "}, failure),
                true);
        co_return;
    }
    if (!self)
        co_return;
    // The new row goes into the state first, so its card can appear without waiting for the
    // category rebuild and the reload below.
    m_state.upsert(added.row);
    emit itemsChanged();
    // A queued item has not reached the server yet, so the rebuild is left out. When it does run,
    // it is awaited before init(), so the reload starts after it has ended.
    if (!added.queued) {
        QCoro::Task<> rebuild = StockItemActions::rebuildCategories(QStringLiteral("stock.rebuildCategories.add"));
        co_await std::move(rebuild);
    }
    if (!self)
        co_return;
    // A warning takes the place of both ordinary messages, the queued one included, and is shown
    // as a failure although the item was added.
    if (added.warning)
        say(*added.warning, true);
    else
        say(added.queued ? kStockPageSavedOnDevice : Tx{"Item added", "ပစ္စည်း ထည့်ပြီးပါပြီ"});
    QCoro::Task<> reload = m_page->init();
    co_await std::move(reload);
}

// The row is taken by value, so the coroutine owns a copy it can fill in and still has after the
// form closes. Nothing is put into the list state here; the changed card comes from the reload at
// the end.
QCoro::Task<> StockPageActions::editItem(Row item)
{
    // The form shows the default alert for an item without one of its own; the edit compares
    // against what the form showed.
    if (const QJsonValue alert = item.value(QStringLiteral("alert_qty")); alert.isNull() || alert.isUndefined())
        item.insert(QStringLiteral("alert_qty"), m_page->defaultAlertQty());
    QPointer<StockPageActions> self(this);
    // Read once and used for both the form and the write, so the custom fields are compared with
    // the definitions the form was built from, even if the notifier's value changes while it is
    // open.
    const QList<CustomFieldDef> defs = CustomFieldService::notifier().value();
    ItemFormDialog::Options options;
    options.item = item;
    options.categories = m_state.categories();
    options.suppliers = m_state.suppliers();
    options.supplierNames = m_state.supplierNames();
    options.defaultAlertQty = m_page->defaultAlertQty();
    options.canSeeCost = m_page->canSeeCostPrices();
    options.customDefs = defs;
    options.shopWholesalePercent = ShopProfileService::notifier().value().defaultWholesalePercent;
    QCoro::Task<std::optional<ItemFormResult>> form = showItemFormDialog(m_page, std::move(options));
    const std::optional<ItemFormResult> result = co_await std::move(form);
    if (!result || !self)
        co_return;
    StockItemActions::Edited edited;
    try {
        QCoro::Task<StockItemActions::Edited> write = StockItemActions::editItem(item, *result, m_page->canSeeCostPrices(), defs);
        edited = co_await std::move(write);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            say(StockItemActions::isDuplicateBarcode(failure)
                    ? StockItemActions::duplicateBarcodeText()
                    : stockPageWorded(Tx{"Update error: ", "အပ်ဒိတ် ချို့ယွင်းချက်: "}, failure),
                true);
        co_return;
    }
    // This runs before the self test, so the categories are rebuilt even when the page was closed
    // during the write. Only the message and the reload need the page.
    if (!edited.result.queued) {
        QCoro::Task<> rebuild = StockItemActions::rebuildCategories(QStringLiteral("stock.rebuildCategories.edit"));
        co_await std::move(rebuild);
    }
    if (!self)
        co_return;
    say(edited.result.queued ? kStockPageSavedOnDevice : Tx{"Item updated", "ပစ္စည်း အပ်ဒိတ်လုပ်ပြီးပါပြီ"});
    QCoro::Task<> reload = m_page->init();
    co_await std::move(reload);
}

QCoro::Task<> StockPageActions::importItems()
{
    QPointer<StockPageActions> self(this);
    // The message is the last load's own failure if one is recorded, otherwise a note that the
    // items are still loading.
    if (!m_state.itemsLoadSucceeded()) {
        // Without the items, every existing item would look new and be imported again.
        say(m_state.itemsLoadFailure() ? QString(*m_state.itemsLoadFailure())
                               : QString(Tx{"The items are still loading - try again in a moment",
                                            "ပစ္စည်းစာရင်း ဖွင့်နေဆဲပါ - ခဏနေမှ ထပ်စမ်းပါ"}),
            true);
        co_return;
    }
    QCoro::Task<int> importing = ItemImportFlow::run(m_page, m_page->defaultAlertQty(), m_state.items());
    const int added = co_await std::move(importing);
    // The flow returns how many items were added; with 0 the list is left as it is and no reload
    // is made.
    if (added > 0 && self) {
        QCoro::Task<> reload = m_page->init();
        co_await std::move(reload);
    }
}

QCoro::Task<> StockPageActions::deleteItem(Row item)
{
    QPointer<StockPageActions> self(this);
    const QString name = stockPageName(item);
    ConfirmDialog::Question question;
    question.title = Tx{"Delete Item?", "ပစ္စည်း ဖျက်မလား?"};
    question.message = Tx(QStringLiteral("This will remove ") + name + QStringLiteral(" from the stock list.\n\n") +
                              QStringLiteral("Movement history won't be deleted - the item will just be hidden, not hard-deleted from the database."),
                          name + QStringLiteral(" ကို stock list ထဲက ဖျောက်မယ်။\n\n") +
                              QStringLiteral("Movement history မပျက်အောင် database ကနေ hard delete မလုပ်ဘဲ hidden လုပ်ထားမယ်။"));
    question.confirm = Tx{"Delete", "ဖျက်ရန်"};
    question.destructive = true;
    QCoro::Task<bool> ask = ConfirmDialog::ask(m_page, question);
    // The wait is the left operand of ||, so the answer arrives before self is tested; swapping
    // the two would test the page before the question was even shown.
    if (!co_await std::move(ask) || !self)
        co_return;
    const QString id = ItemRow::id(item);
    try {
        // Deleting is an update that sets is_deleted on the item, so the row stays and its
        // movement history keeps an item to refer to.
        QCoro::Task<WriteResult> write = OfflineWrites::updateItem(id, QJsonObject{{"is_deleted", true}});
        co_await std::move(write);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            say(stockPageRawText(Tx{"Delete error: ", "ဖျက် ချို့ယွင်းချက်: "}, failure), true);
        co_return;
    }
    if (!self)
        co_return;
    // The card is taken out only after the write has succeeded; a failure returns above and leaves
    // the list untouched.
    m_state.remove(id);
    emit itemsChanged();
    say(Tx{"Item deleted", "ပစ္စည်း ဖျက်ပြီးပါပြီ"});
    QCoro::Task<> reload = m_page->init();
    co_await std::move(reload);
}

QCoro::Task<> StockPageActions::adjustStock(Row item)
{
    QPointer<StockPageActions> self(this);
    // The quantity is read from the row before the dialog opens, and the plan is made from that
    // same number, so the change is measured against what the member was shown.
    const double current = StockItemCard::qty(item);
    QCoro::Task<std::optional<StockAdjustDialog::Answer>> ask = StockAdjustDialog::ask(m_page, current);
    const std::optional<StockAdjustDialog::Answer> answer = co_await std::move(ask);
    if (!answer || !self)
        co_return;
    const StockItemActions::AdjustPlan plan = StockItemActions::planAdjust(current, answer->newQty);
    const Tx adjustError{"Adjust error: ", "ချိန်ညှိ ချို့ယွင်းချက်: "};
    // Only the write kind gets past this switch. None ends silently, invalid is reported as an
    // error, and unchanged tells the member the quantity stays as it was.
    switch (plan.kind) {
    case StockItemActions::AdjustPlan::Kind::none:
        co_return;
    case StockItemActions::AdjustPlan::Kind::invalid:
        say(Tx(adjustError.en + QStringLiteral("the new quantity is too large"),
               adjustError.my + QStringLiteral("အရေအတွက် အသစ် များလွန်းပါသည်")),
            true);
        co_return;
    case StockItemActions::AdjustPlan::Kind::unchanged:
        say(StockItemActions::nothingChangedText(current));
        co_return;
    case StockItemActions::AdjustPlan::Kind::write:
        break;
    }
    WriteResult result;
    try {
        QCoro::Task<WriteResult> write = OfflineWrites::adjustStock(plan.current, ItemRow::id(item), answer->note, plan.target);
        result = co_await std::move(write);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            say(stockPageWorded(adjustError, failure), true);
        co_return;
    }
    if (!self)
        co_return;
    say(result.queued ? Tx{"Adjusted offline - will sync later", "Offline မှာ ပြင်ဆင်ပြီးပါပြီ - နောက်မှ sync လုပ်ပါမည်"}
                      : Tx{"Stock adjusted", "ပစ္စည်း ချိန်ညှိပြီးပါပြီ"});
    QCoro::Task<> reload = m_page->init();
    co_await std::move(reload);
}

QCoro::Task<> StockPageActions::changePhoto(Row item)
{
    QPointer<StockPageActions> self(this);
    const QString file = ItemFormDialog::pickImage(m_page);
    // The picker returns its path directly rather than through a task, yet the page is still
    // tested after it. An empty path means no file was chosen and ends the action without a
    // message.
    if (file.isEmpty() || !self)
        co_return;
    StockItemActions::PhotoChanged changed;
    try {
        QCoro::Task<StockItemActions::PhotoChanged> write = StockItemActions::changePhoto(item, file);
        changed = co_await std::move(write);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            say(stockPageRawText(Tx{"Photo error: ", "ဓာတ်ပုံ ချို့ယွင်းချက်: "}, failure), true);
        co_return;
    }
    // When the service reports that nothing changed, there is neither a message nor a reload.
    if (!self || changed.nothing)
        co_return;
    say(changed.message);
    QCoro::Task<> reload = m_page->init();
    co_await std::move(reload);
}

// Nothing after the wait touches the page or this object, so no QPointer is needed here; the same
// holds for printLabel.
QCoro::Task<> StockPageActions::showPriceHistory(Row item)
{
    QCoro::Task<> sheet = PriceHistorySheet::show(m_page, item, m_page->canSeeCostPrices(), m_state.supplierNames());
    co_await std::move(sheet);
}

QCoro::Task<> StockPageActions::addToRestockList(Row item)
{
    QPointer<StockPageActions> self(this);
    const QString name = stockPageName(item);
    const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
    const QString id = ItemRow::id(item);
    try {
        DbQuery query = Db::from(QStringLiteral("restock_items")).select(QStringLiteral("id"));
        // Only lines not yet done count. An item whose earlier restock line is done can be added
        // again, while an open one ends the action before the dialog is shown.
        query.eq(QStringLiteral("item_id"), id).eq(QStringLiteral("is_done"), false);
        const Rows open = co_await query;
        if (!self)
            co_return;
        if (!open.isEmpty()) {
            say(Tx(quoted + QStringLiteral(" is already on the restock list"), quoted + QStringLiteral(" က မှာယူစာရင်းထဲ ရှိပြီးသားပါ")));
            co_return;
        }
    } catch (...) {
        // The check failing does not stop the member from adding the line.
    }
    if (!self)
        co_return;
    QCoro::Task<std::optional<RestockAddDialog::Answer>> ask = RestockAddDialog::ask(m_page, name);
    const std::optional<RestockAddDialog::Answer> answer = co_await std::move(ask);
    if (!answer || !self)
        co_return;
    // Fields left blank are not set, so the line keeps its defaults for them. A typed quantity of
    // "3" is stored as the number 3, and an empty one is never parsed.
    RestockLine line;
    line.name = name;
    if (!id.isEmpty())
        line.itemId = id;
    if (!answer->qty.isEmpty())
        line.qty = F::asDouble(answer->qty);
    if (!answer->note.isEmpty())
        line.note = answer->note;
    RestockAdded added;
    try {
        QCoro::Task<RestockAdded> write = OfflineWrites::addRestockItems({line});
        added = co_await std::move(write);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            say(OfflineSetup::readableError(failure), true);
        co_return;
    }
    if (!self)
        co_return;
    // No init() follows: a restock line was written, not an item, so the cards have nothing new to
    // show.
    say(added.result.queued ? kStockPageSavedOnDevice
                            : Tx(quoted + QStringLiteral(" added to the restock list"), quoted + QStringLiteral(" ကို မှာယူစာရင်းသို့ ထည့်ပြီးပါပြီ")));
}

QCoro::Task<> StockPageActions::printLabel(Row item)
{
    QCoro::Task<> print = BarcodeLabelService::printLabel(m_page, item);
    co_await std::move(print);
}

// The bar is shown on the page, so after a wait callers must test self before calling this.
void StockPageActions::say(const QString& text, bool failure)
{
    TransientBar::show(m_page, text, failure ? TransientBar::Kind::Failure : TransientBar::Kind::Info);
}
