#include "features/stock/stock_page.h"

#include "ground/f.h"
#include "ground/row_value.h"
#include "core/services/custom_field_service.h"
#include "core/services/error_reporting.h"
#include "core/services/item_photo_service.h"
#include "core/services/shop_profile_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "data/joined_reads.h"
#include "data/db.h"
#include "data/db_query.h"
#include "data/offline_setup.h"
#include "data/offline_writes.h"
#include "data/paged_reader.h"
#include "data/sync_engine.h"
#include "data/table_watch.h"
#include "navigation/page_factory.h"
#include "features/stock/barcode_label_service.h"
#include "shop/catalogue/category_service.h"
#include "features/stock/item_form_dialog.h"
#include "features/stock/item_import_flow.h"
#include "shop/catalogue/item_row.h"
#include "features/stock/price_history_sheet.h"
#include "features/stock/restock_add_dialog.h"
#include "features/stock/stock_adjust_dialog.h"
#include "shop/stock/stock_balance_service.h"
#include "shop/catalogue/stock_item_actions.h"
#include "shop/stock/stock_item_card.h"
#include "features/stock/stock_item_model.h"
#include "features/stock/stock_item_panel.h"
#include "l10n/retranslatable.h"
#include "widgets/card_list_view.h"
#include "widgets/confirm_dialog.h"
#include "widgets/empty_state.h"
#include "widgets/line_icons.h"
#include "widgets/page_push.h"
#include "widgets/progress_circle.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/scrolling_header_list.h"
#include "widgets/searchable_select_field.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const Tx kStockPageSavedOnDevice{"Saved on this device - will sync when back online",
                        "ဒီဖုန်းထဲမှာ သိမ်းထားပါပြီ - အင်တာနက် ပြန်ရရင် sync လုပ်ပါမည်"};

Tx stockPageWorded(const Tx& prefix, const std::exception_ptr& error)
{
    const QString words = OfflineSetup::readableError(error);
    return Tx(prefix.en + words, prefix.my + words);
}

Tx stockPageRawText(const Tx& prefix, const std::exception_ptr& error)
{
    const QString words = UiGuard::word(error);
    return Tx(prefix.en + words, prefix.my + words);
}

QString stockPageName(const Row& item)
{
    const QJsonValue v = item.value(QStringLiteral("name_mm"));
    return v.isNull() || v.isUndefined() ? QStringLiteral("-") : RowValue::text(v);
}

QString stockPageNameKey(const Row& row)
{
    const QJsonValue v = row.value(QStringLiteral("name_mm"));
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

void stockPageSortByName(Rows& rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return stockPageNameKey(a) < stockPageNameKey(b); });
}

}  // namespace

const QString StockPage::kItemColumns = QStringLiteral(
    "id,name_mm,brand,model,category,sub_category,purchase_price,sale_price,wholesale_price,wholesale_percent,note,"
    "photo_path,alert_qty,is_deleted,supplier_id,barcode,custom_fields,unit,expiry_date,pack_unit,pack_size,"
    "pack_sale_price,pack_barcode");

StockPage::StockPage(StaffAccess access, Services services, QWidget* parent)
    : QWidget(parent), m_access(std::move(access)), m_services(std::move(services))
{
    setObjectName(QStringLiteral("stockPage"));
    m_realtimeDebounce = new QTimer(this);
    m_realtimeDebounce->setSingleShot(true);
    m_realtimeDebounce->setInterval(kRealtimeDebounceMs);
    connect(m_realtimeDebounce, &QTimer::timeout, this,
            [this] { UiGuard::launch(this, QString(), [this] { return runRealtimeReload(); }); });
    m_searchDebounce = new QTimer(this);
    m_searchDebounce->setSingleShot(true);
    m_searchDebounce->setInterval(kSearchDebounceMs);
    connect(m_searchDebounce, &QTimer::timeout, this, [this] {
        const bool newSearch = m_search->text() != m_searchApplied;
        m_searchApplied = m_search->text();
        refreshList();
        if (newSearch)
            m_scroller->scrollToTop();  // a new search starts the list at its top
    });
    buildUi();
    Retranslatable::bind(this, [this] { retranslate(); });

    SyncEngine::dataChanged().listen(this, [this](const int&) { reloadFromRealtime(); });
    // A sale, a receipt of stock or an edit made on another page changes the stock shown here.
    new TableWatch(this, {QStringLiteral("items"), QStringLiteral("stock_movements")}, [this] { reloadFromRealtime(); });
    CategoryService::changed().listen(this, [this](const int&) {
        UiGuard::launch(this, QString(), [this] { return loadMeta(false); });
    });
    UiGuard::launch(this, QString(), [this]() -> QCoro::Task<> {
        QPointer<StockPage> self(this);
        QCoro::Task<> reload = init();
        co_await std::move(reload);
        if (!self)
            co_return;
        m_initDone = true;
        maybeAutoEdit();
    });
}

StockPage::~StockPage()
{
    m_itemLoads.invalidate();
    m_metaLoads.invalidate();
    m_supplierLoads.invalidate();
}

