/*
 * Runs a page that lists named rows with their item counts and lets the user search, add, rename
 * and delete them. loadRows fills m_rows and m_counts through virtual hooks, and rebuild turns the
 * page's state into m_shown and the cards. A click on a card comes back as an index into m_shown
 * and starts a coroutine through launch, which asks in a dialog, writes through a hook and
 * refreshes the list. The page may be destroyed during a wait, so these coroutines test a QPointer
 * before touching it again. The constructor loads nothing; start() does.
 */
#include "features/stock/category_list_page.h"

#include "core/theme/app_colors.h"
#include "data/joined_reads.h"
#include "data/offline_setup.h"
#include "data/offline_writes.h"
#include "features/stock/category_dialogs.h"
#include "features/stock/category_rows_model.h"
#include "ground/f.h"
#include "l10n/retranslatable.h"
#include "widgets/card_list_stack.h"
#include "widgets/card_list_view.h"
#include "widgets/card_row.h"
#include "widgets/empty_state.h"
#include "widgets/line_icons.h"
#include "widgets/load_error_panel.h"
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
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Takes the place of the usual saved or deleted message when a write was queued.
const Tx kCategoryListQueued{"Saved on this device - will sync when back online",
                             "ဒီဖုန်းထဲမှာ သိမ်းထားပါပြီ - အင်တာနက် ပြန်ရရင် sync လုပ်ပါမည်"};

}  // namespace

// Two stacks are nested: m_stack swaps the skeleton with the content, and m_listStack inside it
// swaps the cards, the two empty states and the load error. rebuild picks the current widget of
// both.
CategoryListPage::CategoryListPage(Words words, QWidget* parent) : QWidget(parent), m_words(std::move(words))
{
    setObjectName(m_words.pageName);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_header = new PageHeaderBar(this);
    connect(m_header, &PageHeaderBar::backRequested, this, &CategoryListPage::backRequested);
    outer->addWidget(m_header);

    m_stack = new QStackedWidget(this);
    m_skeleton = new SkeletonListPage(6, true, false, m_stack);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 0, 16, 0);
    m_column->setSpacing(8);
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
    m_column->addLayout(searchRow);
    m_listStack = new CardListStack(m_words.listName, LineIcons::Icon::Checklist, content);
    m_list = m_listStack->list();
    m_model = new CategoryRowsModel(this);
    m_list->setModel(m_model);
    m_empty = m_listStack->empty();
    m_emptySearch = new EmptyState(LineIcons::icon(LineIcons::Icon::SearchOff), QString(), QString(), m_listStack);
    m_listStack->addWidget(m_emptySearch);
    m_loadError = new LoadErrorPanel(m_listStack);
    m_listStack->addWidget(m_loadError);
    m_column->addWidget(m_listStack, 1);
    // The button's 56 px height plus the 20 px margin from resizeEvent makes 76, so 80 leaves 4 px
    // over; change these numbers together.
    m_column->addSpacing(80);  // the add button never covers the last card
    m_stack->addWidget(m_skeleton);
    m_contentCap = capWidth(content);
    m_stack->addWidget(m_contentCap);
    outer->addWidget(m_stack, 1);

    m_add = new QPushButton(this);
    m_add->setObjectName(m_words.addName);
    m_add->setProperty("kind", "primary");
    m_add->setFixedSize(56, 56);
    m_add->setCursor(Qt::PointingHandCursor);
    lockWhileBusy(m_add);

    const auto startLoad = [this] { UiGuard::launch(this, QString(), [this] { return loadRows(); }); };
    connect(m_header, &PageHeaderBar::refreshRequested, this, startLoad);
    connect(m_loadError, &LoadErrorPanel::retryRequested, this, startLoad);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, startLoad);
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(m_add, &QPushButton::clicked, this, [this] { launch([this] { return addOrEdit(); }); });
    // Keeps the default window context, while F5 needs the focus inside this page. Going through
    // click() means the shortcut does nothing while setBusy has the button disabled.
    auto* addKey = new QShortcut(QKeySequence::New, this);
    connect(addKey, &QShortcut::activated, m_add, &QPushButton::click);
    connect(m_list, &CardListView::buttonClicked, this,
            [this](const QModelIndex& index, const QString& key) { rowAction(key, index.row()); });
}

CategoryListPage::~CategoryListPage() { m_loads.invalidate(); }

// Must run on the finished object: retranslate and loadRows reach virtual hooks such as
// retranslatePage and readRows, and a call from this class's constructor would not reach a derived
// page's overrides.
void CategoryListPage::start()
{
    Retranslatable::bind(this, [this] { retranslate(); });
    UiGuard::launch(this, QString(), [this] { return loadRows(); });
}

