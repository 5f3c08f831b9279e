/*
 * Runs the screen that takes sold items back: it reads the sales and returns of a date range,
 * narrows them in memory and sends a chosen return to the server. Each read goes through the list
 * loader, which receives from readWindow a closure that stores the new window together with its
 * search keys. refresh then rebuilds the cards from that window, the filters, the error and the
 * processing flag. Changing a filter only calls refresh, while changing the dates reads again. A
 * return passes from the dialog's checks to processReturn, which keeps the Return buttons disabled
 * until its reload is over.
 */
#include "features/returns/return_refund_page.h"

#include "core/services/shop_profile_service.h"
#include "core/theme/app_colors.h"
#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/failure_words.h"
#include "data/offline_setup.h"
#include "data/offline_writes.h"
#include "data/table_watch.h"
#include "documents/report_share.h"
#include "features/returns/return_dialog.h"
#include "features/returns/return_history_page.h"
#include "features/returns/return_row_card.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "ground/money_round.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "platform/backend/backend_client.h"
#include "shop/catalogue/category_service.h"
#include "shop/returns/return_refund_math.h"
#include "shop/returns/return_report.h"
#include "shop/returns/sale_line_writes.h"
#include "views/held_sale_line.h"
#include "widgets/app_fields.h"
#include "widgets/card_list_model.h"
#include "widgets/card_list_stack.h"
#include "widgets/card_list_view.h"
#include "widgets/category_fields_row.h"
#include "widgets/date_range_button.h"
#include "widgets/empty_state.h"
#include "widgets/line_icons.h"
#include "widgets/list_page_frame.h"
#include "widgets/list_page_loader.h"
#include "widgets/load_error_panel.h"
#include "widgets/page_header_bar.h"
#include "widgets/page_push.h"
#include "widgets/pdf_export_run.h"
#include "widgets/responsive.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/searchable_select_field.h"
#include "widgets/theme_restyle.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const Tx kReturnPageLoadError{"Return page load error: ", "ပြန်အမ်းစာမျက်နှာ ဖတ်ရာတွင် အမှား: "};

// Lower-cases a field for the search keys. filteredSales lower-cases the typed query too, so both
// sides must stay in the same case for a match.
QString returnPageLower(const QJsonValue& v)
{
    return RowValue::text(v).toLower();
}

// A sale with no payment type counts as CASH, so it appears under the Cash filter and its card
// says CASH. The stored case is kept; callers that compare upper-case the result themselves.
QString returnPagePayment(const Row& sale)
{
    const QString p = RowValue::text(sale.value(QStringLiteral("payment_type")));
    return p.isEmpty() ? QStringLiteral("CASH") : p;
}

QPushButton* returnPageSummaryCard(QWidget* parent, const QString& objectName)
{
    auto* card = new QPushButton(parent);
    card->setObjectName(objectName);
    card->setCursor(Qt::PointingHandCursor);
    card->setMinimumHeight(68);
    return card;
}

}  // namespace