void StockPage::buildUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_stack = new QStackedWidget(this);
    m_skeleton = new SkeletonListPage(6, true, false, m_stack);
    m_content = new QWidget(m_stack);
    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(m_content);
    outer->addWidget(m_stack, 1);

    auto* page = new QVBoxLayout(m_content);
    page->setContentsMargins(14, 8, 14, 0);
    page->setSpacing(0);
    // Everything above the cards scrolls away with them, so the whole height can show cards.
    auto* headerHost = new QWidget(m_content);
    headerHost->setObjectName(QStringLiteral("stockHeader"));
    auto* column = new QVBoxLayout(headerHost);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->addStretch(1);
    m_syncStack = new QStackedWidget(m_content);
    m_sync = new QToolButton(m_syncStack);
    m_sync->setObjectName(QStringLiteral("syncStatus"));
    m_sync->setAutoRaise(true);
    m_sync->setIconSize(QSize(22, 22));
    auto* spinner = new ProgressCircle(18, m_syncStack);
    m_syncStack->addWidget(m_sync);
    m_syncStack->addWidget(spinner);
    m_syncStack->setFixedSize(34, 34);
    header->addWidget(m_syncStack);
    m_history = new QToolButton(m_content);
    m_history->setObjectName(QStringLiteral("movementHistory"));
    m_history->setAutoRaise(true);
    m_history->setIconSize(QSize(22, 22));
    header->addWidget(m_history);
    if (isAdmin()) {
        m_import = new QToolButton(m_content);
        m_import->setObjectName(QStringLiteral("importMenu"));
        m_import->setAutoRaise(true);
        m_import->setIconSize(QSize(22, 22));
        m_import->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(m_import);
        QAction* importCsv = menu->addAction(QString());
        importCsv->setObjectName(QStringLiteral("importCsv"));
        QAction* csvTemplate = menu->addAction(QString());
        csvTemplate->setObjectName(QStringLiteral("csvTemplate"));
        m_import->setMenu(menu);
        connect(importCsv, &QAction::triggered, this,
                [this] { launchAction(QStringLiteral("import"), [this] { return importItems(); }); });
        connect(csvTemplate, &QAction::triggered, this, [this] {
            launchAction(QStringLiteral("template"), [this] { return ItemImportFlow::shareTemplate(this); });
        });
        header->addWidget(m_import);
    }
    column->addLayout(header);

    auto* summary = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto* box = new QFrame(m_content);
        box->setObjectName(QStringLiteral("summaryBox%1").arg(i));
        m_summaryBoxes[i] = box;
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(12, 8, 12, 8);
        v->setSpacing(2);
        m_summaryCaptions[i] = new QLabel(box);
        m_summaryCounts[i] = new QLabel(QStringLiteral("0"), box);
        m_summaryCounts[i]->setObjectName(QStringLiteral("summaryCount%1").arg(i));
        v->addWidget(m_summaryCaptions[i]);
        v->addWidget(m_summaryCounts[i]);
        summary->addWidget(box, 1);
    }
    column->addLayout(summary);

    m_search = new QLineEdit(m_content);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(LineIcons::icon(LineIcons::Icon::Search), QLineEdit::LeadingPosition);
    column->addWidget(m_search);
    auto* filters = new QHBoxLayout;
    m_categoryField = new SearchableSelectField(Tx{"Category", "အမျိုးအစား"}, QString(), {}, m_content);
    m_categoryField->setObjectName(QStringLiteral("categoryFilter"));
    m_subCategoryField = new SearchableSelectField(Tx{"Sub Category", "အမျိုးအစားခွဲ"}, QString(), {}, m_content);
    m_subCategoryField->setObjectName(QStringLiteral("subCategoryFilter"));
    filters->addWidget(m_categoryField, 1);
    filters->addWidget(m_subCategoryField, 1);
    column->addLayout(filters);

    auto* chipsHost = new QWidget;
    auto* chips = new QHBoxLayout(chipsHost);
    chips->setContentsMargins(0, 0, 0, 0);
    for (const QString& key : {QStringLiteral("ALL"), QStringLiteral("OK"), QStringLiteral("LOW"), QStringLiteral("OUT")}) {
        auto* chip = new QPushButton(chipsHost);
        chip->setObjectName(QStringLiteral("chip") + key);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        const QString k = key;
        connect(chip, &QPushButton::clicked, this, [this, k] { setStatus(k); });
        m_chips.insert(key, chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    chipsHost->setParent(m_content);
    column->addWidget(chipsHost);
    auto* sortRow = new QHBoxLayout;
    m_sortField = new SearchableSelectField(Tx{"Sort", "စီစဉ်ရန်"}, QString(), {}, m_content);
    m_sortField->setObjectName(QStringLiteral("sort"));
    m_clear = new QPushButton(m_content);
    m_clear->setObjectName(QStringLiteral("clearFilters"));
    sortRow->addWidget(m_sortField, 1);
    sortRow->addWidget(m_clear);
    column->addLayout(sortRow);

    m_listStack = new QStackedWidget(m_content);
    m_list = new CardListView(m_listStack);
    m_list->setObjectName(QStringLiteral("stockList"));
    // Cards are laid out a batch at a time: the first screen paints before the last of tens of
    // thousands of cards has been measured.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(300);
    m_model = new StockItemModel(this);
    m_list->setModel(m_model);
    m_empty = new EmptyState(LineIcons::icon(LineIcons::Icon::Inventory), QString(), QString(), m_listStack);
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(m_empty);
    m_scroller = new ScrollingHeaderList(headerHost, m_listStack, m_list, m_content);
    m_scroller->setObjectName(QStringLiteral("stockScroller"));
    page->addWidget(m_scroller, 1);

    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("addItem"));
    m_add->setText(QStringLiteral("+"));
    m_add->setFixedSize(56, 56);
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->raise();
    recolour();
    connect(&appThemeNotifier(), &ObservableBase::changed, this, &StockPage::recolour);

    connect(m_sync, &QToolButton::clicked, this, [this] { UiGuard::launch(this, QString(), [this] { return init(); }); });
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { UiGuard::launch(this, QString(), [this] { return init(); }); });
    connect(m_history, &QToolButton::clicked, this, [this] { openMovementHistory(); });
    connect(m_search, &QLineEdit::textChanged, this, [this] { m_searchDebounce->start(); });
    m_categoryField->setOnTap([this] { UiGuard::launch(this, QString(), [this] { return pickCategory(); }); });
    m_subCategoryField->setOnTap([this] { UiGuard::launch(this, QString(), [this] { return pickSubCategory(); }); });
    m_sortField->setOnTap([this] { UiGuard::launch(this, QString(), [this] { return pickSort(); }); });
    connect(m_clear, &QPushButton::clicked, this, [this] { clearFilters(); });
    connect(m_add, &QToolButton::clicked, this, [this] { launchAction(QStringLiteral("add"), [this] { return addItem(); }); });
    connect(m_list, &CardListView::cardClicked, this, [this](const QModelIndex& index) {
        const QString id = ItemRow::id(m_model->rowAt(index.row()));
        setExpanded(m_expandedItemId && *m_expandedItemId == id ? std::nullopt : std::optional<QString>(id));
    });
    connect(m_list, &CardListView::contextMenuAboutToShow, this, [this](QMenu* menu, const QModelIndex& index) {
        const Row item = m_model->rowAt(index.row());
        const QString id = ItemRow::id(item);
        const QList<QPair<QString, Tx>> entries{{QStringLiteral("edit"), Tx{"Edit", "ပြင်ရန်"}},
                                               {QStringLiteral("adjust"), Tx{"Adjust Stock", "ပစ္စည်း ချိန်ညှိရန်"}},
                                               {QStringLiteral("priceHistory"), Tx{"Price History", "ဈေးနှုန်း မှတ်တမ်း"}},
                                               {QStringLiteral("printLabel"), Tx{"Print Label", "Label ပရင့်ထုတ်ရန်"}},
                                               {QStringLiteral("delete"), Tx{"Delete", "ဖျက်ရန်"}}};
        for (const auto& [key, label] : entries) {
            const QString k = key;
            menu->addAction(label.text(), this, [this, k, id] {
                if (const auto row = rowOf(id))
                    runAction(k, *row);
            });
        }
    });
    placeAddButton();
}

