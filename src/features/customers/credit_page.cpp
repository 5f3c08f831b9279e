/*
 * Shows the customers' credit book: total owed, overdue amounts by age, and a list that can be
 * searched, filtered and sorted, with actions on each card. The loader runs readCustomers(), whose
 * result replaces m_entries, m_aging and m_agingIndex together, and then the landed step redraws
 * the page. Search, filter and sort read nothing; they go through recompute(), which rebuilds
 * m_visible, a list of positions in m_entries. Card taps and buttons meet in rowAction(), which
 * starts the matching coroutine. Changes to the watched tables start a new load.
 */
#include "features/customers/credit_page.h"

#include "core/theme/app_colors.h"
#include "data/db.h"
#include "data/paged_reader.h"
#include "data/table_watch.h"
#include "features/customers/credit_entry_flows.h"
#include "features/customers/customer_profile_page.h"
#include "features/customers/customer_records.h"
#include "ground/f.h"
#include "ground/failure_hook.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/customers/credit_aging_service.h"
#include "shop/customers/credit_texts.h"
#include "widgets/card_list_stack.h"
#include "widgets/card_list_view.h"
#include "widgets/credit_entry_dialog.h"
#include "widgets/empty_state.h"
#include "widgets/filter_chip_row.h"
#include "widgets/floating_add_button.h"
#include "widgets/lazy_card_list_model.h"
#include "widgets/line_icons.h"
#include "widgets/list_page_frame.h"
#include "widgets/list_page_loader.h"
#include "widgets/page_push.h"
#include "widgets/responsive.h"
#include "widgets/search_refresh_row.h"
#include "widgets/theme_restyle.h"
#include "widgets/ui_guard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Not a coroutine: the read is only handed on.
QCoro::Task<Rows> creditPageReadCustomers()
{
    // A row whose is_deleted is null counts as a live customer, so the filter accepts null as well
    // as false.
    PagedReader::QueryFactory factory = [] {
        return Db::from(QStringLiteral("customers"))
            .select(QStringLiteral("id,name,debt,phone,address,is_deleted,customer_type,credit_term_days"))
            .orFilter(QStringLiteral("is_deleted.is.null,is_deleted.eq.false"));
    };
    return PagedReader::readAll(std::move(factory), {QueryOrder{QStringLiteral("name"), true}});
}

QLabel* creditPageLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

}  // namespace

