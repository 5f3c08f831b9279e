/*
 * Runs the Stock tab: it loads the items with their stock, keeps them in one StockListState and
 * shows them as cards under a header of filters. Input and finished loads change the state first;
 * refreshList then has the state work out new positions and hands them to the model, the summary
 * and the empty view, while refreshHeader redraws what follows from the state alone. The item,
 * category and supplier loads are numbered coroutines: after a wait they check that the page still
 * exists and that no newer load of their kind has begun. Changes in the tables arrive through a
 * debounce timer, and item actions go to StockPageActions.
 */
#include "features/stock/stock_page.h"

#include "core/services/custom_field_service.h"
#include "core/services/error_reporting.h"
#include "core/services/item_photo_service.h"
#include "core/services/shop_profile_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "data/db.h"
#include "data/db_query.h"
#include "data/joined_reads.h"
#include "data/paged_reader.h"
#include "data/sync_engine.h"
#include "data/table_watch.h"
#include "ground/background_run.h"
#include "features/stock/item_import_flow.h"
#include "features/stock/item_import_strip.h"
#include "features/stock/stock_item_model.h"
#include "features/stock/stock_item_panel.h"
#include "features/stock/stock_page_actions.h"
#include "features/stock/stock_page_header.h"
#include "l10n/retranslatable.h"
#include "navigation/page_factory.h"
#include "platform/freed_memory.h"
#include "shop/catalogue/category_service.h"
#include "shop/catalogue/item_catalogue.h"
#include "shop/catalogue/item_import_run.h"
#include "shop/catalogue/item_row.h"
#include "shop/stock/stock_balance_service.h"
#include "widgets/card_list_view.h"
#include "widgets/empty_state.h"
#include "widgets/line_icons.h"
#include "widgets/page_push.h"
#include "widgets/scrolling_header_list.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The columns read when the items come directly from the table and not from the catalogue. Stock
// quantities are not among them: loadItems reads the balances separately and joins them in. The
// list state relies on name_mm for sorting and on alert_qty for the default alert, so those two
// have to stay.
const QString StockPage::kItemColumns = QStringLiteral(
    "id,name_mm,brand,model,category,sub_category,purchase_price,sale_price,wholesale_price,wholesale_percent,note,"
    "photo_path,alert_qty,is_deleted,supplier_id,barcode,custom_fields,unit,expiry_date,pack_unit,pack_size,"
    "pack_sale_price,pack_barcode");