void StockPage::retranslate()
{
    m_sync->setToolTip(m_stockUnconfirmed ? Tx{"Offline - tap to retry", "အော့ဖ်လိုင်း - ထပ်စမ်းရန် နှိပ်ပါ"}
                                          : Tx{"Cloud synced", "ကလောက် ချိတ်ဆက်ပြီး"});
    m_history->setToolTip(Tx{"Movement History", "ပစ္စည်းလှုပ်ရှားမှု မှတ်တမ်း"});
    if (m_import) {
        m_import->setToolTip(Tx{"Import items from a CSV file", "CSV file မှ ပစ္စည်းများ ထည့်ရန်"});
        const QList<QAction*> entries = m_import->menu()->actions();
        entries.value(0)->setText(Tx{"Import from CSV", "CSV မှ ထည့်မယ်"});
        entries.value(1)->setText(Tx{"Get a CSV template", "CSV နမူနာ ယူမယ်"});
    }
    m_summaryCaptions[0]->setText(Tx{"Items", "ပစ္စည်းများ"});
    m_summaryCaptions[1]->setText(Tx{"Low", "နည်း"});
    m_summaryCaptions[2]->setText(Tx{"Out", "ကုန်"});
    m_search->setPlaceholderText(Tx{"Search item/category/subcategory", "ပစ္စည်း/အမျိုးအစား/အမျိုးအစားခွဲ ရှာရန်"});
    m_chips.value(QStringLiteral("ALL"))->setText(Tx{"All", "အားလုံး"});
    m_chips.value(QStringLiteral("OK"))->setText(QStringLiteral("OK"));
    m_chips.value(QStringLiteral("LOW"))->setText(Tx{"Low", "နည်း"});
    m_chips.value(QStringLiteral("OUT"))->setText(Tx{"Out", "ကုန်"});
    m_clear->setText(Tx{"Clear", "ရှင်းရန်"});
    m_add->setToolTip(Tx{"Add Item", "ပစ္စည်းအသစ် ထည့်ရန်"});
    m_empty->setTitle(Tx{"No stock items", "ပစ္စည်းမရှိပါ"});
    m_empty->setSubtitle(Tx{"Try clearing the filters, or add a new item", "filter ရှင်းကြည့်ပါ (သို့) ပစ္စည်းအသစ် ထည့်ပါ"});
    refreshHeader();
    m_model->refreshAll();
    if (m_expandedItemId)
        setExpanded(m_expandedItemId);  // the unfolded part re-texts by being made again
}