// Builds the page from top to bottom, then connects it, and starts the first load last, when the
// widgets that the load redraws exist.
CreditPage::CreditPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("creditPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_frame = new ListPageFrame({6, true, QMargins(16, 12, 16, 0), 10}, this);
    QWidget* content = m_frame->content();
    QVBoxLayout* body = m_frame->column();
    ListPageLoader::Steps steps;
    steps.read = [this] { return readCustomers(); };
    // The redraw runs after a failed load too, so that the page leaves its loading state. An open
    // payment dialog is refreshed only after a successful one, because otherwise there is no newer
    // debt to show.
    steps.landed = [this](const std::exception_ptr& failure) {
        showState();
        showFigures();
        recompute();
        // An open payment dialog shows the debt just read.
        if (CreditEntryDialog* open = CreditEntryDialog::openIn(this); open && !failure)
            open->refreshFigures();
        if (failure)
            UiGuard::showFailure(this, CreditTexts::loadError(), failure);
    };
    steps.failurePrefix = CreditTexts::loadError();
    steps.placeholder = false;  // a reload keeps the book on screen
    m_loader = new ListPageLoader(this, std::move(steps));
    connect(m_loader, &ListPageLoader::finished, this, &CreditPage::loadFinished);

    // Summary card.
    m_summary = new QFrame(content);
    m_summary->setObjectName(QStringLiteral("summaryCard"));
    auto* summary = new QHBoxLayout(m_summary);
    summary->setContentsMargins(16, 12, 16, 12);
    auto* totals = new QVBoxLayout;
    m_totalCaption = creditPageLabel(m_summary, "totalCaption");
    m_total = creditPageLabel(m_summary, "totalOutstanding");
    totals->addWidget(m_totalCaption);
    totals->addWidget(m_total);
    summary->addLayout(totals, 1);
    m_owing = creditPageLabel(m_summary, "owingCount");
    summary->addWidget(m_owing, 0, Qt::AlignRight | Qt::AlignVCenter);
    body->addWidget(m_summary);

    // Ageing card.
    m_agingCard = new QFrame(content);
    m_agingCard->setObjectName(QStringLiteral("agingCard"));
    auto* aging = new QGridLayout(m_agingCard);
    aging->setContentsMargins(16, 10, 16, 12);
    m_agingTitle = creditPageLabel(m_agingCard, "agingTitle");
    aging->addWidget(m_agingTitle, 0, 0, 1, 3);
    // The three columns stand for 1-30, 31-60 and over 60 days. retranslate(), restyle() and
    // showFigures() address them by index, so the order must be the same in all of them.
    for (int i = 0; i < 3; ++i) {
        auto* label = creditPageLabel(m_agingCard, "bucketLabel");
        auto* amount = creditPageLabel(m_agingCard, "bucketAmount");
        aging->addWidget(label, 1, i);
        aging->addWidget(amount, 2, i);
        aging->setColumnStretch(i, 1);
        m_bucketLabels << label;
        m_bucketAmounts << amount;
    }
    body->addWidget(m_agingCard);

    // Search and refresh.
    auto* searchRow = new SearchRefreshRow(content, this);
    m_search = searchRow->search();
    m_refresh = searchRow->refresh();
    body->addLayout(searchRow);

    // The keys in these lists are stored in m_filter and m_sort and passed to
    // CustomerIndex::visible(). clearFilters() sets ALL and NAME_ASC by name, so a renamed key
    // must be changed there as well.
    m_tools = new FilterChipRow({{QStringLiteral("ALL"), Tx{"All", "အားလုံး"}, FilterChipRow::Tone::accent},
                                 {QStringLiteral("DEBT"), Tx{"Has Debt", "ကြွေးရှိ"}, FilterChipRow::Tone::warning},
                                 {QStringLiteral("CLEAR"), Tx{"Cleared", "ကြွေးရှင်းပြီး"}, FilterChipRow::Tone::success}},
                                {{QStringLiteral("NAME_ASC"), Tx{"Name A-Z", "အမည် A-Z"}},
                                 {QStringLiteral("DEBT_DESC"), Tx{"Debt High-Low", "ကြွေး များ→နည်း"}},
                                 {QStringLiteral("DEBT_ASC"), Tx{"Debt Low-High", "ကြွေး နည်း→များ"}}},
                                Tx{"Sort", "စီစဉ်ရန်"}, Tx{"Clear", "ရှင်းရန်"}, content);
    body->addWidget(m_tools);

    // The model starts without cards; recompute() gives it a count and a function that builds a
    // card when asked.
    m_model = new LazyCardListModel(this);
    m_listStack = m_frame->addCardList(QStringLiteral("creditList"), LineIcons::Icon::People, m_model);
    m_list = m_listStack->list();
    m_empty = m_listStack->empty();

    m_frame->place(capWidth(content));
    outer->addWidget(m_frame, 1);

    m_add = new FloatingAddButton(FloatingAddButton::Shape::round, LineIcons::Icon::Add, this);
    m_add->setObjectName(QStringLiteral("addCustomer"));

    connect(searchRow, &SearchRefreshRow::refreshRequested, this, [this] { m_loader->launch(); });
    connect(m_search, &QLineEdit::textChanged, this, [this] { recompute(); });
    // A chosen filter or sort works on the rows already in memory, so it needs no new load.
    connect(m_tools, &FilterChipRow::filterChosen, this, [this](const QString& v) {
        m_filter = v;
        recompute();
    });
    connect(m_tools, &FilterChipRow::sortChosen, this, [this](const QString& v) {
        m_sort = v;
        recompute();
    });
    connect(m_tools, &FilterChipRow::clearClicked, this, [this] { clearFilters(); });
    connect(m_add, &QPushButton::clicked, this,
            [this] { UiGuard::launch(this, CreditTexts::saveError(), [this] { return addOrEditCustomer(); }); });
    // A tap on the card itself uses the same path as its buttons, under the key "open".
    connect(m_list, &CardListView::cardClicked, this,
            [this](const QModelIndex& index) { rowAction(index.row(), QStringLiteral("open")); });
    connect(m_list, &CardListView::buttonClicked, this,
            [this](const QModelIndex& index, const QString& key) { rowAction(index.row(), key); });

    // Bound only now because retranslate() touches the labels, the search field, the add button
    // and the list.
    Retranslatable::bind(this, [this] { retranslate(); });
    ThemeRestyle::follow(this, [this] { restyle(); });
    restyle();
    showState();
    // The ageing figures depend on sales and payments as well as on customers, so watching the
    // customers table alone would leave them out of date.
    new TableWatch(this,
                   {QStringLiteral("customers"), QStringLiteral("stock_movements"), QStringLiteral("credit_payments"),
                    QStringLiteral("sales_returns")},
                   [this] { m_loader->launch(); });
    m_loader->launch();
}