ReturnRefundPage::ReturnRefundPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("returnRefundPage"));
    // The first window runs from the start of the shop's current month period to today, both taken
    // once here. It does not move on if the page stays open past midnight.
    m_range = DateRange{ShopProfileService::currentMonthPeriod().start.date(), QDate::currentDate()};

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_header = new PageHeaderBar(PageHeaderBar::Kind::book, this);
    m_pdf = m_header->addTextAction(QStringLiteral("PDF"), QStringLiteral("exportPdf"));
    outer->addWidget(m_header);

    m_frame = new ListPageFrame({6, true, QMargins(16, 0, 16, 16), 8}, this);
    ListPageLoader::Steps steps;
    steps.read = [this] { return readWindow(); };
    // The old error is cleared before refresh, so a retry takes the error panel down as soon as
    // the new read starts.
    steps.started = [this] {
        m_error.reset();
        refresh();
    };
    // Runs after a read with a null pointer on success. The error text has to be set before
    // refresh, because refresh chooses between the lists and the error panel by it; the bar then
    // repeats the same text.
    steps.landed = [this](const std::exception_ptr& failure) {
        if (failure)
            m_error = kReturnPageLoadError.text() + OfflineSetup::readableError(failure);
        refresh();
        if (failure)
            TransientBar::show(this, *m_error, TransientBar::Kind::Failure);
    };
    steps.failurePrefix = kReturnPageLoadError;
    m_loader = new ListPageLoader(this, std::move(steps));
    connect(m_loader, &ListPageLoader::finished, this, &ReturnRefundPage::loadFinished);
    m_errorPanel = m_frame->addErrorPage();

    // The content is one scrolling column: the summary, the filters, every returnable sale and
    // the newest returns, each list as tall as its cards.
    auto* scroll = new QScrollArea(m_frame);
    scroll->setObjectName(QStringLiteral("returnScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget* content = m_frame->content();
    content->setObjectName(QStringLiteral("returnContent"));
    QVBoxLayout* col = m_frame->column();
    auto* cards = new QHBoxLayout;
    cards->setSpacing(8);
    m_historyCard = returnPageSummaryCard(content, QStringLiteral("historyCard"));
    m_refundCard = returnPageSummaryCard(content, QStringLiteral("refundCard"));
    cards->addWidget(m_historyCard, 1);
    cards->addWidget(m_refundCard, 1);
    col->addLayout(cards);
    m_search = appSearchInput(content, QStringLiteral("returnSearch"),
                              Tx{"Search sale item / category / note", "ရောင်းပြီးပစ္စည်း / အမျိုးအစား / မှတ်ချက် ရှာရန်"});
    col->addWidget(m_search);
    auto* pickers = new CategoryFieldsRow(content);
    m_categoryField = pickers->category();
    m_subCategoryField = pickers->subCategory();
    col->addLayout(pickers);
    auto* rangeRow = new QHBoxLayout;
    m_rangeButton = new DateRangeButton(content);
    m_payment = new QComboBox(content);
    m_payment->setObjectName(QStringLiteral("paymentFilter"));
    // The stored data values are what the filter compares; the visible texts start empty and are
    // filled in by retranslate. That method addresses the entries by position (0 All, 1 Cash, 2
    // Credit), so a change of order here must be made there too.
    for (const char* v : {"ALL", "CASH", "CREDIT"})
        m_payment->addItem(QString(), QString::fromLatin1(v));
    rangeRow->addWidget(m_rangeButton, 1);
    rangeRow->addWidget(m_payment);
    col->addLayout(rangeRow);
    m_salesHeading = new QLabel(content);
    m_salesHeading->setObjectName(QStringLiteral("salesHeading"));
    m_salesHeading->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; }"));
    col->addWidget(m_salesHeading);

    m_salesModel = new CardListModel(this);
    m_salesStack =
        m_frame->addCardList(QStringLiteral("salesList"), LineIcons::Icon::Undo, m_salesModel, ListPageFrame::Fill::fitted);
    m_salesList = m_salesStack->list();
    // Each card takes its own height (a card of Latin text is shorter than one of Myanmar text),
    // laid out a batch at a time: the first screen paints before the last card has been measured.
    m_salesList->setLayoutMode(QListView::Batched);
    // Counts rows per layout pass: 700 sales are laid out as 300, 300 and then 100, with control
    // going back to the event loop in between.
    m_salesList->setBatchSize(300);
    m_salesEmpty = m_salesStack->empty();
    m_returnsHeading = new QLabel(content);
    m_returnsHeading->setObjectName(QStringLiteral("returnsHeading"));
    m_returnsHeading->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; }"));
    col->addSpacing(6);
    col->addWidget(m_returnsHeading);
    m_returnsModel = new CardListModel(this);
    m_returnsStack =
        m_frame->addCardList(QStringLiteral("returnsList"), LineIcons::Icon::Checklist, m_returnsModel, ListPageFrame::Fill::fitted);
    m_returnsList = m_returnsStack->list();
    m_returnsEmpty = m_returnsStack->empty();
    col->addStretch(1);
    scroll->setWidget(capWidth(content));

    m_frame->place(scroll, true);
    outer->addWidget(m_frame, 1);

    m_loader->reloadOnRefresh(m_header);
    // A change in one of these tables reloads without the placeholder, so the lists on screen are
    // not blanked by a background sync. load still shows the placeholder if an error is standing.
    new TableWatch(this, {QStringLiteral("stock_movements"), QStringLiteral("sales_returns"), QStringLiteral("items")}, [this] {
        UiGuard::launch(this, kReturnPageLoadError.text(), [this] { return load(false); });
    });
    connect(m_pdf, &QToolButton::clicked, this, [this] {
        PdfExportRun::launch(this, QStringLiteral("returns.exportPdf"), [this] { return exportPdf(); });
    });
    connect(m_historyCard, &QPushButton::clicked, this, [this] { UiGuard::launch(this, QString(), [this] { return openHistory(); }); });
    connect(m_errorPanel, &LoadErrorPanel::retryRequested, this, [this] { m_loader->launch(); });
    // Search is applied to the window already in memory, so typing causes no read.
    connect(m_search, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_rangeButton, &QPushButton::clicked, this, [this] { UiGuard::launch(this, QString(), [this] { return pickRange(); }); });
    // Uses activated, which Qt emits only for a choice made by the user. refresh sets the current
    // index from code, and with currentIndexChanged that call could come back into
    // setPaymentFilter.
    connect(m_payment, &QComboBox::activated, this, [this](int i) { setPaymentFilter(m_payment->itemData(i).toString()); });
    m_categoryField->setOnTap([this] { UiGuard::launch(this, QString(), [this] { return pickCategory(); }); });
    m_subCategoryField->setOnTap([this] { UiGuard::launch(this, QString(), [this] { return pickSubCategory(); }); });
    // The clicked row is looked up in m_shownSales, which refresh fills in the same order as the
    // model's rows. The range check drops a click whose row is no longer in that list.
    connect(m_salesList, &CardListView::buttonClicked, this, [this](const QModelIndex& index, const QString& key) {
        if (key != QLatin1String("return") || index.row() < 0 || index.row() >= m_shownSales.size())
            return;
        // Copied rather than referenced: the dialog coroutine runs on while a refresh may replace
        // m_shownSales.
        const Row sale = m_shownSales.at(index.row());
        UiGuard::launch(this, Tx{"Return save error: ", "ပြန်အမ်းမှု သိမ်းရာတွင် အမှား: "}.text(),
                        [this, sale] { return showReturnDialog(sale); });
    });
    Retranslatable::bind(this, [this] { retranslate(); });
    m_loader->loadOnFirstShow();
    // A theme change runs the same method as a language change, since the summary cards' style
    // sheet and icons are built there from the current colours.
    ThemeRestyle::follow(this, [this] { retranslate(); });
    refresh();
}

