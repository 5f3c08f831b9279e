/*
 * Receives goods into stock: an item is found by search, filters, picker or barcode, and its
 * quantity, cost, payment type and supplier become a receipt that stockIn() writes one cost line
 * after another. The choices live in members; the setters change them and then call refresh(),
 * which redraws the form. Items are read by loadItemsOnly(), at the start, when the item picker
 * opens, after a receipt and after synced changes. The page can be closed during a read or a
 * write, so a coroutine keeps a QPointer and tests it before touching members again.
 */
#include "features/stock/stock_in_page.h"

#include "core/rules/item_pack.h"
#include "core/services/role_service.h"
#include "core/theme/app_colors.h"
#include "data/db.h"
#include "data/db_query.h"
#include "data/db_query_builder.h"
#include "data/offline_setup.h"
#include "data/offline_writes.h"
#include "data/sync_engine.h"
#include "data/table_watch.h"
#include "ground/background_run.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "platform/freed_memory.h"
#include "shop/catalogue/category_service.h"
#include "shop/catalogue/item_catalogue.h"
#include "shop/catalogue/item_row.h"
#include "shop/sales/sale_catalogue.h"
#include "shop/stock/stock_balance_service.h"
#include "widgets/app_fields.h"
#include "widgets/app_fx.h"
#include "widgets/app_scanner.h"
#include "widgets/barcode_scanner_sheet.h"
#include "widgets/busy_button.h"
#include "widgets/confirm_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/responsive.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/searchable_select_field.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const Tx kStockInLoadError{"Load error: ", "ဖွင့်၍မရပါ: "};
const Tx kStockInError{"Stock IN error: ", "ပစ္စည်းသွင်း ချို့ယွင်းချက်: "};
// Used when the items do not come from ItemCatalogue. A column the page reads from an item must be
// listed here, or it comes out empty on that path; current_qty is not listed because it is worked
// out from the stock balances.
const char* const kStockInItemColumns =
    "id,name_mm,brand,category,sub_category,purchase_price,sale_price,note,photo_path,alert_qty,is_deleted,"
    "supplier_id,barcode,pack_unit,pack_size,pack_sale_price,pack_barcode";

// Null and absent columns both give an empty text, so callers need only isEmpty(). Ids are
// compared through this text as well.
QString stockInText(const Row& row, const char* column)
{
    const QJsonValue v = row.value(QLatin1String(column));
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

// A number as its own text, as the cost input is pre-filled ("1500", "24.5", "0").
QString stockInPlain(const QJsonValue& value)
{
    const QVariant n = F::asNum(value);
    if (n.typeId() == QMetaType::LongLong)
        return QString::number(n.toLongLong());
    // Integers have left through the branch above. A whole number held as a double, such as
    // 1500.0, prints as "1500" and gets ".0" added, while 24.5 stays as it is. From 1e15 on, 'g'
    // with 15 digits changes to an exponent, and ".0" must not follow that.
    const double d = n.toDouble();
    return QString::number(d, 'g', 15) + (d == std::floor(d) && std::abs(d) < 1e15 ? QStringLiteral(".0") : QString());
}

}  // namespace

namespace {

// The shop's suppliers, deleted ones included (the picker leaves them out), ordered by name.
QCoro::Task<Rows> readStockInSuppliers()
{
    co_return co_await Db::from(QStringLiteral("suppliers")).select(QStringLiteral("id,name,debt,is_deleted")).order(QStringLiteral("name"));
}

}  // namespace

StockInPage::StockInPage(QWidget* parent) : QWidget(parent), m_reloadTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("stockInPage"));
    m_reloadTimer->setSingleShot(true);
    m_reloadTimer->setInterval(400);
    connect(m_reloadTimer, &QTimer::timeout, this, [this] {
        UiGuard::launch(this, QString(), [this] { return reloadFromRealtime(); });
    });
    // Comes before the listeners and refresh(), which work on the widgets made here.
    buildUi();
    // While the tab is hidden a change only marks it stale: it reads once, when shown again.
    auto* changes = new TableWatch(this, {QStringLiteral("items"), QStringLiteral("stock_movements"), QStringLiteral("suppliers")},
                                   [this] { onDataChanged(); });
    SyncEngine::dataChanged().listen(this, [changes](const int&) { changes->poke(); });
    auto* categoryChanges = new TableWatch(this, {}, [this] {
        UiGuard::launch(this, QString(), [this] { return reloadCategories(); });
    });
    CategoryService::changed().listen(this, [categoryChanges](const int&) { categoryChanges->poke(); });
    Retranslatable::bind(this, [this] { retranslate(); });
    refresh();
    // The load starts from the event loop, after the constructor has returned, so the creator can
    // connect to loaded() before it is emitted.
    QTimer::singleShot(0, this, [this] {
        UiGuard::launch(this, kStockInLoadError.text(), [this] { return init(); });
    });
}

StockInPage::~StockInPage() = default;

