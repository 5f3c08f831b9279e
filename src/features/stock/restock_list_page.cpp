#include "features/stock/restock_list_page.h"

#include "ground/f.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"
#include "core/theme/app_colors.h"
#include "data/db.h"
#include "data/offline_writes.h"
#include "shop/catalogue/category_service.h"
#include "features/stock/restock_item_dialog.h"
#include "features/stock/restock_list_model.h"
#include "features/stock/restock_section_delegate.h"
#include "shop/stock/stock_balance_service.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/busy_button.h"
#include "widgets/card_delegate.h"
#include "widgets/card_list_stack.h"
#include "widgets/card_list_view.h"
#include "widgets/confirm_dialog.h"
#include "widgets/empty_state.h"
#include "widgets/line_icons.h"
#include "widgets/page_header_bar.h"
#include "widgets/responsive.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/transient_bar.h"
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

#include <algorithm>

namespace {

const Tx kRestockError{"Error: ", "အမှား: "};
const Tx kRestockLoadError{"Load error: ", "ဖွင့်၍မရပါ: "};
const Tx kRestockQueued{"Saved on this device - will sync when back online",
                        "ဒီဖုန်းထဲမှာ သိမ်းထားပါပြီ - အင်တာနက် ပြန်ရရင် sync လုပ်ပါမည်"};
const Tx kRestockNoSupplierText{"No Supplier", "ကုန်သည် မသတ်မှတ်ရသေး"};

QString restockPageId(const Row& row)
{
    const QJsonValue v = row.value(QLatin1String("id"));
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

QJsonValue restockPageJson(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

// Below this list width the edit button gives way to the texts: a click on the card and its
// context menu still edit.
constexpr int kRestockNarrowList = 560;

// One row's card: the name, then category and sub-category, the quantity, the note, who added
// it and when; the buttons tick it, edit it (unless narrow), set it aside (or bring it back) and
// remove it.
CardRow restockCard(const Row& row, bool narrow)
{
    const auto text = [&row](const char* column) {
        const QJsonValue v = row.value(QLatin1String(column));
        return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
    };
    const bool done = F::isTrue(row.value(QLatin1String("is_done")));
    const bool aside = F::isTrue(row.value(QLatin1String("is_unavailable")));
    CardRow card;
    card.key = restockPageId(row);
    card.title = RestockList::nameOf(row);
    card.muted = done;
    card.icon = int(done ? LineIcons::Icon::CheckCircle : LineIcons::Icon::Inventory);
    card.iconColor = done ? successColor() : (aside ? warningColor() : accentColor());
    QStringList kinds;
    for (const char* column : {"category", "sub_category"}) {
        const QString t = text(column).trimmed();
        if (!t.isEmpty())
            kinds << t;
    }
    if (!kinds.isEmpty()) {
        card.lines << kinds.join(QStringLiteral(" • "));
        card.lineColors << accentColor();
    }
    const QJsonValue qty = row.value(QLatin1String("qty"));
    if (!qty.isNull() && !qty.isUndefined()) {
        card.lines << Tx{"Quantity (optional)", "အရေအတွက် (မဖြစ်မနေမလို)"}.text() + QStringLiteral(": ") + F::numOnly(qty);
        card.lineColors << QColor();
    }
    const QString note = text("note").trimmed();
    if (!note.isEmpty()) {
        card.lines << note;
        card.lineColors << QColor();
    }
    const QString by = text("created_by_name").trimmed();
    if (!by.isEmpty()) {
        card.lines << Tx{"Added by %1", "%1 ထည့်သွင်းသည်"}.arg(by);
        card.lineColors << QColor();
    }
    const QDateTime added = IsoTime::parse(text("created_at"));
    if (added.isValid()) {
        card.lines << Tx{"Added on %1", "ထည့်ခဲ့သည့်ရက် - %1"}.arg(F::date(added.toLocalTime()));
        card.lineColors << QColor();
    }
    // Right to left: remove, set aside, edit, tick.
    card.buttons = {CardRowButton{QStringLiteral("remove"), Tx{"Remove", "ဖယ်ရှားရန်"}, int(LineIcons::Icon::Delete), true},
                    aside ? CardRowButton{QStringLiteral("aside"), Tx{"Back to the main list", "စာရင်းမူလနေရာသို့ ပြန်ထားရန်"},
                                          int(LineIcons::Icon::Undo)}
                          : CardRowButton{QStringLiteral("aside"),
                                          Tx{"Not available from supplier", "ကုန်သည်ဆီမှာ မရှိဟု ဖယ်ထားရန်"},
                                          int(LineIcons::Icon::RemoveShoppingCart)},
                    done ? CardRowButton{QStringLiteral("done"), Tx{"Mark as not received yet", "မရရှိသေးဟု ပြန်မှတ်ရန်"},
                                         int(LineIcons::Icon::CheckCircle)}
                         : CardRowButton{QStringLiteral("done"), Tx{"Mark as received", "ရရှိပြီဟု မှတ်သားရန်"},
                                         int(LineIcons::Icon::Check)}};
    if (!narrow)
        card.buttons.insert(2, CardRowButton{QStringLiteral("edit"), Tx{"Edit", "ပြင်ရန်"}, int(LineIcons::Icon::Edit)});
    return card;
}

}  // namespace

RestockListPage::RestockListPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("restockListPage"));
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
    m_contentCap = capWidth(m_content);
    m_stack->addWidget(m_contentCap);
    outer->addWidget(m_stack, 1);

