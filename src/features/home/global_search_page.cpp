/*
 * Reads items, customers and receipts when the page is first shown, then answers typed queries
 * from the index kept in memory. Typing restarts a timer; when it fires, the text becomes m_query
 * and rebuild() matches it per kind, fills the three card lists and chooses the page of the stack.
 * m_shown keeps the matches behind the cards, and activate() goes through it to turn a tapped card
 * back into its row. Options decide, through allowed(), which kinds are read and matched. The
 * coroutines outlive a single event, so they check that the page still exists before touching it.
 */
#include "features/home/global_search_page.h"

#include "core/services/shop_profile_service.h"
#include "core/theme/app_colors.h"
#include "data/safe_file_name.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/customers/credit_texts.h"
#include "shop/sales/receipt_labels.h"
#include "shop/sales/receipt_rows.h"
#include "shop/stock/stock_balance_service.h"
#include "views/receipt_share.h"
#include "widgets/app_fields.h"
#include "widgets/card_list_model.h"
#include "widgets/card_list_view.h"
#include "widgets/empty_state.h"
#include "widgets/line_icons.h"
#include "widgets/responsive.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/theme_restyle.h"
#include "widgets/ui_guard.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

using SearchKind = GlobalSearchIndex::Kind;

const Tx kGlobalSearchLoadError{"Load error: ", "ဖတ်ရာတွင် အမှား: "};
const Tx kGlobalSearchReprintError{"Reprint error: ", "ပြန်ထုတ်ရာတွင် အမှား: "};

// A missing column and a stored null both give an empty string, so callers need only one test for
// "no value".
QString globalSearchText(const Row& row, const char* column)
{
    const QJsonValue v = row.value(QLatin1String(column));
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

QString globalSearchOrDash(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

// Awaits a read to its end; a failure is kept in failure (the first one wins).
QCoro::Task<Rows> globalSearchSettle(QCoro::Task<Rows> read, std::exception_ptr& failure)
{
    // Catching here lets readRows() go on to await its other reads after one has failed, instead
    // of leaving at the first exception.
    try {
        co_return co_await std::move(read);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // Reached only after a failure; the empty result is a filler, and the caller must look at
    // failure to tell it from a table without rows.
    co_return Rows{};
}

// Stands in for a read that is not allowed: it finishes with no rows and asks for nothing, so
// readRows() can await three tasks whatever the permissions are.
QCoro::Task<Rows> globalSearchNothing() { co_return Rows{}; }

}  // namespace

GlobalSearchPage::GlobalSearchPage(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("globalSearchPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 12, 6);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setAutoRaise(true);
    m_back->setIconSize(QSize(22, 22));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("globalSearchField"));
    m_search->setClearButtonEnabled(true);
    appInput(m_search, Tx{"Search items, customers, receipts", "ပစ္စည်း၊ ဖောက်သည်၊ ဘောင်ချာ ရှာရန်"},
             {.prefixIcon = AppInputDecoration::Icon{LineIcons::Icon::Search}});
    bar->addWidget(m_back);
    bar->addWidget(m_search, 1);
    outer->addLayout(bar);

    m_stack = new QStackedWidget(this);
    m_skeleton = new SkeletonListPage(6, true, false, m_stack);
    m_start = new EmptyState(LineIcons::icon(LineIcons::Icon::Search), QString(), QString(), m_stack);
    m_start->setObjectName(QStringLiteral("startState"));
    m_noMatch = new EmptyState(LineIcons::icon(LineIcons::Icon::SearchOff), QString(), QString(), m_stack);
    m_noMatch->setObjectName(QStringLiteral("noMatchState"));
    auto* scroll = new QScrollArea(m_stack);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_results = new QWidget;
    auto* column = new QVBoxLayout(m_results);
    column->setContentsMargins(16, 4, 16, 16);
    column->setSpacing(6);
    // The position in this array, in m_sections, m_titles, m_more, m_lists, m_models and m_shown
    // is the numeric value of SearchKind, so the order here must follow the enum.
    const char* names[] = {"items", "customers", "receipts"};
    for (int k = 0; k < 3; ++k) {
        auto* box = new QWidget(m_results);
        box->setObjectName(QStringLiteral("%1Section").arg(QLatin1String(names[k])));
        m_sections[k] = box;
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 6, 0, 0);
        v->setSpacing(4);
        auto* head = new QHBoxLayout;
        m_titles[k] = new QLabel(box);
        m_titles[k]->setObjectName(QStringLiteral("sectionTitle"));
        m_more[k] = new QLabel(box);
        m_more[k]->setObjectName(QStringLiteral("sectionMore"));
        head->addWidget(m_titles[k], 1);
        head->addWidget(m_more[k]);
        v->addLayout(head);
        m_lists[k] = new CardListView(box);
        m_lists[k]->setObjectName(QStringLiteral("%1List").arg(QLatin1String(names[k])));
        // fitList() makes each list as tall as its rows, so the scroll area around all three
        // sections does the scrolling.
        m_lists[k]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_lists[k]->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_models[k] = new CardListModel(this);
        m_lists[k]->setModel(m_models[k]);
        v->addWidget(m_lists[k]);
        column->addWidget(box);
        const auto kind = SearchKind(k);
        connect(m_lists[k], &CardListView::cardClicked, this, [this, kind](const QModelIndex& index) { activate(kind, index.row()); });
        // The button does the same as a tap on the card, so which button was pressed is ignored; a
        // second kind of button would need that argument.
        connect(m_lists[k], &CardListView::buttonClicked, this,
                [this, kind](const QModelIndex& index, const QString&) { activate(kind, index.row()); });
    }
    column->addStretch(1);
    scroll->setWidget(capWidth(m_results));
    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(m_start);
    m_stack->addWidget(m_noMatch);
    // Added fourth, so its index is 3; rebuild() selects the results by that number, and a page
    // inserted before it would break the choice.
    m_stack->addWidget(scroll);
    outer->addWidget(m_stack, 1);

    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kDebounceMs);
    // Typing changes m_query only here, so a rebuild for another reason, such as a language
    // change, still uses the last settled query and not half-typed text.
    connect(m_debounce, &QTimer::timeout, this, [this] {
        m_query = GlobalSearchIndex::queryOf(m_search->text());
        rebuild();
    });
    connect(m_search, &QLineEdit::textChanged, this, &GlobalSearchPage::queryChanged);
    connect(m_back, &QToolButton::clicked, this, &GlobalSearchPage::backRequested);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Lets Escape work while the focus is in the search field or a list, not only on the page
    // itself.
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &GlobalSearchPage::backRequested);
    Retranslatable::bind(this, [this] { retranslate(); });
    ThemeRestyle::follow(this, [this] { restyle(); });
    // Must stay after the loop above, since restyle() writes to the section labels created there.
    restyle();
}