// Creates the widgets and their connections once. Texts that depend only on the language are set
// in retranslate(), and whatever depends on the choices made is set in refresh().
void StockInPage::buildUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_skeleton = new SkeletonListPage(6, true, true, m_stack);
    auto* scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("stockInBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 12, 16, 24);
    col->setSpacing(10);

    m_title = new QLabel(body);
    m_title->setStyleSheet(QStringLiteral("QLabel { font-size: 20px; font-weight: 700; }"));
    col->addWidget(m_title);

    m_search = new QLineEdit(body);
    m_search->setObjectName(QStringLiteral("stockInSearch"));
    m_search->setClearButtonEnabled(true);
    appInput(m_search, Tx{"Search item/category/subcategory", "ပစ္စည်း/အမျိုးအစား/အမျိုးအစားခွဲ ရှာရန်"},
             {.prefixIcon = AppInputDecoration::Icon{LineIcons::Icon::Search}});
    col->addWidget(m_search);
    // Typing narrows the picker's choices and the matched count only. The chosen item stays chosen
    // even when the search no longer matches it, unlike after a change of category.
    connect(m_search, &QLineEdit::textChanged, this, [this] { refresh(); });

    m_categoryField = new SearchableSelectField(Tx{"Category", "အမျိုးအစား"}, QString(), {}, body);
    m_categoryField->setOnTap([this] { UiGuard::launch(this, QString(), [this] { return pickCategory(); }); });
    m_subcategoryField = new SearchableSelectField(Tx{"Sub Category", "အမျိုးအစားခွဲ"}, QString(), {}, body);
    m_subcategoryField->setOnTap([this] { UiGuard::launch(this, QString(), [this] { return pickSubCategory(); }); });
    col->addWidget(m_categoryField);
    col->addWidget(m_subcategoryField);

    auto* status = new QHBoxLayout;
    m_matched = new QLabel(body);
    m_clearFilters = new QPushButton(body);
    m_clearFilters->setProperty("kind", "text");
    status->addWidget(m_matched, 1);
    status->addWidget(m_clearFilters);
    col->addLayout(status);
    connect(m_clearFilters, &QPushButton::clicked, this, [this] { clearFilters(); });

    auto* itemRow = new QHBoxLayout;
    m_itemField = new SearchableSelectField(Tx{"Item", "ပစ္စည်း"}, QString(), {}, body);
    m_itemField->setObjectName(QStringLiteral("stockInItem"));
    m_itemField->setOnTap([this] { UiGuard::launch(this, QString(), [this] { return pickItem(); }); });
    m_scan = new QToolButton(body);
    m_scan->setIcon(LineIcons::icon(LineIcons::Icon::QrScanner));
    m_scan->setIconSize(QSize(24, 24));
    m_scan->setAutoRaise(true);
    connect(m_scan, &QToolButton::clicked, this, [this] { UiGuard::launch(this, QString(), [this] { return scanItem(); }); });
    itemRow->addWidget(m_itemField, 1);
    itemRow->addWidget(m_scan);
    col->addLayout(itemRow);

    m_paymentLabel = new QLabel(body);
    m_payment = new QComboBox(body);
    // The payment code is the entry's data, and its visible text comes from retranslate(). Cash
    // must stay at index 0 and credit at index 1, because retranslate() and refresh() address them
    // by position.
    m_payment->addItem(QString(), QStringLiteral("CASH"));
    m_payment->addItem(QString(), QStringLiteral("CREDIT"));
    col->addWidget(m_paymentLabel);
    col->addWidget(m_payment);
    // activated is emitted for a choice made by the user only, so the setCurrentIndex() in
    // refresh() does not lead back here.
    connect(m_payment, &QComboBox::activated, this, [this](int index) {
        setPaymentType(m_payment->itemData(index).toString());
    });

    auto* supplierRow = new QHBoxLayout;
    m_supplierField = new SearchableSelectField(Tx{"Supplier (optional)", "ကုန်ပို့သူ (မဖြစ်မနေမလို)"}, QString(), {}, body);
    m_supplierField->setOnTap([this] { UiGuard::launch(this, QString(), [this] { return pickSupplier(); }); });
    m_clearSupplier = new QToolButton(body);
    m_clearSupplier->setIcon(LineIcons::icon(LineIcons::Icon::Close));
    m_clearSupplier->setAutoRaise(true);
    connect(m_clearSupplier, &QToolButton::clicked, this, [this] { setSupplier(std::nullopt); });
    supplierRow->addWidget(m_supplierField, 1);
    supplierRow->addWidget(m_clearSupplier);
    col->addLayout(supplierRow);

    m_chips = new QWidget(body);
    auto* chips = new QHBoxLayout(m_chips);
    chips->setContentsMargins(0, 0, 0, 0);
    m_pieceChip = new QPushButton(m_chips);
    m_packChip = new QPushButton(m_chips);
    for (QPushButton* chip : {m_pieceChip, m_packChip}) {
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    // clicked is used rather than toggled because refresh() sets the checked state itself; toggled
    // would run setReceiveByPack() again and overwrite a typed cost. Clicking the chip that is
    // already checked unticks it for a moment, and refresh() ticks it again.
    connect(m_pieceChip, &QPushButton::clicked, this, [this] { setReceiveByPack(false); });
    connect(m_packChip, &QPushButton::clicked, this, [this] { setReceiveByPack(true); });
    col->addWidget(m_chips);

    m_qty = new QLineEdit(body);
    m_qty->setObjectName(QStringLiteral("stockInQty"));
    m_qty->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_cost = new QLineEdit(body);
    m_cost->setObjectName(QStringLiteral("stockInCost"));
    m_cost->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    col->addWidget(m_qty);
    col->addWidget(m_cost);

    m_sellRow = new QWidget(body);
    auto* sell = new QHBoxLayout(m_sellRow);
    sell->setContentsMargins(0, 0, 0, 0);
    m_sellText = new QLabel(m_sellRow);
    m_editSell = new QToolButton(m_sellRow);
    m_editSell->setIcon(LineIcons::icon(LineIcons::Icon::Edit));
    m_editSell->setAutoRaise(true);
    m_sell = new QLineEdit(m_sellRow);
    m_sell->setObjectName(QStringLiteral("stockInSell"));
    m_sell->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    appInput(m_sell, Tx{"Sell Price", "ရောင်းဈေး"});
    m_cancelSell = new QToolButton(m_sellRow);
    m_cancelSell->setIcon(LineIcons::icon(LineIcons::Icon::Close));
    m_cancelSell->setAutoRaise(true);
    sell->addWidget(m_sellText, 1);
    sell->addWidget(m_sell, 1);
    sell->addWidget(m_editSell);
    sell->addWidget(m_cancelSell);
    col->addWidget(m_sellRow);
    connect(m_editSell, &QToolButton::clicked, this, [this] {
        // This is only a request: refresh() takes it back when the role may not change sell
        // prices.
        m_editingSell = true;
        refresh();
        m_sell->setFocus();
    });
    connect(m_cancelSell, &QToolButton::clicked, this, [this] {
        m_editingSell = false;
        // Puts the item's own price back, so that a dropped edit does not reappear when the field
        // is opened again.
        if (m_selected)
            m_sell->setText(stockInPlain(m_selected->value(QStringLiteral("sale_price"))));
        refresh();
    });

    m_note = new QLineEdit(body);
    m_note->setObjectName(QStringLiteral("stockInNote"));
    appInput(m_note, Tx{"Note", "မှတ်ချက်"});
    col->addWidget(m_note);

    m_add = new BusyButton(body);
    m_add->setObjectName(QStringLiteral("stockInAdd"));
    m_add->setProperty("kind", "primary");
    m_add->setMinimumHeight(48);
    col->addWidget(m_add);
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (!m_saving)
            UiGuard::launch(this, QString(), [this] { return stockIn(); });
    });
    // Return goes through the button rather than straight to stockIn(), since click() does nothing
    // on a disabled button, as this one is during a save.
    connect(m_qty, &QLineEdit::returnPressed, m_add, &QPushButton::click);
    connect(m_cost, &QLineEdit::returnPressed, m_add, &QPushButton::click);
    col->addStretch(1);

    scroll->setWidget(capWidth(body));
    // The order gives the indexes refresh() switches between: 0 for the skeleton, 1 for the form.
    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(scroll);
    outer->addWidget(m_stack);
}