    m_add = new QPushButton(this);
    m_add->setObjectName(QStringLiteral("addRestock"));
    m_add->setProperty("kind", "primary");
    m_add->setFixedSize(56, 56);
    m_add->setCursor(Qt::PointingHandCursor);

    const auto startLoad = [this] { UiGuard::launch(this, kRestockLoadError.text(), [this] { return load(); }); };
    connect(m_header, &PageHeaderBar::refreshRequested, this, startLoad);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, startLoad);
    connect(m_groupToggle, &QToolButton::clicked, this, [this] { setGroupBySupplier(!m_groupBySupplier); });
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (m_filter == RestockList::Filter::done)
            UiGuard::launch(this, kRestockError.text(), [this] { return clearDone(); });
        else
            UiGuard::launch(this, kRestockError.text(), [this] { return addAllLowStock(); });
    });
    connect(m_add, &QPushButton::clicked, this,
            [this] { UiGuard::launch(this, kRestockError.text(), [this] { return openRestockDialog(); }); });
    connect(m_list, &CardListView::buttonClicked, this, [this](const QModelIndex& index, const QString& key) {
        rowAction(index.data(CardRoles::KeyRole).toString(), key);
    });
    connect(m_list, &CardListView::cardClicked, this, [this](const QModelIndex& index) {
        const QString id = index.data(CardRoles::KeyRole).toString();
        if (!id.isEmpty())
            rowAction(id, QStringLiteral("edit"));
    });
    connect(m_list, &CardListView::contextMenuAboutToShow, this, [this](QMenu* menu, const QModelIndex& index) {
        const QString id = index.data(CardRoles::KeyRole).toString();
        if (id.isEmpty())
            return;
        if (m_narrowCards) {
            QAction* edit = menu->addAction(QString(Tx{"Edit", "ပြင်ရန်"}));
            edit->setObjectName(QStringLiteral("edit"));
            connect(edit, &QAction::triggered, this, [this, id] { rowAction(id, QStringLiteral("edit")); });
        }
        QAction* move = menu->addAction(QString(Tx{"Move to supplier", "ကုန်သည်ထံ ရွှေ့ရန်"}));
        move->setObjectName(QStringLiteral("moveToSupplier"));
        connect(move, &QAction::triggered, this, [this, id] { rowAction(id, QStringLiteral("move")); });
    });
    auto* addKey = new QShortcut(QKeySequence::New, this);
    connect(addKey, &QShortcut::activated, m_add, &QPushButton::click);

    Retranslatable::bind(this, [this] { retranslate(); });
    recolour();
    showState();
}

