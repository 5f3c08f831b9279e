#include "features/stock/category_detail_page.h"

#include "core/theme/app_colors.h"
#include "data/offline_setup.h"
#include "data/offline_writes.h"
#include "features/stock/category_dialogs.h"
#include "features/stock/category_rows_model.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/card_list_stack.h"
#include "widgets/card_list_view.h"
#include "widgets/empty_state.h"
#include "widgets/line_icons.h"
#include "widgets/load_error_panel.h"
#include "widgets/page_header_bar.h"
#include "widgets/responsive.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const Tx kSubcategoryQueued{"Saved on this device - will sync when back online",
                            "ဒီဖုန်းထဲမှာ သိမ်းထားပါပြီ - အင်တာနက် ပြန်ရရင် sync လုပ်ပါမည်"};

bool subcategoryPageSaved(const Row& row)
{
    const QJsonValue id = row.value(QLatin1String("id"));
    return !id.isNull() && !id.isUndefined();
}

QString subcategoryPageName(const Row& row) { return CategoryService::_str(row.value(QLatin1String("name"))); }

QString subcategoryPageKey(const Row& row)
{
    return subcategoryPageSaved(row) ? QStringLiteral("id:") + CategoryService::_str(row.value(QLatin1String("id")))
                                     : QStringLiteral("unsaved:") + subcategoryPageName(row);
}

Tx subcategoryInUseMessage(int count, const QString& name)
{
    const QString n = QString::number(count);
    const QString quoted = QStringLiteral("\"") + name + QStringLiteral("\"");
    return Tx(n + QStringLiteral(" item(s) still use ") + quoted +
                  QStringLiteral(". Move those items to a different sub-category before deleting it."),
              QStringLiteral("ပစ္စည်း ") + n + QStringLiteral(" ခုသည် ") + quoted +
                  QStringLiteral(" ကို အသုံးပြုနေဆဲဖြစ်သည်။ ဖျက်မည့်အစား အခြားအမျိုးအစားခွဲသို့ ရွှေ့ပါ။"));
}

WrapLabel* subcategoryHint(QWidget* parent, const QString& objectName)
{
    auto* hint = new WrapLabel(parent);
    hint->setObjectName(objectName);
    hint->setWordWrap(true);
    return hint;
}

}  // namespace

