#include "features/sale/sale_screen_state.h"

#include "core/services/error_reporting.h"
#include "core/services/member_session.h"
#include "core/services/stock_out_cart_count.h"
#include "data/offline_writes.h"
#include "data/table_watch.h"
#include "ground/background_run.h"
#include "ground/f.h"
#include "ground/failure_hook.h"
#include "ground/row_value.h"
#include "l10n/tx.h"
#include "platform/freed_memory.h"
#include "shop/catalogue/category_service.h"
#include "shop/catalogue/item_import_run.h"
#include "shop/catalogue/item_row.h"
#include "shop/sales/repeat_sale_plan.h"
#include "shop/sales/sale_cart.h"
#include "shop/sales/sale_screen_data.h"
#include "shop/sales/sale_sending.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const Tx kSaleStateError{"Error: ", "အမှား: "};
const Tx kSaleStateChangedAfterSending{
    "This sale was sent as receipt %1 and may already be saved as it was then; it was changed since, so it is not "
    "sent again. Put it back as it was and press CHECKOUT, or clear the cart and look for receipt %1 in Receipt History "
    "before entering the sale again.",
    "ဤအရောင်းကို ဘောက်ချာ %1 အဖြစ် ပို့ခဲ့ပြီး ထိုစဉ်ကအတိုင်း သိမ်းပြီး ဖြစ်နိုင်ပါသည်။ ထို့နောက် ပြောင်းလဲထားသဖြင့် "
    "ထပ်မပို့ပါ။ မူလအတိုင်း ပြန်ထားပြီး CHECKOUT ကို နှိပ်ပါ၊ သို့မဟုတ် cart ကို ရှင်းပြီး အရောင်းကို ပြန်မထည့်မီ "
    "Receipt History တွင် ဘောက်ချာ %1 ကို ရှာကြည့်ပါ။"};
const Tx kSaleStateFailed{"Sale could not be completed: ", "အရောင်း မပြီးမြောက်ပါ: "};
const Tx kSaleStateScansWait{"The next customer's %1 scan(s) wait for the next sale.",
                             "နောက်ဝယ်သူ၏ စကင်ဖတ်ထားသော %1 ခုကို နောက်အရောင်းအတွက် စောင့်ထားပါသည်။"};
const Tx kSaleStateBusy{"Wait until the sale in progress is finished", "လက်ရှိ အရောင်း ပြီးဆုံးသည်အထိ စောင့်ပါ"};

QString saleStateText(const Row& row, const char* column)
{
    const QJsonValue v = row.value(QLatin1String(column));
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

// Awaits task; a failure goes to error reporting under tag and no further (for the reloads
// nobody waits on, and those whose failure the screen does not show).
QCoro::Task<> saleStateReportFailure(QCoro::Task<> task, QString tag)
{
    try {
        co_await std::move(task);
    } catch (...) {
        ErrorReporting::report(tag, std::current_exception());
    }
}

// Runs action to its end; a failure goes out as failed(prefix, …) while the state is there.
QCoro::Task<> saleStateGuarded(QPointer<SaleScreenState> state, QString prefix, std::function<QCoro::Task<>()> action)
{
    std::exception_ptr error;
    try {
        co_await action();
    } catch (...) {
        error = std::current_exception();
    }
    if (error && state)
        emit state->failed(prefix, error);
}

}  // namespace

SaleScreenState::SaleScreenState(QObject* parent)
    : QObject(parent), m_memberId(MemberSession::userId()), m_drafts(m_memberId), m_held(m_memberId),
      m_cart(new SaleCart(this)), m_draftTimer(new QTimer(this)), m_realtimeDebounce(new QTimer(this))
{
    m_draftTimer->setSingleShot(true);
    m_draftTimer->setInterval(kDraftDelayMs);
    connect(m_draftTimer, &QTimer::timeout, this, [this] { saveDraft(); });
    m_realtimeDebounce->setSingleShot(true);
    m_realtimeDebounce->setInterval(kReloadDelayMs);
    connect(m_realtimeDebounce, &QTimer::timeout, this,
            [this] { saleStateReportFailure(runRealtimeReload(), QStringLiteral("stockOut.realtimeReload")); });
    connect(m_cart, &SaleCart::linesChanged, this, [this] { afterLinesChanged(); });

    // The draft is written at once, synchronously, whenever the app may be left or ended.
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                saveDraft();
        });
        connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { saveDraft(); });
    }
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { saveDraft(); });

    // The customer picker shows each customer's debt: it reads again when a sale, a payment or
    // a new customer changes them on this device.
    new TableWatch(this, {QStringLiteral("customers")}, [this] {
        saleStateReportFailure(reloadCustomers(), QStringLiteral("stockOut.reloadCustomers"));
    });
    CategoryService::changed().listen(
        this, [this](const int&) { saleStateReportFailure(reloadCategories(), QStringLiteral("stockOut.reloadCategories")); });
    // Codes no item matched wait while an import adds items, and so do the reloads its writes
    // ask for: once its writes end, the items are read again and the codes looked up in them.
    ItemImportRun::progress().listen(this, [this](const ItemImportProgress& now) {
        if (now.running || !*m_life || !(m_reloadAfterImport || hasKeptScans()))
            return;
        m_reloadAfterImport = false;
        reloadFromRealtime();
    });
    m_heldCarts = m_held.load();
}