QToolButton* RestockListPage::refreshButton() const { return m_header->refreshButton(); }

QToolButton* RestockListPage::backButton() const { return m_header->backButton(); }

RestockListPage::~RestockListPage()
{
    if (m_dialog)
        m_dialog->close();
}

RestockItemDialog* RestockListPage::dialog() const { return m_dialog.data(); }

QPushButton* RestockListPage::chip(RestockList::Filter filter) const { return m_chips.value(int(filter)); }

std::optional<Row> RestockListPage::rowById(const QString& id) const
{
    const int at = indexOf(id);
    return at < 0 ? std::nullopt : std::optional<Row>(m_rows[at]);
}

int RestockListPage::modelRowOf(const QString& id) const { return m_model->rowOfKey(id); }

void RestockListPage::rowAction(const QString& rowId, const QString& key)
{
    if (rowId.isEmpty())
        return;
    if (key == QLatin1String("done")) {
        const std::optional<Row> row = rowById(rowId);
        const bool done = row && F::isTrue(row->value(QLatin1String("is_done")));
        UiGuard::launch(this, kRestockError.text(), [this, rowId, done] { return setDone(rowId, !done); });
    } else if (key == QLatin1String("edit")) {
        const std::optional<Row> row = rowById(rowId);
        if (row)
            UiGuard::launch(this, kRestockError.text(), [this, row] { return openRestockDialog(row); });
    } else if (key == QLatin1String("aside")) {
        UiGuard::launch(this, kRestockError.text(), [this, rowId] { return toggleUnavailable(rowId); });
    } else if (key == QLatin1String("remove")) {
        UiGuard::launch(this, kRestockError.text(), [this, rowId] { return removeWithConfirm(rowId); });
    } else if (key == QLatin1String("move")) {
        UiGuard::launch(this, kRestockError.text(), [this, rowId] { return moveToSupplier(rowId); });
    }
}

int RestockListPage::indexOf(const QString& id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (restockPageId(m_rows[i]) == id)
            return int(i);
    return -1;
}

void RestockListPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_loadedOnce)
        return;
    m_loadedOnce = true;
    UiGuard::launch(this, kRestockLoadError.text(), [this] { return load(); });
}

void RestockListPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The cards change their buttons when the list crosses the narrow width.
    QTimer::singleShot(0, this, [this] {
        const bool narrow = m_list->width() > 0 && m_list->width() < kRestockNarrowList;
        if (narrow != m_narrowCards)
            rebuild();
    });
    m_add->move(width() - m_add->width() - 20, height() - m_add->height() - 20);
    m_add->raise();
}

void RestockListPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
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
    rebuild();
}

void RestockListPage::recolour()
{
    m_add->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Add, 26, onAccent())));
    m_add->setIconSize(QSize(26, 26));
    m_groupToggle->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::LocalShipping, 24, accentColor())));
    m_add->setStyleSheet(QStringLiteral("QPushButton { border-radius: 28px; padding: 0; }"));
    m_doneNote->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(secondaryText().name(QColor::HexArgb)));
    const QString chipCss =
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 16px; padding: 6px 14px; }"
                       "QPushButton:checked { background: %4; color: %5; border-color: %4; font-weight: 700; }")
            .arg(chipBg().name(QColor::HexArgb), inputTextColor().name(QColor::HexArgb), chipBorder().name(QColor::HexArgb),
                 accentColor().name(QColor::HexArgb), onAccent().name(QColor::HexArgb));
    for (QPushButton* chip : m_chips)
        chip->setStyleSheet(chipCss);
    rebuild();
}