CategoryDetailPage::CategoryDetailPage(Row category, QWidget* parent)
    : QWidget(parent), m_categoryId(category.value(QLatin1String("id"))),
      m_categoryName(CategoryService::_str(category.value(QLatin1String("name"))))
{
    if (m_categoryId.isUndefined())
        m_categoryId = QJsonValue(QJsonValue::Null);
    setObjectName(QStringLiteral("categoryDetailPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_header = new PageHeaderBar(this);
    connect(m_header, &PageHeaderBar::backRequested, this, &CategoryDetailPage::backRequested);
    outer->addWidget(m_header);

    m_stack = new QStackedWidget(this);
    m_skeleton = new SkeletonListPage(6, true, false, m_stack);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(8);
    auto* searchRow = new QHBoxLayout;
    m_search = new QLineEdit(content);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(LineIcons::icon(LineIcons::Icon::Search), QLineEdit::LeadingPosition);
    searchRow->addWidget(m_search, 1);
    auto* totalCard = new QFrame(content);
    totalCard->setObjectName(QStringLiteral("totalCard"));
    auto* totalColumn = new QVBoxLayout(totalCard);
    totalColumn->setContentsMargins(12, 4, 12, 4);
    totalColumn->setSpacing(0);
    m_total = new QLabel(totalCard);
    m_total->setObjectName(QStringLiteral("total"));
    m_total->setAlignment(Qt::AlignCenter);
    m_totalCaption = new QLabel(totalCard);
    m_totalCaption->setAlignment(Qt::AlignCenter);
    totalColumn->addWidget(m_total);
    totalColumn->addWidget(m_totalCaption);
    searchRow->addWidget(totalCard);
    column->addLayout(searchRow);
    m_dragHint = subcategoryHint(content, QStringLiteral("dragHint"));
    m_unsavedHint = subcategoryHint(content, QStringLiteral("unsavedHint"));
    column->addWidget(m_dragHint);
    column->addWidget(m_unsavedHint);
    m_listStack = new CardListStack(QStringLiteral("subcategoryRows"), LineIcons::Icon::Checklist, content);
    m_list = m_listStack->list();
    m_model = new CategoryRowsModel(this);
    m_list->setModel(m_model);
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setDragDropOverwriteMode(false);
    m_list->setDropIndicatorShown(true);
    m_empty = m_listStack->empty();
    m_emptySearch = new EmptyState(LineIcons::icon(LineIcons::Icon::SearchOff), QString(), QString(), m_listStack);
    m_listStack->addWidget(m_emptySearch);
    m_loadError = new LoadErrorPanel(m_listStack);
    m_listStack->addWidget(m_loadError);
    column->addWidget(m_listStack, 1);
    column->addSpacing(80);  // the add button never covers the last card
    m_stack->addWidget(m_skeleton);
    m_contentCap = capWidth(content);
    m_stack->addWidget(m_contentCap);
    outer->addWidget(m_stack, 1);

    m_add = new QPushButton(this);
    m_add->setObjectName(QStringLiteral("addSubcategory"));
    m_add->setProperty("kind", "primary");
    m_add->setFixedSize(56, 56);
    m_add->setCursor(Qt::PointingHandCursor);

    const auto startLoad = [this] { UiGuard::launch(this, QString(), [this] { return loadRows(); }); };
    connect(m_header, &PageHeaderBar::refreshRequested, this, startLoad);
    connect(m_loadError, &LoadErrorPanel::retryRequested, this, startLoad);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, startLoad);
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(m_add, &QPushButton::clicked, this, [this] { launch([this] { return addOrEdit(); }); });
    auto* addKey = new QShortcut(QKeySequence::New, this);
    connect(addKey, &QShortcut::activated, m_add, &QPushButton::click);
    connect(m_list, &CardListView::buttonClicked, this,
            [this](const QModelIndex& index, const QString& key) { rowAction(key, index.row()); });
    connect(m_list, &CardListView::contextMenuAboutToShow, this, [this](QMenu* menu, const QModelIndex& index) {
        const int at = index.row();
        if (searching() || at < 0 || at >= m_model->draggableRows())
            return;
        QAction* up = menu->addAction(QString(Tx{"Move up", "အပေါ်သို့ ရွှေ့ရန်"}));
        up->setObjectName(QStringLiteral("moveUp"));
        up->setEnabled(at > 0);
        connect(up, &QAction::triggered, this, [this, at] { rowAction(QStringLiteral("moveUp"), at); });
        QAction* down = menu->addAction(QString(Tx{"Move down", "အောက်သို့ ရွှေ့ရန်"}));
        down->setObjectName(QStringLiteral("moveDown"));
        down->setEnabled(at + 1 < m_model->draggableRows());
        connect(down, &QAction::triggered, this, [this, at] { rowAction(QStringLiteral("moveDown"), at); });
    });
    connect(m_model, &CategoryRowsModel::moveRequested, this, [this](int from, int to) {
        UiGuard::launch(this, QString(), [this, from, to] { return onReorder(from, to); });
    });

    Retranslatable::bind(this, [this] { retranslate(); });
    startLoad();
}

CategoryDetailPage::~CategoryDetailPage() { m_loads.invalidate(); }

void CategoryDetailPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_add->move(width() - m_add->width() - 20, height() - m_add->height() - 20);
    m_add->raise();
}

void CategoryDetailPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        retranslate();
}

EmptyState* CategoryDetailPage::emptyState() const { return searching() ? m_emptySearch : m_empty; }