void StockPage::recolour()
{
    const QColor colours[3] = {accentColor(), warningColor(), dangerColor()};
    for (int i = 0; i < 3; ++i) {
        m_summaryBoxes[i]->setStyleSheet(QStringLiteral("#summaryBox%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                                             .arg(i)
                                             .arg(statusFill(colours[i]).name(QColor::HexArgb), statusBorder(colours[i]).name(QColor::HexArgb)));
        m_summaryCaptions[i]->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(colours[i].name()));
        m_summaryCounts[i]->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: 800;").arg(colours[i].name()));
    }
    const QList<QPair<QString, QColor>> chipColours{{QStringLiteral("ALL"), accentColor()},
                                                   {QStringLiteral("OK"), successColor()},
                                                   {QStringLiteral("LOW"), warningColor()},
                                                   {QStringLiteral("OUT"), dangerColor()}};
    for (const auto& [key, colour] : chipColours)
        m_chips.value(key)->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 14px; padding: 5px 14px; color: %1;"
                                                         " background: transparent; font-weight: 600; }"
                                                         "QPushButton:checked { background: %2; }")
                                              .arg(colour.name(), statusFill(colour).name(QColor::HexArgb)));
    m_clear->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 12px; padding: 8px 16px; color: %1; background: transparent; }")
                               .arg(accentColor().name()));
    m_add->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border-radius: 28px; font-size: 30px; font-weight: 600; }")
                             .arg(accentColor().name(), pageBg().name()));
    refreshHeader();
}

void StockPage::refreshHeader()
{
    m_syncStack->setCurrentIndex(m_realtimeReloading ? 1 : 0);
    m_sync->setIcon(QIcon(m_stockUnconfirmed ? LineIcons::pixmap(LineIcons::Icon::CloudOff, 22, dangerColor())
                                             : LineIcons::pixmap(LineIcons::Icon::CloudUpload, 22, successColor())));
    m_sync->setToolTip(m_stockUnconfirmed ? Tx{"Offline - tap to retry", "အော့ဖ်လိုင်း - ထပ်စမ်းရန် နှိပ်ပါ"}
                                          : Tx{"Cloud synced", "ကလောက် ချိတ်ဆက်ပြီး"});
    m_history->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Calendar, 22, accentColor())));
    if (m_import)
        m_import->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::More, 22, accentColor())));
    m_categoryField->setValue(m_category == QLatin1String("ALL") ? Tx{"All Categories", "အမျိုးအစားအားလုံး"}.text() : m_category);
    m_subCategoryField->setValue(m_subCategory && !m_subCategory->isEmpty() ? *m_subCategory
                                                                           : Tx{"All Sub Categories", "အမျိုးအစားခွဲအားလုံး"}.text());
    m_sortField->setValue(sortLabel(m_sort));
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it)
        it.value()->setChecked(it.key() == m_status);
    m_stack->setCurrentWidget(m_loading ? m_skeleton : m_content);
    m_add->setVisible(!m_loading);
}

int StockPage::defaultAlertQty() const { return ShopProfileService::notifier().value().defaultAlertQty; }

void StockPage::refreshList()
{
    StockListMemo::Inputs in;
    in.itemsVersion = m_itemsVersion;
    in.search = m_searchApplied;
    in.category = m_category;
    in.subCategory = m_subCategory;
    in.status = m_status;
    in.sort = m_sort;
    in.defaultAlertQty = defaultAlertQty();
    if (m_memo.ensure(m_items, in)) {
        m_model->setSource(&m_items, m_memo.filtered(), in.defaultAlertQty);
        const StockSummary s = m_memo.summary();
        m_summaryCounts[0]->setText(F::numOnly(s.items));
        m_summaryCounts[1]->setText(F::numOnly(s.low));
        m_summaryCounts[2]->setText(F::numOnly(s.out));
        m_listStack->setCurrentWidget(m_memo.filtered().isEmpty() ? static_cast<QWidget*>(m_empty) : m_list);
        if (m_expandedItemId)
            setExpanded(m_expandedItemId);
    }
    refreshHeader();
}

Rows StockPage::filteredItems()
{
    refreshList();
    Rows out;
    out.reserve(m_memo.filtered().size());
    for (int p : m_memo.filtered())
        out.append(m_items[p]);
    return out;
}

StockSummary StockPage::summary()
{
    refreshList();
    return m_memo.summary();
}

QLabel* StockPage::summaryCount(int which) const { return m_summaryCounts[std::clamp(which, 0, 2)]; }

void StockPage::setExpanded(const std::optional<QString>& itemId)
{
    m_expandedItemId = itemId;
    m_model->setUnfoldedId(itemId);
    const int row = itemId ? m_model->rowOfId(*itemId) : -1;
    if (row < 0) {
        if (m_list->unfoldedIndex().isValid())
            m_list->fold();
        return;
    }
    const Row item = m_model->rowAt(row);
    const QString id = *itemId;
    auto* panel = new StockItemPanel(item, canSeeCostPrices(), m_supplierNames, CustomFieldService::notifier().value(),
                                     [this, id](const QString& key) {
                                         if (const auto current = rowOf(id))
                                             runAction(key, *current);
                                     },
                                     m_list->viewport()->width() < 560);
    m_list->setUnfolded(m_model->index(row), panel);
    // While the header is partly shown the list reaches below the page: bring the whole card up.
    QTimer::singleShot(0, this, [this, id] {
        const int at = m_model->rowOfId(id);
        if (at >= 0 && m_expandedItemId == id)
            m_scroller->reveal(m_list->visualRect(m_model->index(at)));
    });
}

StockItemPanel* StockPage::unfoldedPanel() const { return qobject_cast<StockItemPanel*>(m_list->unfoldedWidget()); }

std::optional<Row> StockPage::rowOf(const QString& id) const
{
    for (const Row& row : m_items)
        if (ItemRow::id(row) == id)
            return row;
    return std::nullopt;
}

void StockPage::say(const QString& text, bool failure)
{
    TransientBar::show(this, text, failure ? TransientBar::Kind::Failure : TransientBar::Kind::Info);
}

void StockPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

void StockPage::placeAddButton()
{
    m_add->move(width() - m_add->width() - 22, height() - m_add->height() - 22);
    m_add->raise();
}