void RestockListPage::showState()
{
    m_stack->setCurrentWidget(m_loading ? static_cast<QWidget*>(m_skeleton) : m_contentCap);
}

void RestockListPage::setFilter(RestockList::Filter filter)
{
    m_filter = filter;
    rebuild();
}

void RestockListPage::setGroupBySupplier(bool grouped)
{
    m_groupBySupplier = grouped;
    m_groupChosen = true;
    rebuild();
}

void RestockListPage::queuedMessage() { TransientBar::show(this, kRestockQueued); }

void RestockListPage::showError(const std::exception_ptr& error) { UiGuard::showFailure(this, kRestockError.text(), error); }

// ---- loading ----

QCoro::Task<> RestockListPage::load()
{
    QPointer<RestockListPage> self(this);
    const quint64 generation = m_loads.next();
    if (m_rows.isEmpty() && !m_loading) {
        m_loading = true;
        showState();
    }
    Rows rows;
    Rows items;
    StockBalances balances;
    QStringList categories;
    Rows suppliers;
    std::exception_ptr failure;
    try {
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
        failure = std::current_exception();
    }
    if (!failure) {
        // The category names and the suppliers alone do not fail the load.
        try {
            const CategoryService categoryService;
            QCoro::Task<QStringList> readCategories = categoryService.loadCategories();
            categories = co_await std::move(readCategories);
        } catch (...) {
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
    if (!self || !m_loads.isCurrent(generation))
        co_return;
    m_loading = false;
    if (!failure) {
        m_rows = rows;
        m_items = RestockList::prepareItems(items, balances);
        m_categories = categories;
        m_suppliers = RestockList::prepareSuppliers(suppliers);
        if (!m_groupChosen)
            m_groupBySupplier = RestockList::anySupplier(m_rows);
    }
    showState();
    rebuild();
    if (failure)
        UiGuard::showFailure(this, kRestockLoadError.text(), failure);
    emit loadFinished();
}

// ---- row actions ----

QCoro::Task<> RestockListPage::setDone(QString rowId, bool done)
{
    QPointer<RestockListPage> self(this);
    int at = indexOf(rowId);
    if (at < 0)
        co_return;
    const bool wasDone = F::isTrue(m_rows[at].value(QLatin1String("is_done")));
    const QJsonValue oldDoneAt = m_rows[at].value(QLatin1String("done_at"));
    const std::optional<QDateTime> stamp = done ? std::optional<QDateTime>(QDateTime::currentDateTime()) : std::nullopt;
    m_rows[at].insert(QStringLiteral("is_done"), done);
    m_rows[at].insert(QStringLiteral("done_at"),
                      stamp ? QJsonValue(stamp->toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null));
    rebuild();
    try {
        QCoro::Task<WriteResult> write = OfflineWrites::setRestockDone(rowId, done, stamp);
        const WriteResult result = co_await std::move(write);
        if (self && result.queued)
            queuedMessage();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self) {
            at = indexOf(rowId);
            if (at >= 0) {
                m_rows[at].insert(QStringLiteral("is_done"), wasDone);
                m_rows[at].insert(QStringLiteral("done_at"), oldDoneAt.isUndefined() ? QJsonValue(QJsonValue::Null) : oldDoneAt);
                rebuild();
            }
            showError(failure);
        }
    }
    if (self)
        emit actionFinished();
}

QCoro::Task<> RestockListPage::toggleUnavailable(QString rowId)
{
    QPointer<RestockListPage> self(this);
    int at = indexOf(rowId);
    if (at < 0)
        co_return;
    const bool now = !F::isTrue(m_rows[at].value(QLatin1String("is_unavailable")));
    m_rows[at].insert(QStringLiteral("is_unavailable"), now);
    rebuild();
    try {
        QCoro::Task<WriteResult> write =
            OfflineWrites::updateRestockItem(rowId, QJsonObject{{QStringLiteral("is_unavailable"), now}});
        const WriteResult result = co_await std::move(write);
        if (self) {
            if (result.queued)
                queuedMessage();
            else
                TransientBar::show(this, now ? Tx{"Marked as not available from supplier", "ကုန်သည်ဆီမှာ မရှိသေးဟု မှတ်သားပြီးပါပြီ"}
                                             : Tx{"Moved back to the main list", "စာရင်းမူလနေရာသို့ ပြန်ရွှေ့ပြီးပါပြီ"});
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self) {
            at = indexOf(rowId);
            if (at >= 0) {
                m_rows[at].insert(QStringLiteral("is_unavailable"), !now);
                rebuild();
            }
            showError(failure);
        }
    }
    if (self)
        emit actionFinished();
}

QCoro::Task<> RestockListPage::moveToSupplier(QString rowId)
{
    QPointer<RestockListPage> self(this);
    const int at = indexOf(rowId);
    if (at < 0)
        co_return;
    const std::optional<QString> currentId = RestockList::idOf(m_rows[at].value(QLatin1String("supplier_id")));
    const Rows suppliers = m_suppliers;
    QVariantList options;
    QVariant current;
    for (int i = 0; i < suppliers.size(); ++i) {
        options << i;
        if (currentId && RestockList::idOf(suppliers[i].value(QLatin1String("id"))) == currentId)
            current = i;
    }
    SearchableChoiceSheet::LabelOf labelOf = [suppliers](const QVariant& v) {
        const QString name = RowValue::text(suppliers[v.toInt()].value(QLatin1String("name")));
        return name.isEmpty() ? QStringLiteral("-") : name;
    };
    QCoro::Task<SearchableChoice> choosing = chooseInSearchableSheet(
        this, current, options, labelOf, Tx{"Move to supplier", "ကုန်သည်ထံ ရွှေ့ရန်"}, true, kRestockNoSupplierText);
    const SearchableChoice choice = co_await std::move(choosing);
    // A dismissed sheet changes nothing, whether or not the row's supplier is loaded here; only
    // the "No Supplier" entry takes the row out of its group.
    if (!self || choice.kind == SearchableChoice::Kind::dismissed)
        co_return;
    std::optional<QString> chosenId;
    QString chosenName;
    if (choice.kind == SearchableChoice::Kind::picked) {
        const Row& s = suppliers[choice.value.toInt()];
        chosenId = RestockList::idOf(s.value(QLatin1String("id")));
        chosenName = RowValue::text(s.value(QLatin1String("name")));
    }
    int now = indexOf(rowId);
    if (now < 0 || chosenId == RestockList::idOf(m_rows[now].value(QLatin1String("supplier_id"))))
        co_return;
    const QJsonValue oldSupplier = m_rows[now].value(QLatin1String("supplier_id"));
    m_rows[now].insert(QStringLiteral("supplier_id"), restockPageJson(chosenId));
    rebuild();
    try {
        QCoro::Task<WriteResult> write =
            OfflineWrites::updateRestockItem(rowId, QJsonObject{{QStringLiteral("supplier_id"), restockPageJson(chosenId)}});
        const WriteResult result = co_await std::move(write);
        if (self) {
            if (result.queued)
                queuedMessage();
            else if (!chosenId)
                TransientBar::show(this, Tx{"Removed from its supplier group", "ကုန်သည်အုပ်စုမှ ဖယ်ထုတ်ပြီးပါပြီ"});
            else {
                const QString name = chosenName.isEmpty() ? QStringLiteral("-") : chosenName;
                TransientBar::show(this, Tx{"Moved to %1", "%1 ထံသို့ ရွှေ့ပြီးပါပြီ"}.arg(name));
            }
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self) {
            now = indexOf(rowId);
            if (now >= 0) {
                if (oldSupplier.isUndefined())
                    m_rows[now].remove(QStringLiteral("supplier_id"));
                else
                    m_rows[now].insert(QStringLiteral("supplier_id"), oldSupplier);
                rebuild();
            }
            showError(failure);
        }
    }
    if (self)
        emit actionFinished();
}

QCoro::Task<bool> RestockListPage::confirmDelete(Row row)
{
    const QString name = RestockList::nameOf(row);
    ConfirmDialog::Question question;
    question.title = Tx{"Remove this item?", "ဤပစ္စည်းကို ဖယ်ရှားမလား?"};
    question.message = Tx{"\"%1\" will be removed from the restock list. This cannot be undone.",
                          "\"%1\" ကို မှာယူစာရင်းမှ ဖယ်ရှားပါမည်။ ပြန်လည်ရယူ၍ မရနိုင်ပါ။"}
                           .arg(name);
    question.confirm = Tx{"Delete", "ဖျက်ရန်"};
    question.destructive = true;
    QCoro::Task<bool> asking = ConfirmDialog::ask(this, question);
    const bool yes = co_await std::move(asking);
    co_return yes;
}

QCoro::Task<> RestockListPage::removeWithConfirm(QString rowId)
{
    QPointer<RestockListPage> self(this);
    const std::optional<Row> row = rowById(rowId);
    if (!row)
        co_return;
    QCoro::Task<bool> asking = confirmDelete(*row);
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    QCoro::Task<> removing = deleteRow(rowId);
    co_await std::move(removing);
}

QCoro::Task<> RestockListPage::deleteRow(QString rowId)
{
    QPointer<RestockListPage> self(this);
    const int at = indexOf(rowId);
    // A row that a reload has meanwhile dropped is not written.
    if (at < 0)
        co_return;
    const Row removed = m_rows.takeAt(at);
    rebuild();
    try {
        QCoro::Task<WriteResult> write = OfflineWrites::deleteRestockItem(rowId);
        co_await std::move(write);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self) {
            m_rows.insert(std::clamp<qsizetype>(at, 0, m_rows.size()), removed);
            rebuild();
            showError(failure);
        }
    }
    if (self)
        emit actionFinished();
}