// rebuild and setBusy use the pointers unchecked, so a widget added here has to live as long as
// the page. Its enabled state does not change until the next of those calls.
void CategoryListPage::lockWhileBusy(QWidget* widget) { m_busyLocked << widget; }

bool CategoryListPage::isSaved(const Row& row)
{
    const QJsonValue id = row.value(QLatin1String("id"));
    return !id.isNull() && !id.isUndefined();
}

QString CategoryListPage::nameOf(const Row& row) { return CategoryService::_str(row.value(QLatin1String("name"))); }

QString CategoryListPage::failureText(const Tx& prefix, const std::exception_ptr& failure)
{
    return prefix.text() + OfflineSetup::readableError(failure);
}

// For a count of 3 and the name Tea, the English text starts: 3 item(s) still use "Tea".
Tx CategoryListPage::inUseMessage(int count, const QString& name) const
{
    const QString n = QString::number(count);
    const QString quoted = QStringLiteral("\"") + name + QStringLiteral("\"");
    return Tx(n + QStringLiteral(" item(s) still use ") + quoted + QStringLiteral(". Move those items to a different ") +
                  m_words.otherKind.en + QStringLiteral(" before deleting it."),
              QStringLiteral("ပစ္စည်း ") + n + QStringLiteral(" ခုသည် ") + quoted +
                  QStringLiteral(" ကို အသုံးပြုနေဆဲဖြစ်သည်။ ဖျက်မည့်အစား အခြား") + m_words.otherKind.my +
                  QStringLiteral("သို့ ရွှေ့ပါ။"));
}

void CategoryListPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The button is in no layout, so it is placed by hand. On a 400 x 700 page it lands at x = 400
    // - 56 - 20 = 324 and y = 700 - 56 - 20 = 624.
    m_add->move(width() - m_add->width() - 20, height() - m_add->height() - 20);
    m_add->raise();
}

// Colours are written into style sheets and icons as fixed values, so a new theme needs them set
// again. A style sheet set on the page itself from retranslate would raise StyleChange and lead
// back here.
void CategoryListPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        retranslate();
}

EmptyState* CategoryListPage::emptyState() const { return searching() ? m_emptySearch : m_empty; }

void CategoryListPage::retranslate()
{
    m_header->setTitle(m_words.title);
    m_search->setPlaceholderText(m_words.searchPlaceholder);
    m_totalCaption->setText(Tx{"Total", "စုစုပေါင်း"});
    m_totalCaption->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(secondaryText().name(QColor::HexArgb)));
    m_total->setStyleSheet(QStringLiteral("color: %1; font-weight: 800; font-size: 16px;").arg(accentColor().name()));
    // Found by object name and used without a null check, so the name must stay the same as in the
    // constructor.
    m_contentCap->findChild<QFrame*>(QStringLiteral("totalCard"))
        ->setStyleSheet(QStringLiteral("#totalCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(cardBg().name(), chipBorder().name(QColor::HexArgb)));
    m_add->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Add, 26, onAccent())));
    m_add->setIconSize(QSize(26, 26));
    m_add->setStyleSheet(QStringLiteral("QPushButton { border-radius: 28px; padding: 0; }"));
    m_add->setToolTip(m_words.addTooltip);
    m_emptySearch->setTitle(m_words.emptySearchTitle);
    m_emptySearch->setSubtitle(Tx{"Clear the search to see the whole list", "စာရင်းအားလုံး ကြည့်ရန် ရှာဖွေမှုကို ရှင်းပါ"});
    m_empty->setTitle(m_words.emptyTitle);
    m_empty->setSubtitle(m_words.emptySubtitle);
    // The derived page's texts come before rebuild, which then makes the cards anew with the
    // current colours.
    retranslatePage();
    rebuild();
}

bool CategoryListPage::searching() const { return !m_search->text().trimmed().isEmpty(); }

// Matches part of a name, ignoring case and blanks around the query: " te " keeps "Tea" and
// "Latte". A blank query returns all rows, in line with searching().
Rows CategoryListPage::filtered() const
{
    const QString query = m_search->text().trimmed().toLower();
    if (query.isEmpty())
        return m_rows;
    Rows kept;
    for (const Row& row : m_rows)
        if (nameOf(row).toLower().contains(query))
            kept << row;
    return kept;
}

// Unlike the search, this compares the exact name, case included, and also finds rows that a
// search hides. If a name occurs twice, the first row wins.
std::optional<Row> CategoryListPage::rowNamed(const QString& name) const
{
    for (const Row& row : m_rows)
        if (nameOf(row) == name)
            return row;
    return std::nullopt;
}