StockPage::StockPage(StaffAccess access, Services services, QWidget* parent)
    : QWidget(parent), m_access(std::move(access)), m_services(std::move(services))
{
    setObjectName(QStringLiteral("stockPage"));
    // Single shot and restarted by each reloadFromRealtime, so a burst of changes leads to one
    // reload once the changes pause for the interval.
    m_realtimeDebounce = new QTimer(this);
    m_realtimeDebounce->setSingleShot(true);
    m_realtimeDebounce->setInterval(kRealtimeDebounceMs);
    connect(m_realtimeDebounce, &QTimer::timeout, this,
            [this] { UiGuard::launch(this, QString(), [this] { return runRealtimeReload(); }); });
    m_searchDebounce = new QTimer(this);
    m_searchDebounce->setSingleShot(true);
    m_searchDebounce->setInterval(kSearchDebounceMs);
    connect(m_searchDebounce, &QTimer::timeout, this, [this] {
        // The state takes the text when typing pauses, not at each key. The list is refreshed even
        // if the text ended up as before, but then it keeps its scroll place: typing "a" and
        // deleting it in time moves nothing.
        const bool newSearch = m_state.applySearch(m_header->searchBox()->text());
        refreshList();
        if (newSearch)
            m_scroller->scrollToTop();  // a new search starts the list at its top
    });
    // The actions work on the page's own state object, not on a copy. The cards follow a change
    // there once itemsChanged leads to refreshList.
    m_actions = new StockPageActions(this, m_state);
    connect(m_actions, &StockPageActions::itemsChanged, this, &StockPage::refreshList);
    connect(m_actions, &StockPageActions::finished, this, &StockPage::actionFinished);
    // The widgets come before the language binding, because retranslate writes to the header, the
    // add button, the empty view and the model.
    buildUi();
    Retranslatable::bind(this, [this] { retranslate(); });

    // A sale, a receipt of stock or an edit made on another page changes the stock shown here.
    // While the tab is hidden a change only marks it stale: it reads once, when shown again.
    m_changes = new TableWatch(this, {QStringLiteral("items"), QStringLiteral("stock_movements")}, [this] { reloadFromRealtime(); });
    SyncEngine::dataChanged().listen(this, [this](const int&) { m_changes->poke(); });
    // This watch names no tables; it is poked by CategoryService alone and reloads the category
    // names without reading the items again.
    m_categoryChanges = new TableWatch(this, {}, [this] { UiGuard::launch(this, QString(), [this] { return loadMeta(false); }); });
    CategoryService::changed().listen(this, [this](const int&) { m_categoryChanges->poke(); });
    // The first load runs by itself after construction. An edit asked for before the items were
    // there is opened at its end, by maybeAutoEdit.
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

// Raises the load numbers so that loads still waiting no longer count as current. They test their
// QPointer first, as the counters go away with the page.
StockPage::~StockPage()
{
    m_itemLoads.invalidate();
    m_metaLoads.invalidate();
    m_supplierLoads.invalidate();
}

// Builds two nested stacks: the outer one switches between the skeleton and the content, the inner
// one between the cards and the empty view. The header and list stack are then joined in one
// scroller. The header, the stacks and the add button must exist before recolour is called, since
// it reaches them directly and through refreshHeader.
void StockPage::buildUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_importStrip = new ItemImportStrip(this);
    outer->addWidget(m_importStrip);
    m_stack = new QStackedWidget(this);
    m_skeleton = new SkeletonListPage(6, true, false, m_stack);
    m_content = new QWidget(m_stack);
    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(m_content);
    outer->addWidget(m_stack, 1);

    auto* page = new QVBoxLayout(m_content);
    // The add button stands in a lane of its own at the right, beside the cards and never over
    // one (a card's brand pill and its Delete end at its right edge), and the cards keep the
    // page's whole height: a short window still shows the first card under the filters.
    page->setContentsMargins(14, 8, kAddButtonSide + 2 * kAddButtonGap, 8);
    page->setSpacing(0);
    // Everything above the cards scrolls away with them, so the whole height can show cards.
    m_header = new StockPageHeader(isAdmin(), m_content);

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
    m_scroller = new ScrollingHeaderList(m_header, m_listStack, m_list, m_content);
    m_scroller->setObjectName(QStringLiteral("stockScroller"));
    page->addWidget(m_scroller, 1);

    // A child of the page outside its layouts, so placeAddButton has to position it by hand. The
    // right margin set above, one button side and two gaps, is the lane it stands in.
    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("addItem"));
    m_add->setText(QStringLiteral("+"));
    m_add->setFixedSize(kAddButtonSide, kAddButtonSide);
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->raise();
    recolour();
    connect(&appThemeNotifier(), &ObservableBase::changed, this, &StockPage::recolour);

    connect(m_header, &StockPageHeader::syncRequested, this, [this] { UiGuard::launch(this, QString(), [this] { return init(); }); });
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 reloads only while the focus is on this page or on one of its children, so it leaves
    // other pages alone.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { UiGuard::launch(this, QString(), [this] { return init(); }); });
    connect(m_header, &StockPageHeader::historyRequested, this, [this] { openMovementHistory(); });
    connect(m_header, &StockPageHeader::importRequested, this, [this] {
        // An import still adding items holds its place: the next file waits for it, and the
        // member is told rather than the press doing nothing.
        if (ItemImportRun::running()) {
            TransientBar::show(this, ItemImportFlow::stillRunningText(), TransientBar::Kind::Failure);
            return;
        }
        m_actions->launch(QStringLiteral("import"), [this] { return importItems(); });
    });
    connect(m_header, &StockPageHeader::templateRequested, this, [this] {
        m_actions->launch(QStringLiteral("template"), [this] { return ItemImportFlow::shareTemplate(this); });
    });
    // Starting a running timer sets it back to the full interval, so the search waits until the
    // typing stops.
    connect(m_header->searchBox(), &QLineEdit::textChanged, this, [this] { m_searchDebounce->start(); });
    connect(m_header, &StockPageHeader::statusChosen, this, [this](const QString& status) { setStatus(status); });
    connect(m_header, &StockPageHeader::categoryTapped, this,
            [this] { UiGuard::launch(this, QString(), [this] { return pickCategory(); }); });
    connect(m_header, &StockPageHeader::subCategoryTapped, this,
            [this] { UiGuard::launch(this, QString(), [this] { return pickSubCategory(); }); });
    connect(m_header, &StockPageHeader::sortTapped, this, [this] { UiGuard::launch(this, QString(), [this] { return pickSort(); }); });
    connect(m_header, &StockPageHeader::clearRequested, this, [this] { clearFilters(); });
    connect(m_add, &QToolButton::clicked, this, [this] { m_actions->launch(QStringLiteral("add"), [this] { return addItem(); }); });
    connect(m_list, &CardListView::cardClicked, this, [this](const QModelIndex& index) {
        const QString id = ItemRow::id(m_model->rowAt(index.row()));
        const std::optional<QString> expanded = m_state.expandedItemId();
        // A click on the unfolded card folds it, a click on another moves the unfolding there. The
        // state holds a single id, so two cards cannot be open at once.
        setExpanded(expanded && *expanded == id ? std::nullopt : std::optional<QString>(id));
    });
    connect(m_list, &CardListView::contextMenuAboutToShow, this, [this](QMenu* menu, const QModelIndex& index) {
        const Row item = m_model->rowAt(index.row());
        // The menu entries keep the id, not the row. The row is looked up again when an entry is
        // chosen, so a reload in between gives the newer values, and an item that has left the
        // list does nothing.
        const QString id = ItemRow::id(item);
        const QList<QPair<QString, Tx>> entries{{QStringLiteral("edit"), Tx{"Edit", "ပြင်ရန်"}},
                                               {QStringLiteral("adjust"), Tx{"Adjust Stock", "ပစ္စည်း ချိန်ညှိရန်"}},
                                               {QStringLiteral("priceHistory"), Tx{"Price History", "ဈေးနှုန်း မှတ်တမ်း"}},
                                               {QStringLiteral("printLabel"), Tx{"Print Label", "Label ပရင့်ထုတ်ရန်"}},
                                               {QStringLiteral("delete"), Tx{"Delete", "ဖျက်ရန်"}}};
        for (const auto& [key, label] : entries) {
            // A plain copy for the handler: before C++20 a lambda cannot capture a structured
            // binding.
            const QString k = key;
            menu->addAction(label.text(), this, [this, k, id] {
                if (const auto row = m_state.rowOf(id))
                    m_actions->run(k, *row);
            });
        }
    });
    placeAddButton();
}