// ---- whole-list actions ----

QCoro::Task<> RestockListPage::addAllLowStock()
{
    if (m_addingLowStock)
        co_return;
    QPointer<RestockListPage> self(this);
    m_addingLowStock = true;
    rebuild();
    try {
        const QList<RestockLine> lines = RestockList::lowStockLines(m_rows, m_items);
        if (lines.isEmpty()) {
            TransientBar::show(this, Tx{"All low-stock items are already on the list",
                                        "ပစ္စည်းနည်းနေသမျှအားလုံး စာရင်းထဲတွင် ရှိပြီးသားဖြစ်သည်"});
        } else {
            QCoro::Task<RestockAdded> write = OfflineWrites::addRestockItems(lines);
            const RestockAdded added = co_await std::move(write);
            if (self) {
                if (added.result.queued)
                    queuedMessage();
                else
                    TransientBar::show(this, Tx{"%1 item(s) added", "ပစ္စည်း %1 ခု ထည့်ပြီးပါပြီ"}.arg(lines.size()));
                QCoro::Task<> reload = load();
                co_await std::move(reload);
            }
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            showError(failure);
    }
    if (!self)
        co_return;
    m_addingLowStock = false;
    rebuild();
    emit actionFinished();
}

QCoro::Task<> RestockListPage::clearDone()
{
    const int count = RestockList::doneCount(m_rows);
    if (count == 0 || m_clearingDone)
        co_return;
    QPointer<RestockListPage> self(this);
    ConfirmDialog::Question question;
    question.title = Tx{"Clear completed items?", "ပြီးစီးပြီးပစ္စည်းများ ရှင်းမလား?"};
    question.message = Tx{"This removes all %1 completed item(s) from the list. Items still waiting to arrive are kept.",
                          "ပြီးစီးပြီး ပစ္စည်း %1 ခုလုံးကို စာရင်းမှ ဖယ်ရှားပါမည်။ မရောက်သေးသည့် ပစ္စည်းများ ကျန်ရှိနေပါမည်။"}
                           .arg(count);
    question.confirm = Tx{"Delete", "ဖျက်ရန်"};
    question.destructive = true;
    QCoro::Task<bool> asking = ConfirmDialog::ask(this, question);
    const bool yes = co_await std::move(asking);
    if (!self || !yes || m_clearingDone)
        co_return;
    m_clearingDone = true;
    rebuild();
    try {
        QCoro::Task<RestockCleared> write = OfflineWrites::clearRestockDone();
        const RestockCleared cleared = co_await std::move(write);
        if (self) {
            if (cleared.result.queued)
                queuedMessage();
            else
                TransientBar::show(this, Tx{"%1 completed item(s) cleared", "ပြီးစီးပြီး ပစ္စည်း %1 ခု ရှင်းလင်းပြီးပါပြီ"}
                                             .arg(cleared.cleared));
            QCoro::Task<> reload = load();
            co_await std::move(reload);
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            showError(failure);
    }
    if (!self)
        co_return;
    m_clearingDone = false;
    rebuild();
    emit actionFinished();
}

// ---- the dialog ----

QCoro::Task<> RestockListPage::openRestockDialog(std::optional<Row> existing)
{
    if (m_dialog)
        co_return;
    RestockItemDialog::Lists lists{m_items, m_suppliers, m_categories};
    RestockItemDialog::SubcategoryLoader loader = [](QString category) -> QCoro::Task<QStringList> {
        const CategoryService service;
        QCoro::Task<QStringList> reading = service.loadSubcategories(QJsonValue(category));
        const QStringList names = co_await std::move(reading);
        co_return names;
    };
    m_dialog = RestockItemDialog::open(this, std::move(existing), std::move(lists), std::move(loader));
    if (!m_dialog)
        co_return;
    QPointer<RestockItemDialog> dialog = m_dialog;
    // A closing dialog (Cancel, Esc, a click outside, or saved) no longer stands in the way of the next.
    connect(m_dialog, &RestockItemDialog::closed, this, [this, dialog] {
        if (m_dialog == dialog)
            m_dialog = nullptr;
    });
    connect(m_dialog, &RestockItemDialog::saveRequested, this, [this, dialog] {
        UiGuard::launch(this, kRestockError.text(), [this, dialog] { return saveDialog(dialog); });
    });
}

QCoro::Task<> RestockListPage::saveDialog(QPointer<RestockItemDialog> dialog)
{
    if (!dialog)
        co_return;
    QPointer<RestockListPage> self(this);
    const bool edit = dialog->isEdit();
    const std::optional<Row> existing = dialog->existing();
    const RestockList::EditValues values = dialog->values();
    const RestockLine line = dialog->line();
    WriteResult result;
    try {
        if (edit) {
            const QJsonObject patch = RestockList::editPatch(*existing, values);
            QCoro::Task<WriteResult> write =
                OfflineWrites::updateRestockItem(restockPageId(*existing), patch);  // an empty patch writes nothing
            result = co_await std::move(write);
        } else {
            QCoro::Task<RestockAdded> write = OfflineWrites::addRestockItems({line});
            const RestockAdded added = co_await std::move(write);
            result = added.result;
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // The dialog stays open with everything typed, so the member can try again.
        if (dialog) {
            dialog->setSaving(false);
            UiGuard::showFailure(dialog, kRestockError.text(), failure);
        }
        if (self)
            emit actionFinished();
        co_return;
    }
    if (dialog)
        dialog->close();
    if (!self)
        co_return;
    QCoro::Task<> reload = load();
    co_await std::move(reload);
    if (!self)
        co_return;
    if (result.queued)
        queuedMessage();
    emit actionFinished();
}

// ---- drawing ----

void RestockListPage::rebuild()
{
    const Rows shown = filtered();
    const Rows unavailable = RestockList::unavailableRows(shown);
    const Rows available = RestockList::availableRows(shown);
    const int done = RestockList::doneCount(m_rows);
    const bool doneFilter = m_filter == RestockList::Filter::done;
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(i == int(m_filter));
    m_groupToggle->setChecked(m_groupBySupplier);
    m_groupToggle->setToolTip(m_groupBySupplier ? Tx{"Show as one list", "စာရင်းတစ်ခုတည်းအဖြစ် ပြရန်"}
                                                : Tx{"Group by supplier", "ကုန်သည်အလိုက် စုစည်းရန်"});
    if (doneFilter) {
        m_action->setLiteralText(Tx{"Clear Completed (%1)", "ပြီးစီးပြီးများ ရှင်းရန် (%1)"}.arg(done));
        m_action->setBusy(m_clearingDone);
        m_action->setEnabled(!m_clearingDone && done > 0);
        m_action->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %1; }").arg(dangerColor().name()));
    } else {
        m_action->setLiteralText(Tx{"Add All Low Stock", "ပစ္စည်းနည်းနေသမျှ အားလုံးထည့်ရန်"});
        m_action->setBusy(m_addingLowStock);
        m_action->setEnabled(!m_addingLowStock);
        m_action->setStyleSheet(QString());
    }
    m_doneNote->setVisible(doneFilter && !shown.isEmpty());
    const bool empty = unavailable.isEmpty() && available.isEmpty();
    m_emptyDone->setTitle(Tx{"No completed items yet", "ပြီးစီးသောပစ္စည်း မရှိသေးပါ"});
    m_empty->setTitle(Tx{"Nothing to restock", "မှာယူရန်ပစ္စည်း မရှိသေးပါ"});
    m_empty->setSubtitle(Tx{"Add items you've ordered so you can check them off on arrival",
                            "မှာယူပြီးသောပစ္စည်းများကို ထည့်ထား၍ ရောက်လာလျှင် အမှန်ခြစ်နိုင်ပါသည်"});
    const bool narrow = m_list->width() > 0 && m_list->width() < kRestockNarrowList;
    m_narrowCards = narrow;
    QVector<RestockListModel::Entry> entries;
    if (!unavailable.isEmpty()) {
        RestockListModel::Entry header;
        header.card.title = Tx{"Not available from supplier", "ကုန်သည်ဆီမှာ မရှိသေးသော ပစ္စည်းများ"};
        header.section = RestockListModel::Section::unavailable;
        header.count = int(unavailable.size());
        entries.append(header);
        for (const Row& row : unavailable)
            entries.append(RestockListModel::Entry{restockCard(row, narrow), RestockListModel::Section::none, 0});
    }
    if (m_groupBySupplier) {
        for (const RestockList::Group& group : RestockList::groups(available, m_suppliers)) {
            RestockListModel::Entry header;
            if (!group.id) {
                header.card.title = kRestockNoSupplierText;
                header.section = RestockListModel::Section::noSupplier;
            } else if (group.name) {
                header.card.title = *group.name;
                header.section = RestockListModel::Section::supplier;
            } else {
                header.card.title = Tx{"Other Supplier", "အခြားကုန်သည်"};
                header.section = RestockListModel::Section::otherSupplier;
            }
            header.count = int(group.rows.size());
            entries.append(header);
            for (const Row& row : group.rows)
                entries.append(RestockListModel::Entry{restockCard(row, narrow), RestockListModel::Section::none, 0});
        }
    } else {
        for (const Row& row : available)
            entries.append(RestockListModel::Entry{restockCard(row, narrow), RestockListModel::Section::none, 0});
    }
    m_model->setEntries(entries);
    QWidget* shownWidget = m_list;
    if (empty)
        shownWidget = doneFilter ? m_emptyDone : m_empty;
    m_listStack->setCurrentWidget(shownWidget);
}