// Sets the texts and colours that stay the same between reads, then calls refresh for those that
// depend on data, such as headings with counts and the "All" captions of the category fields.
void ReturnRefundPage::retranslate()
{
    m_header->setTitle(Tx{"Return / Refund", "ပြန်အမ်း / ငွေပြန်အမ်း"});
    m_payment->setItemText(0, Tx{"All", "အားလုံး"});
    m_payment->setItemText(1, Tx{"Cash", "ငွေသား"});
    m_payment->setItemText(2, Tx{"Credit", "အကြွေး"});
    m_categoryField->setLabel(Tx{"Category", "အမျိုးအစား"});
    m_subCategoryField->setLabel(Tx{"Sub Category", "အမျိုးအစားခွဲ"});
    m_salesEmpty->setTitle(Tx{"No returnable sales", "ပြန်အမ်းနိုင်သော အရောင်း မရှိပါ"});
    m_salesEmpty->setSubtitle(Tx{"Sales in the selected date range will appear here",
                                 "ရွေးထားသည့် ရက်အပိုင်းအခြားအတွင်း အရောင်းများ ဤနေရာတွင် ပေါ်ပါမည်"});
    m_returnsEmpty->setTitle(Tx{"No return history", "ပြန်အမ်း မှတ်တမ်း မရှိပါ"});
    m_returnsEmpty->setSubtitle(Tx{"Refunded items will appear here", "ပြန်အမ်းပြီးသော ပစ္စည်းများ ဤနေရာတွင် ပေါ်ပါမည်"});
    const QString cardStyle = QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 12px; padding: 8px 12px;"
                                             " text-align: left; color: %3; }")
                                  .arg(cardBg().name(), chipBorder().name(QColor::HexArgb), primaryText().name());
    m_historyCard->setStyleSheet(cardStyle);
    m_refundCard->setStyleSheet(cardStyle);
    m_historyCard->setIcon(LineIcons::icon(LineIcons::Icon::Checklist));
    m_refundCard->setIcon(LineIcons::icon(LineIcons::Icon::Undo));
    refresh();
}

// The item comes nested in the sale under "items". A sale where that is missing or is not an
// object yields an empty row, so callers can read fields from it without a check of their own.
Row ReturnRefundPage::itemOf(const Row& sale) const
{
    const QJsonValue item = sale.value(QStringLiteral("items"));
    return item.isObject() ? item.toObject() : Row();
}

// Only category and sub-category count here. Search text and payment type narrow the sales list
// alone, so they neither filter the returns nor appear in the report's filter label. An empty
// sub-category is treated the same as none.
bool ReturnRefundPage::filterActive() const
{
    return m_categoryFilter != QLatin1String("ALL") || (m_subCategoryFilter && !m_subCategoryFilter->isEmpty());
}

// Names the filter for the history page and the report: category "Drinks" with sub-category "Tea"
// gives "Drinks › Tea", a sub-category alone gives just "Tea", and no filter gives no value rather
// than an empty text.
std::optional<QString> ReturnRefundPage::filterLabel() const
{
    if (!filterActive())
        return std::nullopt;
    QStringList parts;
    if (m_categoryFilter != QLatin1String("ALL"))
        parts << m_categoryFilter;
    if (m_subCategoryFilter && !m_subCategoryFilter->isEmpty())
        parts << *m_subCategoryFilter;
    return parts.join(QStringLiteral(" › "));
}