bool CreditPage::isLoading() const { return m_loader->isLoading(); }

// Besides the fixed labels, the owing count and the cards hold text already made in the old
// language, so both are built again.
void CreditPage::retranslate()
{
    m_totalCaption->setText(Tx{"Total outstanding", "စုစုပေါင်း ကြွေးကျန်"});
    m_agingTitle->setText(Tx{"Overdue by age", "ကျော်လွန်ရက်အလိုက်"});
    m_bucketLabels[0]->setText(Tx{"1-30 days", "၁-၃၀ ရက်"});
    m_bucketLabels[1]->setText(Tx{"31-60 days", "၃၁-၆၀ ရက်"});
    m_bucketLabels[2]->setText(Tx{"60+ days", "၆၀ ရက်ကျော်"});
    m_search->setPlaceholderText(Tx{"Search customer / phone", "ဖောက်သည် / ဖုန်း ရှာရန်"});
    m_add->setToolTip(Tx{"Add Customer", "ဖောက်သည် ထည့်ရန်"});
    showFigures();
    recompute();
}

void CreditPage::restyle()
{
    const QString card = QStringLiteral("QFrame#%1 { background: %2; border-radius: 16px; }");
    m_summary->setStyleSheet(card.arg(QStringLiteral("summaryCard"), cardBg().name()));
    m_agingCard->setStyleSheet(card.arg(QStringLiteral("agingCard"), cardBg().name()));
    m_totalCaption->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryText().name(QColor::HexArgb)));
    m_total->setStyleSheet(QStringLiteral("color: %1; font-size: 22px; font-weight: 800;").arg(accentColor().name()));
    m_owing->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(warningColor().name()));
    m_agingTitle->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(primaryText().name()));
    // Same order as the bucket columns, from the mildest colour to the most severe.
    const QColor tones[3] = {warningColor(), QColor(0xF5, 0x7C, 0x00), dangerColor()};
    for (int i = 0; i < 3; ++i) {
        m_bucketLabels[i]->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(tones[i].name()));
        m_bucketAmounts[i]->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(tones[i].name()));
    }
    // Cards take their tag and icon colours when they are built, so a change of theme has to
    // refresh them too.
    m_model->refresh();
}

void CreditPage::showState() { m_frame->showState(m_loader->isLoading()); }

// Worked out from m_aging on each call, so there is no stored summary to keep in step with a load.
AgingSummary CreditPage::agingSummary() const { return CreditAgingService::summarize(m_aging); }

// The summary card is hidden while the book has no customers, and the ageing card while nothing is
// overdue. Debt that is not yet overdue has no column; it is part of the total only.
void CreditPage::showFigures()
{
    m_summary->setVisible(!m_entries.isEmpty());
    m_total->setText(F::mmk(totalOutstanding()));
    const QString count = QString::number(owingCount());
    m_owing->setText(Tx(count + QStringLiteral(" customer(s) owing"), QStringLiteral("ကြွေးရှိသူ ") + count + QStringLiteral(" ဦး")));
    const AgingSummary s = agingSummary();
    m_agingCard->setVisible(s.totalOverdue() > 0);
    m_bucketAmounts[0]->setText(F::mmk(s.days1to30()));
    m_bucketAmounts[1]->setText(F::mmk(s.days31to60()));
    m_bucketAmounts[2]->setText(F::mmk(s.over60()));
}

// Copies the rows in the order shown, with search, filter and sort applied.
Rows CreditPage::visibleRows() const
{
    Rows out;
    for (int i : m_visible)
        out.append(m_entries[i].row);
    return out;
}