// Ends with refresh() because labels that mix words with data, such as the matched count and the
// sell price, are put together there and must change language too.
void StockInPage::retranslate()
{
    m_title->setText(Tx{"Stock IN", "ပစ္စည်းသွင်း"});
    m_clearFilters->setText(Tx{"Clear Filters", "Filter များ ရှင်းရန်"});
    m_scan->setToolTip(Tx{"Scan Barcode", "Barcode စကင်ဖတ်ရန်"});
    m_paymentLabel->setText(Tx{"Purchase Payment Type", "ဝယ်ယူငွေချေနည်း"});
    m_payment->setItemText(0, Tx{"Cash", "ငွေသား"});
    m_payment->setItemText(1, Tx{"Supplier Credit", "ကုန်ပို့သူ အကြွေး"});
    m_clearSupplier->setToolTip(Tx{"Clear supplier", "ကုန်ပို့သူ ရှင်းရန်"});
    m_pieceChip->setText(Tx{"By piece", "အခုလိုက်"});
    m_editSell->setToolTip(Tx{"Edit sell price", "ရောင်းဈေး ပြင်ရန်"});
    m_cancelSell->setToolTip(Tx{"Cancel", "မလုပ်တော့ပါ"});
    m_add->setText(Tx{"ADD STOCK", "ပစ္စည်းသွင်းရန်"});
    refresh();
}

// Gives the pack unit and the number of pieces in a pack, or nothing without a chosen item or when
// ItemPack finds no pack in it. It is worked out from m_selected on each call, so it follows an
// item that a reload has replaced.
std::optional<std::pair<QString, int>> StockInPage::selectedPack() const
{
    if (!m_selected)
        return std::nullopt;
    const auto pack = ItemPack::of(*m_selected, F::asDouble(m_selected->value(QStringLiteral("sale_price"))));
    if (!pack)
        return std::nullopt;
    return std::make_pair(pack->unit, pack->packSize);
}

