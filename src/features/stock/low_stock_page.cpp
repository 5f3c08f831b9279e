/*
 * Shows the items that are running out and those near or past their expiry date, as two tabs of
 * cards over one list. load reads items and balances together and lets LowStockLists split them
 * into two lists; filtering then works on these in memory, without another read. The setters for
 * tab, status, category and sort change the state fields and call rebuild, as does typing in the
 * search field, and rebuild derives the view from that state. Overlapping loads are numbered, and
 * the latest alone may publish its result.
 */
#include "features/stock/low_stock_page.h"

#include "core/theme/app_colors.h"
#include "data/joined_reads.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/catalogue/item_row.h"
#include "shop/stock/low_stock_lists.h"
#include "shop/stock/stock_balance_service.h"
#include "widgets/card_list_model.h"
#include "widgets/card_list_stack.h"
#include "widgets/card_list_view.h"
#include "widgets/empty_state.h"
#include "widgets/line_icons.h"
#include "widgets/load_error_panel.h"
#include "widgets/page_header_bar.h"
#include "widgets/responsive.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/searchable_select_field.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QEvent>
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

// The columns must cover what the cards here read from an item. No quantity is among them:
// balances come from StockBalanceService and are passed to LowStockLists::build beside the rows.
const QString kLowStockColumns =
    QStringLiteral("id,name_mm,category,sub_category,purchase_price,sale_price,alert_qty,is_deleted,unit,expiry_date");

QString lowStockPageText(const Row& row, const char* column)
{
    const QJsonValue v = row.value(QLatin1String(column));
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

QString lowStockPageName(const Row& row)
{
    const QString name = lowStockPageText(row, "name_mm");
    return name.isEmpty() ? QStringLiteral("-") : name;
}

// "Category / Sub" as the cards show it.
QString lowStockPageKinds(const Row& row)
{
    QString line = lowStockPageText(row, "category");
    if (line.isEmpty())
        line = QStringLiteral("-");
    // Trimmed, so a sub-category made of blanks adds no dangling slash: "Drinks" stays "Drinks",
    // while the sub-category "Tea" gives "Drinks / Tea".
    const QString sub = lowStockPageText(row, "sub_category").trimmed();
    if (!sub.isEmpty())
        line += QStringLiteral(" / ") + sub;
    return line;
}

QString lowStockPageQty(const Row& row)
{
    return F::qtyWithUnit(row.value(ItemRow::kCurrentQty), lowStockPageText(row, "unit"));
}

// Zero and negative quantities both count as out: 0 or -2 gives a card in the danger colour tagged
// OUT, 3 one in the warning colour tagged LOW. Icon, badge and tag follow that one test, so they
// cannot disagree. The buying price goes into the text only when canSeeCost is set.
CardRow lowStockCard(const Row& row, bool canSeeCost)
{
    const bool out = LowStockLists::qtyOf(row) <= 0;
    const QColor colour = out ? dangerColor() : warningColor();
    CardRow card;
    card.key = lowStockPageText(row, "id");
    card.title = lowStockPageName(row);
    card.icon = int(out ? LineIcons::Icon::RemoveShoppingCart : LineIcons::Icon::ErrorOutline);
    card.iconColor = colour;
    QString alert = Tx{"Alert level: ", "သတိပေးအဆင့်: "}.text() + F::numOnly(LowStockLists::alertOf(row));
    if (canSeeCost)
        alert += Tx{" • Buy: ", " • ဝယ်ဈေး: "}.text() + F::mmk(row.value(QStringLiteral("purchase_price")));
    card.lines = {lowStockPageKinds(row), alert};
    card.badge = lowStockPageQty(row);
    card.badgeColor = colour;
    card.tag = out ? Tx{"OUT", "ကုန်"}.text() : Tx{"LOW", "နည်း"}.text();
    card.tagColor = colour;
    return card;
}

CardRow lowStockExpiringCard(const Row& row, QDate today)
{
    // days is negative once the date has passed: -2 shows Expired, 0 shows "0d left" and 12 shows
    // "12d left". A row that yields no day count is treated as 0.
    const int days = LowStockLists::daysUntilExpiry(row, today).value_or(0);
    const QColor colour = days < 0 ? dangerColor() : warningColor();
    CardRow card;
    card.key = lowStockPageText(row, "id");
    card.title = lowStockPageName(row);
    card.icon = int(LineIcons::Icon::Calendar);
    card.iconColor = colour;
    // The first ten characters are the year, month and day of an ISO date; cutting there drops a
    // time that may follow.
    const QDate expiry = QDate::fromString(lowStockPageText(row, "expiry_date").left(10), Qt::ISODate);
    card.lines = {lowStockPageKinds(row), Tx{"Expires ", "သက်တမ်းကုန် "}.text() + F::date(expiry) + QStringLiteral(" · ") +
                                              Tx{"On hand: ", "လက်ကျန်: "}.text() + lowStockPageQty(row)};
    card.badge = days < 0 ? Tx{"Expired", "သက်တမ်းကုန်ပြီး"}.text()
                          : Tx(QString::number(days) + QStringLiteral("d left"), QString::number(days) + QStringLiteral(" ရက်လိုသေးသည်"))
                                .text();
    card.badgeColor = colour;
    return card;
}

// Checkable but in no button group: rebuild decides which one is checked, from the page's state.
QPushButton* lowStockChip(QWidget* parent, const QString& name)
{
    auto* chip = new QPushButton(parent);
    chip->setObjectName(name);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    return chip;
}

}  // namespace

