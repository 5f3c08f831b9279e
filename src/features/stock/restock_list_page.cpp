/*
 * Shows the restock list and keeps it in step with one state object, m_state, which the actions
 * object changes too. load() reads the tables into that state, the chips and the grouping toggle
 * change how it is shown, and rebuild() then derives the chips, the action button and the list
 * entries from it. User actions go to RestockListActions, whose changed signal leads back to
 * rebuild(). So a change to the state must be followed by rebuild(), or the page goes on showing
 * the old one.
 */
#include "features/stock/restock_list_page.h"

#include "core/theme/app_colors.h"
#include "features/stock/restock_item_dialog.h"
#include "features/stock/restock_list_actions.h"
#include "features/stock/restock_list_cards.h"
#include "features/stock/restock_list_model.h"
#include "features/stock/restock_section_delegate.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/catalogue/category_service.h"
#include "shop/stock/stock_balance_service.h"
#include "widgets/busy_button.h"
#include "widgets/card_delegate.h"
#include "widgets/card_list_stack.h"
#include "widgets/card_list_view.h"
#include "widgets/empty_state.h"
#include "widgets/line_icons.h"
#include "widgets/page_header_bar.h"
#include "widgets/responsive.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const Tx kRestockLoadError{"Load error: ", "ဖွင့်၍မရပါ: "};

// Below this list width the edit button gives way to the texts: a click on the card and its
// context menu still edit.
constexpr int kRestockNarrowList = 560;

}  // namespace