// Shared by the sales and the returns, so both lists follow one rule. Surrounding spaces and
// letter case are ignored: a filter of "Drinks" accepts an item stored as " drinks". With no
// filter set every item passes, even an empty row.
bool ReturnRefundPage::matchesCategory(const Row& item) const
{
    if (m_categoryFilter != QLatin1String("ALL")
        && RowValue::text(item.value(QStringLiteral("category"))).trimmed().toLower() != m_categoryFilter.trimmed().toLower())
        return false;
    if (m_subCategoryFilter && !m_subCategoryFilter->isEmpty()
        && RowValue::text(item.value(QStringLiteral("sub_category"))).trimmed().toLower()
               != m_subCategoryFilter->trimmed().toLower())
        return false;
    return true;
}

QWidget* ReturnRefundPage::scanPage() { return this; }

// Replaces whatever was typed. Setting the text emits textChanged, which refreshes the lists, so
// no call to refresh is needed here.
void ReturnRefundPage::takeScan(const QString& code) { m_search->setText(code); }

// Keeps the window's order and drops a sale at the first test it fails. Index i has to address the
// sale and its search key alike, which is why the loop counts positions instead of ranging over
// the sales.
Rows ReturnRefundPage::filteredSales() const
{
    const QString query = m_search->text().trimmed().toLower();
    Rows out;
    for (qsizetype i = 0; i < m_window.sales.size(); ++i) {
        const Row& sale = m_window.sales.at(i);
        if (F::isTrue(sale.value(QStringLiteral("is_reversed"))))
            continue;
        // The key was built with the window, one per sale. A query matches any part of it, so
        // "col" finds "cola"; an empty query skips the test.
        if (!query.isEmpty() && !m_saleKeys.value(i).contains(query))
            continue;
        // The sale's side is upper-cased but the filter is not, so m_paymentFilter must hold
        // upper-case values such as the combo box's CASH and CREDIT.
        if (m_paymentFilter != QLatin1String("ALL") && returnPagePayment(sale).toUpper() != m_paymentFilter)
            continue;
        // A sale of 5 with 2 returned leaves 3 and stays listed; once all 5 are returned it leaves
        // 0 and drops out. A sale with no entry in the returned quantities counts as 0 returned.
        const double remaining = F::asDouble(sale.value(QStringLiteral("qty")))
                                 - returnedQtyFor(RowValue::text(sale.value(QStringLiteral("id"))));
        if (remaining <= 0)
            continue;
        if (!matchesCategory(itemOf(sale)))
            continue;
        out.append(sale);
    }
    return out;
}

// A return carries only its item's id, so its category is found through itemsById. An id missing
// there gives an empty row. Without a category filter the window's returns are given as they are,
// with no lookup.
Rows ReturnRefundPage::filteredReturns() const
{
    if (!filterActive())
        return m_window.returns;
    Rows out;
    for (const Row& r : m_window.returns)
        if (matchesCategory(m_window.itemsById.value(RowValue::text(r.value(QStringLiteral("item_id"))))))
            out.append(r);
    return out;
}

qint64 ReturnRefundPage::refundSum(const Rows& returns)
{
    // Refunds are whole kyat; each is rounded once before the sum.
    qint64 total = 0;
    for (const Row& r : returns)
        total += MoneyRound::kyat(F::asDouble(r.value(QStringLiteral("refund_amount"))));
    return total;
}

// Sums the same filtered list that the history count and the report use, so the total changes with
// the category filter but not with the search or payment filter.
qint64 ReturnRefundPage::totalRefund() const { return refundSum(filteredReturns()); }

// Builds one card from the sale and the returned quantity in the window. A sale of 5 with 2
// returned reads "Sold 5 • Returned 2 • Left 3".
CardRow ReturnRefundPage::saleCard(const Row& sale) const
{
    CardRow card;
    const QString name = RowValue::text(itemOf(sale).value(QStringLiteral("name_mm")));
    card.title = name.isEmpty() ? QStringLiteral("-") : name;
    const QString id = RowValue::text(sale.value(QStringLiteral("id")));
    const double sold = F::asDouble(sale.value(QStringLiteral("qty")));
    const double returned = returnedQtyFor(id);
    card.lines << F::dateTime(F::Value(sale.value(QStringLiteral("moved_at"))))
               << QStringLiteral("Sold ") + F::numOnly(sold) + QStringLiteral(" • Returned ") + F::numOnly(returned)
                      + QStringLiteral(" • Left ") + F::numOnly(sold - returned)
               << QStringLiteral("Price ") + F::mmk(sale.value(QStringLiteral("unit_price"))) + QStringLiteral(" • ")
                      + returnPagePayment(sale);
    card.icon = int(LineIcons::Icon::Undo);
    CardRowButton button{QStringLiteral("return"), Tx{"Return", "ပြန်အမ်းရန်"}, -1};
    // Every Return button is disabled while a return is being saved. processReturn has to call
    // refresh whenever it changes m_processing, because the flag reaches the cards only when they
    // are rebuilt.
    button.enabled = !m_processing && sold - returned > 0;
    card.buttons = {button};
    card.key = id;
    return card;
}