// Sets the widgets from the members, so callers change the members first and call this last. It
// never calls setText() on the quantity, cost, sell price or note fields, which keep what was
// typed. It changes one member itself: m_editingSell, when the role does not allow the edit.
void StockInPage::refresh()
{
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    const Rows filtered = filteredItems();
    m_categoryField->setValue(m_category == QLatin1String("ALL") ? Tx{"All Categories", "အမျိုးအစားအားလုံး"}.text()
                                                                  : m_category);
    m_subcategoryField->setValue(m_subcategory && !m_subcategory->isEmpty()
                                     ? *m_subcategory
                                     : Tx{"All Sub Categories", "အမျိုးအစားခွဲအားလုံး"}.text());
    m_matched->setText(Tx{"Matched items: ", "တွေ့ရှိသောပစ္စည်း: "}.text() + QString::number(filtered.size()));
    if (m_selected)
        m_itemField->setValue(stockInText(*m_selected, "name_mm") + QStringLiteral(" (") +
                              F::numOnly(m_selected->value(QStringLiteral("current_qty"))) + QStringLiteral(")"));
    else
        m_itemField->setValue(Tx{"Select Item (%1)", "ပစ္စည်း ရွေးပါ (%1)"}.arg(filtered.size()));
    m_payment->setCurrentIndex(m_paymentType == QLatin1String("CREDIT") ? 1 : 0);
    const bool credit = m_paymentType == QLatin1String("CREDIT");
    m_supplierField->setLabel(credit ? Tx{"Supplier", "ကုန်ပို့သူ"} : Tx{"Supplier (optional)", "ကုန်ပို့သူ (မဖြစ်မနေမလို)"});
    m_supplierField->setValue(m_supplier ? stockInText(*m_supplier, "name") : Tx{"Select Supplier", "ကုန်ပို့သူ ရွေးပါ"}.text());
    // Credit needs a supplier, so the button that clears it is offered for cash only.
    m_clearSupplier->setVisible(!credit && m_supplier.has_value());

    const auto pack = selectedPack();
    // A reload can bring back the chosen item without its pack while m_byPack is still true. The
    // form then counts pieces, and receipt() does the same.
    const bool byPack = m_byPack && pack.has_value();
    m_chips->setVisible(pack.has_value());
    if (pack) {
        // The dereference holds because selectedPack() has just found a pack from the same row and
        // price.
        const ItemPack p = *ItemPack::of(*m_selected, F::asDouble(m_selected->value(QStringLiteral("sale_price"))));
        m_packChip->setText(p.label([](double n) { return F::numOnly(n); }));
    }
    m_pieceChip->setChecked(!byPack);
    m_packChip->setChecked(byPack);
    const auto hex = [](const QColor& c) { return c.name(QColor::HexArgb); };
    m_chips->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 16px;"
                                          " padding: 6px 14px; font-weight: 600; }"
                                          "QPushButton:checked { background: %4; color: %5; border-color: %4; }")
                               .arg(hex(chipBg()), hex(inputTextColor()), hex(chipBorder()), hex(accentColor()), hex(onAccent())));
    // The 40 covers 28 pixels of side padding and 2 of border from the style above, with 10 to
    // spare for the heavier font.
    for (QPushButton* chip : {m_pieceChip, m_packChip})
        chip->setMinimumWidth(chip->fontMetrics().horizontalAdvance(chip->text()) + 40);
    if (byPack) {
        appInput(m_qty, Tx{"Quantity (%1)", "အရေအတွက် (%1)"}.arg(pack->first));
        appInput(m_cost, Tx{"Cost per %1", "တစ်%1 ဝယ်ဈေး"}.arg(pack->first));
    } else {
        appInput(m_qty, Tx{"Quantity", "အရေအတွက်"});
        appInput(m_cost, Tx{"Cost Price", "ဝယ်ဈေး"});
    }
    // Changing a sell price is editing the item: for the admin and staff with the stock module.
    if (!StockInReceipt::mayChangeSellPrice(RoleService::notifier().value()))
        m_editingSell = false;
    m_sellRow->setVisible(m_selected.has_value());
    m_sellText->setVisible(!m_editingSell);
    m_editSell->setVisible(!m_editingSell && StockInReceipt::mayChangeSellPrice(RoleService::notifier().value()));
    m_sell->setVisible(m_editingSell);
    m_cancelSell->setVisible(m_editingSell);
    if (m_selected)
        m_sellText->setText(Tx{"Sell Price: ", "ရောင်းဈေး: "}.text() + F::mmk(m_selected->value(QStringLiteral("sale_price"))));
    m_add->setBusy(m_saving);
    m_add->setEnabled(!m_saving);
}

void StockInPage::reloadOnReentry()
{
    // What changed while the tab was hidden is read as it shows (the watches above).
}

// Fills the page for the first time. Only a failed read of the items is shown as a load error
// here; the form opens all the same, with the suppliers and categories that were read.
QCoro::Task<> StockInPage::init()
{
    QPointer<StockInPage> self(this);
    // The four reads run together; each is awaited.
    auto items = loadItemsOnly(false);
    // The lambda captures nothing, so its coroutine can outlive it. A failed read gives an empty
    // supplier list instead of ending init(), since a cash receipt needs no supplier.
    auto suppliers = [](void) -> QCoro::Task<Rows> {
        try {
            co_return co_await readStockInSuppliers();
        } catch (...) {
            co_return Rows{};
        }
    }();
    auto categories = CategoryService().loadCategories();
    auto subcategories = CategoryService().loadSubcategories(m_category);
    std::exception_ptr failure;
    // The failure is held back until the other three reads have been awaited, so that their
    // results still reach the page.
    try {
        co_await std::move(items);
    } catch (...) {
        failure = std::current_exception();
    }
    const Rows supplierRows = co_await std::move(suppliers);
    const QStringList categoryNames = co_await std::move(categories);
    const QStringList subcategoryNames = co_await std::move(subcategories);
    if (!self)
        co_return;
    m_suppliers = supplierRows;
    m_categories = categoryNames;
    m_subcategories = subcategoryNames;
    // Must be false before the kept codes are replayed below, or takeScan() would only set them
    // aside again.
    m_loading = false;
    // Codes scanned while the items were read go in now, in order; after a failed read the
    // failure is what the page says.
    const QStringList kept = std::exchange(m_keptScans, {});
    if (failure)
        UiGuard::showFailure(this, kStockInLoadError.text(), failure);
    else
        applyPendingItem();
    refresh();
    // The codes follow the pending item, so when several match, the last one scanned is the item
    // left selected.
    if (!failure)
        for (const QString& code : kept)
            takeScan(code);
    emit loaded();
}

// Replaces m_items with a fresh read that includes the stock, and renews the chosen item from it.
// A failed read throws to the caller before anything is replaced, so the old list stays on the
// page.
QCoro::Task<> StockInPage::loadItemsOnly(bool preferLocal)
{
    const FreedMemory::Hold loading;  // a big shop's list is built meanwhile
    QPointer<StockInPage> self(this);
    // Loads can overlap, for example when the picker opens during a reload. If load 1 ends after
    // load 2 has begun, the check further down drops the rows of load 1, so older data cannot
    // replace newer.
    const quint64 generation = m_itemLoads.next();
    Rows items;
    if (ItemCatalogue::inUse(preferLocal)) {
        // The app's one copy of the items, with their stock; sorted by name off the UI thread.
        QCoro::Task<ItemCatalogue::Items> read = ItemCatalogue::shared().items();
        ItemCatalogue::Items held = co_await std::move(read);
        QCoro::Task<Rows> sorting = BackgroundRun::of([rows = std::move(held.rows)] { return SaleCatalogue::sortedByName(rows); });
        items = co_await std::move(sorting);
    } else {
        // Both reads are started before either is awaited, so they run side by side.
        auto rowsTask = StockBalanceService::fetchAllRows(QStringLiteral("items"), QString::fromLatin1(kStockInItemColumns),
                                                          QStringLiteral("name_mm"), true, preferLocal);
        auto balancesTask = StockBalanceService::loadQtyByItem(preferLocal);
        Rows rows = co_await std::move(rowsTask);
        const StockBalances balances = co_await std::move(balancesTask);
        // A big shop's items, read from the server before its copy is synced, take their stock
        // off the UI thread.
        QCoro::Task<Rows> stocking =
            BackgroundRun::of([rows = std::move(rows), balances]() mutable { return ItemRow::withStock(std::move(rows), balances); });
        items = co_await std::move(stocking);
    }
    if (!self || !m_itemLoads.isCurrent(generation))
        co_return;
    FreedMemory::release(std::exchange(m_items, std::move(items)));  // the list this load replaced
    // m_selected is a copy of a row, so it is looked up again by id to show the new stock and
    // prices. The typed fields are left alone. An item no longer in the list is deselected, and
    // pack mode ends with it.
    if (m_selected) {
        const QString id = stockInText(*m_selected, "id");
        m_selected.reset();
        for (const Row& r : m_items)
            if (stockInText(r, "id") == id) {
                m_selected = r;
                break;
            }
        if (!m_selected)
            m_byPack = false;
    }
    refresh();
}