// Must run after each change of m_entries, the search text, the filter or the sort. The card
// builder reads m_entries through the positions in m_visible when a card is needed, not now, so
// old positions over a new list would show the wrong customer or reach past its end.
void CreditPage::recompute()
{
    m_visible = CustomerIndex::visible(m_entries, m_search->text(), m_filter, m_sort);
    m_model->reset(int(m_visible.size()), [this](int n) -> CardRow {
        const CustomerIndex::Entry& e = m_entries[m_visible[n]];
        CardRow r;
        r.key = e.row.value(QStringLiteral("id")).toVariant();
        r.title = RowValue::text(e.row.value(QStringLiteral("name")));
        // Trimmed only to find out whether there is a number at all; the card shows it as stored.
        const QString phone = RowValue::text(e.row.value(QStringLiteral("phone"))).trimmed();
        if (!phone.isEmpty())
            r.lines << RowValue::text(e.row.value(QStringLiteral("phone")));
        r.lines << CreditTexts::balanceLine(e.debt).text();
        r.lines << Tx{"Tap to view profile", "အသေးစိတ်ကြည့်ရန် နှိပ်ပါ"}.text();
        // Customers without debt have no ageing entry, and after a failed ageing read nobody has
        // one. In both cases the lookup finds nothing and the card stays plain.
        const auto aged = m_agingIndex.constFind(RowValue::text(e.row.value(QStringLiteral("id"))));
        const std::optional<int> days = aged != m_agingIndex.cend() ? m_aging[*aged].maxOverdueDays : std::nullopt;
        // A day count exists only when a sale is at least one day late, so a customer who owes but
        // is not late gets the normal icon and no tag.
        if (days) {
            const QString d = QString::number(*days);
            r.tag = Tx(d + QStringLiteral("d overdue"), d + QStringLiteral(" ရက်ကျော်"));
            r.tagColor = dangerColor();
            r.icon = int(LineIcons::Icon::ErrorOutline);
            r.iconColor = dangerColor();
        } else {
            r.icon = int(LineIcons::Icon::People);
        }
        // These keys come back through buttonClicked and are matched by name in rowAction(); a key
        // unknown there does nothing.
        r.buttons = {CardRowButton{QStringLiteral("delete"), Tx{"Delete", "ဖျက်ရန်"}, int(LineIcons::Icon::Delete), true},
                     CardRowButton{QStringLiteral("edit"), Tx{"Edit", "ပြင်ရန်"}, int(LineIcons::Icon::Edit)},
                     CardRowButton{QStringLiteral("pay"), Tx{"Pay debt", "ကြွေးဆပ်"}, int(LineIcons::Icon::CheckCircle)},
                     CardRowButton{QStringLiteral("add"), Tx{"Add debt", "ကြွေးတင်"}, int(LineIcons::Icon::Add)}};
        return r;
    });
    const bool none = m_visible.isEmpty();
    m_listStack->showList(!none);
    if (none) {
        // Tells a book with no customers from one where the search or filter hides them all, since
        // the user has to do something different in each case.
        if (m_entries.isEmpty()) {
            m_empty->setTitle(Tx{"No customers yet", "ဖောက်သည် မရှိသေးပါ"});
            m_empty->setSubtitle(Tx{"Tap + to add your first customer", "+ ကိုနှိပ်ပြီး ပထမဆုံး ဖောက်သည် ထည့်ပါ"});
        } else {
            m_empty->setTitle(Tx{"No customers match", "ကိုက်ညီသော ဖောက်သည် မရှိပါ"});
            m_empty->setSubtitle(Tx{"Try clearing the search or the filters", "ရှာဖွေမှု သို့မဟုတ် filter ကို ရှင်းကြည့်ပါ"});
        }
    }
}

// Puts the stored values and the chips back to the values that show the whole book by name.
void CreditPage::clearFilters()
{
    m_filter = QStringLiteral("ALL");
    m_sort = QStringLiteral("NAME_ASC");
    m_tools->setFilter(m_filter);
    m_tools->setSort(m_sort);
    // Without the block, clearing the text would run recompute() through textChanged, and the call
    // below would run it a second time.
    const QSignalBlocker block(m_search);
    m_search->clear();
    recompute();
}

// The form that can be awaited, used where the caller has to wait for the load to end; the signal
// handlers use launch() instead.
QCoro::Task<> CreditPage::loadCustomers() { return m_loader->load(); }

