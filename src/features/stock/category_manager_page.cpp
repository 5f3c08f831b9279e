#include "features/stock/category_manager_page.h"

#include "core/ground/failures.h"
#include "core/theme/app_colors.h"
#include "data/offline_setup.h"
#include "data/offline_writes.h"
#include "features/stock/category_detail_page.h"
#include "features/stock/category_dialogs.h"
#include "features/stock/category_rows_model.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/card_list_stack.h"
#include "widgets/card_list_view.h"
#include "widgets/empty_state.h"
#include "widgets/line_icons.h"
#include "widgets/load_error_panel.h"
#include "widgets/page_push.h"
#include "widgets/page_header_bar.h"
#include "widgets/responsive.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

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
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const Tx kCategoryQueued{"Saved on this device - will sync when back online",
                         "ဒီဖုန်းထဲမှာ သိမ်းထားပါပြီ - အင်တာနက် ပြန်ရရင် sync လုပ်ပါမည်"};

QString categoryPageWorded(const Tx& prefix, const std::exception_ptr& error)
{
    return prefix.text() + OfflineSetup::readableError(error);
}

bool categoryPageSaved(const Row& row)
{
    const QJsonValue id = row.value(QLatin1String("id"));
    return !id.isNull() && !id.isUndefined();
}

Tx categoryInUseMessage(int count, const QString& name)
{
    const QString n = QString::number(count);
    const QString quoted = QStringLiteral("\"") + name + QStringLiteral("\"");
    return Tx(n + QStringLiteral(" item(s) still use ") + quoted +
                  QStringLiteral(". Move those items to a different category before deleting it."),
              QStringLiteral("ပစ္စည်း ") + n + QStringLiteral(" ခုသည် ") + quoted +
                  QStringLiteral(" ကို အသုံးပြုနေဆဲဖြစ်သည်။ ဖျက်မည့်အစား အခြားအမျိုးအစားသို့ ရွှေ့ပါ။"));
}

}  // namespace

CategoryManagerPage::CategoryManagerPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("categoryManagerPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_header = new PageHeaderBar(this);
    connect(m_header, &PageHeaderBar::backRequested, this, &CategoryManagerPage::backRequested);
    m_recover = m_header->addAction(LineIcons::Icon::Undo, QStringLiteral("recover"),
                                    Tx{"Recover from items", "ပစ္စည်းများမှ ပြန်ယူရန်"});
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
    m_listStack = new CardListStack(QStringLiteral("categoryRows"), LineIcons::Icon::Checklist, content);
    m_list = m_listStack->list();
    m_model = new CategoryRowsModel(this);
    m_list->setModel(m_model);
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
    m_add->setObjectName(QStringLiteral("addCategory"));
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
    connect(m_recover, &QToolButton::clicked, this, [this] { launch([this] { return rebuildFromItems(); }); });
    connect(m_list, &CardListView::buttonClicked, this,
            [this](const QModelIndex& index, const QString& key) { rowAction(key, index.row()); });
    connect(m_list, &CardListView::cardClicked, this, [this](const QModelIndex& index) {
        const int at = index.row();
        if (at < 0 || at >= m_shown.size())
            return;
        const Row row = m_shown[at];
        UiGuard::launch(this, QString(), [this, row] { return openDetail(row); });
    });

    Retranslatable::bind(this, [this] { retranslate(); });
    startLoad();
}

CategoryManagerPage::~CategoryManagerPage() { m_loads.invalidate(); }

QToolButton* CategoryManagerPage::refreshButton() const { return m_header->refreshButton(); }

void CategoryManagerPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_add->move(width() - m_add->width() - 20, height() - m_add->height() - 20);
    m_add->raise();
}

void CategoryManagerPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        retranslate();
}