// ---------------------------------------------------------------------------------------------
// Loading

void StockPage::reloadOnReentry()
{
    UiGuard::launch(this, QString(), [this] { return init(); });
}

QCoro::Task<> StockPage::init()
{
    QPointer<StockPage> self(this);
    if (m_items.isEmpty()) {
        m_loading = true;
        refreshHeader();
    }
    try {
        ItemPhotoService::refreshLocalIndex();
    } catch (...) {
        ErrorReporting::report(QStringLiteral("stock.photoIndex"), std::current_exception());
    }
    // The items first: the category and supplier reads (the category names come from the
    // items too) would otherwise share the connection with them and hold back the list.
    QCoro::Task<> items = loadItems(false);
    co_await std::move(items);
    if (!self)
        co_return;
    QCoro::Task<> meta = loadMeta(false);
    QCoro::Task<> suppliers = loadSuppliers();
    co_await std::move(meta);
    co_await std::move(suppliers);
    if (self)
        m_model->refreshAll();  // photos may have changed
}

QCoro::Task<> StockPage::loadItems(bool preferLocal)
{
    QPointer<StockPage> self(this);
    const quint64 g = m_itemLoads.next();
    std::exception_ptr failure;
    Rows loaded;
    bool exact = false;
    {
        QCoro::Task<Rows> rowsTask =
            // Read by id, page after page by key (an order on the name would page by offset, each
            // page sorting the whole table again); the list is sorted by name here.
            StockBalanceService::fetchAllRows(QStringLiteral("items"), kItemColumns, std::nullopt, true, preferLocal);
        QCoro::Task<StockBalances> qtyTask = StockBalanceService::loadQtyByItem(preferLocal);
        Rows rows;
        StockBalances balances;
        QCoro::Task<> both =
            JoinedReads::awaitBoth(std::move(rowsTask), std::move(qtyTask), rows, balances, failure);
        co_await std::move(both);
        if (!failure) {
            loaded = ItemRow::withStock(rows, balances);
            exact = balances.exact();
        }
    }
    if (!self)
        co_return;
    if (!m_itemLoads.isCurrent(g)) {
        emit itemsLoaded();
        co_return;
    }
    if (failure) {
        m_loading = false;
        m_stockUnconfirmed = true;
        m_itemsLoadOk = false;
        m_itemsLoadFailure = stockPageRawText(Tx{"Stock load error: ", "ပစ္စည်းစာရင်း ဖွင့်၍မရပါ: "}, failure);
        refreshHeader();
        say(*m_itemsLoadFailure, true);
        emit itemsLoaded();
        co_return;
    }
    const int fallback = defaultAlertQty();
    for (Row& row : loaded) {
        const QJsonValue alert = row.value(QStringLiteral("alert_qty"));
        if (alert.isNull() || alert.isUndefined())
            row.insert(QStringLiteral("alert_qty"), fallback);
    }
    stockPageSortByName(loaded);
    m_items = std::move(loaded);
    ++m_itemsVersion;
    m_loading = false;
    m_itemsLoadOk = true;
    m_itemsLoadFailure.reset();
    m_stockUnconfirmed = !exact;
    refreshList();
    emit itemsLoaded();
}

QCoro::Task<> StockPage::loadSuppliers()
{
    QPointer<StockPage> self(this);
    const quint64 g = m_supplierLoads.next();
    try {
        PagedReader::QueryFactory factory = [] {
            DbQuery query = Db::from(QStringLiteral("suppliers")).select(QStringLiteral("id,name"));
            query.orFilter(QStringLiteral("is_deleted.is.null,is_deleted.eq.false"));
            return query;
        };
        QCoro::Task<Rows> read = PagedReader::readAll(std::move(factory), {QueryOrder{QStringLiteral("name"), false}});
        const Rows rows = co_await std::move(read);
        if (!self || !m_supplierLoads.isCurrent(g))
            co_return;
        m_suppliers = rows;
        m_supplierNames.clear();
        for (const Row& row : rows) {
            const QJsonValue name = row.value(QStringLiteral("name"));
            m_supplierNames.insert(RowValue::text(row.value(QStringLiteral("id"))),
                                   name.isNull() || name.isUndefined() ? QStringLiteral("-") : RowValue::text(name));
        }
    } catch (...) {
        ErrorReporting::report(QStringLiteral("stock.loadSuppliers"), std::current_exception());
    }
}

QCoro::Task<> StockPage::loadMeta(bool preferLocal)
{
    QPointer<StockPage> self(this);
    const quint64 g = m_metaLoads.next();
    try {
        const CategoryService categories;
        QCoro::Task<QStringList> readCategories = categories.loadCategories(preferLocal);
        const QStringList names = co_await std::move(readCategories);
        if (!self || !m_metaLoads.isCurrent(g))
            co_return;
        m_categories = names;
        const CategoryService subs;
        QCoro::Task<QStringList> readSubs = subs.loadSubcategories(QJsonValue(m_category), preferLocal);
        const QStringList subNames = co_await std::move(readSubs);
        if (!self || !m_metaLoads.isCurrent(g))
            co_return;
        m_subCategories = subNames;
        refreshHeader();
    } catch (...) {
        ErrorReporting::report(QStringLiteral("stock.loadMeta"), std::current_exception());
    }
}

void StockPage::reloadFromRealtime() { m_realtimeDebounce->start(); }

