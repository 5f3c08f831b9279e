/*
 * Shows the customers as a searchable list of cards and starts the flows for opening, adding,
 * editing and deleting one. A read fills m_entries; the search text then picks positions in it,
 * kept in m_visible, and the model builds each card through those positions. Typing filters what
 * was already read, without a new read. Clicks travel back the same way, from card position to
 * entry, and then into a coroutine started through UiGuard. Reads go through the one loader,
 * whether the refresh button, a change to the table or a finished flow asks for them.
 */
#include "features/customers/customers_page.h"

#include "core/theme/app_colors.h"
#include "data/db.h"
#include "data/paged_reader.h"
#include "data/table_watch.h"
#include "features/customers/customer_profile_page.h"
#include "features/customers/customer_records.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/customers/credit_texts.h"
#include "widgets/card_list_stack.h"
#include "widgets/card_list_view.h"
#include "widgets/empty_state.h"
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

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Every customer by name, Z to A (not a coroutine: the read is only handed on).
QCoro::Task<Rows> customersPageRead()
{
    // These rows are also what the edit dialog patches against and the profile opens with, so a
    // column dropped here is missing there too, even if no card shows it.
    PagedReader::QueryFactory factory = [] {
        return Db::from(QStringLiteral("customers"))
            .select(QStringLiteral("id,name,debt,phone,address,is_deleted,customer_type,credit_term_days"));
    };
    // The false asks for descending order.
    return PagedReader::readAll(std::move(factory), {QueryOrder{QStringLiteral("name"), false}});
}

}  // namespace

CustomersPage::CustomersPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("customersPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new ListPageFrame({6, true, QMargins(16, 12, 16, 0), 10}, this);
    ListPageLoader::Steps steps;
    // Reading and storing are kept apart: the coroutine only returns a function holding the rows,
    // and m_entries changes when the loader runs it.
    steps.read = [this]() -> QCoro::Task<ListPageLoader::Apply> {
        QCoro::Task<Rows> read = customersPageRead();
        const Rows rows = co_await std::move(read);
        ListPageLoader::Apply apply = [this, rows] { m_entries = CustomerIndex::prepare(rows); };
        co_return apply;
    };
    // Called for a good read and a failed one alike; failure is null after a good one. The list is
    // put back on screen before the message is shown.
    steps.landed = [this](const std::exception_ptr& failure) {
        m_frame->showState(false);
        rebuild();
        if (failure)
            UiGuard::showFailure(this, CreditTexts::loadError(), failure);
    };
    steps.failurePrefix = CreditTexts::loadError();
    steps.placeholder = false;  // a reload keeps the list on screen
    m_loader = new ListPageLoader(this, std::move(steps));
    connect(m_loader, &ListPageLoader::finished, this, &CustomersPage::loadFinished);
    auto* searchRow = new SearchRefreshRow(m_frame->content(), this);
    m_search = searchRow->search();
    m_refresh = searchRow->refresh();
    m_frame->column()->addLayout(searchRow);
    m_model = new LazyCardListModel(this);
    m_listStack = m_frame->addCardList(QStringLiteral("customerList"), LineIcons::Icon::People, m_model);
    m_list = m_listStack->list();
    m_empty = m_listStack->empty();
    m_frame->place(capWidth(m_frame->content()));
    outer->addWidget(m_frame, 1);

    m_add = new FloatingAddButton(FloatingAddButton::Shape::round, LineIcons::Icon::Add, this);
    m_add->setObjectName(QStringLiteral("addCustomer"));

    connect(searchRow, &SearchRefreshRow::refreshRequested, this, [this] { m_loader->launch(); });
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(m_add, &QPushButton::clicked, this,
            [this] { UiGuard::launch(this, CreditTexts::saveError(), [this] { return addOrEditCustomer(); }); });
    // A click on the card itself is passed on as the key "open", so it shares the checks in
    // rowAction with the buttons.
    connect(m_list, &CardListView::cardClicked, this,
            [this](const QModelIndex& index) { rowAction(index.row(), QStringLiteral("open")); });
    connect(m_list, &CardListView::buttonClicked, this,
            [this](const QModelIndex& index, const QString& key) { rowAction(index.row(), key); });

    // Bound only after the search box, the add button, the empty panel and the model exist, since
    // retranslate uses all of them.
    Retranslatable::bind(this, [this] { retranslate(); });
    ThemeRestyle::follow(this, [this] { restyle(); });
    restyle();
    // Shows the loading state for the first read; the landed step ends it.
    m_frame->showState(true);
    // Set up before the first launch, so a change that arrives during the first read is noticed as
    // well.
    new TableWatch(this, {QStringLiteral("customers")}, [this] { m_loader->launch(); });
    m_loader->launch();
}

bool CustomersPage::isLoading() const { return m_loader->isLoading(); }