void StockPage::retranslate()
{
    m_header->retranslate();
    m_add->setToolTip(Tx{"Add Item", "ပစ္စည်းအသစ် ထည့်ရန်"});
    m_empty->setTitle(Tx{"No stock items", "ပစ္စည်းမရှိပါ"});
    m_empty->setSubtitle(Tx{"Try clearing the filters, or add a new item", "filter ရှင်းကြည့်ပါ (သို့) ပစ္စည်းအသစ် ထည့်ပါ"});
    refreshHeader();
    // Card texts are made on request in data(), so telling the view that its rows changed is
    // enough to have them read again in the new language.
    m_model->refreshAll();
    if (const std::optional<QString> expanded = m_state.expandedItemId())
        setExpanded(expanded);  // the unfolded part re-texts by being made again
}

void StockPage::recolour()
{
    m_header->recolour();
    m_add->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border-radius: 28px; font-size: 30px; font-weight: 600; }")
                             .arg(accentColor().name(), pageBg().name()));
    // The header also draws parts from the state, which are brought up again after the colours
    // changed.
    refreshHeader();
}

// Shows the state without recomputing the list, so it is cheap enough to call whenever a flag
// changes. While the state is loading, the skeleton covers the content and the add button is
// hidden.
void StockPage::refreshHeader()
{
    m_header->showState(m_state, m_realtimeReloading);
    const bool loading = m_state.isLoading();
    m_stack->setCurrentWidget(loading ? m_skeleton : m_content);
    m_add->setVisible(!loading);
}