SaleScreenState::~SaleScreenState() { close(); }

void SaleScreenState::close()
{
    if (!*m_life)
        return;
    *m_life = false;
    m_draftTimer->stop();
    m_realtimeDebounce->stop();
    saveDraft();
}

void SaleScreenState::launch(const QString& prefix, std::function<QCoro::Task<>()> action)
{
    saleStateGuarded(QPointer<SaleScreenState>(this), prefix, std::move(action));
}

bool SaleScreenState::refuseWhileProcessing()
{
    if (!m_processing)
        return false;
    emit notice(kSaleStateBusy);
    return true;
}

void SaleScreenState::keepScan(const QString& code)
{
    m_keptScans.append(code);
    releaseKeptScansIfDue();
}

void SaleScreenState::releaseKeptScansIfDue()
{
    // Scans kept through a failed checkout are the next customer's: they wait while the cart
    // still holds the sale that failed.
    if (m_keptForNextSale && !m_cart->isEmpty())
        return;
    m_keptForNextSale = false;
    if (hasKeptScans() && !m_loading && !m_processing && !itemsAboutToChange())
        emit scansKept();
}

QStringList SaleScreenState::takeKeptScans() { return std::exchange(m_keptScans, {}); }

double SaleScreenState::priceFor(const Row& item) const { return m_cart->priceFor(item); }

// ---------------------------------------------------------------------------------------------
// Loads

QCoro::Task<> SaleScreenState::loadInitialData()
{
    const std::shared_ptr<bool> self = m_life;
    const QDate today = QDate::currentDate();
    const QString category = m_selectedCategory;
    // The six reads run together; each is awaited to its end whatever the others do.
    QCoro::Task<> items = loadItemsOnly(SaleScreenData::readsDeviceCopy());
    QCoro::Task<Rows> customers = SaleScreenData::loadCustomers();
    CategoryService categoriesService;
    QCoro::Task<QStringList> categories = categoriesService.loadCategories();
    QCoro::Task<QStringList> subcategories = categoriesService.loadSubcategories(QJsonValue(category));
    QCoro::Task<Rows> suppliers = SaleScreenData::loadSuppliers();
    QCoro::Task<Rows> receipts = SaleScreenData::loadTodayReceipts(today);

    std::exception_ptr failure;
    const auto note = [&failure] {
        if (!failure)
            failure = std::current_exception();
    };
    try { co_await std::move(items); } catch (...) { note(); }
    Rows customerRows;
    try { customerRows = co_await std::move(customers); } catch (...) { note(); }
    QStringList categoryNames;
    try { categoryNames = co_await std::move(categories); } catch (...) { note(); }
    QStringList subcategoryNames;
    try { subcategoryNames = co_await std::move(subcategories); } catch (...) { note(); }
    Rows supplierRows;
    try { supplierRows = co_await std::move(suppliers); } catch (...) { supplierRows.clear(); }
    Rows receiptRows;
    try { receiptRows = co_await std::move(receipts); } catch (...) { receiptRows.clear(); }

    if (!*self)
        co_return;
    if (failure) {
        m_loading = false;
        emit changed();
        emit initialLoadFinished();
        releaseKeptScansIfDue();  // each one said not found rather than lost without a word
        std::rethrow_exception(failure);  // the launcher shows "Load error: " and the text
    }
    m_categories = categoryNames;
    m_subcategories = subcategoryNames;
    setCustomers(customerRows);
    m_suppliers = supplierRows;
    m_todayCount = int(receiptRows.size());
    qint64 total = 0;
    for (const Row& r : receiptRows)
        total += std::llround(F::asDouble(r.value(QStringLiteral("total"))));
    m_todayTotal = total;
    m_loading = false;
    emit changed();
    applyInitialItem();
    restoreDraftIfDue();
    emit initialLoadFinished();
    releaseKeptScansIfDue();  // scans made while the items were read
}