QCoro::Task<> StockPage::runRealtimeReload()
{
    QPointer<StockPage> self(this);
    if (m_realtimeReloading) {
        m_realtimeReloadPending = true;
        co_return;
    }
    m_realtimeReloading = true;
    refreshHeader();
    const bool preferLocal = SyncEngine::status().value().lastSyncedAt.has_value();
    do {
        m_realtimeReloadPending = false;
        QCoro::Task<> meta = loadMeta(preferLocal);
        co_await std::move(meta);
        if (!self)
            co_return;
        QCoro::Task<> items = loadItems(preferLocal);
        co_await std::move(items);
        if (!self)
            co_return;
    } while (m_realtimeReloadPending);
    m_realtimeReloading = false;
    refreshHeader();
}

// ---------------------------------------------------------------------------------------------
// Filters

void StockPage::setSearchText(const QString& text)
{
    m_search->setText(text);  // starts the debounce
}

void StockPage::setStatus(const QString& status)
{
    m_status = status;
    refreshList();
}

void StockPage::setSort(const QString& sort)
{
    m_sort = sort;
    refreshList();
}

void StockPage::setCategory(const QString& category)
{
    if (category == m_category)
        return;
    m_category = category;
    m_subCategory.reset();
    refreshList();
    UiGuard::launch(this, QString(), [this]() -> QCoro::Task<> {
        QPointer<StockPage> self(this);
        const QString asked = m_category;
        try {
            const CategoryService service;
            QCoro::Task<QStringList> read = service.loadSubcategories(QJsonValue(asked));
            const QStringList names = co_await std::move(read);
            if (self && m_category == asked) {
                m_subCategories = names;
                refreshHeader();
            }
        } catch (...) {
            ErrorReporting::report(QStringLiteral("stock.loadMeta"), std::current_exception());
        }
    });
}

void StockPage::setSubCategory(const std::optional<QString>& subCategory)
{
    m_subCategory = subCategory;
    refreshList();
}

void StockPage::clearFilters()
{
    m_searchDebounce->stop();
    m_search->blockSignals(true);
    m_search->clear();
    m_search->blockSignals(false);
    m_searchApplied.clear();
    m_category = QStringLiteral("ALL");
    m_subCategory.reset();
    m_status = QStringLiteral("ALL");
    m_sort = QStringLiteral("NAME_ASC");
    refreshList();
    UiGuard::launch(this, QString(), [this] { return loadMeta(false); });
}

QCoro::Task<> StockPage::pickCategory()
{
    QPointer<StockPage> self(this);
    QVariantList options;
    for (const QString& c : m_categories)
        options << c;
    const QVariant current = m_category == QLatin1String("ALL") ? QVariant() : QVariant(m_category);
    SearchableChoiceSheet::LabelOf label = [](const QVariant& v) { return v.toString(); };
    QCoro::Task<QVariant> sheet = showSearchableChoiceSheet(this, current, options, label,
                                                            Tx{"Choose Category", "အမျိုးအစား ရွေးပါ"}, true,
                                                            Tx{"All Categories", "အမျိုးအစားအားလုံး"});
    const QVariant picked = co_await std::move(sheet);
    if (!self)
        co_return;
    setCategory(picked.isValid() ? picked.toString() : QStringLiteral("ALL"));
}

QCoro::Task<> StockPage::pickSubCategory()
{
    QPointer<StockPage> self(this);
    QVariantList options;
    for (const QString& c : m_subCategories)
        options << c;
    const QVariant current = m_subCategory ? QVariant(*m_subCategory) : QVariant();
    SearchableChoiceSheet::LabelOf label = [](const QVariant& v) { return v.toString(); };
    QCoro::Task<QVariant> sheet = showSearchableChoiceSheet(this, current, options, label,
                                                            Tx{"Choose Sub Category", "အမျိုးအစားခွဲ ရွေးပါ"}, true,
                                                            Tx{"All Sub Categories", "အမျိုးအစားခွဲအားလုံး"});
    const QVariant picked = co_await std::move(sheet);
    if (!self)
        co_return;
    setSubCategory(picked.isValid() ? std::optional<QString>(picked.toString()) : std::nullopt);
}

QCoro::Task<> StockPage::pickSort()
{
    QPointer<StockPage> self(this);
    QVariantList options;
    for (const QString& key : StockItemIndex::sortKeys())
        options << key;
    SearchableChoiceSheet::LabelOf label = [](const QVariant& v) { return sortLabel(v.toString()).text(); };
    QCoro::Task<QVariant> sheet =
        showSearchableChoiceSheet(this, QVariant(m_sort), options, label, Tx{"Sort Items", "ပစ္စည်းများ စီရန်"});
    const QVariant picked = co_await std::move(sheet);
    if (self && picked.isValid())
        setSort(picked.toString());
}

Tx StockPage::sortLabel(const QString& sort)
{
    if (sort == QLatin1String("NAME_DESC"))
        return Tx{"Name Z-A", "အမည် Z-A"};
    if (sort == QLatin1String("QTY_ASC"))
        return Tx{"Qty Low-High", "အရေအတွက် နည်း→များ"};
    if (sort == QLatin1String("QTY_DESC"))
        return Tx{"Qty High-Low", "အရေအတွက် များ→နည်း"};
    if (sort == QLatin1String("PRICE_ASC"))
        return Tx{"Price Low-High", "ဈေးနှုန်း နည်း→များ"};
    if (sort == QLatin1String("PRICE_DESC"))
        return Tx{"Price High-Low", "ဈေးနှုန်း များ→နည်း"};
    return Tx{"Name A-Z", "အမည် A-Z"};
}

// ---------------------------------------------------------------------------------------------
// Item actions