int StockPage::defaultAlertQty() const { return ShopProfileService::notifier().value().defaultAlertQty; }

// The one place where new positions reach the model. The model reads m_state's items through a
// pointer, so after the items change this has to run before control returns to the event loop: old
// positions might point past the end of a shorter list. When no input of the memo changed, the
// cards are left untouched and just the header is redrawn.
void StockPage::refreshList()
{
    const int defaultAlert = defaultAlertQty();
    if (m_state.refresh(defaultAlert)) {
        const StockListMemo& memo = m_state.memo();
        m_model->setSource(&m_state.items(), memo.filtered(), defaultAlert);
        m_header->showSummary(memo.summary());
        m_listStack->setCurrentWidget(memo.filtered().isEmpty() ? static_cast<QWidget*>(m_empty) : m_list);
        // The model was reset and the item may have new values, so the unfolded part is made
        // again. If a filter hides the item, its card folds but the id stays in the state, and the
        // card unfolds again once the item is back.
        if (const std::optional<QString> expanded = m_state.expandedItemId())
            setExpanded(expanded);
    }
    refreshHeader();
}

// Refreshes first, so the rows match the filters and items as they are now. Search text still
// waiting for its timer is not counted yet.
Rows StockPage::filteredItems()
{
    refreshList();
    return m_state.shownRows();
}

StockSummary StockPage::summary()
{
    refreshList();
    return m_state.memo().summary();
}

QLineEdit* StockPage::searchBox() const { return m_header->searchBox(); }

QToolButton* StockPage::syncButton() const { return m_header->syncButton(); }

QToolButton* StockPage::historyButton() const { return m_header->historyButton(); }

QToolButton* StockPage::importButton() const { return m_header->importButton(); }

QPushButton* StockPage::statusChip(const QString& key) const { return m_header->statusChip(key); }

QLabel* StockPage::summaryCount(int which) const { return m_header->summaryCount(which); }

// Brings the state, the model's arrow and the view's unfolded widget into step, in that order. It
// is also called with the id that is already open, to build the panel anew after a language change
// or a new list, so it must not return early for an equal id.
void StockPage::setExpanded(const std::optional<QString>& itemId)
{
    m_state.setExpandedItemId(itemId);
    m_model->setUnfoldedId(itemId);
    // -1 stands both for no id and for an item the filters hide; either way an open card is
    // folded.
    const int row = itemId ? m_model->rowOfId(*itemId) : -1;
    if (row < 0) {
        if (m_list->unfoldedIndex().isValid())
            m_list->fold();
        return;
    }
    const Row item = m_model->rowAt(row);
    const QString id = *itemId;
    auto* panel = new StockItemPanel(item, canSeeCostPrices(), m_state.supplierNames(), CustomFieldService::notifier().value(),
                                     [this, id](const QString& key) {
                                         // Looked up at the click and not at unfolding: the action
                                         // gets the item's present values with the default alert
                                         // filled in, and nothing runs if the item is gone.
                                         if (const auto current = m_state.rowOf(id))
                                             m_actions->run(key, *current);
                                     },
                                     m_list->viewport()->width() < 560);
    m_list->setUnfolded(m_model->index(row), panel);
    // While the header is partly shown the list reaches below the page: bring the whole card up.
    QTimer::singleShot(0, this, [this, id] {
        const int at = m_model->rowOfId(id);
        if (at >= 0 && m_state.expandedItemId() == id)
            m_scroller->reveal(m_list->visualRect(m_model->index(at)));
    });
}