RestockListPage::RestockListPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("restockListPage"));
    // The actions object works on this page's own m_state by reference, so its edits need no
    // copying back, just the redraw that changed asks for.
    m_actions = new RestockListActions(this, m_state);
    connect(m_actions, &RestockListActions::changed, this, &RestockListPage::rebuild);
    connect(m_actions, &RestockListActions::finished, this, &RestockListPage::actionFinished);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_header = new PageHeaderBar(this);
    connect(m_header, &PageHeaderBar::backRequested, this, &RestockListPage::backRequested);
    outer->addWidget(m_header);

    m_stack = new QStackedWidget(this);
    m_skeleton = new SkeletonListPage(6, true, false, m_stack);
    m_content = new QWidget(m_stack);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(16, 0, 16, 0);
    content->setSpacing(8);
    m_action = new BusyButton(m_content);
    m_action->setObjectName(QStringLiteral("restockAction"));
    m_action->setProperty("kind", "outline");
    m_action->setMinimumHeight(44);
    m_action->setCursor(Qt::PointingHandCursor);
    content->addWidget(m_action);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // The position is the filter's number: the loop casts i to Filter, chip() looks up by it, and
    // retranslate() sets the texts by the same index. A new order here must be matched in all of
    // these.
    const char* names[] = {"chipPending", "chipDone", "chipAll"};
    for (int i = 0; i < 3; ++i) {
        auto* chip = new QPushButton(m_content);
        chip->setObjectName(QLatin1String(names[i]));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chips->addWidget(chip);
        m_chips << chip;
        const auto filter = RestockList::Filter(i);
        connect(chip, &QPushButton::clicked, this, [this, filter] { setFilter(filter); });
    }
    chips->addStretch(1);
    m_groupToggle = new QToolButton(m_content);
    m_groupToggle->setObjectName(QStringLiteral("groupToggle"));
    m_groupToggle->setCheckable(true);
    m_groupToggle->setAutoRaise(true);
    m_groupToggle->setIconSize(QSize(24, 24));
    chips->addWidget(m_groupToggle);
    content->addLayout(chips);
    m_doneNote = new WrapLabel(m_content);
    m_doneNote->setObjectName(QStringLiteral("doneNote"));
    m_doneNote->setWordWrap(true);
    content->addWidget(m_doneNote);
    m_listStack = new CardListStack(QStringLiteral("restockRows"), LineIcons::Icon::Inventory, m_content);
    m_list = m_listStack->list();
    m_model = new RestockListModel(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new RestockSectionDelegate(m_list->cardDelegate(), m_list));
    m_empty = m_listStack->empty();
    m_empty->setObjectName(QStringLiteral("emptyPending"));
    m_emptyDone = new EmptyState(LineIcons::icon(LineIcons::Icon::Checklist), QString(), QString(), m_listStack);
    m_emptyDone->setObjectName(QStringLiteral("emptyDone"));
    m_listStack->addWidget(m_emptyDone);
    content->addWidget(m_listStack, 1);
    m_stack->addWidget(m_skeleton);
    // capWidth() returns the widget that goes into the stack in place of m_content, so showState()
    // has to switch to m_contentCap.
    m_contentCap = capWidth(m_content);
    m_stack->addWidget(m_contentCap);
    outer->addWidget(m_stack, 1);

    m_add = new QPushButton(this);
    m_add->setObjectName(QStringLiteral("addRestock"));
    m_add->setProperty("kind", "primary");
    m_add->setFixedSize(56, 56);
    m_add->setCursor(Qt::PointingHandCursor);

    // The refresh button and F5 share this. Pressing either during a load starts another one, and
    // the generation check in load() drops the older result.
    const auto startLoad = [this] { UiGuard::launch(this, kRestockLoadError.text(), [this] { return load(); }); };
    connect(m_header, &PageHeaderBar::refreshRequested, this, startLoad);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, startLoad);
    // The new value comes from m_state, not from the button's checked flag, which the click has
    // already flipped; rebuild() then sets the flag from the state.
    connect(m_groupToggle, &QToolButton::clicked, this, [this] { setGroupBySupplier(!m_state.groupBySupplier); });
    // One button does two jobs. The filter is read at the click, by the same test that rebuild()
    // uses for the label, so the text and the job agree.
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (m_state.filter == RestockList::Filter::done)
            m_actions->launch([this] { return clearDone(); });
        else
            m_actions->launch([this] { return addAllLowStock(); });
    });
    connect(m_add, &QPushButton::clicked, this, [this] { m_actions->launch([this] { return openRestockDialog(); }); });
    connect(m_list, &CardListView::buttonClicked, this, [this](const QModelIndex& index, const QString& key) {
        m_actions->run(index.data(CardRoles::KeyRole).toString(), key);
    });
    connect(m_list, &CardListView::cardClicked, this, [this](const QModelIndex& index) {
        // Section headers are entries too, but have an empty key, so a click on one stops here and
        // opens no dialog.
        const QString id = index.data(CardRoles::KeyRole).toString();
        if (!id.isEmpty())
            m_actions->run(id, QStringLiteral("edit"));
    });
    connect(m_list, &CardListView::contextMenuAboutToShow, this, [this](QMenu* menu, const QModelIndex& index) {
        const QString id = index.data(CardRoles::KeyRole).toString();
        if (id.isEmpty())
            return;
        // Narrow cards carry no edit button, so the menu offers the action instead; on wide cards
        // it would be there twice.
        if (m_narrowCards) {
            QAction* edit = menu->addAction(QString(Tx{"Edit", "ပြင်ရန်"}));
            edit->setObjectName(QStringLiteral("edit"));
            // The id is captured rather than the index, because a rebuild while the menu is open
            // replaces the model's rows and the index could then mean another row.
            connect(edit, &QAction::triggered, this, [this, id] { m_actions->run(id, QStringLiteral("edit")); });
        }
        QAction* move = menu->addAction(QString(Tx{"Move to supplier", "ကုန်သည်ထံ ရွှေ့ရန်"}));
        move->setObjectName(QStringLiteral("moveToSupplier"));
        connect(move, &QAction::triggered, this, [this, id] { m_actions->run(id, QStringLiteral("move")); });
    });
    auto* addKey = new QShortcut(QKeySequence::New, this);
    connect(addKey, &QShortcut::activated, m_add, &QPushButton::click);

    // These calls come last because retranslate() and recolour() both end in rebuild(), which uses
    // the model, the list, the chips and both empty states; they must exist by then.
    Retranslatable::bind(this, [this] { retranslate(); });
    recolour();
    showState();
}

QToolButton* RestockListPage::refreshButton() const { return m_header->refreshButton(); }