void CategoryManagerPage::retranslate()
{
    m_header->setTitle(Tx{"Categories", "အမျိုးအစားများ"});
    m_search->setPlaceholderText(Tx{"Search category", "အမျိုးအစား ရှာရန်"});
    m_totalCaption->setText(Tx{"Total", "စုစုပေါင်း"});
    m_totalCaption->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(secondaryText().name(QColor::HexArgb)));
    m_total->setStyleSheet(QStringLiteral("color: %1; font-weight: 800; font-size: 16px;").arg(accentColor().name()));
    m_contentCap->findChild<QFrame*>(QStringLiteral("totalCard"))
        ->setStyleSheet(QStringLiteral("#totalCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(cardBg().name(), chipBorder().name(QColor::HexArgb)));
    m_add->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Add, 26, onAccent())));
    m_add->setIconSize(QSize(26, 26));
    m_add->setStyleSheet(QStringLiteral("QPushButton { border-radius: 28px; padding: 0; }"));
    m_add->setToolTip(Tx{"Add Category", "အမျိုးအစား ထည့်ရန်"});
    rebuild();
}

EmptyState* CategoryManagerPage::emptyState() const
{
    return m_search->text().trimmed().isEmpty() ? m_empty : m_emptySearch;
}

Rows CategoryManagerPage::filtered() const
{
    const QString query = m_search->text().trimmed().toLower();
    if (query.isEmpty())
        return m_rows;
    Rows kept;
    for (const Row& row : m_rows)
        if (CategoryService::_str(row.value(QLatin1String("name"))).toLower().contains(query))
            kept << row;
    return kept;
}

std::optional<Row> CategoryManagerPage::rowNamed(const QString& name) const
{
    for (const Row& row : m_rows)
        if (CategoryService::_str(row.value(QLatin1String("name"))) == name)
            return row;
    return std::nullopt;
}

void CategoryManagerPage::rebuild()
{
    m_stack->setCurrentWidget(m_loading ? static_cast<QWidget*>(m_skeleton) : m_contentCap);
    m_add->setVisible(!m_loading);
    m_add->setEnabled(!m_busy);
    m_recover->setEnabled(!m_busy);
    m_shown = filtered();
    m_total->setText(QString::number(m_shown.size()));
    QVector<CardRow> cards;
    cards.reserve(m_shown.size());
    for (const Row& row : m_shown) {
        const QString name = CategoryService::_str(row.value(QLatin1String("name")));
        const QString count = QString::number(CategoryService::countFor(m_counts, row.value(QLatin1String("name"))));
        CardRow card;
        card.key = name;
        card.title = name.isEmpty() ? QStringLiteral("-") : name;
        card.icon = int(LineIcons::Icon::Checklist);
        if (categoryPageSaved(row)) {
            card.lines << Tx(count + QStringLiteral(" item(s)"), QStringLiteral("ပစ္စည်း ") + count + QStringLiteral(" ခု"));
            card.lineColors << QColor();
        } else {
            card.lines << Tx(QStringLiteral("Not saved yet - from item data (") + count + QStringLiteral(" items)"),
                             QStringLiteral("မသိမ်းရသေးပါ - ပစ္စည်းဒေတာမှ (ပစ္စည်း ") + count + QStringLiteral(" ခု)"));
            card.lineColors << warningColor();
            card.iconColor = warningColor();
        }
        card.buttons << CardRowButton{QStringLiteral("edit"), Tx{"Edit", "ပြင်ရန်"}, int(LineIcons::Icon::Edit)};
        if (categoryPageSaved(row))
            card.buttons << CardRowButton{QStringLiteral("delete"), Tx{"Delete", "ဖျက်ရန်"}, int(LineIcons::Icon::Delete), true};
        card.buttons << CardRowButton{QStringLiteral("open"), Tx{"Sub categories", "အမျိုးအစားခွဲများ"}, int(LineIcons::Icon::ChevronRight)};
        cards << card;
    }
    m_model->setRows(cards);
    const bool searching = !m_search->text().trimmed().isEmpty();
    m_emptySearch->setTitle(Tx{"No categories match this search", "ဤရှာဖွေမှုနှင့် ကိုက်ညီသော အမျိုးအစား မရှိပါ"});
    m_emptySearch->setSubtitle(Tx{"Clear the search to see the whole list", "စာရင်းအားလုံး ကြည့်ရန် ရှာဖွေမှုကို ရှင်းပါ"});
    m_empty->setTitle(Tx{"No categories found", "အမျိုးအစား မတွေ့ပါ"});
    m_empty->setSubtitle(Tx{"Tap + to add your first category", "ပထမဆုံး အမျိုးအစား ထည့်ရန် + ကို နှိပ်ပါ"});
    // A read that failed before any succeeded is shown as the failure, never as an empty list.
    const bool failed = !m_loadedOnce && m_failure;
    m_loadError->setError(failed ? m_failure : std::nullopt);
    m_listStack->setCurrentWidget(failed ? static_cast<QWidget*>(m_loadError)
                                  : !m_shown.isEmpty() ? static_cast<QWidget*>(m_list)
                                  : searching ? m_emptySearch : m_empty);
}