void StockInPage::onDataChanged()
{
    // start() restarts a running timer, so a burst of changes ends in one reload: changes at 0,
    // 300 and 600 ms lead to a single read at 1000 ms.
    m_reloadTimer->start();
}

// Lets one reload run at a time. A call made meanwhile only sets m_reloadQueued and returns, and
// the running one then goes round again; three calls during one pass cost one more pass, not
// three.
QCoro::Task<> StockInPage::reloadFromRealtime()
{
    if (m_reloading) {
        m_reloadQueued = true;
        co_return;
    }
    QPointer<StockInPage> self(this);
    m_reloading = true;
    do {
        m_reloadQueued = false;
        // A supplier added or renamed on another device is offered here too; a failed read
        // keeps the list shown. No message on failures: the next change reloads again.
        auto suppliers = readStockInSuppliers();
        try {
            // The local copy is preferred only once the sync status holds a time of the last sync;
            // before that the copy may not be complete.
            co_await loadItemsOnly(SyncEngine::status().value().lastSyncedAt.has_value());
        } catch (...) {
        }
        try {
            const Rows supplierRows = co_await std::move(suppliers);
            if (self) {
                m_suppliers = supplierRows;
                refresh();
            }
        } catch (...) {
        }
        // The loop condition reads a member, so a page that is gone has to leave before it.
        if (!self)
            co_return;
    } while (m_reloadQueued);
    m_reloading = false;
    emit loaded();
}

QCoro::Task<> StockInPage::reloadCategories()
{
    QPointer<StockInPage> self(this);
    try {
        const QStringList categories = co_await CategoryService().loadCategories();
        const QStringList subs = co_await CategoryService().loadSubcategories(m_category);
        if (!self)
            co_return;
        // Both lists are replaced only after both reads have succeeded, so a failure leaves the
        // old names in place.
        m_categories = categories;
        m_subcategories = subs;
        refresh();
    } catch (...) {
        UiGuard::report(QStringLiteral("stockIn.reloadCategories"), std::current_exception());
    }
}

// An item passes when the typed text occurs in its name, brand, category or sub category, in upper
// or lower case, and when it matches the chosen category and sub category exactly. "ALL" and a
// missing or empty sub category filter nothing. Barcodes are not searched here; takeScan() does
// that.
Rows StockInPage::filteredItems() const
{
    const QString query = m_search->text().trimmed().toLower();
    Rows out;
    for (const Row& item : m_items) {
        if (!query.isEmpty() && !stockInText(item, "name_mm").toLower().contains(query) &&
            !stockInText(item, "brand").toLower().contains(query) &&
            !stockInText(item, "category").toLower().contains(query) &&
            !stockInText(item, "sub_category").toLower().contains(query))
            continue;
        if (m_category != QLatin1String("ALL") && stockInText(item, "category") != m_category)
            continue;
        if (m_subcategory && !m_subcategory->isEmpty() && stockInText(item, "sub_category") != *m_subcategory)
            continue;
        out.append(item);
    }
    return out;
}

// Deleted suppliers are included on purpose, so that an item bought from one still shows its name
// in itemLabel(). A supplier without a name appears as "-".
QHash<QString, QString> StockInPage::suppliersById() const
{
    QHash<QString, QString> out;
    for (const Row& s : m_suppliers) {
        const QString name = stockInText(s, "name");
        out.insert(stockInText(s, "id"), name.isEmpty() ? QStringLiteral("-") : name);
    }
    return out;
}

// Leaves deleted suppliers out of the picker, while m_suppliers keeps them for the item labels.
Rows StockInPage::activeSuppliers() const
{
    Rows out;
    for (const Row& s : m_suppliers)
        if (!F::isTrue(s.value(QStringLiteral("is_deleted"))))
            out.append(s);
    return out;
}

// Builds the picker's line, for example "Rice [ABC] (12) • Food / - • Supplier: XYZ" for an item
// without a sub category. The brand and the supplier are left out when the item has none, and so
// is a supplier id that is not among the loaded suppliers.
QString StockInPage::itemLabel(const Row& item) const
{
    const QString name = stockInText(item, "name_mm");
    QString label = name.isEmpty() ? QStringLiteral("-") : name;
    const QString brand = stockInText(item, "brand").trimmed();
    if (!brand.isEmpty())
        label += QStringLiteral(" [") + brand + QStringLiteral("]");
    label += QStringLiteral(" (") + F::numOnly(item.value(QStringLiteral("current_qty"))) + QStringLiteral(") • ");
    const QString category = stockInText(item, "category");
    const QString sub = stockInText(item, "sub_category");
    label += (category.isEmpty() ? QStringLiteral("-") : category) + QStringLiteral(" / ") +
             (sub.isEmpty() ? QStringLiteral("-") : sub);
    const QHash<QString, QString> names = suppliersById();
    const QString supplier = stockInText(item, "supplier_id");
    if (names.contains(supplier))
        label += QStringLiteral(" • Supplier: ") + names.value(supplier);
    return label;
}