StockItemPanel* StockPage::unfoldedPanel() const { return qobject_cast<StockItemPanel*>(m_list->unfoldedWidget()); }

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
    // Puts the button in the bottom right corner, one gap from both edges. It has to run at each
    // resize, as no layout moves it.
    m_add->move(width() - m_add->width() - kAddButtonGap, height() - m_add->height() - kAddButtonGap);
    m_add->raise();
}

// ---------------------------------------------------------------------------------------------
// Loading

void StockPage::reloadOnReentry()
{
    // What changed while the tab was hidden is read as it shows (the watches above); an unchanged
    // list stays as it was, scroll place and all.
}

// The full load, used at the start, by the sync button and by F5. The skeleton appears only when
// there are no items yet; otherwise the present cards stay in view until the new ones are ready.
QCoro::Task<> StockPage::init()
{
    QPointer<StockPage> self(this);
    if (m_state.items().isEmpty()) {
        m_state.setLoading(true);
        refreshHeader();
    }
    // A failure to index the photos is reported and then passed over, as the list can be shown
    // without them.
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
    // A QCoro task starts when it is made, so both reads are already under way before the first is
    // awaited. No member is touched between the two waits, which is why one check after them is
    // enough.
    QCoro::Task<> meta = loadMeta(false);
    QCoro::Task<> suppliers = loadSuppliers();
    co_await std::move(meta);
    co_await std::move(suppliers);
    if (self)
        m_model->refreshAll();  // photos may have changed
}