// The one place where state reaches the widgets; setters change a member and then call this. The
// filter fields and the PDF button are updated in every state, the lists only when a read has
// succeeded.
void ReturnRefundPage::refresh()
{
    const bool loading = m_loader->isLoading();
    m_frame->showState(loading, m_error.has_value());
    // The message was already put into words when the read failed, so the same text serves for
    // both languages and does not change with a later language switch.
    m_errorPanel->setError(m_error ? std::optional<Tx>(Tx(*m_error, *m_error)) : std::nullopt);
    m_errorPanel->retryButton()->setText(Tx{"Retry", "ထပ်စမ်းရန်"});
    m_rangeButton->setText(F::date(m_range.first) + QStringLiteral(" → ") + F::date(m_range.last));
    // findData gives -1 for a value that is not in the box; the lower limit of 0 then shows "All"
    // instead of a blank box.
    m_payment->setCurrentIndex(std::max(0, m_payment->findData(m_paymentFilter)));
    m_categoryField->setValue(m_categoryFilter == QLatin1String("ALL") ? Tx{"All Categories", "အမျိုးအစားအားလုံး"}.text()
                                                                       : m_categoryFilter);
    m_subCategoryField->setValue(m_subCategoryFilter ? *m_subCategoryFilter
                                                     : Tx{"All Sub Categories", "အမျိုးအစားခွဲအားလုံး"}.text());
    m_pdf->setToolTip(Tx{"Export PDF", "PDF ထုတ်ရန်"});
    m_pdf->setEnabled(!loading && !m_error && !filteredReturns().isEmpty());
    // Leaves the cards and m_shownSales both untouched during a read or after a failure, so rows
    // and sales still correspond.
    if (loading || m_error)
        return;
    // Stored before the model gets its rows, as the button handler turns a row number back into a
    // sale through this list.
    m_shownSales = filteredSales();
    QVector<CardRow> saleCards;
    saleCards.reserve(m_shownSales.size());
    for (const Row& sale : std::as_const(m_shownSales))
        saleCards.append(saleCard(sale));
    m_salesModel->setRows(std::move(saleCards));
    m_salesStack->showList(!m_shownSales.isEmpty());
    m_salesHeading->setText(Tx{"Returnable Sale Items (", "ပြန်အမ်းနိုင်သော အရောင်းများ ("}.text()
                            + QString::number(m_shownSales.size()) + QStringLiteral(")"));
    const Rows returns = filteredReturns();
    QVector<CardRow> returnCards;
    // Takes the first five in the window's order. The history card counts all of them: with 12
    // returns it says 12 while five cards are shown here.
    for (const Row& r : returns.mid(0, 5))
        returnCards.append(returnRowCard(r, m_window.itemsById.value(RowValue::text(r.value(QStringLiteral("item_id"))))));
    m_returnsModel->setRows(std::move(returnCards));
    m_returnsStack->showList(!returns.isEmpty());
    m_returnsHeading->setText(Tx{"Return History", "ပြန်အမ်း မှတ်တမ်း"});
    m_historyCard->setText(Tx{"Return History", "ပြန်အမ်း မှတ်တမ်း"}.text() + QStringLiteral("\n")
                           + QString::number(returns.size()));
    m_refundCard->setText(Tx{"Refund Total", "ပြန်အမ်းငွေ စုစုပေါင်း"}.text() + QStringLiteral("\n") + F::mmk(totalRefund()));
}

// Gives the history page its own copy of the filtered returns, items, range, total and label, so a
// later reload of this page does not change what it lists. Its PDF button, however, calls back
// into this page and exports what is filtered at that moment.
QCoro::Task<> ReturnRefundPage::openHistory()
{
    ReturnHistoryPage::Input input;
    input.returns = filteredReturns();
    input.itemsById = m_window.itemsById;
    input.range = m_range;
    input.totalRefund = double(totalRefund());
    input.filterLabel = filterLabel();
    QPointer<ReturnRefundPage> self(this);
    input.cardOf = returnRowCard;
    // A failure shows on the history page, the one in front.
    auto shownOn = std::make_shared<QPointer<QWidget>>();
    input.onExportPdf = [self, shownOn] {
        if (!self)
            return;
        QWidget* host = !shownOn->isNull() ? shownOn->data() : self.data();
        PdfExportRun::launch(host, QStringLiteral("returns.exportPdf"), [self]() -> QCoro::Task<> {
            // Checked a second time because this inner coroutine is handed to the export runner
            // and tests the page for itself when it runs.
            if (self)
                co_await self->exportPdf();
        });
    };
    auto* history = new ReturnHistoryPage(std::move(input));
    *shownOn = history;
    co_await PagePush::pushAndWait(this, history);
}