// Builds the widgets once; most texts and colours are left to retranslate and rebuild, which run
// again later. Those two touch widgets from all over the page, so the binding and the first load
// come at the end, when the last widget exists.
LowStockPage::LowStockPage(std::function<void(const QString&)> onEditItem, bool canSeeCost, QWidget* parent)
    : QWidget(parent), m_onEditItem(std::move(onEditItem)), m_canSeeCost(canSeeCost)
{
    setObjectName(QStringLiteral("lowStockPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_header = new PageHeaderBar(this);
    connect(m_header, &PageHeaderBar::backRequested, this, &LowStockPage::backRequested);
    outer->addWidget(m_header);

    m_stack = new QStackedWidget(this);
    m_skeleton = new SkeletonListPage(6, true, false, m_stack);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(8);

    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(8);
    const char* tabNames[] = {"tabLOW", "tabEXPIRING"};
    for (int i = 0; i < 2; ++i) {
        m_tabs[i] = lowStockChip(content, QLatin1String(tabNames[i]));
        m_tabs[i]->setMinimumHeight(40);
        tabs->addWidget(m_tabs[i], 1);
        const QString key = i == 0 ? QStringLiteral("LOW") : QStringLiteral("EXPIRING");
        // clicked is sent for a press and not for setChecked, so rebuild can set the checked state
        // without calling back in here. A press on the tab already open unchecks it for a moment;
        // the rebuild that follows checks it again.
        connect(m_tabs[i], &QPushButton::clicked, this, [this, key] { setViewMode(key); });
    }
    column->addLayout(tabs);

    auto* counts = new QHBoxLayout;
    counts->setSpacing(10);
    for (int i = 0; i < 2; ++i) {
        m_countCards[i] = new QFrame(content);
        m_countCards[i]->setObjectName(QStringLiteral("countCard%1").arg(i));
        auto* v = new QVBoxLayout(m_countCards[i]);
        v->setContentsMargins(12, 10, 12, 10);
        v->setSpacing(4);
        auto* top = new QHBoxLayout;
        m_countIcons[i] = new QLabel(m_countCards[i]);
        m_countCaptions[i] = new QLabel(m_countCards[i]);
        top->addWidget(m_countIcons[i]);
        top->addWidget(m_countCaptions[i], 1);
        v->addLayout(top);
        m_countValues[i] = new QLabel(m_countCards[i]);
        m_countValues[i]->setObjectName(QStringLiteral("count%1").arg(i));
        v->addWidget(m_countValues[i]);
        counts->addWidget(m_countCards[i], 1);
    }
    column->addLayout(counts);

    m_search = new QLineEdit(content);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(LineIcons::icon(LineIcons::Icon::Search), QLineEdit::LeadingPosition);
    column->addWidget(m_search);

    m_chipRow = new QWidget(content);
    auto* chips = new QHBoxLayout(m_chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    // These strings are both the keys of m_chips and the values of m_status. retranslate looks the
    // chips up by the same three and uses the result without a null test, so the two lists have to
    // agree.
    for (const char* key : {"ALL", "LOW", "OUT"}) {
        const QString k = QLatin1String(key);
        QPushButton* chip = lowStockChip(m_chipRow, QStringLiteral("chip") + k);
        m_chips.insert(k, chip);
        chips->addWidget(chip);
        connect(chip, &QPushButton::clicked, this, [this, k] { setStatus(k); });
    }
    chips->addStretch(1);
    column->addWidget(m_chipRow);

    m_categoryField = new SearchableSelectField(Tx{"Category", "အမျိုးအစား"}, QString(), {}, content);
    m_categoryField->setObjectName(QStringLiteral("categoryFilter"));
    m_categoryField->setOnTap([this] { UiGuard::launch(this, QString(), [this] { return pickCategory(); }); });
    column->addWidget(m_categoryField);

    auto* matchedRow = new QHBoxLayout;
    m_matched = new QLabel(content);
    m_matched->setObjectName(QStringLiteral("matched"));
    matchedRow->addWidget(m_matched, 1);
    m_sortButton = new QPushButton(content);
    m_sortButton->setObjectName(QStringLiteral("sort"));
    m_sortButton->setProperty("kind", "text");
    m_sortButton->setCursor(Qt::PointingHandCursor);
    connect(m_sortButton, &QPushButton::clicked, this, [this] { toggleSort(); });
    matchedRow->addWidget(m_sortButton);
    m_clear = new QPushButton(content);
    m_clear->setObjectName(QStringLiteral("clearFilters"));
    m_clear->setProperty("kind", "outline");
    m_clear->setCursor(Qt::PointingHandCursor);
    connect(m_clear, &QPushButton::clicked, this, [this] { clearFilters(); });
    matchedRow->addWidget(m_clear);
    column->addLayout(matchedRow);

    m_listStack = new CardListStack(QStringLiteral("lowStockRows"), LineIcons::Icon::CheckCircle, content);
    m_list = m_listStack->list();
    m_model = new CardListModel(this);
    m_list->setModel(m_model);
    m_empty = m_listStack->empty();
    m_loadError = new LoadErrorPanel(m_listStack);
    m_listStack->addWidget(m_loadError);
    column->addWidget(m_listStack, 1);

    m_stack->addWidget(m_skeleton);
    m_contentCap = capWidth(content);
    m_stack->addWidget(m_contentCap);
    outer->addWidget(m_stack, 1);

    // One starter serves the refresh button, the error panel's retry, F5 and the first load.
    // Starting again while a load is running is allowed: load numbers them and drops the older
    // result.
    const auto startLoad = [this] { UiGuard::launch(this, QString(), [this] { return load(); }); };
    connect(m_header, &PageHeaderBar::refreshRequested, this, startLoad);
    connect(m_loadError, &LoadErrorPanel::retryRequested, this, startLoad);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // Limits F5 to times when the keyboard focus is in this page or one of its children, so it
    // does not reload from elsewhere in the window.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, startLoad);
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    // The row number indexes m_shown, not the full lists. The bounds test covers an invalid index,
    // whose row is -1.
    connect(m_list, &CardListView::cardClicked, this, [this](const QModelIndex& index) {
        const int at = index.row();
        if (at >= 0 && at < m_shown.size())
            activate(m_shown[at]);
    });

    Retranslatable::bind(this, [this] { retranslate(); });
    startLoad();
}

// Makes loads still under way out of date, in addition to the guarded pointer that load tests.
LowStockPage::~LowStockPage() { m_loads.invalidate(); }

QToolButton* LowStockPage::refreshButton() const { return m_header->refreshButton(); }

QDate LowStockPage::today() const { return QDate::currentDate(); }

QPushButton* LowStockPage::viewTab(const QString& mode) const
{
    return mode == QLatin1String("EXPIRING") ? m_tabs[1] : m_tabs[0];
}

// Colours are written into style sheets as text, so a changed palette needs them written anew.
// retranslate styles child widgets and not the page itself, so it does not set off another
// StyleChange here.
void LowStockPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        retranslate();
}

// A failed read arrives as an exception pointer instead of a throw, so the code after the await
// runs in both cases and can end the loading state.
QCoro::Task<> LowStockPage::load()
{
    QPointer<LowStockPage> self(this);
    const quint64 generation = m_loads.next();
    // The skeleton replaces the content only while there are no low items to show. A refresh with
    // such items on screen keeps them visible until the new ones arrive.
    if (m_lowItems.isEmpty() && !m_loading) {
        m_loading = true;
        rebuild();
    }
    // awaitBoth fills these three through references, so they must live until it has finished;
    // they stand outside the block because the result is used after it.
    Rows items;
    StockBalances balances;
    std::exception_ptr failure;
    {
        // Both reads start together.
        QCoro::Task<Rows> readItems = StockBalanceService::fetchAllRows(QStringLiteral("items"), kLowStockColumns);
        QCoro::Task<StockBalances> readBalances = StockBalanceService::loadQtyByItem(false);
        QCoro::Task<> both =
            JoinedReads::awaitBoth(std::move(readItems), std::move(readBalances), items, balances, failure);
        co_await std::move(both);
    }
    // Loads may overlap, say numbers 1 and 2 after F5 is pressed during the first. Number 1 then
    // returns here without touching the lists or m_loading and without sending loadFinished; that
    // is left to number 2.
    if (!self || !m_loads.isCurrent(generation))
        co_return;
    m_loading = false;
    if (!failure) {
        LowStockLists::Built built = LowStockLists::build(items, balances.qty(), today());
        m_lowItems = std::move(built.low);
        m_expiringItems = std::move(built.expiring);
        m_loadedOnce = true;
        m_failure.reset();
    } else {
        // The lists and m_loadedOnce keep their values on a failure, so a page that has loaded
        // before goes on showing its old items, with the message in the bar.
        const QString words = UiGuard::word(failure);
        m_failure = Tx(QStringLiteral("Stock load error: ") + words, QStringLiteral("ပစ္စည်းစာရင်း ဖွင့်၍မရပါ: ") + words);
    }
    // Comes before the bar and the signal, so a receiver of loadFinished finds the new state on
    // screen, after a failure as well.
    rebuild();
    if (failure)
        TransientBar::show(this, *m_failure, TransientBar::Kind::Failure);
    emit loadFinished();
}

Rows LowStockPage::filtered() const
{
    return LowStockLists::filtered(m_lowItems, m_search->text(), m_category, m_status, m_sort);
}

Rows LowStockPage::filteredExpiring() const
{
    return LowStockLists::filteredExpiring(m_expiringItems, m_search->text(), m_category);
}

// The four counts come from the whole lists and not from m_shown, so a search or a category does
// not change the numbers on the count cards.
int LowStockPage::lowCount() const { return LowStockLists::lowCount(m_lowItems); }
int LowStockPage::outCount() const { return LowStockLists::outCount(m_lowItems); }
int LowStockPage::expiringSoonCount() const { return LowStockLists::expiringSoonCount(m_expiringItems, today()); }
int LowStockPage::expiredCount() const { return LowStockLists::expiredCount(m_expiringItems, today()); }

QStringList LowStockPage::categories() const
{
    return LowStockLists::categories(m_viewMode == QLatin1String("EXPIRING") ? m_expiringItems : m_lowItems);
}

// The category goes back to ALL because it was picked from the other tab's list and may not occur
// in this one. Status and sort stay, and apply again when the low tab is back. With the field's
// signals blocked, clear does not trigger a rebuild of its own before the one below.
void LowStockPage::setViewMode(const QString& mode)
{
    m_viewMode = mode;
    m_category = QStringLiteral("ALL");
    const QSignalBlocker quiet(m_search);
    m_search->clear();
    rebuild();
}

void LowStockPage::setStatus(const QString& status)
{
    m_status = status;
    rebuild();
}

void LowStockPage::toggleSort()
{
    m_sort = m_sort == QLatin1String("QTY_ASC") ? QStringLiteral("NAME_ASC") : QStringLiteral("QTY_ASC");
    rebuild();
}

void LowStockPage::setCategory(const QString& category)
{
    m_category = category;
    rebuild();
}

// Search, category, status and sort are reset together and end in a single rebuild; the blocker
// keeps the cleared field from causing another.
void LowStockPage::clearFilters()
{
    {
        const QSignalBlocker quiet(m_search);
        m_search->clear();
    }
    m_category = QStringLiteral("ALL");
    m_status = QStringLiteral("ALL");
    m_sort = QStringLiteral("QTY_ASC");
    rebuild();
}

QCoro::Task<> LowStockPage::pickCategory()
{
    QPointer<LowStockPage> self(this);
    QVariantList options;
    for (const QString& c : categories())
        options << c;
    // ALL is this page's own word for no category. The sheet gets an empty value for it and
    // answers with cleared, which is turned back into ALL below; a dismissed sheet leaves the
    // filter as it was.
    const QVariant current = m_category == QLatin1String("ALL") ? QVariant() : QVariant(m_category);
    SearchableChoiceSheet::LabelOf label = [](const QVariant& v) { return v.toString(); };
    QCoro::Task<SearchableChoice> sheet = chooseInSearchableSheet(
        this, current, options, label, Tx{"Choose Category", "အမျိုးအစား ရွေးပါ"}, true, Tx{"All Categories", "အမျိုးအစားအားလုံး"});
    const SearchableChoice choice = co_await std::move(sheet);
    if (!self || choice.kind == SearchableChoice::Kind::dismissed)
        co_return;
    setCategory(choice.kind == SearchableChoice::Kind::cleared ? QStringLiteral("ALL") : choice.value.toString());
}

void LowStockPage::activate(const Row& row)
{
    if (!m_onEditItem)
        return;
    // Copied out before the page closes: row refers into m_shown, which goes away with the page.
    const QString id = lowStockPageText(row, "id");
    if (id.isEmpty())
        return;
    // The page closes first (it may be gone when the callback runs): keep what is needed.
    const std::function<void(const QString&)> edit = m_onEditItem;
    emit backRequested();
    edit(id);
}

// Serves language and palette changes alike, since translated texts and colours are both written
// here. It ends in rebuild because the tab captions, count cards and list cards also hold text and
// colours fixed at the time they were made.
void LowStockPage::retranslate()
{
    m_header->setTitle(Tx{"Low Stock Items", "ပစ္စည်းနည်းနေသောပစ္စည်းများ"});
    m_search->setPlaceholderText(Tx{"Search item/category", "ပစ္စည်း/အမျိုးအစား ရှာရန်"});
    m_chips.value(QStringLiteral("ALL"))->setText(Tx{"All", "အားလုံး"});
    m_chips.value(QStringLiteral("LOW"))->setText(Tx{"Low", "နည်း"});
    m_chips.value(QStringLiteral("OUT"))->setText(Tx{"Out of stock", "ပစ္စည်းကုန်နေသည်"});
    m_clear->setText(Tx{"Clear", "ရှင်းရန်"});
    const QList<QPair<QString, QColor>> chipColours{{QStringLiteral("ALL"), accentColor()},
                                                   {QStringLiteral("LOW"), warningColor()},
                                                   {QStringLiteral("OUT"), dangerColor()}};
    for (const auto& [key, colour] : chipColours)
        m_chips.value(key)->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 14px; padding: 5px 14px; color: %1;"
                           " background: transparent; font-weight: 600; }"
                           "QPushButton:checked { background: %2; }")
                .arg(colour.name(), statusFill(colour).name(QColor::HexArgb)));
    const QString tabCss =
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px; padding: 8px; }"
                       "QPushButton:checked { background: %4; color: %5; border: 1.5px solid %5; font-weight: 700; }")
            .arg(chipBg().name(QColor::HexArgb), secondaryText().name(QColor::HexArgb), chipBorder().name(QColor::HexArgb),
                 statusFill(accentColor()).name(QColor::HexArgb), accentColor().name());
    for (QPushButton* tab : m_tabs)
        tab->setStyleSheet(tabCss);
    m_sortButton->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::ArrowDropDown, 18, accentColor())));
    rebuild();
}