// Reads the items and their stock, from the catalogue or the tables, then prepares them in the
// background and swaps them into the state. itemsLoaded is emitted for a load that was overtaken
// or failed too, so it says that a load ended, not that it brought new rows; itemsLoadSucceeded
// tells how the newest one went.
QCoro::Task<> StockPage::loadItems(bool preferLocal)
{
    const FreedMemory::Hold loading;  // a big shop's list is built meanwhile
    QPointer<StockPage> self(this);
    // Takes a number for this load. If F5 starts load 8 while load 7 is waiting, load 7 finds
    // itself out of date at its next check and leaves the state to load 8.
    const quint64 g = m_itemLoads.next();
    std::exception_ptr failure;
    Rows loaded;
    Rows source;  // the catalogue's list as it was handed out, kept as a handle
    bool exact = false;
    if (ItemCatalogue::inUse(preferLocal)) {
        // The app's one copy of the items, already with their stock.
        try {
            QCoro::Task<ItemCatalogue::Items> read = ItemCatalogue::shared().items();
            ItemCatalogue::Items held = co_await std::move(read);
            exact = held.balances.exact();
            // The very list the shown one was made from (the catalogue changes a copy of it on
            // any change of an item or its stock): nothing to sort and index again. A sync that
            // changed other tables, say, while the tab was hidden costs nothing on showing it.
            if (self && m_itemLoads.isCurrent(g) && m_state.itemsLoadSucceeded() && !held.rows.isEmpty() &&
                held.rows.size() == m_shownSource.size() &&
                held.rows.constData() == m_shownSource.constData() && defaultAlertQty() == m_shownAlert) {
                // Even with the same rows, the balances may have become confirmed or unconfirmed
                // since the last load.
                m_state.setStockUnconfirmed(!exact);
                refreshHeader();
                emit itemsLoaded();
                co_return;
            }
            // The handle is copied before the rows are moved on, so that the next load can compare
            // against this very buffer.
            source = held.rows;
            loaded = std::move(held.rows);
        } catch (...) {
            failure = std::current_exception();
        }
    } else {
        // source stays empty on this path. m_shownSource is therefore emptied at the end, and the
        // next catalogue read goes through the full preparation.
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
        // After a failure the rows or balances may be incomplete, so they are not joined; the
        // error is handled further down, together with the catalogue's.
        if (!failure) {
            // A big shop's items, read from the server before its copy is synced, take their
            // stock off the UI thread.
            QCoro::Task<Rows> stocking = BackgroundRun::of(
                [rows = std::move(rows), balances]() mutable { return ItemRow::withStock(std::move(rows), balances); });
            loaded = co_await std::move(stocking);
            exact = balances.exact();
        }
    }
    if (!self)
        co_return;
    // A newer load has begun. This one's result is dropped, its error included, so an old failure
    // cannot overwrite what the newer load brings.
    if (!m_itemLoads.isCurrent(g)) {
        emit itemsLoaded();
        co_return;
    }
    if (failure) {
        const Tx prefix{"Stock load error: ", "ပစ္စည်းစာရင်း ဖွင့်၍မရပါ: "};
        const QString words = UiGuard::word(failure);
        // Both languages are built now, so the stored failure can still be shown after a language
        // change. The cards stay as they are, with their stock marked as unconfirmed.
        m_state.setLoadFailed(Tx(prefix.en + words, prefix.my + words));
        refreshHeader();
        say(*m_state.itemsLoadFailure(), true);
        emit itemsLoaded();
        co_return;
    }
    // Sorting and indexing tens of thousands of rows runs off the UI thread.
    const int alert = defaultAlertQty();
    QCoro::Task<StockListState::Prepared> preparing =
        BackgroundRun::of([rows = std::move(loaded), alert] { return StockListState::prepare(rows, alert); });
    StockListState::Prepared prepared = co_await std::move(preparing);
    if (!self)
        co_return;
    // Checked again, because preparing took a further wait in which another load may have started.
    if (!m_itemLoads.isCurrent(g)) {
        emit itemsLoaded();
        co_return;
    }
    // From here to refreshList there is no wait: the model still holds positions for the old
    // items, and the view must not paint in between.
    m_state.setPrepared(std::move(prepared), exact);
    m_shownSource = std::move(source);
    m_shownAlert = alert;
    FreedMemory::returnToSystem();  // the list and index this load replaced
    refreshList();
    emit itemsLoaded();
}

// Fills the supplier names used by the panels that are unfolded from then on. A failure is
// reported without a message to the member, and the earlier names remain.
QCoro::Task<> StockPage::loadSuppliers()
{
    QPointer<StockPage> self(this);
    const quint64 g = m_supplierLoads.next();
    try {
        PagedReader::QueryFactory factory = [] {
            DbQuery query = Db::from(QStringLiteral("suppliers")).select(QStringLiteral("id,name"));
            // A supplier whose is_deleted was never set counts as present, just like one with
            // false.
            query.orFilter(QStringLiteral("is_deleted.is.null,is_deleted.eq.false"));
            return query;
        };
        QCoro::Task<Rows> read = PagedReader::readAll(std::move(factory), {QueryOrder{QStringLiteral("name"), false}});
        const Rows rows = co_await std::move(read);
        if (!self || !m_supplierLoads.isCurrent(g))
            co_return;
        m_state.setSuppliers(rows);
    } catch (...) {
        ErrorReporting::report(QStringLiteral("stock.loadSuppliers"), std::current_exception());
    }
}