// Returns, range and filter label are collected before the first wait, so they belong together
// even if the user changes a filter while the shop profile loads. The same printedAt goes into the
// report and its file name. exportFinished is emitted only when sharing ends without an exception
// and the page still exists.
QCoro::Task<> ReturnRefundPage::exportPdf()
{
    QPointer<ReturnRefundPage> self(this);
    ReturnReport::Input input;
    input.returns = filteredReturns();
    input.itemsById = m_window.itemsById;
    input.start = m_range.first;
    input.end = m_range.last;
    input.filterLabel = filterLabel();
    const ShopProfile profile = co_await ShopProfileService::load();
    if (!self)
        co_return;
    input.shopName = profile.shopName;
    input.printedAt = QDateTime::currentDateTime();
    const QByteArray pdf = ReturnReport::pdf(input);
    QCoro::Task<QString> sharing = ReportShare::sharePdf(this, pdf, ReturnReport::fileName(input.printedAt));
    co_await std::move(sharing);
    if (self)
        emit exportFinished();
}

QCoro::Task<> ReturnRefundPage::load(bool placeholder)
{
    // After a failure the reload shows the placeholder again in place of the failure.
    return m_loader->load(placeholder || m_error.has_value());
}

bool ReturnRefundPage::isLoading() const { return m_loader->isLoading(); }

QStackedWidget* ReturnRefundPage::stack() const { return m_frame; }

// Reading and storing are split: the wait happens here, and the returned closure changes the
// page's members in one go without a wait, so the window and its keys are not seen half replaced.
QCoro::Task<ListPageLoader::Apply> ReturnRefundPage::readWindow()
{
    ReturnWindow window = co_await ReturnWindowReader::read(m_range);
    ListPageLoader::Apply apply = [this, window] {
        // A refund whole kyat cannot hold fails the load here, so no total shown later meets it.
        refundSum(window.returns);
        m_window = window;
        // Rebuilt in the order of m_window.sales, since filteredSales pairs key and sale by index.
        // The line break between fields stops a query from matching the end of one field joined to
        // the start of the next.
        m_saleKeys.clear();
        m_saleKeys.reserve(m_window.sales.size());
        for (const Row& sale : std::as_const(m_window.sales)) {
            const Row item = itemOf(sale);
            // The item's barcode too: a code scanned on this page goes into the search, and finds
            // the sales of its item.
            m_saleKeys << returnPageLower(item.value(QStringLiteral("name_mm"))) + QLatin1Char('\n')
                              + returnPageLower(item.value(QStringLiteral("category"))) + QLatin1Char('\n')
                              + returnPageLower(sale.value(QStringLiteral("note"))) + QLatin1Char('\n')
                              + returnPageLower(item.value(QStringLiteral("barcode")));
        }
    };
    co_return apply;
}

// The window is read by date, so a new range needs a new read, unlike the payment and category
// setters that only filter what is held.
void ReturnRefundPage::setRange(const DateRange& range)
{
    m_range = range;
    m_loader->launch();
}

void ReturnRefundPage::setPaymentFilter(const QString& value)
{
    m_paymentFilter = value.isEmpty() ? QStringLiteral("ALL") : value;
    refresh();
}

// Replaces both filters at once. Calling it with a category alone clears the sub-category, because
// the default is no value. An empty category becomes "ALL", the marker the other methods test for.
void ReturnRefundPage::setCategoryFilter(const QString& category, const std::optional<QString>& subCategory)
{
    m_categoryFilter = category.isEmpty() ? QStringLiteral("ALL") : category;
    m_subCategoryFilter = subCategory;
    refresh();
}

QCoro::Task<> ReturnRefundPage::pickRange()
{
    QPointer<ReturnRefundPage> self(this);
    const std::optional<DateRange> chosen =
        co_await showDateRangePicker(this, m_range, QDate(2020, 1, 1), QDate::currentDate().addDays(365));
    if (self && chosen)
        setRange(*chosen);
}

// Loads the choices for both pickers. A second call during a load returns at once without waiting
// for the first, so its caller may go on with empty lists. An exception is reported and not passed
// on, which lets the pickers open anyway.
QCoro::Task<> ReturnRefundPage::loadMeta()
{
    if (m_metaLoading)
        co_return;
    m_metaLoading = true;
    QPointer<ReturnRefundPage> self(this);
    try {
        // Both tasks are created before either is awaited, so the two loads can overlap.
        auto categories = CategoryService().loadCategories();
        auto subs = CategoryService().loadSubcategories(m_categoryFilter);
        const QStringList c = co_await std::move(categories);
        const QStringList s = co_await std::move(subs);
        if (self) {
            // The lists are stored only after both loads succeed; if either fails, both keep their
            // former contents.
            m_categories = c;
            m_subCategories = s;
        }
    } catch (...) {
        UiGuard::report(QStringLiteral("returnRefund.loadMeta"), std::current_exception());
    }
    if (self)
        m_metaLoading = false;
}