void CategoryListPage::dressCard(CardRow&, int, const Row&) const {}

// Derives the view from the members and starts no read itself, so callers change the state first
// and then call it.
void CategoryListPage::rebuild()
{
    m_stack->setCurrentWidget(m_loading ? static_cast<QWidget*>(m_skeleton) : m_contentCap);
    m_add->setVisible(!m_loading);
    for (QWidget* widget : m_busyLocked)
        widget->setEnabled(!m_busy);
    // m_shown must match the cards row for row, because rowAction looks up the clicked row by its
    // number.
    m_shown = arrangeShown();
    m_total->setText(QString::number(m_shown.size()));
    QVector<CardRow> cards;
    cards.reserve(m_shown.size());
    for (int i = 0; i < m_shown.size(); ++i) {
        const Row& row = m_shown[i];
        const QString name = nameOf(row);
        const QString count = QString::number(CategoryService::countFor(m_counts, row.value(QLatin1String("name"))));
        CardRow card;
        card.key = name;
        card.title = name.isEmpty() ? QStringLiteral("-") : name;
        card.icon = int(LineIcons::Icon::Checklist);
        if (isSaved(row)) {
            card.lines << Tx(count + QStringLiteral(" item(s)"), QStringLiteral("ပစ္စည်း ") + count + QStringLiteral(" ခု"));
            // An invalid colour holds the place, so that lineColors stays in step with lines.
            card.lineColors << QColor();
        } else {
            card.lines << Tx(QStringLiteral("Not saved yet - from item data (") + count + QStringLiteral(" items)"),
                             QStringLiteral("မသိမ်းရသေးပါ - ပစ္စည်းဒေတာမှ (ပစ္စည်း ") + count + QStringLiteral(" ခု)"));
            card.lineColors << warningColor();
            card.iconColor = warningColor();
        }
        card.buttons << CardRowButton{QStringLiteral("edit"), Tx{"Edit", "ပြင်ရန်"}, int(LineIcons::Icon::Edit)};
        // Deletion works by id, which an unsaved row does not have.
        if (isSaved(row))
            card.buttons << CardRowButton{QStringLiteral("delete"), Tx{"Delete", "ဖျက်ရန်"}, int(LineIcons::Icon::Delete), true};
        // Comes after the shared parts, so a derived page can add to or replace what was set
        // above.
        dressCard(card, i, row);
        cards << card;
    }
    m_model->setRows(cards);
    // A read that failed before any succeeded is shown as the failure, never as an empty list.
    const bool failed = !m_loadedOnce && m_failure;
    // After one good load, a failed reload leaves the earlier rows on show and loadRows reports it
    // by toast.
    m_loadError->setError(failed ? m_failure : std::nullopt);
    m_listStack->setCurrentWidget(failed ? static_cast<QWidget*>(m_loadError)
                                  : !m_shown.isEmpty() ? static_cast<QWidget*>(m_list)
                                                       : static_cast<QWidget*>(emptyState()));
}

// Stores the flag as well as applying it, since rebuild applies it again: a reload in the middle
// of a save therefore does not unlock the widgets early.
void CategoryListPage::setBusy(bool busy)
{
    m_busy = busy;
    for (QWidget* widget : m_busyLocked)
        widget->setEnabled(!busy);
}

void CategoryListPage::toast(const QString& text, bool failure)
{
    TransientBar::show(this, text, failure ? TransientBar::Kind::Failure : TransientBar::Kind::Info);
}