QToolButton* RestockListPage::backButton() const { return m_header->backButton(); }

RestockListPage::~RestockListPage()
{
    // The dialog can be open when the page goes away, so it is closed here, while m_actions can
    // still be asked for it. The result is null when none is open.
    if (RestockItemDialog* open = m_actions->dialog())
        open->close();
}

RestockItemDialog* RestockListPage::dialog() const { return m_actions->dialog(); }

QPushButton* RestockListPage::chip(RestockList::Filter filter) const { return m_chips.value(int(filter)); }

int RestockListPage::modelRowOf(const QString& id) const { return m_model->rowOfKey(id); }

void RestockListPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_loadedOnce)
        return;
    // Set before the load starts, so that hiding and showing the page during the load does not
    // start a second one. A failed first load is not repeated by showing the page again; refresh
    // or F5 does that.
    m_loadedOnce = true;
    UiGuard::launch(this, kRestockLoadError.text(), [this] { return load(); });
}

void RestockListPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The cards change their buttons when the list crosses the narrow width.
    QTimer::singleShot(0, this, [this] {
        // A width of 559 is narrow and 560 is not; 0, before the list has been laid out, counts as
        // wide. The check waits for the event loop so that the layout can give the list its new
        // width first, and it rebuilds just when the answer differs from what was last drawn.
        const bool narrow = m_list->width() > 0 && m_list->width() < kRestockNarrowList;
        if (narrow != m_narrowCards)
            rebuild();
    });
    // The add button is in no layout, so it is placed by hand, 20 pixels from the right and bottom
    // edges: on a page of 800 by 600 its corner goes to 724, 524. raise() keeps it above the
    // stack.
    m_add->move(width() - m_add->width() - 20, height() - m_add->height() - 20);
    m_add->raise();
}

void RestockListPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // recolour() sets style sheets on child widgets, never on the page itself; doing that would
    // send the page another StyleChange and call this again without end.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        recolour();
}

void RestockListPage::retranslate()
{
    m_header->setTitle(Tx{"Restock List", "ပစ္စည်းမှာယူစာရင်း"});
    m_chips[0]->setText(Tx{"Pending", "မဝယ်ရသေး"});
    m_chips[1]->setText(Tx{"Done", "ရရှိပြီး"});
    m_chips[2]->setText(Tx{"All", "အားလုံး"});
    m_doneNote->setText(Tx{"Completed items are removed automatically after 60 days.",
                           "ပြီးစီးပြီးပစ္စည်းများကို ရက် ၆၀ ကြာလျှင် အလိုအလျောက် ဖယ်ရှားပါမည်။"});
    m_add->setToolTip(Tx{"Add Restock Item", "မှာယူစာရင်းသို့ ပစ္စည်းထည့်ရန်"});
    // The texts that depend on the state, such as the action button's label and the toggle's
    // tooltip, are set in rebuild(), as are the cards' own texts.
    rebuild();
}

void RestockListPage::recolour()
{
    // The icons are pixmaps drawn in a fixed colour, so they have to be made again when the theme
    // changes.
    m_add->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Add, 26, onAccent())));
    m_add->setIconSize(QSize(26, 26));
    m_groupToggle->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::LocalShipping, 24, accentColor())));
    // The radius is half of the fixed 56 pixel size, which makes the button a circle; change both
    // together.
    m_add->setStyleSheet(QStringLiteral("QPushButton { border-radius: 28px; padding: 0; }"));
    m_doneNote->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(secondaryText().name(QColor::HexArgb)));
    const QString chipCss =
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 16px; padding: 6px 14px; }"
                       "QPushButton:checked { background: %4; color: %5; border-color: %4; font-weight: 700; }")
            .arg(chipBg().name(QColor::HexArgb), inputTextColor().name(QColor::HexArgb), chipBorder().name(QColor::HexArgb),
                 accentColor().name(QColor::HexArgb), onAccent().name(QColor::HexArgb));
    for (QPushButton* chip : m_chips)
        chip->setStyleSheet(chipCss);
    // Card colours are stored in the entries when these are built, so new theme colours reach the
    // list through a rebuild.
    rebuild();
}