// The common end of the picker, the scanner and selectItem(). Receiving starts again by piece
// because the purchase price filled in below is for one piece. Quantity, note, supplier and
// payment type are kept.
void StockInPage::applyItemSelection(const Row& item)
{
    m_selected = item;
    m_byPack = false;
    m_editingSell = false;
    // The cost is pre-filled only for a member who may see cost prices; others type it.
    m_cost->setText(RoleService::canSeeCostPrices() ? stockInPlain(item.value(QStringLiteral("purchase_price"))) : QString());
    m_sell->setText(stockInPlain(item.value(QStringLiteral("sale_price"))));
    refresh();
}

// The id is kept until an item with it is found. Before the first read has ended m_items is empty,
// and init() then tries the id again.
void StockInPage::selectItem(const QString& itemId)
{
    m_pendingItemId = itemId;
    applyPendingItem();
}

void StockInPage::applyPendingItem()
{
    if (!m_pendingItemId)
        return;
    for (const Row& item : m_items) {
        if (stockInText(item, "id") != *m_pendingItemId)
            continue;
        m_pendingItemId.reset();
        // The filters are opened up so that the picker and the matched count include the item now
        // selected.
        m_search->clear();
        m_category = QStringLiteral("ALL");
        m_subcategory.reset();
        applyItemSelection(item);
        return;
    }
}

// Changes what the quantity and cost count, and replaces the cost to fit, even one that was typed.
// The quantity stays as typed and now means packs or pieces. Without a pack nothing changes.
void StockInPage::setReceiveByPack(bool byPack)
{
    const auto pack = selectedPack();
    if (!pack || !m_selected)
        return;
    m_byPack = byPack;
    if (RoleService::canSeeCostPrices()) {
        const double purchase = F::asDouble(m_selected->value(QStringLiteral("purchase_price")));
        // A piece bought at 24.55 in a pack of 12 makes 294.6, which is filled in as 295. The
        // price of a single piece is not rounded.
        const double cost = byPack ? std::round(purchase * pack->second) : purchase;
        m_cost->setText(F::editableNum(cost));
    } else {
        m_cost->clear();  // a cost typed for the other mode counts the wrong unit
    }
    refresh();
}

void StockInPage::setSupplier(const std::optional<Row>& supplier)
{
    m_supplier = supplier;
    refresh();
}

void StockInPage::setPaymentType(const QString& type)
{
    // Any type other than CREDIT counts as CASH, so the rest of the page has two cases to handle.
    // The chosen supplier stays when the type changes.
    m_paymentType = type == QLatin1String("CREDIT") ? type : QStringLiteral("CASH");
    refresh();
}

QCoro::Task<> StockInPage::pickItem()
{
    QPointer<StockInPage> self(this);
    // A light refresh runs meanwhile; its failure is of no interest here.
    UiGuard::launch(this, QString(), [this]() -> QCoro::Task<> {
        try {
            co_await loadItemsOnly(false);
        } catch (...) {
        }
    });
    // This copy is needed because the refresh started above may replace m_items while the sheet is
    // open; the answer is looked up in the rows that were offered.
    const Rows options = filteredItems();
    QVariantList values;
    QHash<QString, QString> labels;
    for (const Row& item : options) {
        const QString id = stockInText(item, "id");
        values << id;
        labels.insert(id, itemLabel(item));
    }
    const QVariant current = m_selected ? QVariant(stockInText(*m_selected, "id")) : QVariant();
    const SearchableChoiceSheet::LabelOf labelOf = [labels](const QVariant& v) { return labels.value(v.toString()); };
    const Tx title{"Choose Item", "ပစ္စည်း ရွေးပါ"};
    const QVariant chosen = co_await showSearchableChoiceSheet(this, current, values, labelOf, title);
    // Choosing the same item again ends here, so a typed cost, pack mode and an open sell price
    // edit are not reset.
    if (!self || !chosen.isValid() || chosen == current)
        co_return;
    for (const Row& item : options)
        if (stockInText(item, "id") == chosen.toString()) {
            applyItemSelection(item);
            break;
        }
}

QCoro::Task<> StockInPage::pickSupplier()
{
    QPointer<StockInPage> self(this);
    const Rows options = activeSuppliers();
    QVariantList values;
    QHash<QString, QString> labels;
    for (const Row& s : options) {
        const QString id = stockInText(s, "id");
        values << id;
        const QString name = stockInText(s, "name");
        labels.insert(id, (name.isEmpty() ? QStringLiteral("-") : name) + QStringLiteral(" • Debt ") +
                              F::mmk(s.value(QStringLiteral("debt"))));
    }
    const QVariant current = m_supplier ? QVariant(stockInText(*m_supplier, "id")) : QVariant();
    const SearchableChoiceSheet::LabelOf labelOf = [labels](const QVariant& v) { return labels.value(v.toString()); };
    const Tx title{"Choose Supplier", "ကုန်ပို့သူ ရွေးပါ"};
    const QVariant chosen = co_await showSearchableChoiceSheet(this, current, values, labelOf, title);
    // An invalid answer leaves the supplier as it is, unlike in the category pickers, where it
    // stands for all. The clear button and resetForm() are what empty it.
    if (!self || !chosen.isValid())
        co_return;
    for (const Row& s : options)
        if (stockInText(s, "id") == chosen.toString())
            setSupplier(s);
}