QCoro::Task<> ReturnRefundPage::pickCategory()
{
    QPointer<ReturnRefundPage> self(this);
    if (m_categories.isEmpty())
        co_await loadMeta();
    if (!self)
        co_return;
    // "ALL" is this page's own marker and not a category, so the sheet is given no current choice
    // instead.
    const std::optional<QString> current =
        m_categoryFilter == QLatin1String("ALL") ? std::nullopt : std::optional<QString>(m_categoryFilter);
    QCoro::Task<std::optional<QString>> choosing = showTextChoiceSheet(this, current, m_categories, Tx{"Category", "အမျိုးအစား"},
                                                                       Tx{"All Categories", "အမျိုးအစားအားလုံး"});
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!self)
        co_return;
    const QString next = chosen.value_or(QStringLiteral("ALL"));
    // Choosing the same category again ends here and so keeps the chosen sub-category.
    if (next == m_categoryFilter)
        co_return;
    // The sub-category is cleared because it belonged to the former category. The lists are
    // filtered at once, before the new sub-categories have arrived.
    setCategoryFilter(next, std::nullopt);
    const QStringList subs = co_await CategoryService().loadSubcategories(next);
    // Drops a late answer: if "Drinks" is picked and then "Snacks" while the first load still
    // runs, the sub-categories of "Drinks" must not overwrite those of "Snacks".
    if (!self || m_categoryFilter != next)
        co_return;
    m_subCategories = subs;
}

QCoro::Task<> ReturnRefundPage::pickSubCategory()
{
    QPointer<ReturnRefundPage> self(this);
    // Tests the categories, not the sub-categories, as loadMeta fills both. A category that simply
    // has no sub-categories therefore does not cause a new load each time.
    if (m_categories.isEmpty())
        co_await loadMeta();
    if (!self)
        co_return;
    QCoro::Task<std::optional<QString>> choosing = showTextChoiceSheet(
        this, m_subCategoryFilter, m_subCategories, Tx{"Sub Category", "အမျိုးအစားခွဲ"}, Tx{"All Sub Categories", "အမျိုးအစားခွဲအားလုံး"});
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!self)
        co_return;
    setCategoryFilter(m_categoryFilter, chosen && !chosen->isEmpty() ? chosen : std::nullopt);
}