void CategoryDetailPage::retranslate()
{
    m_header->setTitle(m_categoryName.isEmpty() ? QStringLiteral("-") : m_categoryName);
    m_search->setPlaceholderText(Tx{"Search sub category", "အမျိုးအစားခွဲ ရှာရန်"});
    m_totalCaption->setText(Tx{"Total", "စုစုပေါင်း"});
    m_totalCaption->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(secondaryText().name(QColor::HexArgb)));
    m_total->setStyleSheet(QStringLiteral("color: %1; font-weight: 800; font-size: 16px;").arg(accentColor().name()));
    m_contentCap->findChild<QFrame*>(QStringLiteral("totalCard"))
        ->setStyleSheet(QStringLiteral("#totalCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(cardBg().name(), chipBorder().name(QColor::HexArgb)));
    const QString hintCss = QStringLiteral("color: %1; font-size: 12px;").arg(secondaryText().name(QColor::HexArgb));
    m_dragHint->setStyleSheet(hintCss);
    m_unsavedHint->setStyleSheet(hintCss);
    m_dragHint->setText(QStringLiteral("↕  ") + Tx{"Drag to reorder", "အစီအစဉ်ပြောင်းရန် ဆွဲပါ"}.text());
    m_unsavedHint->setText(QStringLiteral("ⓘ  ") + Tx{"Only saved sub-categories can be reordered",
                                                      "သိမ်းပြီးသား အမျိုးအစားခွဲများကိုသာ အစီအစဉ် ပြောင်းနိုင်ပါသည်"}.text());
    m_add->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Add, 26, onAccent())));
    m_add->setIconSize(QSize(26, 26));
    m_add->setStyleSheet(QStringLiteral("QPushButton { border-radius: 28px; padding: 0; }"));
    m_add->setToolTip(Tx{"Add Sub Category", "အမျိုးအစားခွဲ ထည့်ရန်"});
    m_emptySearch->setTitle(Tx{"No sub-categories match this search", "ဤရှာဖွေမှုနှင့် ကိုက်ညီသော အမျိုးအစားခွဲ မရှိပါ"});
    m_emptySearch->setSubtitle(Tx{"Clear the search to see the whole list", "စာရင်းအားလုံး ကြည့်ရန် ရှာဖွေမှုကို ရှင်းပါ"});
    m_empty->setTitle(Tx{"No sub categories yet", "အမျိုးအစားခွဲ မရှိသေးပါ"});
    m_empty->setSubtitle(Tx{"Tap + to add the first one", "ပထမတစ်ခု ထည့်ရန် + ကို နှိပ်ပါ"});
    rebuild();
}

Rows CategoryDetailPage::saved() const
{
    Rows out;
    for (const Row& row : m_rows)
        if (subcategoryPageSaved(row))
            out << row;
    return out;
}

Rows CategoryDetailPage::unsaved() const
{
    Rows out;
    for (const Row& row : m_rows)
        if (!subcategoryPageSaved(row))
            out << row;
    return out;
}

bool CategoryDetailPage::searching() const { return !m_search->text().trimmed().isEmpty(); }

Rows CategoryDetailPage::filtered() const
{
    const QString query = m_search->text().trimmed().toLower();
    if (query.isEmpty())
        return m_rows;
    Rows kept;
    for (const Row& row : m_rows)
        if (subcategoryPageName(row).toLower().contains(query))
            kept << row;
    return kept;
}

std::optional<Row> CategoryDetailPage::rowNamed(const QString& name) const
{
    for (const Row& row : m_rows)
        if (subcategoryPageName(row) == name)
            return row;
    return std::nullopt;
}