// Reads the categories, then the sub-categories of the chosen one. The number is checked after
// both waits, so an overtaken load stops without writing the names it has just read. If the second
// read fails, the new categories are kept with the earlier sub-categories.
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
        m_state.setCategories(names);
        const CategoryService subs;
        // The category is taken after the first wait, so a choice made during that wait is the one
        // asked for.
        QCoro::Task<QStringList> readSubs = subs.loadSubcategories(QJsonValue(m_state.category()), preferLocal);
        const QStringList subNames = co_await std::move(readSubs);
        if (!self || !m_metaLoads.isCurrent(g))
            co_return;
        m_state.setSubCategories(subNames);
        refreshHeader();
    } catch (...) {
        ErrorReporting::report(QStringLiteral("stock.loadMeta"), std::current_exception());
    }
}

void StockPage::reloadFromRealtime() { m_realtimeDebounce->start(); }

// Runs one reload at a time. A call during a reload just leaves a mark and returns, and the
// running one makes another pass: three calls during one pass lead to one further pass, not three.
QCoro::Task<> StockPage::runRealtimeReload()
{
    QPointer<StockPage> self(this);
    if (m_realtimeReloading) {
        m_realtimeReloadPending = true;
        co_return;
    }
    m_realtimeReloading = true;
    refreshHeader();
    // Once a sync has completed, the reads may prefer the local copy. The choice is made once and
    // holds for the repeated passes too.
    const bool preferLocal = SyncEngine::status().value().lastSyncedAt.has_value();
    do {
        // Cleared before the reads, not after: a change that arrives during them sets the mark
        // again and so is not lost.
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
    // Reset only after the last pass, so that calls made in the meantime are marked as pending
    // rather than starting a second loop.
    m_realtimeReloading = false;
    refreshHeader();
}

// ---------------------------------------------------------------------------------------------
// Filters

void StockPage::setSearchText(const QString& text)
{
    // QLineEdit sends textChanged only for a text that differs, so setting the same text starts
    // nothing.
    m_header->searchBox()->setText(text);  // starts the debounce
}

void StockPage::setStatus(const QString& status)
{
    m_state.setStatus(status);
    refreshList();
}

void StockPage::setSort(const QString& sort)
{
    m_state.setSort(sort);
    refreshList();
}

// The list is filtered at once, while the sub-category names follow when their read ends. The
// state has already dropped the chosen sub-category, so no filter from the old category stays
// behind.
void StockPage::setCategory(const QString& category)
{
    if (!m_state.setCategory(category))
        return;
    refreshList();
    UiGuard::launch(this, QString(), [this]() -> QCoro::Task<> {
        QPointer<StockPage> self(this);
        const QString asked = m_state.category();
        try {
            const CategoryService service;
            QCoro::Task<QStringList> read = service.loadSubcategories(QJsonValue(asked));
            const QStringList names = co_await std::move(read);
            // The member may have chosen another category during the read. Names that belong to
            // the earlier choice are then dropped, and the read for the later one fills them in.
            if (self && m_state.category() == asked) {
                m_state.setSubCategories(names);
                refreshHeader();
            }
        } catch (...) {
            ErrorReporting::report(QStringLiteral("stock.loadMeta"), std::current_exception());
        }
    });
}

void StockPage::setSubCategory(const std::optional<QString>& subCategory)
{
    m_state.setSubCategory(subCategory);
    refreshList();
}

void StockPage::clearFilters()
{
    // Text typed just before would otherwise be applied when the timer runs out. Signals are
    // blocked for the same reason: emptying the box would start the timer again, though the
    // state's own search is cleared right here.
    m_searchDebounce->stop();
    QLineEdit* search = m_header->searchBox();
    search->blockSignals(true);
    search->clear();
    search->blockSignals(false);
    m_state.clearFilters();
    refreshList();
    // The category is back to "ALL", so the sub-categories on offer have to be read again for it.
    UiGuard::launch(this, QString(), [this] { return loadMeta(false); });
}

QCoro::Task<> StockPage::pickCategory()
{
    QPointer<StockPage> self(this);
    QVariantList options;
    for (const QString& c : m_state.categories())
        options << c;
    const QString category = m_state.category();
    // The state writes no category as "ALL", the sheet as an invalid QVariant. It is translated
    // here on the way in and again on the way out.
    const QVariant current = category == QLatin1String("ALL") ? QVariant() : QVariant(category);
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
    for (const QString& c : m_state.subCategories())
        options << c;
    const std::optional<QString> subCategory = m_state.subCategory();
    // No sub-category is an empty optional in the state, not "ALL", and likewise becomes an
    // invalid QVariant for the sheet.
    const QVariant current = subCategory ? QVariant(*subCategory) : QVariant();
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
    // The options are sort keys and only their labels are translated, so the picked value can go
    // to setSort as it is. An invalid result leaves the sort unchanged.
    SearchableChoiceSheet::LabelOf label = [](const QVariant& v) { return sortLabel(v.toString()).text(); };
    QCoro::Task<QVariant> sheet =
        showSearchableChoiceSheet(this, QVariant(m_state.sort()), options, label, Tx{"Sort Items", "ပစ္စည်းများ စီရန်"});
    const QVariant picked = co_await std::move(sheet);
    if (self && picked.isValid())
        setSort(picked.toString());
}

Tx StockPage::sortLabel(const QString& sort) { return StockPageHeader::sortLabel(sort); }

// ---------------------------------------------------------------------------------------------
// Item actions

void StockPage::openItemEdit(const QString& itemId)
{
    // The id is stored first, so the call also works before the items are loaded: the edit then
    // opens at the end of the first load.
    m_state.setPendingEditItemId(itemId);
    maybeAutoEdit();
}

void StockPage::maybeAutoEdit()
{
    const std::optional<QString> pending = m_state.pendingEditItemId();
    if (!pending)
        return;
    const std::optional<Row> row = m_state.rowOf(*pending);
    if (!row)
        return;  // stays pending until the items are there
    // Cleared before the action starts, so a further call cannot open the same edit a second time.
    m_state.setPendingEditItemId(std::nullopt);
    m_actions->run(QStringLiteral("edit"), *row);
}

// This and the calls below pass on the task that StockPageActions returns, so a caller can await
// the action through the page.
QCoro::Task<> StockPage::addItem() { return m_actions->addItem(); }

QCoro::Task<> StockPage::editItem(Row item) { return m_actions->editItem(std::move(item)); }

QCoro::Task<> StockPage::deleteItem(Row item) { return m_actions->deleteItem(std::move(item)); }

QCoro::Task<> StockPage::adjustStock(Row item) { return m_actions->adjustStock(std::move(item)); }

QCoro::Task<> StockPage::changePhoto(Row item) { return m_actions->changePhoto(std::move(item)); }

QCoro::Task<> StockPage::showPriceHistory(Row item) { return m_actions->showPriceHistory(std::move(item)); }

QCoro::Task<> StockPage::addToRestockList(Row item) { return m_actions->addToRestockList(std::move(item)); }

QCoro::Task<> StockPage::printLabel(Row item) { return m_actions->printLabel(std::move(item)); }

QCoro::Task<> StockPage::importItems() { return m_actions->importItems(); }

void StockPage::openStockMovement(const Row& item, bool isIn)
{
    const QString id = ItemRow::id(item);
    // Without an id or a handler there is nothing to open, and the call does nothing.
    if (id.isEmpty() || !m_services.onOpenStockMovement)
        return;
    m_services.onOpenStockMovement(id, isIn);
}

void StockPage::openMovementHistory()
{
    // The page factory is optional; without it, or when it builds no page, the press has no
    // effect.
    if (!m_services.pages)
        return;
    QWidget* page = m_services.pages->build(PageTarget::movementHistory, m_services.context);
    if (page)
        PagePush::push(this, page);
}