// Leads one sale line from the button to processReturn: it settles a held line, works out the
// limits, reads the customer's debt if needed, asks the user and checks the answer. The row is
// taken by value because the coroutine needs it after several waits.
QCoro::Task<> ReturnRefundPage::showReturnDialog(Row sale)
{
    QPointer<ReturnRefundPage> self(this);
    const QString saleId = RowValue::text(sale.value(QStringLiteral("id")));
    if (SaleLineWrites::isHeld(saleId)) {
        // An earlier return of this line may be on the server without the list showing it: what
        // the server holds for the line is read before it can be returned again.
        QCoro::Task<std::optional<SaleLineWrites::OnServer>> reading = HeldSaleLine::readBack(this, saleId);
        const std::optional<SaleLineWrites::OnServer> readBack = co_await std::move(reading);
        if (!self || !readBack)
            co_return;
        const SaleLineWrites::OnServer& held = *readBack;
        // Writes the server's figure into the window, so the refreshed cards and the limits
        // computed below use it in place of the outdated one.
        m_window.returnedBySale.insert(saleId, held.returnedQty);
        refresh();
        // Ends without a dialog when the server lacks the line, has it reversed, or leaves nothing
        // to return: 5 sold with 5 returned gives 0.
        if (!held.found || held.reversed || F::asDouble(sale.value(QStringLiteral("qty"))) - held.returnedQty <= 0)
            co_return;
    }
    const ReturnRefundMath math = ReturnRefundMath::of(sale, returnedQtyFor(RowValue::text(sale.value(QStringLiteral("id")))));
    const QString name = RowValue::text(itemOf(sale).value(QStringLiteral("name_mm")));
    // A credit sale's refund comes off the customer's debt: the dialog says how much of it is
    // cash to hand back, from the debt as it stands now.
    std::optional<double> debt;
    const QJsonValue customer = sale.value(QStringLiteral("customer_id"));
    // Only a credit sale with a customer has a debt to read. For the others debt keeps no value
    // and the cash part is 0.
    if (returnPagePayment(sale).toUpper() == QLatin1String("CREDIT") && !customer.isNull() && !customer.isUndefined()) {
        try {
            DbQuery read = Db::from(QStringLiteral("customers")).select(QStringLiteral("id,debt")).eq(QStringLiteral("id"), customer);
            QCoro::Task<std::optional<Row>> one = read.maybeSingle();
            const std::optional<Row> row = co_await std::move(one);
            if (row)
                debt = F::asDouble(row->value(QStringLiteral("debt")));
        } catch (...) {
            // Without the debt the dialog shows no split; the return itself does not need it.
            UiGuard::report(QStringLiteral("returnRefund.readDebt"), std::current_exception());
        }
        if (!self)
            co_return;
    }
    const std::optional<ReturnDialog::Answer> answer = co_await ReturnDialog::ask(this, name, math, debt);
    if (!self || !answer)
        co_return;
    // The typed quantity is checked before the refund, because the highest refund allowed depends
    // on it.
    const std::optional<qint64> qty = math.wholeQuantity(answer->qty);
    if (!qty) {
        TransientBar::show(this,
                           Tx{"Return qty must be 1 - " + F::numOnly(math.remaining()),
                              "ပြန်အမ်းအရေအတွက်မှာ ၁ မှ " + F::numOnly(math.remaining()) + " အတွင်း ဖြစ်ရပါမည်"},
                           TransientBar::Kind::Failure);
        co_return;
    }
    const double refund = ReturnRefundMath::readTyped(answer->refund);
    if (refund < 0) {
        TransientBar::show(this, Tx{"Refund amount cannot be negative", "ပြန်အမ်းငွေသည် အနုတ်မဖြစ်ရပါ"},
                           TransientBar::Kind::Failure);
        co_return;
    }
    const qint64 bound = math.refundBound(*qty);
    if (refund > double(bound)) {
        TransientBar::show(this,
                           Tx{"Refund amount cannot exceed " + F::mmk(bound) + " for this qty",
                              "ဤအရေအတွက်အတွက် ပြန်အမ်းငွေမှာ " + F::mmk(bound) + " ထက် မကျော်ရပါ"},
                           TransientBar::Kind::Failure);
        co_return;
    }
    // With no debt value, either because the sale is not on credit or because the read failed,
    // this is 0 and the success message says nothing about cash.
    const double cashBack = debt ? ReturnRefundMath::creditRefund(*debt, refund).cashBack : 0.0;
    co_await processReturn(sale, answer->note.trimmed(), *qty, refund, cashBack);
}

// Saves the return, reloads the window whether that worked or not, and only then allows another.
// returnFinished is emitted after success and after a failed save alike, so it does not tell the
// listener which it was.
QCoro::Task<> ReturnRefundPage::processReturn(Row sale, QString note, qint64 qty, double refund, double cashBack)
{
    if (m_processing)
        co_return;
    QPointer<ReturnRefundPage> self(this);
    // Set before the first wait, so a second call made while this one is suspended is turned away
    // by the test above.
    m_processing = true;
    refresh();
    // The exception is carried out of the handler because C++ does not allow co_await inside a
    // catch block, and the failure path has to await a reload.
    std::exception_ptr failure;
    try {
        // A return needs the network; offline it is not tried (and never queued). One whose
        // answer never came holds its line until the server's side of it has been read.
        QCoro::Task<> returning =
            SaleLineWrites::processReturn(RowValue::text(sale.value(QStringLiteral("id"))), double(qty), refund, note);
        co_await std::move(returning);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        Tx saved{"Return saved and stock added back", "ပြန်အမ်းမှု သိမ်းပြီး stock ပြန်ထည့်ပြီးပါပြီ"};
        if (cashBack > 0) {
            const QString cash = F::mmk(cashBack);
            saved.en += QStringLiteral(" - hand back ") + cash + QStringLiteral(" in cash");
            saved.my += QStringLiteral(" - ") + cash + QStringLiteral(" ကို ငွေသားဖြင့် ပြန်ပေးပါ");
        }
        TransientBar::show(this, saved, TransientBar::Kind::Success);
        // Reloaded while m_processing is still true: the buttons stay disabled until the cards
        // show the new remaining quantities, so the same items cannot be returned again from old
        // figures.
        co_await load();
    } else {
        // The failed save is announced after the reload, so its message comes later than one the
        // reload may show itself. The window is read here too, because a save whose answer was
        // lost may still have changed the server.
        co_await load();
        if (self)
            TransientBar::show(this,
                               Tx{"Return save error: ", "ပြန်အမ်းမှု သိမ်းရာတွင် အမှား: "}.text()
                                   + OfflineSetup::readableError(failure),
                               TransientBar::Kind::Failure);
    }
    if (!self)
        co_return;
    m_processing = false;
    refresh();
    emit returnFinished();
}