void CategoryListPage::launch(std::function<QCoro::Task<>()> action)
{
    QPointer<CategoryListPage> self(this);
    UiGuard::launch(this, Tx{"Error: ", "အမှား: "}, [self, action]() -> QCoro::Task<> {
        // The signal comes from a destructor, so it is sent whether the action finishes, returns
        // early or throws. The QPointer skips it when the page is gone.
        struct Done {
            QPointer<CategoryListPage> page;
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

void CategoryListPage::rowAction(const QString& key, int shownRow)
{
    if (shownRow < 0 || shownRow >= m_shown.size())
        return;
    // A copy, since a rebuild while the action waits replaces m_shown. The key "delete" on an
    // unsaved row falls through to otherRowAction.
    const Row row = m_shown[shownRow];
    if (key == QLatin1String("edit"))
        launch([this, row] { return addOrEdit(row); });
    else if (key == QLatin1String("delete") && isSaved(row))
        launch([this, row] { return deleteRow(row); });
    else
        otherRowAction(key, shownRow, row);
}

void CategoryListPage::otherRowAction(const QString&, int, const Row&) {}

QCoro::Task<> CategoryListPage::loadRows()
{
    QPointer<CategoryListPage> self(this);
    // If a second load starts during the first, the first finds its generation outdated after the
    // wait and leaves without storing rows or emitting loadFinished; the newer load goes on to do
    // so.
    const quint64 generation = m_loads.next();
    m_loading = true;
    rebuild();
    Rows rows;
    CategoryService::Counts counts;
    std::exception_ptr failure;
    {
        // Both reads start together.
        QCoro::Task<Rows> rowsRead = readRows();
        QCoro::Task<CategoryService::Counts> countsRead = readCounts();
        QCoro::Task<> both =
            JoinedReads::awaitBoth(std::move(rowsRead), std::move(countsRead), rows, counts, failure);
        co_await std::move(both);
    }
    if (!self || !m_loads.isCurrent(generation))
        co_return;
    m_loading = false;
    // Rows and counts are replaced together or not at all, so a failed load does not pair new rows
    // with old counts.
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

QCoro::Task<> CategoryListPage::addOrEdit(std::optional<Row> row)
{
    QPointer<CategoryListPage> self(this);
    const QString initial = row ? nameOf(*row) : QString();
    QCoro::Task<std::optional<QString>> ask = CategoryDialogs::askForName(
        this, LineIcons::Icon::Checklist, initial, row ? m_words.editTitle : m_words.addTitle, m_words.dialogSubtitle);
    const std::optional<QString> name = co_await std::move(ask);
    if (!name || !self)
        co_return;
    setBusy(true);
    std::exception_ptr failure;
    bool queued = false;
    // The exception is kept and handled further down, once the page is known to be alive, because
    // toast and setBusy need it.
    try {
        // An unsaved row has no id to rename, so editing it goes to createRow with the new name,
        // just as adding does.
        QCoro::Task<bool> write = row && isSaved(*row) ? renameRow(*row, *name, initial) : createRow(*name);
        queued = co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        if (OfflineWrites::isNameTaken(failure))
            toast(nameTakenMessage(QStringLiteral("\"") + F::shortName(*name) + QStringLiteral("\"")), true);
        else
            toast(failureText(Tx{"Save error: ", "သိမ်း ချို့ယွင်းချက်: "}, failure), true);
        setBusy(false);
        co_return;
    }
    toast(queued ? kCategoryListQueued : m_words.saved);
    {
        // Clearing would fire textChanged and rebuild from the old rows, while loadRows below
        // rebuilds anyway. A search left in place could hide the new name.
        const QSignalBlocker quiet(m_search);
        m_search->clear();
    }
    QCoro::Task<> reload = loadRows();
    co_await std::move(reload);
    if (self)
        setBusy(false);
}

// Use is checked twice: first against the counts of the last load, which needs no write, then by
// the result of deleteWrite, since items may have changed in between. The row is taken by value so
// that it lasts through the waits.
QCoro::Task<> CategoryListPage::deleteRow(Row row)
{
    QPointer<CategoryListPage> self(this);
    const QString name = nameOf(row);
    const int count = CategoryService::countFor(m_counts, row.value(QLatin1String("name")));
    if (count >= 1) {
        QCoro::Task<> notice = CategoryDialogs::showInUse(this, m_words.inUseTitle, inUseMessage(count, name));
        co_await std::move(notice);
        co_return;
    }
    QCoro::Task<bool> ask = CategoryDialogs::confirmDelete(this, m_words.deleteTitle, deleteQuestion(name));
    const bool confirmed = co_await std::move(ask);
    if (!confirmed || !self)
        co_return;
    setBusy(true);
    DeletedWrite deleted;
    std::exception_ptr failure;
    try {
        QCoro::Task<DeletedWrite> write = deleteWrite(row.value(QLatin1String("id")));
        deleted = co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        toast(failureText(Tx{"Delete error: ", "ဖျက် ချို့ယွင်းချက်: "}, failure), true);
        setBusy(false);
        co_return;
    }
    // If the last load counted 0 but the write reports 2, the notice says 2 and the reload
    // refreshes the page's counts.
    if (deleted.inUse > 0) {
        QCoro::Task<> notice = CategoryDialogs::showInUse(this, m_words.inUseTitle, inUseMessage(deleted.inUse, name));
        co_await std::move(notice);
        if (!self)
            co_return;
        QCoro::Task<> reload = loadRows();
        co_await std::move(reload);
        if (self)
            setBusy(false);
        co_return;
    }
    // The hook takes the row out of the page's own data, so no reload follows; rebuild must come
    // after it to show the change.
    dropDeleted(row);
    rebuild();
    toast(deleted.result.queued ? kCategoryListQueued : m_words.deleted);
    setBusy(false);
}