void SaleScreenState::setCustomers(const Rows& rows)
{
    m_customers = rows;
    m_customersLoaded = true;
    // A selected customer follows its fresh row (its debt, type and terms may have changed).
    if (const std::optional<Row>& customer = m_cart->customer(); customer && !m_processing) {
        const QString id = saleStateText(*customer, "id");
        for (const Row& row : m_customers) {
            if (saleStateText(row, "id") == id) {
                m_cart->setCustomer(row);
                break;
            }
        }
    }
}

QCoro::Task<> SaleScreenState::reloadCustomers()
{
    const std::shared_ptr<bool> self = m_life;
    const quint64 generation = m_customerLoads.next();
    QCoro::Task<Rows> read = SaleScreenData::loadCustomers();
    const Rows rows = co_await std::move(read);
    if (!*self || !m_customerLoads.isCurrent(generation))
        co_return;
    setCustomers(rows);
    emit customersLoaded();
}

QCoro::Task<> SaleScreenState::loadItemsOnly(bool preferLocal)
{
    const std::shared_ptr<bool> self = m_life;
    if (m_itemsLoaded) {
        // When only the stock of some items changed since the items shown were read (a sale, the
        // pull that brought the server's copy of it), those items follow: nothing is read, sorted
        // or indexed whole.
        const ItemCatalogue::Stamp since = m_itemsStamp;
        QCoro::Task<std::optional<SaleScreenData::StockUpdate>> updating = SaleScreenData::stockUpdateSince(since, preferLocal);
        const std::optional<SaleScreenData::StockUpdate> update = co_await std::move(updating);
        if (!*self)
            co_return;
        if (update && m_itemsStamp == since) {
            m_catalogue.updateStock(update->qty, update->sold);
            m_itemsStamp = update->stamp;
            afterItemsShown();
            co_return;
        }
    }
    const FreedMemory::Hold loading;  // a big shop's catalogue is built meanwhile
    QCoro::Task<SaleScreenData::Items> read = SaleScreenData::loadItems(preferLocal, true);
    SaleScreenData::Items items = co_await std::move(read);
    if (!*self)
        co_return;
    const ItemCatalogue::Stamp stamp = items.stamp;
    // What the counter looks up on every keystroke and scan is built off the UI thread.
    QCoro::Task<SaleCatalogue> building = BackgroundRun::of(
        [rows = std::move(items.rows), sold = std::move(items.sold)] { return SaleCatalogue(rows, sold); });
    SaleCatalogue catalogue = co_await std::move(building);
    if (!*self)
        co_return;
    ++m_wholeItemLoads;
    m_itemsStamp = stamp;
    showCatalogue(std::move(catalogue));
}

void SaleScreenState::showItems(const Rows& rows, const QHash<QString, double>& sold)
{
    m_itemsStamp = {};  // read by other means: the next load reads them whole
    showCatalogue(SaleCatalogue(rows, sold));
}

void SaleScreenState::showCatalogue(SaleCatalogue catalogue)
{
    FreedMemory::release(std::exchange(m_catalogue, std::move(catalogue)));  // the catalogue this one replaced
    afterItemsShown();
}

void SaleScreenState::afterItemsShown()
{
    m_itemsLoaded = true;
    ++m_itemLoads;
    emit itemsShown();
    emit itemsLoaded();
    // A draft waits for a successful load of the items and the customers (a failed load would
    // drop every line, or the customer).
    restoreDraftIfDue();
}

void SaleScreenState::reloadFromRealtime()
{
    // While an import adds items, every pause between two of them would read the whole
    // catalogue again: the items are read once, when its writes have ended. The counter's own
    // sales meanwhile are taken off the stock it checks as each is recorded.
    if (ItemImportRun::running()) {
        m_reloadAfterImport = true;
        return;
    }
    m_realtimeDebounce->start();
}

void SaleScreenState::followItemWatch(TableWatch* watch) { m_itemWatch = watch; }