void CategoryDetailPage::rebuild()
{
    m_stack->setCurrentWidget(m_loading ? static_cast<QWidget*>(m_skeleton) : m_contentCap);
    m_add->setVisible(!m_loading);
    m_add->setEnabled(!m_busy);
    const bool isSearching = searching();
    const Rows savedRows = saved();
    // Not searching: the saved rows (draggable) first, then the others.
    m_shown = isSearching ? filtered() : savedRows + unsaved();
    m_total->setText(QString::number(filtered().size()));
    m_dragHint->setVisible(!isSearching && savedRows.size() >= 2);
    m_unsavedHint->setVisible(!isSearching && savedRows.size() < m_rows.size());
    const int draggable = isSearching ? 0 : int(savedRows.size());
    m_model->setDraggableRows(draggable);
    QVector<CardRow> cards;
    cards.reserve(m_shown.size());
    for (int i = 0; i < m_shown.size(); ++i) {
        const Row& row = m_shown[i];
        const QString name = subcategoryPageName(row);
        const QString count = QString::number(CategoryService::countFor(m_counts, row.value(QLatin1String("name"))));
        CardRow card;
        card.key = subcategoryPageKey(row);
        card.title = name.isEmpty() ? QStringLiteral("-") : name;
        if (i < draggable && draggable > 1)
            card.iconText = QStringLiteral("≡");  // the drag handle
        else
            card.icon = int(LineIcons::Icon::Checklist);
        if (subcategoryPageSaved(row)) {
            card.lines << Tx(count + QStringLiteral(" item(s)"), QStringLiteral("ပစ္စည်း ") + count + QStringLiteral(" ခု"));
            card.lineColors << QColor();
        } else {
            card.lines << Tx(QStringLiteral("Not saved yet - from item data (") + count + QStringLiteral(" items)"),
                             QStringLiteral("မသိမ်းရသေးပါ - ပစ္စည်းဒေတာမှ (ပစ္စည်း ") + count + QStringLiteral(" ခု)"));
            card.lineColors << warningColor();
            card.iconColor = warningColor();
        }
        card.buttons << CardRowButton{QStringLiteral("edit"), Tx{"Edit", "ပြင်ရန်"}, int(LineIcons::Icon::Edit)};
        if (subcategoryPageSaved(row))
            card.buttons << CardRowButton{QStringLiteral("delete"), Tx{"Delete", "ဖျက်ရန်"}, int(LineIcons::Icon::Delete), true};
        cards << card;
    }
    m_model->setRows(cards);
    // A read that failed before any succeeded is shown as the failure, never as an empty list.
    const bool failed = !m_loadedOnce && m_failure;
    m_loadError->setError(failed ? m_failure : std::nullopt);
    m_listStack->setCurrentWidget(failed ? static_cast<QWidget*>(m_loadError)
                                  : !m_shown.isEmpty() ? static_cast<QWidget*>(m_list)
                                                       : static_cast<QWidget*>(emptyState()));
}

void CategoryDetailPage::setBusy(bool busy)
{
    m_busy = busy;
    m_add->setEnabled(!busy);
}

void CategoryDetailPage::toast(const QString& text, bool failure)
{
    TransientBar::show(this, text, failure ? TransientBar::Kind::Failure : TransientBar::Kind::Info);
}

void CategoryDetailPage::launch(std::function<QCoro::Task<>()> action)
{
    QPointer<CategoryDetailPage> self(this);
    UiGuard::launch(this, Tx{"Error: ", "အမှား: "}, [self, action]() -> QCoro::Task<> {
        struct Done {
            QPointer<CategoryDetailPage> page;
            ~Done()
            {
                if (page)
                    emit page->actionFinished();
            }
        } done{self};
        QCoro::Task<> run = action();
        co_await std::move(run);
    });
}