// Choosing another category drops the sub category and the item, which belonged to the old one.
// The form is redrawn at once, and the names of the new sub categories follow when they have been
// read.
QCoro::Task<> StockInPage::pickCategory()
{
    QPointer<StockInPage> self(this);
    QVariantList values;
    for (const QString& c : m_categories)
        values << c;
    const QVariant current = m_category == QLatin1String("ALL") ? QVariant() : QVariant(m_category);
    const SearchableChoiceSheet::LabelOf labelOf = [](const QVariant& v) { return v.toString(); };
    const Tx title{"Choose Category", "အမျိုးအစား ရွေးပါ"};
    const Tx clearLabel{"All Categories", "အမျိုးအစားအားလုံး"};
    const QVariant chosen = co_await showSearchableChoiceSheet(this, current, values, labelOf, title, true, clearLabel);
    if (!self)
        co_return;
    const QString next = chosen.isValid() ? chosen.toString() : QStringLiteral("ALL");
    if (next == m_category)
        co_return;
    m_category = next;
    m_subcategory.reset();
    m_selected.reset();
    m_byPack = false;
    m_editingSell = false;
    refresh();
    const QStringList subs = co_await CategoryService().loadSubcategories(next);
    // Another category may have been picked during the read. If "Drinks" has followed "Food", the
    // late names for "Food" are dropped here.
    if (!self || m_category != next)
        co_return;
    m_subcategories = subs;
    refresh();
}

QCoro::Task<> StockInPage::pickSubCategory()
{
    QPointer<StockInPage> self(this);
    QVariantList values;
    for (const QString& c : m_subcategories)
        values << c;
    const QVariant current = m_subcategory ? QVariant(*m_subcategory) : QVariant();
    const SearchableChoiceSheet::LabelOf labelOf = [](const QVariant& v) { return v.toString(); };
    const Tx title{"Choose Sub Category", "အမျိုးအစားခွဲ ရွေးပါ"};
    const Tx clearLabel{"All Sub Categories", "အမျိုးအစားခွဲအားလုံး"};
    const QVariant chosen = co_await showSearchableChoiceSheet(this, current, values, labelOf, title, true, clearLabel);
    if (!self)
        co_return;
    // An invalid answer is stored as no sub category, which filters nothing.
    const std::optional<QString> next = chosen.isValid() ? std::optional<QString>(chosen.toString()) : std::nullopt;
    if (next == m_subcategory)
        co_return;
    m_subcategory = next;
    // The chosen item may lie outside the new sub category, so it has to be picked again.
    m_selected.reset();
    m_byPack = false;
    m_editingSell = false;
    refresh();
}

// Resets the search, both filters and the chosen item, but leaves the quantity, cost, supplier and
// note.
void StockInPage::clearFilters()
{
    m_search->clear();
    m_category = QStringLiteral("ALL");
    m_subcategory.reset();
    m_selected.reset();
    m_byPack = false;
    m_editingSell = false;
    refresh();
    UiGuard::launch(this, QString(), [this]() -> QCoro::Task<> {
        QPointer<StockInPage> self(this);
        const QStringList subs = co_await CategoryService().loadSubcategories(QStringLiteral("ALL"));
        // A category picked during the read has its own sub categories, which this answer must not
        // overwrite.
        if (self && m_category == QLatin1String("ALL")) {
            m_subcategories = subs;
            refresh();
        }
    });
}

QCoro::Task<> StockInPage::scanItem()
{
    QPointer<StockInPage> self(this);
    const std::optional<QString> code = co_await showBarcodeScannerSheet(this);
    if (!self || !code || code->isEmpty())
        co_return;
    takeScan(*code);
}

QWidget* StockInPage::scanPage() { return this; }

// Looks through all loaded items, whatever the filters say. The barcodes of single pieces are
// tried on every item before any pack barcode, so a code used for both selects the piece. A code
// that arrives before the items is kept for init() to replay.
void StockInPage::takeScan(const QString& code)
{
    if (m_loading) {
        m_keptScans.append(code);
        TransientBar::show(this, AppScanner::kScanWaitsForItems);
        return;
    }
    for (const Row& item : m_items)
        if (stockInText(item, "barcode") == code) {
            applyItemSelection(item);
            return;
        }
    for (const Row& item : m_items) {
        // A pack barcode counts only while the item still has a usable pack; otherwise there would
        // be nothing for pack mode to count.
        if (stockInText(item, "pack_barcode") != code || !ItemPack::of(item, F::asDouble(item.value(QStringLiteral("sale_price")))))
            continue;
        applyItemSelection(item);
        // Has to follow applyItemSelection(), which sets receiving back to pieces and fills in the
        // price of one piece.
        setReceiveByPack(true);
        return;
    }
    TransientBar::show(this, Tx{"No item found for this barcode.", "ဒီ barcode အတွက် ပစ္စည်း မတွေ့ပါ။"});
}

// Takes a snapshot of the form, with the quantity and cost as typed text; reading and checking
// them is the work of StockInReceipt. The pack fields are set only when the chosen item still has
// a pack, so otherwise the receipt counts pieces.
StockInReceipt StockInPage::receipt() const
{
    StockInReceipt r;
    if (m_selected)
        r.itemId = stockInText(*m_selected, "id");
    r.paymentType = m_paymentType;
    if (m_supplier)
        r.supplierId = stockInText(*m_supplier, "id");
    r.quantityText = m_qty->text();
    r.costText = m_cost->text();
    if (m_byPack && m_selected) {
        if (const auto pack = ItemPack::of(*m_selected, F::asDouble(m_selected->value(QStringLiteral("sale_price"))))) {
            r.packSize = pack->packSize;
            r.packLabel = pack->label([](double n) { return F::numOnly(n); });
        }
    }
    r.noteText = m_note->text();
    return r;
}