// Writes the view from the state fields, and takes no filter from a widget except the search text.
// Calling it again with the same state on the same day gives the same view, so a setter can change
// its field and call this without working out what is affected.
void LowStockPage::rebuild()
{
    m_stack->setCurrentWidget(m_loading ? static_cast<QWidget*>(m_skeleton) : m_contentCap);
    const bool low = m_viewMode != QLatin1String("EXPIRING");
    // A count of 7 gives "Low Stock (7)", while 0 gives the bare caption.
    const auto caption = [](const Tx& base, qsizetype n) {
        const QString text = base.text();
        return n >= 1 ? text + QStringLiteral(" (") + QString::number(n) + QStringLiteral(")") : text;
    };
    m_tabs[0]->setText(caption(Tx{"Low Stock", "ပစ္စည်းနည်း"}, m_lowItems.size()));
    m_tabs[1]->setText(caption(Tx{"Expiring", "သက်တမ်းကုန်ခါနီး"}, m_expiringItems.size()));
    m_tabs[0]->setChecked(low);
    m_tabs[1]->setChecked(!low);

    struct Count {
        Tx caption;
        LineIcons::Icon icon;
        QColor colour;
        int value;
    };
    // Slot 0 is the danger card and slot 1 the warning card on both tabs: out of stock and low
    // stock, or expired and expiring soon.
    const Count cards[2] = {
        low ? Count{Tx{"Out of stock", "ပစ္စည်းကုန်နေသည်"}, LineIcons::Icon::RemoveShoppingCart, dangerColor(), outCount()}
            : Count{Tx{"Expired", "သက်တမ်းကုန်ပြီး"}, LineIcons::Icon::Calendar, dangerColor(), expiredCount()},
        low ? Count{Tx{"Low stock", "ပစ္စည်းနည်းနေသည်"}, LineIcons::Icon::ErrorOutline, warningColor(), lowCount()}
            : Count{Tx{"Expiring soon", "သက်တမ်းကုန်ခါနီး"}, LineIcons::Icon::Sync, warningColor(), expiringSoonCount()}};
    for (int i = 0; i < 2; ++i) {
        const QString colour = cards[i].colour.name();
        m_countCards[i]->setStyleSheet(QStringLiteral("#countCard%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                                           .arg(i)
                                           .arg(statusFill(cards[i].colour).name(QColor::HexArgb),
                                                statusBorder(cards[i].colour).name(QColor::HexArgb)));
        m_countIcons[i]->setPixmap(LineIcons::pixmap(cards[i].icon, 18, cards[i].colour, devicePixelRatioF()));
        m_countCaptions[i]->setText(cards[i].caption);
        m_countCaptions[i]->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(colour));
        m_countValues[i]->setText(F::numOnly(cards[i].value));
        m_countValues[i]->setStyleSheet(QStringLiteral("color: %1; font-size: 22px; font-weight: 800;").arg(colour));
    }

    // filteredExpiring takes neither status nor sort, so the controls for them would have no
    // effect on the expiring tab.
    m_chipRow->setVisible(low);
    m_sortButton->setVisible(low);
    m_clear->setVisible(low);
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it)
        it.value()->setChecked(it.key() == m_status);
    // The label names the order in force, not the one a press would bring.
    m_sortButton->setText(m_sort == QLatin1String("QTY_ASC") ? Tx{"Qty Low-High", "အရေအတွက် နည်း→များ"}
                                                              : Tx{"Name A-Z", "အမည် A-Z"});
    m_categoryField->setValue(m_category == QLatin1String("ALL") ? Tx{"All Categories", "အမျိုးအစားအားလုံး"}.text() : m_category);

    // Kept as a member because a click is later resolved by its row number. m_shown and the
    // model's rows must change together and in the same order, or a click would open another item
    // than the one shown.
    m_shown = low ? filtered() : filteredExpiring();
    m_matched->setText(Tx{"Matched: ", "တွေ့ရှိမှု: "}.text() + QString::number(m_shown.size()));
    QList<CardRow> cardRows;
    cardRows.reserve(m_shown.size());
    // Read once, so the cards count their days from the same date even if midnight passes during
    // the loop.
    const QDate day = today();
    for (const Row& row : m_shown)
        cardRows << (low ? lowStockCard(row, m_canSeeCost) : lowStockExpiringCard(row, day));
    m_model->setRows(cardRows);
    if (low) {
        m_empty->setTitle(Tx{"All stocked up", "ပစ္စည်းအားလုံး ပြည့်နေပါသည်"});
        m_empty->setSubtitle(Tx{"No items match this filter - nothing needs restocking",
                                "ဒီ filter နှင့် ကိုက်ညီသော ပစ္စည်း မရှိပါ - ပြန်ဖြည့်ရန် မလိုအပ်ပါ"});
    } else {
        m_empty->setTitle(Tx{"Nothing expiring soon", "သက်တမ်းကုန်ခါနီး ပစ္စည်း မရှိပါ"});
        m_empty->setSubtitle(Tx{"Items with an expiry date set within the next 30 days, or already past it, show up here.",
                                "လာမည့် ရက်ပေါင်း ၃၀ အတွင်း သက်တမ်းကုန်မည့် (သို့) ကုန်ပြီးသား ပစ္စည်းများကို ဤနေရာတွင် ပြပါမည်။"});
    }
    // A read that failed before any succeeded is shown as the failure, never as "All stocked up".
    const bool failed = !m_loadedOnce && m_failure;
    // Passing no error clears what the panel held from an earlier failure.
    m_loadError->setError(failed ? m_failure : std::nullopt);
    m_listStack->setCurrentWidget(failed ? static_cast<QWidget*>(m_loadError)
                                  : m_shown.isEmpty() ? static_cast<QWidget*>(m_empty) : m_list);
    m_list->setCursor(m_onEditItem ? Qt::PointingHandCursor : Qt::ArrowCursor);
}