void StockPage::launchAction(const QString& busyKey, std::function<QCoro::Task<>()> action)
{
    if (m_busy.contains(busyKey))
        return;  // one write per press
    m_busy.insert(busyKey);
    QPointer<StockPage> self(this);
    UiGuard::launch(this, Tx{"Error: ", "အမှား: "}, [self, busyKey, action]() -> QCoro::Task<> {
        struct Release {
            QPointer<StockPage> page;
            QString key;
            ~Release()
            {
                if (page) {
                    page->m_busy.remove(key);
                    emit page->actionFinished();
                }
            }
        } release{self, busyKey};
        QCoro::Task<> run = action();
        co_await std::move(run);
    });
}

void StockPage::runAction(const QString& key, const Row& item)
{
    const QString id = ItemRow::id(item);
    const QString busy = key + QLatin1Char(':') + id;
    if (key == QLatin1String("edit"))
        launchAction(busy, [this, item] { return editItem(item); });
    else if (key == QLatin1String("photo"))
        launchAction(busy, [this, item] { return changePhoto(item); });
    else if (key == QLatin1String("adjust"))
        launchAction(busy, [this, item] { return adjustStock(item); });
    else if (key == QLatin1String("priceHistory"))
        launchAction(busy, [this, item] { return showPriceHistory(item); });
    else if (key == QLatin1String("stockIn"))
        openStockMovement(item, true);
    else if (key == QLatin1String("stockOut"))
        openStockMovement(item, false);
    else if (key == QLatin1String("restock"))
        launchAction(busy, [this, item] { return addToRestockList(item); });
    else if (key == QLatin1String("printLabel"))
        launchAction(busy, [this, item] { return printLabel(item); });
    else if (key == QLatin1String("delete"))
        launchAction(busy, [this, item] { return deleteItem(item); });
}

void StockPage::upsertLocalItem(const Row& row)
{
    const QString id = ItemRow::id(row);
    bool found = false;
    for (Row& existing : m_items) {
        if (ItemRow::id(existing) != id)
            continue;
        for (auto it = row.begin(); it != row.end(); ++it)
            existing.insert(it.key(), it.value());
        found = true;
        break;
    }
    if (!found)
        m_items.prepend(row);
    stockPageSortByName(m_items);
    ++m_itemsVersion;
    m_loading = false;
    refreshList();
}

void StockPage::removeLocalItem(const QString& id)
{
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(), [&id](const Row& r) { return ItemRow::id(r) == id; }),
                  m_items.end());
    ++m_itemsVersion;
    if (m_expandedItemId && *m_expandedItemId == id)
        m_expandedItemId.reset();
    refreshList();
}