// Checks the form, asks about an unusually high cost, then writes the cost lines in order. A
// refusal by the check shows its message and leaves the form as it is, without emitting
// stockInFinished(); a declined question, a failed write and a success do emit it.
QCoro::Task<> StockInPage::stockIn()
{
    if (m_saving)
        co_return;
    QPointer<StockInPage> self(this);
    // One snapshot serves the check, the question and the writes, so typing in these fields during
    // a wait does not change the receipt. The sell price is read separately, after the question.
    const StockInReceipt r = receipt();
    switch (r.check()) {
    case StockInReceipt::Refusal::noItem:
        TransientBar::show(this, Tx{"Please select item", "ပစ္စည်း ရွေးပါ"});
        co_return;
    case StockInReceipt::Refusal::noSupplier:
        TransientBar::show(this, Tx{"Please select supplier", "ကုန်ပို့သူ ရွေးပါ"});
        co_return;
    case StockInReceipt::Refusal::badQuantity:
        TransientBar::show(this, Tx{"Please enter valid quantity", "မှန်ကန်သော အရေအတွက် ထည့်ပါ"});
        co_return;
    case StockInReceipt::Refusal::badCost:
        TransientBar::show(this, Tx{"Please enter valid cost price", "မှန်ကန်သော ဝယ်ဈေး ထည့်ပါ"});
        co_return;
    case StockInReceipt::Refusal::none:
        break;
    }
    // A cost far above the item's own is a slip until the member says it is not: a barcode
    // scanned or a price typed into the field.
    if (m_selected && r.costFarAbove(F::asDouble(m_selected->value(QStringLiteral("purchase_price"))))) {
        ConfirmDialog::Question question;
        question.title = Tx{"Cost far above this item's", "ဝယ်ဈေး အလွန်မြင့်နေပါသည်"};
        question.message = Tx{"The cost typed, %1, is more than 1,000 times what this item usually costs. Save it anyway?",
                              "ရိုက်ထည့်ထားသော ဝယ်ဈေး %1 သည် ဤပစ္စည်း၏ ပုံမှန်ဝယ်ဈေးထက် အဆ တစ်ထောင်ကျော် များနေပါသည်။ "
                              "ဒီအတိုင်း သိမ်းမလား?"}
                               .arg(F::mmk(r.typedCost()));
        question.confirm = Tx{"Save anyway", "ဒီအတိုင်း သိမ်းမည်"};
        question.destructive = false;
        m_saving = true;  // one question per press
        refresh();
        const bool save = co_await ConfirmDialog::ask(this, question);
        if (!self)
            co_return;
        // Cleared here and set again before the writes with no wait in between, so no second press
        // can get through when the answer is yes.
        m_saving = false;
        refresh();
        if (!save) {
            emit stockInFinished();
            co_return;
        }
    }
    // Another receipt than the one partly written before starts from its first line.
    if (r.identity() != m_receiptIdentity) {
        m_receiptIdentity = r.identity();
        m_linesWritten = 0;
    }
    m_saving = true;
    refresh();
    const QList<StockInReceipt::CostLine> lines = r.costLines();
    const QString note = r.note(F::numOnly(r.typedQuantity()));
    // The role is asked again at the moment of saving, since it can change while the edit is open.
    const bool updateSell = m_editingSell && StockInReceipt::mayChangeSellPrice(RoleService::notifier().value());
    const double newSell = F::asDouble(m_sell->text());
    // A receipt without a supplier passes JSON null, not an empty text that would look like an id.
    const QJsonValue supplier = r.supplierId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(r.supplierId);
    WriteResult last;
    try {
        // Starts after the lines already written. If the second of two lines fails, pressing the
        // button again with the same receipt writes only the line at index 1, so the first is not
        // added to the stock twice.
        for (int i = m_linesWritten; i < lines.size(); ++i) {
            // The new sell price goes with the last line only, so a receipt written in part does
            // not change it yet.
            const bool isLast = i == lines.size() - 1;
            last = co_await OfflineWrites::stockIn(r.itemId, int(lines[i].qty), lines[i].price, r.paymentType, supplier,
                                                   note, isLast && updateSell, newSell);
            if (!self)
                co_return;
            // Counted only after the write has returned, so a line whose write threw is tried
            // again.
            m_linesWritten = i + 1;
        }
    } catch (...) {
        if (!self)
            co_return;
        // The form, m_receiptIdentity and m_linesWritten are left as they are, which is what lets
        // the next press go on with this receipt.
        m_saving = false;
        refresh();
        TransientBar::show(this, kStockInError.text() + OfflineSetup::readableError(std::current_exception()),
                           TransientBar::Kind::Failure);
        emit stockInFinished();
        co_return;
    }
    // Forgets the finished receipt. Without this, an equal receipt entered next would match the
    // old identity, and its lines would be taken as already written.
    m_receiptIdentity.clear();
    m_linesWritten = 0;
    openSuccessCheck(this, last.queued ? Tx{"Saved offline - will sync later", "Offline မှာ သိမ်းထားပါပြီ - နောက်မှ sync လုပ်ပါမည်"}.text()
                                       : Tx{"Stock IN success", "ပစ္စည်းသွင်း အောင်မြင်ပါသည်"}.text());
    // Fetches the new stock in the background. Its failure is dropped because the receipt is
    // already saved and must not look as if it had failed.
    UiGuard::launch(this, QString(), [this]() -> QCoro::Task<> {
        try {
            co_await loadItemsOnly(false);
        } catch (...) {
        }
    });
    resetForm();
    emit stockInFinished();
}

// Empties the form for the next receipt but keeps the search and the filters, so several items of
// one category can be entered in a row. It also ends the save: after a success, this is where
// m_saving becomes false and the button works again.
void StockInPage::resetForm()
{
    m_qty->clear();
    m_cost->clear();
    m_sell->clear();
    m_note->clear();
    m_selected.reset();
    m_supplier.reset();
    m_paymentType = QStringLiteral("CASH");
    m_saving = false;
    m_editingSell = false;
    m_byPack = false;
    refresh();
}