void CategoryDetailPage::rowAction(const QString& key, int shownRow)
{
    if (shownRow < 0 || shownRow >= m_shown.size())
        return;
    const Row row = m_shown[shownRow];
    if (key == QLatin1String("edit"))
        launch([this, row] { return addOrEdit(row); });
    else if (key == QLatin1String("delete") && subcategoryPageSaved(row))
        launch([this, row] { return deleteRow(row); });
    else if (key == QLatin1String("moveUp") && shownRow > 0)
        launch([this, shownRow] { return onReorder(shownRow, shownRow - 1); });
    else if (key == QLatin1String("moveDown"))
        launch([this, shownRow] { return onReorder(shownRow, shownRow + 2); });
}

QCoro::Task<> CategoryDetailPage::loadRows()
{
    QPointer<CategoryDetailPage> self(this);
    const quint64 generation = m_loads.next();
    m_loading = true;
    rebuild();
    Rows rows;
    CategoryService::Counts counts;
    std::exception_ptr failure;
    {
        QCoro::Task<Rows> readRows = m_service.loadSubcategoryRowsForDisplay(m_categoryId, m_categoryName, true);
        QCoro::Task<CategoryService::Counts> readCounts = m_service.countItemsBySubcategory(m_categoryName);
        try {
            rows = co_await std::move(readRows);
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            counts = co_await std::move(readCounts);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (!self || !m_loads.isCurrent(generation))
        co_return;
    m_loading = false;
    if (!failure) {
        m_rows = rows;
        m_counts = counts;
        m_loadedOnce = true;
        m_failure.reset();
    } else {
        const QString words = OfflineSetup::readableError(failure);
        m_failure = Tx(QStringLiteral("Load error: ") + words, QStringLiteral("ဖွင့်၍မရပါ: ") + words);
    }
    rebuild();
    if (failure)
        toast(*m_failure, true);
    emit loadFinished();
}

QCoro::Task<> CategoryDetailPage::addOrEdit(std::optional<Row> row)
{
    QPointer<CategoryDetailPage> self(this);
    const QString initial = row ? subcategoryPageName(*row) : QString();
    const Tx subtitle(QStringLiteral("in ") + m_categoryName, m_categoryName + QStringLiteral(" အတွင်း"));
    QCoro::Task<std::optional<QString>> ask = CategoryDialogs::askForName(
        this, LineIcons::Icon::Checklist, initial,
        row ? Tx{"Edit Sub Category", "အမျိုးအစားခွဲ ပြင်ရန်"} : Tx{"Add Sub Category", "အမျိုးအစားခွဲ ထည့်ရန်"}, subtitle);
    const std::optional<QString> name = co_await std::move(ask);
    if (!name || !self)
        co_return;
    setBusy(true);
    std::exception_ptr failure;
    bool queued = false;
    try {
        if (row && subcategoryPageSaved(*row)) {
            QCoro::Task<WriteResult> write =
                m_service.renameSubcategory(m_categoryName, row->value(QLatin1String("id")), *name, initial);
            queued = (co_await std::move(write)).queued;
        } else {
            const std::optional<QString> existing =
                m_categoryId.isNull() ? std::nullopt : std::optional<QString>(CategoryService::_str(m_categoryId));
            QCoro::Task<QString> ensure = m_service.ensureCategory(m_categoryName, existing);
            const QString id = co_await std::move(ensure);
            if (self)
                m_categoryId = id;
            const int order = int(saved().size());
            QCoro::Task<CreatedWrite> write = m_service.createSubcategory(id, *name, order);
            queued = (co_await std::move(write)).result.queued;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        if (OfflineWrites::isNameTaken(failure)) {
            const QString quoted = QStringLiteral("\"") + *name + QStringLiteral("\"");
            toast(Tx(QStringLiteral("A sub category named ") + quoted + QStringLiteral(" already exists in ") + m_categoryName +
                         QStringLiteral("."),
                     m_categoryName + QStringLiteral(" တွင် ") + quoted +
                         QStringLiteral(" အမည်ရှိ အမျိုးအစားခွဲ ရှိပြီးသားဖြစ်သည်။")),
                  true);
        } else {
            toast(Tx{"Save error: ", "သိမ်း ချို့ယွင်းချက်: "}.text() + OfflineSetup::readableError(failure), true);
        }
        setBusy(false);
        co_return;
    }
    toast(queued ? kSubcategoryQueued : Tx{"Sub category saved", "အမျိုးအစားခွဲ သိမ်းပြီးပါပြီ"});
    {
        const QSignalBlocker quiet(m_search);
        m_search->clear();
    }
    QCoro::Task<> reload = loadRows();
    co_await std::move(reload);
    if (self)
        setBusy(false);
}

QCoro::Task<> CategoryDetailPage::deleteRow(Row row)
{
    QPointer<CategoryDetailPage> self(this);
    const QString name = subcategoryPageName(row);
    const int count = CategoryService::countFor(m_counts, row.value(QLatin1String("name")));
    const Tx inUseTitle{"Sub category in use", "အမျိုးအစားခွဲ အသုံးပြုနေဆဲ"};
    if (count >= 1) {
        QCoro::Task<> notice = CategoryDialogs::showInUse(this, inUseTitle, subcategoryInUseMessage(count, name));
        co_await std::move(notice);
        co_return;
    }
    const QString question = QStringLiteral("\"") + name + QStringLiteral("\" ကို ဖျက်မလား?");
    QCoro::Task<bool> ask =
        CategoryDialogs::confirmDelete(this, Tx{"Delete Sub Category?", "အမျိုးအစားခွဲ ဖျက်မလား?"}, Tx(question, question));
    const bool confirmed = co_await std::move(ask);
    if (!confirmed || !self)
        co_return;
    setBusy(true);
    DeletedWrite deleted;
    std::exception_ptr failure;
    try {
        QCoro::Task<DeletedWrite> write = m_service.deleteSubcategory(row.value(QLatin1String("id")));
        deleted = co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        toast(Tx{"Delete error: ", "ဖျက် ချို့ယွင်းချက်: "}.text() + OfflineSetup::readableError(failure), true);
        setBusy(false);
        co_return;
    }
    if (deleted.inUse > 0) {
        QCoro::Task<> notice = CategoryDialogs::showInUse(this, inUseTitle, subcategoryInUseMessage(deleted.inUse, name));
        co_await std::move(notice);
        if (!self)
            co_return;
        QCoro::Task<> reload = loadRows();
        co_await std::move(reload);
        if (self)
            setBusy(false);
        co_return;
    }
    const QJsonValue id = row.value(QLatin1String("id"));
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                                [&id](const Row& r) { return r.value(QLatin1String("id")) == id; }),
                 m_rows.end());
    rebuild();
    toast(deleted.result.queued ? kSubcategoryQueued : Tx{"Sub category deleted", "အမျိုးအစားခွဲ ဖျက်ပြီးပါပြီ"});
    setBusy(false);
}

QCoro::Task<> CategoryDetailPage::onReorder(int oldIndex, int newIndex)
{
    QPointer<CategoryDetailPage> self(this);
    const Rows before = m_rows;
    Rows order = saved();
    if (oldIndex < 0 || oldIndex >= order.size())
        co_return;
    const int drop = std::clamp(newIndex, 0, int(order.size()));
    const Row moved = order.takeAt(oldIndex);
    order.insert(oldIndex < drop ? drop - 1 : drop, moved);
    m_rows = order + unsaved();
    rebuild();
    QList<QJsonValue> ids;
    for (const Row& row : order)
        ids << row.value(QLatin1String("id"));
    try {
        QCoro::Task<WriteResult> write = m_service.reorderSubcategories(ids);
        co_await std::move(write);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self)
            co_return;
        m_rows = before;
        rebuild();
        toast(Tx{"Reorder error: ", "အစီအစဉ်ပြောင်း ချို့ယွင်းချက်: "}.text() + OfflineSetup::readableError(failure), true);
    }
}