void CustomersPage::retranslate()
{
    m_search->setPlaceholderText(Tx{"Search name / phone", "အမည် / ဖုန်း ရှာရန်"});
    m_add->setToolTip(Tx{"Add Customer", "ဖောက်သည် ထည့်ရန်"});
    m_empty->setTitle(Tx{"No customers yet", "ဖောက်သည် မရှိသေးပါ"});
    m_empty->setSubtitle(Tx{"Tap + to add your first customer", "+ ကိုနှိပ်ပြီး ပထမဆုံး ဖောက်သည် ထည့်ပါ"});
    // The cards hold translated button names and balance lines, so they have to be built again.
    rebuild();
}

void CustomersPage::restyle()
{
    // A theme change leaves the choice of customers as it is, so the cards are refreshed without
    // filtering again.
    m_model->refresh();
}

Rows CustomersPage::filtered() const
{
    // Filters afresh with the same call as rebuild and copies the rows in the order shown.
    Rows out;
    for (int i : CustomerIndex::visible(m_entries, m_search->text()))
        out.append(m_entries[i].row);
    return out;
}

void CustomersPage::rebuild()
{
    // Must run after every change to m_entries or the search text, because the card function below
    // looks into both lists when it is called. If entries 1 and 4 match, m_visible is {1, 4} and
    // card 1 shows m_entries[4].
    m_visible = CustomerIndex::visible(m_entries, m_search->text());
    m_model->reset(int(m_visible.size()), [this](int n) -> CardRow {
        const CustomerIndex::Entry& e = m_entries[m_visible[n]];
        CardRow r;
        r.key = e.row.value(QStringLiteral("id")).toVariant();
        r.title = RowValue::text(e.row.value(QStringLiteral("name")));
        r.icon = int(LineIcons::Icon::People);
        // Only the parts that exist are joined, so no separator is left dangling. A customer with
        // a blank phone and a balance of 0 gets one empty line.
        QStringList parts;
        const QString phone = RowValue::text(e.row.value(QStringLiteral("phone")));
        if (!phone.trimmed().isEmpty())
            parts << phone;
        if (e.debt != 0)
            parts << CreditTexts::balanceLine(e.debt).text();
        r.lines << parts.join(QStringLiteral(" • "));
        // These keys come back through buttonClicked and must match the ones rowAction compares
        // with.
        r.buttons = {CardRowButton{QStringLiteral("delete"), Tx{"Delete", "ဖျက်ရန်"}, int(LineIcons::Icon::Delete), true},
                     CardRowButton{QStringLiteral("edit"), Tx{"Edit", "ပြင်ရန်"}, int(LineIcons::Icon::Edit)}};
        return r;
    });
    m_listStack->showList(!m_visible.isEmpty());
}

QCoro::Task<> CustomersPage::loadCustomers() { return m_loader->load(); }

void CustomersPage::rowAction(int visibleRow, const QString& key)
{
    // An invalid index has row -1, and a position past the end may come from a list that has since
    // shrunk; both are ignored.
    if (visibleRow < 0 || visibleRow >= m_visible.size())
        return;
    // Copied, since a reload can replace m_entries while the flow started below is still waiting.
    const Row row = m_entries[m_visible[visibleRow]].row;
    if (key == QLatin1String("open"))
        UiGuard::launch(this, CreditTexts::loadError(), [this, row] { return openCustomer(row); });
    else if (key == QLatin1String("edit"))
        UiGuard::launch(this, CreditTexts::saveError(), [this, row] { return addOrEditCustomer(row); });
    else if (key == QLatin1String("delete"))
        UiGuard::launch(this, CreditTexts::deleteError(), [this, row] { return deleteCustomer(row); });
}

QCoro::Task<> CustomersPage::openCustomer(Row row)
{
    // The page may be destroyed while the profile is open. If it is still there, it reads again
    // whether or not the profile changed anything, and the caller waits for that read too.
    QPointer<CustomersPage> self(this);
    QCoro::Task<> opened = PagePush::pushAndWait(this, new CustomerProfilePage(row));
    co_await std::move(opened);
    if (self)
        co_await loadCustomers();
}

QCoro::Task<> CustomersPage::addOrEditCustomer(std::optional<Row> row)
{
    // The reload is handed over as a function, so the flow can start it after a successful save
    // without waiting for the read.
    const CustomerRecords::Reload reload = m_loader->launcher();
    QCoro::Task<> flow = CustomerRecords::addOrEdit(this, std::move(row), true, reload);
    co_await std::move(flow);
}

QCoro::Task<> CustomersPage::deleteCustomer(Row row)
{
    const CustomerRecords::Reload reload = m_loader->launcher();
    QCoro::Task<> flow = CustomerRecords::deleteFromList(this, std::move(row), reload);
    co_await std::move(flow);
}