void CategoryManagerPage::setBusy(bool busy)
{
    m_busy = busy;
    m_add->setEnabled(!busy);
    m_recover->setEnabled(!busy);
}

void CategoryManagerPage::toast(const QString& text, bool failure)
{
    TransientBar::show(this, text, failure ? TransientBar::Kind::Failure : TransientBar::Kind::Info);
}

void CategoryManagerPage::launch(std::function<QCoro::Task<>()> action)
{
    QPointer<CategoryManagerPage> self(this);
    UiGuard::launch(this, Tx{"Error: ", "အမှား: "}, [self, action]() -> QCoro::Task<> {
        struct Done {
            QPointer<CategoryManagerPage> page;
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

void CategoryManagerPage::rowAction(const QString& key, int shownRow)
{
    if (shownRow < 0 || shownRow >= m_shown.size())
        return;
    const Row row = m_shown[shownRow];
    if (key == QLatin1String("edit"))
        launch([this, row] { return addOrEdit(row); });
    else if (key == QLatin1String("delete") && categoryPageSaved(row))
        launch([this, row] { return deleteRow(row); });
    else if (key == QLatin1String("open"))
        UiGuard::launch(this, QString(), [this, row] { return openDetail(row); });
}

QCoro::Task<> CategoryManagerPage::loadRows()
{
    QPointer<CategoryManagerPage> self(this);
    const quint64 generation = m_loads.next();
    m_loading = true;
    rebuild();
    Rows rows;
    CategoryService::Counts counts;
    std::exception_ptr failure;
    {
        QCoro::Task<Rows> readRows = m_service.loadCategoryRows(true);
        QCoro::Task<CategoryService::Counts> readCounts = m_service.countItemsByCategory();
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

QCoro::Task<> CategoryManagerPage::addOrEdit(std::optional<Row> row)
{
    QPointer<CategoryManagerPage> self(this);
    const QString initial = row ? CategoryService::_str(row->value(QLatin1String("name"))) : QString();
    QCoro::Task<std::optional<QString>> ask =
        CategoryDialogs::askForName(this, LineIcons::Icon::Checklist, initial,
                                    row ? Tx{"Edit Category", "အမျိုးအစား ပြင်ရန်"} : Tx{"Add Category", "အမျိုးအစား ထည့်ရန်"});
    const std::optional<QString> name = co_await std::move(ask);
    if (!name || !self)
        co_return;
    setBusy(true);
    std::exception_ptr failure;
    bool queued = false;
    try {
        if (row && categoryPageSaved(*row)) {
            QCoro::Task<WriteResult> write = m_service.renameCategory(row->value(QLatin1String("id")), *name, initial);
            queued = (co_await std::move(write)).queued;
        } else {
            QCoro::Task<CreatedWrite> write = m_service.createCategory(*name);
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
            toast(Tx(QStringLiteral("A category named ") + quoted + QStringLiteral(" already exists."),
                     quoted + QStringLiteral(" အမည်ရှိ အမျိုးအစား ရှိပြီးသားဖြစ်သည်။")),
                  true);
        } else {
            toast(categoryPageWorded(Tx{"Save error: ", "သိမ်း ချို့ယွင်းချက်: "}, failure), true);
        }
        setBusy(false);
        co_return;
    }
    toast(queued ? kCategoryQueued : Tx{"Category saved", "အမျိုးအစား သိမ်းပြီးပါပြီ"});
    {
        const QSignalBlocker quiet(m_search);
        m_search->clear();
    }
    QCoro::Task<> reload = loadRows();
    co_await std::move(reload);
    if (self)
        setBusy(false);
}

QCoro::Task<> CategoryManagerPage::deleteRow(Row row)
{
    QPointer<CategoryManagerPage> self(this);
    const QString name = CategoryService::_str(row.value(QLatin1String("name")));
    const int count = CategoryService::countFor(m_counts, row.value(QLatin1String("name")));
    const Tx inUseTitle{"Category in use", "အမျိုးအစား အသုံးပြုနေဆဲ"};
    if (count >= 1) {
        QCoro::Task<> notice = CategoryDialogs::showInUse(this, inUseTitle, categoryInUseMessage(count, name));
        co_await std::move(notice);
        co_return;
    }
    const QString quoted = QStringLiteral("\"") + name + QStringLiteral("\"");
    QCoro::Task<bool> ask = CategoryDialogs::confirmDelete(
        this, Tx{"Delete Category?", "အမျိုးအစား ဖျက်မလား?"},
        Tx(quoted + QStringLiteral(" ကို ဖျက်မလား? Its sub-categories will also be hidden."),
           quoted + QStringLiteral(" ကို ဖျက်မလား? ၎င်း၏ အမျိုးအစားခွဲများလည်း ဖျောက်သွားပါမည်။")));
    const bool confirmed = co_await std::move(ask);
    if (!confirmed || !self)
        co_return;
    setBusy(true);
    DeletedWrite deleted;
    std::exception_ptr failure;
    try {
        QCoro::Task<DeletedWrite> write = m_service.deleteCategory(row.value(QLatin1String("id")));
        deleted = co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        toast(categoryPageWorded(Tx{"Delete error: ", "ဖျက် ချို့ယွင်းချက်: "}, failure), true);
        setBusy(false);
        co_return;
    }
    if (deleted.inUse > 0) {
        QCoro::Task<> notice = CategoryDialogs::showInUse(this, inUseTitle, categoryInUseMessage(deleted.inUse, name));
        co_await std::move(notice);
        if (!self)
            co_return;
        QCoro::Task<> reload = loadRows();
        co_await std::move(reload);
        if (self)
            setBusy(false);
        co_return;
    }
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                                [&name](const Row& r) { return CategoryService::_str(r.value(QLatin1String("name"))) == name; }),
                 m_rows.end());
    rebuild();
    toast(deleted.result.queued ? kCategoryQueued : Tx{"Category deleted", "အမျိုးအစား ဖျက်ပြီးပါပြီ"});
    setBusy(false);
}

QCoro::Task<> CategoryManagerPage::rebuildFromItems()
{
    QPointer<CategoryManagerPage> self(this);
    setBusy(true);
    std::exception_ptr failure;
    CategoryRebuild made;
    try {
        QCoro::Task<CategoryRebuild> rebuildTask = m_service.rebuildCategoryTablesFromItems();
        made = co_await std::move(rebuildTask);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        bool offline = false;
        try {
            std::rethrow_exception(failure);
        } catch (const CategoryNeedsInternet&) {
            offline = true;
        } catch (...) {
        }
        toast(offline ? QString(Tx{"Recovering from items needs an internet connection.",
                                   "ပစ္စည်းများမှ ပြန်ယူရန် အင်တာနက် လိုအပ်ပါသည်။"})
                      : categoryPageWorded(Tx{"Recover error: ", "ပြန်ယူ ချို့ယွင်းချက်: "}, failure),
              true);
        setBusy(false);
        co_return;
    }
    QCoro::Task<> reload = loadRows();
    co_await std::move(reload);
    if (!self)
        co_return;
    const QString c = QString::number(made.categories);
    const QString s = QString::number(made.subcategories);
    toast(Tx(QStringLiteral("Recovered ") + c + QStringLiteral(" categories and ") + s + QStringLiteral(" sub-categories"),
             QStringLiteral("အမျိုးအစား ") + c + QStringLiteral(" ခုနှင့် အမျိုးအစားခွဲ ") + s +
                 QStringLiteral(" ခု ပြန်ယူပြီးပါပြီ")));
    setBusy(false);
}

QCoro::Task<> CategoryManagerPage::openDetail(Row row)
{
    QPointer<CategoryManagerPage> self(this);
    auto* detail = new CategoryDetailPage(row);
    QCoro::Task<> shown = PagePush::pushAndWait(this, detail);
    co_await std::move(shown);
    if (!self)
        co_return;
    QCoro::Task<> reload = loadRows();
    co_await std::move(reload);
}