// The colours are baked into the arrow's pixmap and the style sheets, so both have to be made
// again when the theme changes.
void GlobalSearchPage::restyle()
{
    m_back->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::ArrowBack, 22, primaryText())));
    for (int k = 0; k < 3; ++k) {
        m_titles[k]->setStyleSheet(
            QStringLiteral("QLabel { font-weight: 700; font-size: 15px; color: %1; }").arg(primaryText().name(QColor::HexArgb)));
        m_more[k]->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
    }
}

// A load still waiting for its reads finds its number no longer current.
GlobalSearchPage::~GlobalSearchPage()
{
    m_loads.invalidate();
    m_debounce->stop();
}

void GlobalSearchPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later shows keep the index already read; the flag is set before the launch, so a second show
    // during the load starts no second one.
    if (m_started)
        return;
    m_started = true;
    UiGuard::launch(this, kGlobalSearchLoadError.text(), [this] { return load(); });
    // The field takes the focus once the first frame is up.
    QPointer<GlobalSearchPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_search->setFocus(Qt::OtherFocusReason);
    });
}

void GlobalSearchPage::retranslate()
{
    m_start->setTitle(Tx{"Search everything at once", "အားလုံးကို တစ်ခါတည်း ရှာပါ"});
    m_start->setSubtitle(Tx{"Type an item name, a customer's name or phone, or a receipt number.",
                            "ပစ္စည်းအမည်၊ ဖောက်သည်အမည် သို့မဟုတ် ဖုန်း၊ သို့မဟုတ် ဘောင်ချာနံပါတ် ရိုက်ထည့်ပါ။"});
    m_noMatch->setTitle(Tx{"No matches", "ကိုက်ညီမှု မရှိပါ"});
    m_noMatch->setSubtitle(Tx{"Try a different name, phone number, or receipt number.",
                              "အခြား အမည်၊ ဖုန်းနံပါတ် သို့မဟုတ် ဘောင်ချာနံပါတ် ဖြင့် ရှာကြည့်ပါ။"});
    m_titles[int(SearchKind::items)]->setText(Tx{"Items", "ပစ္စည်းများ"});
    m_titles[int(SearchKind::customers)]->setText(Tx{"Customers", "ဖောက်သည်များ"});
    m_titles[int(SearchKind::receipts)]->setText(Tx{"Receipts", "ဘောင်ချာများ"});
    // Card lines, button labels and the "more" texts are translated while the cards are built, so
    // they change language only through a rebuild.
    rebuild();
}