bool SaleScreenState::itemsAboutToChange() const
{
    return m_realtimeRunning || m_realtimeDebounce->isActive() || (m_itemWatch && m_itemWatch->isPending()) ||
           ItemImportRun::running();
}

QCoro::Task<> SaleScreenState::runRealtimeReload()
{
    if (m_realtimeRunning) {
        m_realtimeQueued = true;
        co_return;
    }
    const std::shared_ptr<bool> self = m_life;
    m_realtimeRunning = true;
    const bool preferLocal = SaleScreenData::readsDeviceCopy();
    std::exception_ptr failure;
    try {
        do {
            m_realtimeQueued = false;
            QCoro::Task<> load = loadItemsOnly(preferLocal);
            co_await std::move(load);
        } while (*self && m_realtimeQueued);
    } catch (...) {
        failure = std::current_exception();
    }
    if (*self) {
        m_realtimeRunning = false;
        // Codes no item matched while this read was due are looked up in what it read.
        releaseKeptScansIfDue();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> SaleScreenState::reloadCategories()
{
    const std::shared_ptr<bool> self = m_life;
    CategoryService service;
    QCoro::Task<QStringList> categories = service.loadCategories();
    QCoro::Task<QStringList> subcategories = service.loadSubcategories(QJsonValue(m_selectedCategory));
    std::exception_ptr failure;
    QStringList names;
    try { names = co_await std::move(categories); } catch (...) { failure = std::current_exception(); }
    QStringList subs;
    try { subs = co_await std::move(subcategories); } catch (...) { if (!failure) failure = std::current_exception(); }
    if (failure)
        std::rethrow_exception(failure);
    if (!*self)
        co_return;
    m_categories = names;
    m_subcategories = subs;
}

QCoro::Task<> SaleScreenState::refreshItemListLight()
{
    const std::shared_ptr<bool> self = m_life;
    QCoro::Task<SaleScreenData::Items> read = SaleScreenData::loadItems(SaleScreenData::readsDeviceCopy(), false);
    const SaleScreenData::Items items = co_await std::move(read);
    if (!*self)
        co_return;
    showItems(items.rows, items.sold);
    m_itemsStamp = items.stamp;
}

void SaleScreenState::selectItem(const QString& itemId)
{
    m_pendingItemId = itemId;
    applyInitialItem();
}

void SaleScreenState::applyInitialItem()
{
    if (!m_pendingItemId)
        return;
    const int at = m_catalogue.indexOfId(*m_pendingItemId);
    if (at < 0)
        return;  // stays pending until a later first load finds it
    m_pendingItemId.reset();
    emit itemHandedOver(m_catalogue.at(at));
}

// ---------------------------------------------------------------------------------------------
// The category filter

void SaleScreenState::setCategory(const QString& category)
{
    m_selectedCategory = category;
    m_selectedSubcategory.clear();
}

void SaleScreenState::setSubcategory(const QString& subcategory) { m_selectedSubcategory = subcategory; }

void SaleScreenState::setSubcategories(const QStringList& names) { m_subcategories = names; }

QList<int> SaleScreenState::filteredItems(const QString& search) const
{
    return m_catalogue.filter(search, m_selectedCategory, m_selectedSubcategory);
}

// ---------------------------------------------------------------------------------------------
// Lines

bool SaleScreenState::addLine(const Row& item, double qty, double price, const QString& note, const std::optional<ItemPack>& pack,
                              bool priceEdited)
{
    const SaleCart::Outcome outcome = m_cart->addLine(item, qty, price, note, pack, priceEdited);
    if (!outcome.ok()) {
        emit notice(outcome.message());
        return false;
    }
    return true;
}

void SaleScreenState::setWholesaleMode(bool on)
{
    if (m_processing)
        return;
    m_cart->setWholesaleMode(on);
    emit wholesaleModeSet();
}

void SaleScreenState::removeLine(int index)
{
    if (!m_processing)
        m_cart->removeLine(index);
}

void SaleScreenState::adjustQty(int index, int delta)
{
    if (m_processing)
        return;
    const SaleCart::Outcome outcome = m_cart->adjustQty(index, delta);
    emit notice(outcome.message());
}

void SaleScreenState::repeatLastSale()
{
    if (!m_lastCustomerReceipt || m_processing)
        return;
    const QJsonArray lines = m_lastCustomerReceipt->value(QStringLiteral("lines")).toArray();
    const RepeatSalePlan plan = RepeatSalePlan::of(lines, m_catalogue, [this](const Row& item) { return priceFor(item); });
    int added = 0;
    for (const RepeatSalePlan::Add& add : plan.adds) {
        if (addLine(m_catalogue.at(add.itemIndex), add.qty, add.price, QString(), add.pack, true))
            ++added;
    }
    if (plan.skipped > 0)
        emit notice(Tx{"%1 item(s) no longer available and were skipped", "ပစ္စည်း %1 ခု မရှိတော့၍ ကျော်လိုက်ပါသည်"}.arg(plan.skipped));
    else if (added > 0)
        emit notice(Tx{"Re-added %1 item(s) to cart", "ပစ္စည်း %1 ခု cart ထဲ ပြန်ထည့်ပြီးပါပြီ"}.arg(added));
}

// ---------------------------------------------------------------------------------------------
// The customer

void SaleScreenState::chooseCustomer(const Row& customer)
{
    m_cart->setCustomer(customer);
    m_cart->setDueDateOverride(std::nullopt);
}

void SaleScreenState::clearCustomer()
{
    if (m_processing)
        return;
    ++m_customerPick;
    m_lastCustomerReceipt.reset();
    m_cart->setCustomer(std::nullopt);
    m_cart->setDueDateOverride(std::nullopt);
}

void SaleScreenState::addCreatedCustomer(const Row& customer)
{
    Rows customers = m_customers;
    customers.append(customer);
    std::stable_sort(customers.begin(), customers.end(),
                     [](const Row& a, const Row& b) { return saleStateText(a, "name") < saleStateText(b, "name"); });
    m_customers = customers;
    ++m_customerPick;
    m_lastCustomerReceipt.reset();
    m_cart->setCustomer(customer);
    m_cart->setDueDateOverride(std::nullopt);
}

QCoro::Task<> SaleScreenState::loadLastCustomerReceipt(QString customerId)
{
    const std::shared_ptr<bool> self = m_life;
    // Each pick takes a number; only the answer for the newest pick, while its customer is still
    // the one selected, is kept.
    const quint64 pick = ++m_customerPick;
    m_lastCustomerReceipt.reset();
    emit changed();
    std::optional<Row> receipt;
    if (!customerId.isEmpty()) {
        try {
            QCoro::Task<std::optional<Row>> read = SaleScreenData::lastReceiptOf(customerId);
            receipt = co_await std::move(read);
        } catch (...) {
            receipt.reset();
        }
    }
    if (!*self)
        co_return;
    const std::optional<Row>& customer = m_cart->customer();
    if (pick == m_customerPick && customer && saleStateText(*customer, "id") == customerId) {
        m_lastCustomerReceipt = receipt;
        emit changed();
    }
    emit lastReceiptSettled();
}

// ---------------------------------------------------------------------------------------------
// Drafts and held carts

void SaleScreenState::afterLinesChanged()
{
    stockOutCartCountNotifier().set(int(m_cart->lineCount()));
    m_draftTimer->start();
    // The sale that failed was cleared or held: the next one starts with the scans kept for it.
    if (m_keptForNextSale && m_cart->isEmpty() && !m_processing)
        releaseKeptScansIfDue();
}

void SaleScreenState::saveDraft()
{
    // Until the stored draft has been restored, an empty cart must not remove it.
    if (m_draftWaiting && m_cart->isEmpty())
        return;
    m_drafts.save(m_cart->snapshot());
}

void SaleScreenState::restoreDraftIfDue()
{
    if (!m_draftWaiting || !m_itemsLoaded || !m_customersLoaded)
        return;
    m_draftWaiting = false;
    if (!m_cart->isEmpty())
        return;  // the cart already holds a sale; the next save replaces the draft
    const std::optional<CartSnapshot> draft = m_drafts.load();
    if (!draft)
        return;
    const int dropped = m_cart->applySnapshot(*draft, m_catalogue.items(), m_customers);
    m_cart->setShopWholesalePercent(std::nullopt);
    emit changed();
    if (!m_cart->isEmpty() && m_cart->sending()) {
        // A sale checked out when the app closed or stopped: it is settled under its own
        // operation before anything else, never offered as an unfinished sale.
        launch(kSaleStateFailed.text(), [this] { return settleRestoredSale(); });
    } else if (!m_cart->isEmpty()) {
        if (dropped == 0)
            emit notice(Tx{"Your unfinished sale was brought back.", "မပြီးသေးသည့် အရောင်းကို ပြန်ယူပေးထားပါသည်။"});
        else
            emit notice(Tx{"Your unfinished sale was brought back. %1 item(s) were dropped because they no longer exist.",
                           "မပြီးသေးသည့် အရောင်းကို ပြန်ယူပေးထားပါသည်။ ပစ္စည်း %1 ခု မရှိတော့သဖြင့် ဖယ်ထုတ်လိုက်ပါသည်။"}
                            .arg(dropped));
        if (const std::optional<Row>& customer = m_cart->customer())
            launch(kSaleStateError.text(), [this, id = saleStateText(*customer, "id")] { return loadLastCustomerReceipt(id); });
    }
    emit draftRestored();
}

void SaleScreenState::holdCart()
{
    if (m_cart->isEmpty() || m_processing)
        return;
    CartSnapshot held = m_cart->snapshot();
    held.heldAt = QDateTime::currentDateTime();
    QList<CartSnapshot> carts = m_heldCarts;
    carts.append(held);
    // The list is written first: when it cannot be, the sale stays in the cart.
    m_held.save(carts);
    m_heldCarts = carts;
    m_cart->resetSale();
    m_lastCustomerReceipt.reset();
    ++m_customerPick;
    m_draftTimer->stop();
    saveDraft();
    emit changed();
}

void SaleScreenState::removeHeldCart(int index)
{
    if (index < 0 || index >= m_heldCarts.size())
        return;
    QList<CartSnapshot> carts = m_heldCarts;
    carts.removeAt(index);
    m_held.save(carts);
    m_heldCarts = carts;
    emit changed();
}

QCoro::Task<> SaleScreenState::resumeHeldCart(CartSnapshot held)
{
    const int at = int(m_heldCarts.indexOf(held));
    if (at < 0)
        co_return;
    QList<CartSnapshot> carts = m_heldCarts;
    carts.removeAt(at);
    m_held.save(carts);  // written first: a failure leaves the cart and the held list as they were
    m_heldCarts = carts;
    const int dropped = m_cart->applySnapshot(held, m_catalogue.items(), m_customers);
    m_lastCustomerReceipt.reset();
    ++m_customerPick;
    afterLinesChanged();
    emit changed();
    if (dropped > 0)
        emit notice(Tx{"%1 item(s) no longer available and were dropped", "ပစ္စည်း %1 ခု မရှိတော့သဖြင့် ဖယ်လိုက်ပါသည်"}.arg(dropped));
    if (const std::optional<Row>& customer = m_cart->customer()) {
        QCoro::Task<> last = loadLastCustomerReceipt(saleStateText(*customer, "id"));
        co_await std::move(last);
    }
}

// ---------------------------------------------------------------------------------------------
// Checkout

QCoro::Task<SaleScreenState::CheckoutRecord> SaleScreenState::recordSale()
{
    CheckoutRecord record;
    if (m_processing)
        co_return record;
    const CheckoutBuilder::Result built = CheckoutBuilder::build(*m_cart);
    if (!built.ok()) {
        emit notice(*built.refusal);
        co_return record;
    }
    const std::shared_ptr<bool> self = m_life;
    record.sale = built.sale;
    // A sale checked out before whose write was never settled goes out again under its own
    // operation and number.
    const std::optional<CartSnapshot::Sending> earlier = m_cart->sending();
    CartSnapshot sold = m_cart->snapshot();
    const CartDraftStore drafts = m_drafts;
    m_processing = true;
    m_saleHold.emplace();
    m_processedCount = 0;
    m_processingLines = int(record.sale.receiptLines.size());
    m_draftTimer->stop();
    emit changed();

    WriteResult written;
    std::exception_ptr failure;
    bool changedAfterSending = false;
    try {
        CartSnapshot::Sending sending;
        if (earlier) {
            sending = *earlier;
        } else {
            QCoro::Task<CartSnapshot::Sending> beginning = SaleSending::begin(QDateTime::currentDateTime());
            sending = co_await std::move(beginning);
        }
        record.createdAt = sending.createdAt;
        record.receiptNo = sending.receiptNo;
        const OfflineWrites::CheckoutInput input = record.sale.toInput(record.createdAt, record.receiptNo);
        const QString digest = SaleSending::digestOf(input);
        if (earlier && !earlier->sale.isEmpty() && earlier->sale != digest) {
            // Changed since it was first sent, whose outcome is not known: the server may hold
            // it as it was, and sent again under its operation the server would answer for that
            // sale while this screen showed the changed one.
            changedAfterSending = true;
        } else {
            sending.sale = digest;
            // From here on the stored draft names the sale's operation: a close, a kill or a lost
            // answer leaves a sale that the next opening settles under it, never a new sale.
            sold.sending = sending;
            if (*self)
                m_cart->setSending(sending);
            drafts.save(sold);
            QCoro::Task<WriteResult> write = SaleSending::send(input, sending, earlier.has_value());
            written = co_await std::move(write);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (changedAfterSending) {
        record.outcome = CheckoutRecord::Outcome::Refused;
        if (!*self)
            co_return record;
        m_processing = false;
        m_saleHold.reset();
        emit changed();
        emit notice(kSaleStateChangedAfterSending.arg(record.receiptNo).text());
        co_return record;
    }
    if (failure) {
        // The cart, customer and payment settings stay for another try, with the sale's operation
        // and receipt number once it has them: whatever became of the write, trying again sends
        // the same sale.
        record.outcome = CheckoutRecord::Outcome::Failed;
        if (!*self)
            co_return record;
        m_processing = false;
        // The next customer's scans, made while it ran, are no part of this sale: the cart stays
        // as it was for another try, and they wait for the next sale.
        m_keptForNextSale = hasKeptScans();
        emit changed();
        QString said = kSaleStateFailed.text() + FailureHook::word(failure);
        if (m_keptForNextSale)
            said += QStringLiteral("\n") + kSaleStateScansWait.arg(m_keptScans.size()).text();
        emit notice(said);
        QCoro::Task<> reload = saleStateReportFailure(loadInitialData(), QStringLiteral("stockOut.reloadAfterFailedCheckout"));
        co_await std::move(reload);
        if (*self && !m_processing)
            m_saleHold.reset();
        co_return record;
    }

    // The sale is recorded. Its lines leave the cart and the stored draft at once, before any
    // dialog: a close, a sign-out or a crash from here on must not offer them again.
    record.outcome = CheckoutRecord::Outcome::Recorded;
    record.queued = written.queued;
    if (!*self) {
        // The screen closed during the write and saved the sale as the draft: take it back.
        const std::optional<CartSnapshot> draft = drafts.load();
        if (draft && draft->sending == sold.sending)
            drafts.remove();
        co_return record;
    }
    m_processedCount = m_processingLines;
    // Until the items are read again, the stock the counter checks counts this sale: a scan kept
    // while it ran cannot sell what it just sold.
    QHash<QString, double> soldPieces;
    for (const CartLine& line : m_cart->lines())
        soldPieces[line.itemId()] += line.pieces();
    m_catalogue.takeSold(soldPieces);
    m_cart->resetSale();
    ++m_customerPick;
    m_draftTimer->stop();
    stockOutCartCountNotifier().set(0);
    m_drafts.save(m_cart->snapshot());
    emit changed();
    co_return record;
}

QCoro::Task<> SaleScreenState::settleRestoredSale()
{
    const std::shared_ptr<bool> self = m_life;
    QCoro::Task<CheckoutRecord> recording = recordSale();
    const CheckoutRecord record = co_await std::move(recording);
    if (!*self || record.outcome != CheckoutRecord::Outcome::Recorded)
        co_return;
    emit notice(Tx{"The sale on its way when the app closed is recorded: receipt %1",
                   "app ပိတ်သွားချိန်တွင် ပို့နေဆဲ ဖြစ်သော အရောင်းကို မှတ်တမ်းတင်ပြီးပါပြီ- ဘောက်ချာ %1"}
                    .arg(record.receiptNo));
    QCoro::Task<> ending = endCheckout();
    co_await std::move(ending);
}

QCoro::Task<> SaleScreenState::endCheckout()
{
    m_processing = false;
    m_keptForNextSale = false;
    emit changed();
    // The next customer's scans, made while this sale finished, start the next sale now, checked
    // against the stock less this sale: the lists read again below do not hold them back.
    if (hasKeptScans())
        emit scansKept();
    const std::shared_ptr<bool> self = m_life;
    QCoro::Task<> reload = saleStateReportFailure(loadInitialData(), QStringLiteral("stockOut.reloadAfterCheckout"));
    co_await std::move(reload);
    if (*self && !m_processing)
        m_saleHold.reset();
}