void RestockListPage::showState()
{
    m_stack->setCurrentWidget(m_state.loading ? static_cast<QWidget*>(m_skeleton) : m_contentCap);
}

void RestockListPage::setFilter(RestockList::Filter filter)
{
    m_state.filter = filter;
    rebuild();
}

void RestockListPage::setGroupBySupplier(bool grouped)
{
    m_state.chooseGrouping(grouped);
    rebuild();
}

// ---- loading ----

QCoro::Task<> RestockListPage::load()
{
    // The page can be destroyed while a read is awaited. The guard is taken before the first
    // co_await, and no member is touched between the reads and the check after them.
    QPointer<RestockListPage> self(this);
    // The latest load wins: if a second starts while the first is still reading, the first finds
    // its number out of date and leaves the state alone, even if it ends last.
    const quint64 generation = m_loads.next();
    // The skeleton appears just when there are no rows to show; a refresh leaves the present rows
    // on screen while it reads.
    if (m_state.rows.isEmpty() && !m_state.loading) {
        m_state.loading = true;
        showState();
    }
    Rows rows;
    Rows items;
    StockBalances balances;
    QStringList categories;
    Rows suppliers;
    std::exception_ptr failure;
    try {
        // These three reads run one after another and are all required: the first to fail skips
        // the rest, and none of the results is used.
        QCoro::Task<Rows> readRows = StockBalanceService::fetchAllRows(
            QStringLiteral("restock_items"),
            QStringLiteral("id,item_id,name,qty,note,category,sub_category,supplier_id,is_done,is_unavailable,created_at,"
                           "done_at,created_by_name"),
            QStringLiteral("created_at"), false);
        rows = co_await std::move(readRows);
        QCoro::Task<Rows> readItems = StockBalanceService::fetchAllRows(
            QStringLiteral("items"), QStringLiteral("id,name_mm,category,sub_category,supplier_id,alert_qty,is_deleted"));
        items = co_await std::move(readItems);
        QCoro::Task<StockBalances> readBalances = StockBalanceService::loadQtyByItem();
        balances = co_await std::move(readBalances);
    } catch (...) {
        // Kept for later, since the error can be shown only once the page is known to exist and
        // this load to be current.
        failure = std::current_exception();
    }
    if (!failure) {
        // The category names and the suppliers alone do not fail the load.
        try {
            const CategoryService categoryService;
            QCoro::Task<QStringList> readCategories = categoryService.loadCategories();
            categories = co_await std::move(readCategories);
        } catch (...) {
            // Going on with an empty list lets the rows still be shown when just this read fails.
            categories.clear();
        }
        try {
            // Every supplier, not only the first answer, so that no row's supplier looks unknown.
            QCoro::Task<Rows> readSuppliers = StockBalanceService::fetchAllRows(
                QStringLiteral("suppliers"), QStringLiteral("id,name,is_deleted"), QStringLiteral("name"), false);
            suppliers = co_await std::move(readSuppliers);
        } catch (...) {
            suppliers.clear();
        }
    }
    // The order matters: m_loads belongs to the page, so self is tested first. A superseded load
    // returns without clearing the loading flag or emitting loadFinished; both are left to the
    // newer one.
    if (!self || !m_loads.isCurrent(generation))
        co_return;
    m_state.loading = false;
    // After a failure the earlier rows stay in the state, so a failed refresh still shows the
    // previous list, along with the error.
    if (!failure)
        m_state.setLoaded(rows, items, balances, categories, suppliers);
    showState();
    rebuild();
    if (failure)
        UiGuard::showFailure(this, kRestockLoadError.text(), failure);
    // Emitted after a failed load as well, so a listener cannot take it as a sign of success.
    emit loadFinished();
}

// ---- actions ----

QCoro::Task<> RestockListPage::setDone(QString rowId, bool done) { return m_actions->setDone(std::move(rowId), done); }

QCoro::Task<> RestockListPage::toggleUnavailable(QString rowId) { return m_actions->toggleUnavailable(std::move(rowId)); }

QCoro::Task<> RestockListPage::moveToSupplier(QString rowId) { return m_actions->moveToSupplier(std::move(rowId)); }