// Items have no flag of their own: they count as allowed when there is a callback to open one.
// load() asks here before reading and section() before matching, so a refused kind is neither
// fetched nor shown.
bool GlobalSearchPage::allowed(SearchKind kind) const
{
    switch (kind) {
    case SearchKind::items:
        return bool(m_options.onOpenItem);
    case SearchKind::customers:
        return m_options.canSeeCustomers;
    case SearchKind::receipts:
        return m_options.canSeeReceipts;
    }
    return false;
}

GlobalSearchIndex::Section GlobalSearchPage::section(SearchKind kind) const
{
    if (!allowed(kind))
        return {};
    return m_index.match(kind, m_query);
}

void GlobalSearchPage::queryChanged(const QString&)
{
    // Starting a running timer sets it back to the full interval, so a burst of keystrokes leads
    // to one search, kDebounceMs after the last.
    m_debounce->start();
}

// QCoro tasks start running when created, so the three reads overlap and the wait is about that of
// the slowest. If one fails, the rows of the others are dropped too and the caller gets the
// exception.
QCoro::Task<GlobalSearchPage::Read> GlobalSearchPage::readRows(bool items, bool customers, bool receipts)
{
    std::exception_ptr failure;
    QCoro::Task<Rows> itemRead = globalSearchSettle(
        items ? StockBalanceService::fetchAllRows(QStringLiteral("items"), kItemColumns) : globalSearchNothing(), failure);
    QCoro::Task<Rows> customerRead = globalSearchSettle(
        customers ? StockBalanceService::fetchAllRows(QStringLiteral("customers"), kCustomerColumns) : globalSearchNothing(),
        failure);
    QCoro::Task<Rows> receiptRead = globalSearchSettle(receipts ? ReceiptRows::list() : globalSearchNothing(), failure);
    Read out;
    // The three tasks write to failure by reference, and it lives in this frame. All of them must
    // be awaited before leaving, so no early return belongs between these lines.
    out.items = co_await std::move(itemRead);
    out.customers = co_await std::move(customerRead);
    out.receipts = co_await std::move(receiptRead);
    if (failure)
        std::rethrow_exception(failure);
    co_return out;
}