// Reads into locals and changes no member until the returned function is run. The old book
// therefore stays whole on screen during the two reads, and a failed customer read leaves it as it
// was.
QCoro::Task<ListPageLoader::Apply> CreditPage::readCustomers()
{
    QCoro::Task<Rows> read = creditPageReadCustomers();
    const Rows rows = co_await std::move(read);
    QList<CustomerAging> aged;
    // Ageing is an extra: if its read fails, the failure is reported and the book still appears,
    // without overdue tags or amounts.
    try {
        QCoro::Task<QList<CustomerAging>> aging = CreditAgingService::loadFor(rows);
        aged = co_await std::move(aging);
    } catch (...) {
        FailureHook::reportOrLog(QStringLiteral("credit.loadAging"), std::current_exception());
        aged.clear();
    }
    // Entries, ageing list and index are replaced in one step with no wait between them. The index
    // maps an id's text to a position in m_aging, so that list must not be reordered without
    // building the index again.
    ListPageLoader::Apply apply = [this, rows, aged] {
        m_entries = CustomerIndex::prepare(rows);
        m_aging = aged;
        m_agingIndex.clear();
        for (int i = 0; i < m_aging.size(); ++i)
            m_agingIndex.insert(RowValue::text(m_aging[i].id), i);
    };
    co_return apply;
}

void CreditPage::rowAction(int visibleRow, const QString& key)
{
    // Guards against a position that no longer exists because the list became shorter.
    if (visibleRow < 0 || visibleRow >= m_visible.size())
        return;
    // Taken as a copy, because a load may replace m_entries while the started action is still
    // waiting on a dialog or page.
    const Row row = m_entries[m_visible[visibleRow]].row;
    if (key == QLatin1String("open"))
        UiGuard::launch(this, CreditTexts::loadError(), [this, row] { return openCustomer(row); });
    else if (key == QLatin1String("add") || key == QLatin1String("pay"))
        UiGuard::launch(this, CreditTexts::saveError(), [this, row, key] { return updateDebt(row, key == QLatin1String("add")); });
    else if (key == QLatin1String("edit"))
        UiGuard::launch(this, CreditTexts::saveError(), [this, row] { return addOrEditCustomer(row); });
    else if (key == QLatin1String("delete"))
        UiGuard::launch(this, CreditTexts::deleteError(), [this, row] { return deleteCustomer(row); });
}

// Reloads once the profile is closed, since payments made there change the debt shown here.
QCoro::Task<> CreditPage::openCustomer(Row row)
{
    QPointer<CreditPage> self(this);
    QCoro::Task<> opened = PagePush::pushAndWait(this, new CustomerProfilePage(row));
    co_await std::move(opened);
    // The page may have been destroyed while the profile was open, so it is checked before it is
    // used again.
    if (self)
        co_await loadCustomers();
}

// Serves both the "add" and the "pay" button. The flow gets a way to reload the book and a way to
// look up the customer's latest row.
QCoro::Task<> CreditPage::updateDebt(Row row, bool add)
{
    const CreditEntryFlows::Reload reload = m_loader->launcher();
    const QPointer<CreditPage> self(this);
    const QString id = RowValue::text(row.value(QStringLiteral("id")));
    // Looks the customer up by id on each call, because a load replaces the entries and moves
    // positions. It searches the whole book, so a customer hidden by the filter is still found. An
    // empty row means the page or the customer is gone, and the flow then uses the row it was
    // opened with.
    const std::function<Row()> current = [self, id]() -> Row {
        if (!self)
            return {};
        for (const CustomerIndex::Entry& e : self->m_entries)
            if (RowValue::text(e.row.value(QStringLiteral("id"))) == id)
                return e.row;
        return {};
    };
    QCoro::Task<> flow = CreditEntryFlows::updateDebt(this, row, add, reload, current);
    co_await std::move(flow);
}

// Without a row this adds a new customer; with one it edits that customer.
QCoro::Task<> CreditPage::addOrEditCustomer(std::optional<Row> row)
{
    const CustomerRecords::Reload reload = m_loader->launcher();
    QCoro::Task<> flow = CustomerRecords::addOrEdit(this, std::move(row), false, reload);
    co_await std::move(flow);
}

QCoro::Task<> CreditPage::deleteCustomer(Row row)
{
    // The flow waits for the user, and the page may be gone by the time it answers.
    QPointer<CreditPage> self(this);
    const QJsonValue id = row.value(QStringLiteral("id"));
    QCoro::Task<bool> flow = CustomerRecords::deleteRefusingDebt(this, row, id, false);
    const bool deleted = co_await std::move(flow);
    // A refused or cancelled deletion changed nothing, so the book is read again only after a real
    // one.
    if (deleted && self)
        m_loader->launch();
}