QCoro::Task<> RestockListPage::removeWithConfirm(QString rowId) { return m_actions->removeWithConfirm(std::move(rowId)); }

QCoro::Task<bool> RestockListPage::confirmDelete(Row row) { return m_actions->confirmDelete(std::move(row)); }

QCoro::Task<> RestockListPage::deleteRow(QString rowId) { return m_actions->deleteRow(std::move(rowId)); }

QCoro::Task<> RestockListPage::addAllLowStock() { return m_actions->addAllLowStock(); }

QCoro::Task<> RestockListPage::clearDone() { return m_actions->clearDone(); }

QCoro::Task<> RestockListPage::openRestockDialog(std::optional<Row> existing)
{
    return m_actions->openRestockDialog(std::move(existing));
}

// ---- drawing ----

void RestockListPage::rebuild()
{
    const Rows shown = filtered();
    const Rows unavailable = RestockList::unavailableRows(shown);
    const Rows available = RestockList::availableRows(shown);
    // Counted over all loaded rows, not the shown ones, so the number on the clear button does not
    // depend on what filtered() leaves out.
    const int done = RestockList::doneCount(m_state.rows);
    const bool doneFilter = m_state.filter == RestockList::Filter::done;
    // Clicking the chip that is already checked unchecks it, so the flags are set from the state
    // each time. setChecked() does not emit clicked, so this does not call setFilter() again.
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(i == int(m_state.filter));
    m_groupToggle->setChecked(m_state.groupBySupplier);
    m_groupToggle->setToolTip(m_state.groupBySupplier ? Tx{"Show as one list", "စာရင်းတစ်ခုတည်းအဖြစ် ပြရန်"}
                                                : Tx{"Group by supplier", "ကုန်သည်အလိုက် စုစည်းရန်"});
    if (doneFilter) {
        m_action->setLiteralText(Tx{"Clear Completed (%1)", "ပြီးစီးပြီးများ ရှင်းရန် (%1)"}.arg(done));
        m_action->setBusy(m_state.clearingDone);
        // Disabled while a clearing runs, so it cannot be started twice from here, and when there
        // is nothing to clear.
        m_action->setEnabled(!m_state.clearingDone && done > 0);
        m_action->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %1; }").arg(dangerColor().name()));
    } else {
        m_action->setLiteralText(Tx{"Add All Low Stock", "ပစ္စည်းနည်းနေသမျှ အားလုံးထည့်ရန်"});
        m_action->setBusy(m_state.addingLowStock);
        m_action->setEnabled(!m_state.addingLowStock);
        // Removes the danger colour that the done filter's branch put on the same button.
        m_action->setStyleSheet(QString());
    }
    m_doneNote->setVisible(doneFilter && !shown.isEmpty());
    const bool empty = unavailable.isEmpty() && available.isEmpty();
    m_emptyDone->setTitle(Tx{"No completed items yet", "ပြီးစီးသောပစ္စည်း မရှိသေးပါ"});
    m_empty->setTitle(Tx{"Nothing to restock", "မှာယူရန်ပစ္စည်း မရှိသေးပါ"});
    m_empty->setSubtitle(Tx{"Add items you've ordered so you can check them off on arrival",
                            "မှာယူပြီးသောပစ္စည်းများကို ထည့်ထား၍ ရောက်လာလျှင် အမှန်ခြစ်နိုင်ပါသည်"});
    const bool narrow = m_list->width() > 0 && m_list->width() < kRestockNarrowList;
    // Remembers the layout the cards are now built for; resizeEvent() compares against it and the
    // context menu reads it to decide on its edit entry.
    m_narrowCards = narrow;
    m_model->setEntries(RestockListCards::entries(unavailable, available, m_state.suppliers, m_state.groupBySupplier, narrow));
    QWidget* shownWidget = m_list;
    // The done filter has its own empty text, since an empty list there means nothing was
    // completed, not that nothing needs ordering.
    if (empty)
        shownWidget = doneFilter ? m_emptyDone : m_empty;
    m_listStack->setCurrentWidget(shownWidget);
}