QCoro::Task<> GlobalSearchPage::load()
{
    QPointer<GlobalSearchPage> self(this);
    // Each load takes a new number; after the wait, only the load holding the latest one may write
    // to the index.
    const quint64 g = m_loads.next();
    m_loading = true;
    rebuild();
    Read read;
    std::exception_ptr failure;
    try {
        QCoro::Task<Read> reading =
            readRows(allowed(SearchKind::items), allowed(SearchKind::customers), allowed(SearchKind::receipts));
        read = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // The order matters: m_loads is a member, so it may be read only once self is known to be
    // alive.
    if (!self || !m_loads.isCurrent(g))
        co_return;
    m_loading = false;
    // On failure the index keeps what it held before.
    if (!failure) {
        m_index.setItems(read.items);
        m_index.setCustomers(read.customers);
        m_index.setReceipts(read.receipts);
    }
    // Runs on failure as well, to take the skeleton away before the message appears. loadFinished
    // follows both outcomes, but not a load that was overtaken or whose page is gone.
    rebuild();
    if (failure)
        UiGuard::showFailure(this, kGlobalSearchLoadError.text(), failure);
    emit loadFinished();
}

// Builds the whole view anew from m_loading, m_query, m_index and m_preparing, so any change to
// one of them has to be followed by a call here.
void GlobalSearchPage::rebuild()
{
    // A query typed during the load is not lost: m_query is kept, and the rebuild at the end of
    // load() answers it. This path emits no resultsShown.
    if (m_loading) {
        m_stack->setCurrentWidget(m_skeleton);
        return;
    }
    if (m_query.isEmpty()) {
        m_stack->setCurrentWidget(m_start);
        emit resultsShown();
        return;
    }
    qsizetype total = 0;
    for (int k = 0; k < 3; ++k) {
        const auto kind = SearchKind(k);
        // Holds positions in m_index.rows(kind), not copies of rows, so new index contents need a
        // rebuild before the next tap is looked up.
        m_shown[k] = section(kind);
        // Counts the matches found, including those beyond the rows that get a card.
        total += m_shown[k].found;
        QVector<CardRow> cards;
        const Rows& rows = m_index.rows(kind);
        for (const qsizetype at : m_shown[k].shown) {
            const Row& row = rows[at];
            CardRow card;
            card.key = globalSearchText(row, "id");
            if (kind == SearchKind::items) {
                card.title = globalSearchOrDash(globalSearchText(row, "name_mm"));
                // Category "Tea" with sub-category "Green" gives "Tea / Green"; without a category
                // it gives "- / Green", and without a sub-category just "Tea".
                QString line = globalSearchOrDash(globalSearchText(row, "category"));
                const QString sub = globalSearchText(row, "sub_category").trimmed();
                if (!sub.isEmpty())
                    line += QStringLiteral(" / ") + sub;
                card.lines << line;
                const QString barcode = globalSearchText(row, "barcode");
                if (!barcode.trimmed().isEmpty())
                    card.lines << Tx{"Barcode: ", "ဘားကုဒ်: "}.text() + barcode;
                card.icon = int(LineIcons::Icon::Inventory);
                card.buttons = {CardRowButton{QStringLiteral("open"), Tx{"Open", "ဖွင့်ရန်"}, int(LineIcons::Icon::ChevronRight)}};
            } else if (kind == SearchKind::customers) {
                card.title = globalSearchOrDash(globalSearchText(row, "name"));
                QStringList parts;
                const QString phone = globalSearchText(row, "phone");
                if (!phone.trimmed().isEmpty())
                    parts << phone;
                // The sign tells who owes: 500 is shown as the customer's debt, -500 as 500 owed
                // by the shop, and 0 adds nothing. With no phone either, the card gets no second
                // line.
                const double debt = RowValue::number(row.value(QLatin1String("debt")));
                if (debt > 0)
                    parts << Tx{"Debt: ", "အကြွေး: "}.text() + F::mmk(debt);
                else if (debt < 0)
                    parts << CreditTexts::shopOwes(-debt).text();
                if (!parts.isEmpty())
                    card.lines << parts.join(QStringLiteral(" · "));
                card.icon = int(LineIcons::Icon::People);
                card.buttons = {CardRowButton{QStringLiteral("open"), Tx{"Open", "ဖွင့်ရန်"}, int(LineIcons::Icon::ChevronRight)}};
            } else {
                card.title = globalSearchOrDash(globalSearchText(row, "receipt_no"));
                card.lines << globalSearchOrDash(globalSearchText(row, "customer_name")) + QStringLiteral(" · ") +
                                  F::dateTime(row.value(QLatin1String("created_at")));
                card.badge = F::mmk(row.value(QLatin1String("total")));
                card.icon = int(LineIcons::Icon::Send);
                // Compares ids rather than positions, so the busy mark stays on the right receipt
                // when a new query moves it or brings it back.
                card.busy = m_preparing && *m_preparing == globalSearchText(row, "id");
            }
            cards.append(card);
        }
        m_models[k]->setRows(cards);
        m_sections[k]->setVisible(!cards.isEmpty());
        const qsizetype hidden = m_shown[k].hidden();
        m_more[k]->setText(hidden > 0 ? Tx::counted(hidden, Tx{"1 more", "နောက်ထပ် ၁ ခု"}, Tx{"%1 more", "နောက်ထပ် %1 ခု"}).text()
                                      : QString());
        // Has to follow setRows(), because the height is summed from the rows now in the model.
        fitList(kind);
    }
    m_stack->setCurrentIndex(total == 0 ? m_stack->indexOf(m_noMatch) : 3);
    emit resultsShown();
}

void GlobalSearchPage::fitList(SearchKind kind)
{
    // Each section shows all its (at most 20) rows; the page scrolls, not the section.
    CardListView* view = m_lists[int(kind)];
    // The view's spacing lies on both sides of a row. With no frame, a spacing of 4 and three rows
    // of 60, the height is 3 * (60 + 8) = 204; with no rows only the frame remains.
    int height = 2 * view->frameWidth();
    for (int r = 0; r < view->model()->rowCount(); ++r)
        height += view->sizeHintForRow(r) + 2 * view->spacing();
    view->setFixedHeight(height);
}

// Translates a position in the visible list into one in the index: if shown holds 4 and 9, a tap
// on the second card (row 1) opens index row 9.
void GlobalSearchPage::activate(SearchKind kind, int shownRow)
{
    const GlobalSearchIndex::Section& shown = m_shown[int(kind)];
    if (shownRow < 0 || shownRow >= shown.shown.size())
        return;
    // A copy, so the row stays valid if a handler rebuilds the page or replaces the index.
    const Row row = m_index.rows(kind).at(shown.shown.at(shownRow));
    switch (kind) {
    case SearchKind::items:
        openItem(row);
        break;
    case SearchKind::customers:
        openCustomer(row);
        break;
    case SearchKind::receipts:
        // While a receipt is being prepared, every receipt row ignores taps.
        if (m_preparing)
            return;
        // The row is captured by value and passed on by value, so the coroutine owns its receipt
        // across the waits.
        UiGuard::launch(this, kGlobalSearchReprintError.text(), [this, row] { return shareReceipt(row); });
        break;
    }
}

// Without a callback or an id nothing happens, and the page stays open.
void GlobalSearchPage::openItem(const Row& item)
{
    const QString id = globalSearchText(item, "id");
    // Copied because the signal below may lead to the page being destroyed; after it, only the
    // locals open and id are used, no member.
    const std::function<void(const QString&)> open = m_options.onOpenItem;
    if (!open || id.isEmpty())
        return;
    // The page closes first; the item opens in the shell underneath.
    emit backRequested();
    open(id);
}

// Unlike openItem(), this does not ask the page to close, and it hands over the whole row rather
// than the id.
void GlobalSearchPage::openCustomer(const Row& customer)
{
    if (m_options.onOpenCustomer)
        m_options.onOpenCustomer(customer);
}

QCoro::Task<> GlobalSearchPage::shareReceipt(Row receipt)
{
    QPointer<GlobalSearchPage> self(this);
    const QString id = globalSearchText(receipt, "id");
    // Set before the first wait, so a second tap is already refused while the profile loads; the
    // rebuild then draws the card as busy.
    m_preparing = id;
    rebuild();
    try {
        QCoro::Task<ShopProfile> loading = ShopProfileService::load();
        const ShopProfile profile = co_await std::move(loading);
        QCoro::Task<Rows> read = ReceiptRows::linesOf(receipt);
        const Rows stored = co_await std::move(read);
        const QList<ReceiptLine> lines = ReceiptRows::receiptLines(stored);
        // The page may have gone during the two reads. Everything up to here uses locals only,
        // while the share step needs the page as its parent.
        if (self) {
            const ReceiptPdfInput input = ReceiptRows::reprintInput(receipt, lines, profile, ReceiptLabels::of(AppLocalizations::of()));
            // A receipt number is shop data: "/", ":" and the like never reach the file name.
            const QString no = globalSearchText(receipt, "receipt_no");
            // Receipt number "A12" enters the cleaning as "receipt_A12", a missing one as
            // "receipt_-"; the fallback below covers a name that is cleaned away entirely.
            QString base = SafeFileName::clean(QStringLiteral("receipt_") + (no.isEmpty() ? QStringLiteral("-") : no));
            if (base.isEmpty())
                base = QStringLiteral("receipt");
            QCoro::Task<ReceiptShare::Output> output = ReceiptShare::choose(this, base, input);
            co_await std::move(output);
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            UiGuard::showFailure(this, kGlobalSearchReprintError.text(), failure);
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, so an error does not leave the receipt rows locked.
    // The reset comes before the rebuild, which would otherwise draw the card as busy again.
    m_preparing.reset();
    rebuild();
    emit shareFinished();
}