QCoro::Task<> StockPage::addItem()
{
    QPointer<StockPage> self(this);
    ItemFormDialog::Options options;
    options.categories = m_categories;
    options.suppliers = m_suppliers;
    options.supplierNames = m_supplierNames;
    options.defaultAlertQty = defaultAlertQty();
    if (m_category != QLatin1String("ALL"))
        options.initialCategory = m_category;
    options.initialSubCategory = m_subCategory;
    options.canSeeCost = canSeeCostPrices();
    options.customDefs = CustomFieldService::notifier().value();
    options.shopWholesalePercent = ShopProfileService::notifier().value().defaultWholesalePercent;
    QCoro::Task<std::optional<ItemFormResult>> form = showItemFormDialog(this, std::move(options));
    const std::optional<ItemFormResult> result = co_await std::move(form);
    if (!result || !self)
        co_return;
    StockItemActions::Added added;
    try {
        QCoro::Task<StockItemActions::Added> write = StockItemActions::addItem(*result);
        added = co_await std::move(write);
    } catch (...) {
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
    upsertLocalItem(added.row);
    if (!added.queued) {
        QCoro::Task<> rebuild = StockItemActions::rebuildCategories(QStringLiteral("stock.rebuildCategories.add"));
        co_await std::move(rebuild);
    }
    if (!self)
        co_return;
    if (added.warning)
        say(*added.warning, true);
    else
        say(added.queued ? kStockPageSavedOnDevice : Tx{"Item added", "ပစ္စည်း ထည့်ပြီးပါပြီ"});
    QCoro::Task<> reload = init();
    co_await std::move(reload);
}

QCoro::Task<> StockPage::editItem(Row item)
{
    QPointer<StockPage> self(this);
    const QList<CustomFieldDef> defs = CustomFieldService::notifier().value();
    ItemFormDialog::Options options;
    options.item = item;
    options.categories = m_categories;
    options.suppliers = m_suppliers;
    options.supplierNames = m_supplierNames;
    options.defaultAlertQty = defaultAlertQty();
    options.canSeeCost = canSeeCostPrices();
    options.customDefs = defs;
    options.shopWholesalePercent = ShopProfileService::notifier().value().defaultWholesalePercent;
    QCoro::Task<std::optional<ItemFormResult>> form = showItemFormDialog(this, std::move(options));
    const std::optional<ItemFormResult> result = co_await std::move(form);
    if (!result || !self)
        co_return;
    StockItemActions::Edited edited;
    try {
        QCoro::Task<StockItemActions::Edited> write = StockItemActions::editItem(item, *result, canSeeCostPrices(), defs);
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
    if (!edited.result.queued) {
        QCoro::Task<> rebuild = StockItemActions::rebuildCategories(QStringLiteral("stock.rebuildCategories.edit"));
        co_await std::move(rebuild);
    }
    if (!self)
        co_return;
    say(edited.result.queued ? kStockPageSavedOnDevice : Tx{"Item updated", "ပစ္စည်း အပ်ဒိတ်လုပ်ပြီးပါပြီ"});
    QCoro::Task<> reload = init();
    co_await std::move(reload);
}

QCoro::Task<> StockPage::importItems()
{
    QPointer<StockPage> self(this);
    if (!m_itemsLoadOk) {
        // Without the items, every existing item would look new and be imported again.
        say(m_itemsLoadFailure ? QString(*m_itemsLoadFailure)
                               : QString(Tx{"The items are still loading - try again in a moment",
                                            "ပစ္စည်းစာရင်း ဖွင့်နေဆဲပါ - ခဏနေမှ ထပ်စမ်းပါ"}),
            true);
        co_return;
    }
    QCoro::Task<int> run = ItemImportFlow::run(this, defaultAlertQty(), m_items);
    const int added = co_await std::move(run);
    if (added > 0 && self) {
        QCoro::Task<> reload = init();
        co_await std::move(reload);
    }
}

void StockPage::openItemEdit(const QString& itemId)
{
    m_pendingEditItemId = itemId;
    maybeAutoEdit();
}

void StockPage::maybeAutoEdit()
{
    if (!m_pendingEditItemId)
        return;
    const std::optional<Row> row = rowOf(*m_pendingEditItemId);
    if (!row)
        return;  // stays pending until the items are there
    m_pendingEditItemId.reset();
    runAction(QStringLiteral("edit"), *row);
}

QCoro::Task<> StockPage::deleteItem(Row item)
{
    QPointer<StockPage> self(this);
    const QString name = stockPageName(item);
    ConfirmDialog::Question question;
    question.title = Tx{"Delete Item?", "ပစ္စည်း ဖျက်မလား?"};
    question.message = Tx(QStringLiteral("This will remove ") + name + QStringLiteral(" from the stock list.\n\n") +
                              QStringLiteral("Movement history won't be deleted - the item will just be hidden, not hard-deleted from the database."),
                          name + QStringLiteral(" ကို stock list ထဲက ဖျောက်မယ်။\n\n") +
                              QStringLiteral("Movement history မပျက်အောင် database ကနေ hard delete မလုပ်ဘဲ hidden လုပ်ထားမယ်။"));
    question.confirm = Tx{"Delete", "ဖျက်ရန်"};
    question.destructive = true;
    QCoro::Task<bool> ask = ConfirmDialog::ask(this, question);
    if (!co_await std::move(ask) || !self)
        co_return;
    const QString id = ItemRow::id(item);
    try {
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
    removeLocalItem(id);
    say(Tx{"Item deleted", "ပစ္စည်း ဖျက်ပြီးပါပြီ"});
    QCoro::Task<> reload = init();
    co_await std::move(reload);
}

QCoro::Task<> StockPage::adjustStock(Row item)
{
    QPointer<StockPage> self(this);
    const double current = StockItemCard::qty(item);
    QCoro::Task<std::optional<StockAdjustDialog::Answer>> ask = StockAdjustDialog::ask(this, current);
    const std::optional<StockAdjustDialog::Answer> answer = co_await std::move(ask);
    if (!answer || !self)
        co_return;
    const StockItemActions::AdjustPlan plan = StockItemActions::planAdjust(current, answer->newQty);
    const Tx adjustError{"Adjust error: ", "ချိန်ညှိ ချို့ယွင်းချက်: "};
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
    QCoro::Task<> reload = init();
    co_await std::move(reload);
}

QCoro::Task<> StockPage::changePhoto(Row item)
{
    QPointer<StockPage> self(this);
    const QString file = ItemFormDialog::pickImage(this);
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
    if (!self || changed.nothing)
        co_return;
    say(changed.message);
    QCoro::Task<> reload = init();
    co_await std::move(reload);
}

QCoro::Task<> StockPage::showPriceHistory(Row item)
{
    QCoro::Task<> sheet = PriceHistorySheet::show(this, item, canSeeCostPrices(), m_supplierNames);
    co_await std::move(sheet);
}

QCoro::Task<> StockPage::addToRestockList(Row item)
{
    QPointer<StockPage> self(this);
    const QString name = stockPageName(item);
    const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
    const QString id = ItemRow::id(item);
    try {
        DbQuery query = Db::from(QStringLiteral("restock_items")).select(QStringLiteral("id"));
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
    QCoro::Task<std::optional<RestockAddDialog::Answer>> ask = RestockAddDialog::ask(this, name);
    const std::optional<RestockAddDialog::Answer> answer = co_await std::move(ask);
    if (!answer || !self)
        co_return;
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
    say(added.result.queued ? kStockPageSavedOnDevice
                            : Tx(quoted + QStringLiteral(" added to the restock list"), quoted + QStringLiteral(" ကို မှာယူစာရင်းသို့ ထည့်ပြီးပါပြီ")));
}

QCoro::Task<> StockPage::printLabel(Row item)
{
    QCoro::Task<> print = BarcodeLabelService::printLabel(this, item);
    co_await std::move(print);
}

void StockPage::openStockMovement(const Row& item, bool isIn)
{
    const QString id = ItemRow::id(item);
    if (id.isEmpty() || !m_services.onOpenStockMovement)
        return;
    m_services.onOpenStockMovement(id, isIn);
}

void StockPage::openMovementHistory()
{
    if (!m_services.pages)
        return;
    QWidget* page = m_services.pages->build(PageTarget::movementHistory, m_services.context);
    if (page)
        PagePush::push(this, page);
}
