/*
 * Shows one customer's details: contact data and figures, the filtered purchase history, receipts
 * and payments, with actions to pay, edit, delete and export a PDF. Loads go through startLoad to
 * loadDetails, which fills m_data; the show methods then draw from it. The history has one more
 * step: m_shown holds positions in m_data.sales that pass m_filter, so showHistory must run after
 * a change to either. The actions hand over to flows that call startLoad again through a callback.
 * Coroutines that touch the page after waiting first check a guarded pointer, since the page can
 * be closed meanwhile.
 */
#include "features/customers/customer_profile_page.h"

#include "core/services/shop_profile_service.h"
#include "core/theme/app_colors.h"
#include "data/table_watch.h"
#include "documents/report_share.h"
#include "features/customers/credit_entry_flows.h"
#include "features/customers/customer_receipts_section.h"
#include "features/customers/customer_records.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/customers/credit_texts.h"
#include "shop/customers/customer_profile_loader.h"
#include "shop/customers/customer_statement.h"
#include "shop/reports/figure_basis.h"
#include "widgets/card_list_view.h"
#include "widgets/date_range_picker_dialog.h"
#include "widgets/empty_state.h"
#include "widgets/filter_chip_row.h"
#include "widgets/lazy_card_list_model.h"
#include "widgets/line_icons.h"
#include "widgets/pdf_export_run.h"
#include "widgets/responsive.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/theme_restyle.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const Tx kProfileLoadError{"Credit detail load error: ", "ကြွေးအသေးစိတ် ဖတ်ရာတွင် အမှား: "};
// Cards shown at once in the history and payment lists before they scroll.
constexpr int kProfileListRows = 6;

QString profileText(const Row& row, const char* column)
{
    return RowValue::text(row.value(QLatin1String(column)));
}

QLabel* profileLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// A list view as tall as its first rows, scrolling beyond them.
void profileFitList(CardListView* view, int count)
{
    // Ten cards give the height of six, the rest scroll. With a count of 0 the clamp gives 1, but
    // the loop's second condition still keeps it from asking for a row that does not exist, and
    // the minimum of 80 applies.
    const int rows = std::clamp(count, 1, kProfileListRows);
    int h = 0;
    for (int i = 0; i < rows && i < count; ++i)
        h += view->sizeHintForRow(i);
    view->setFixedHeight(std::max(h, 80) + 4);
}

// The model is a child of the view, so deleting the view removes both. showPayments relies on this
// when it rebuilds its list, while the history keeps its model and only resets it.
CardListView* profileList(QWidget* parent, const char* name, LazyCardListModel** model)
{
    auto* view = new CardListView(parent);
    view->setObjectName(QLatin1String(name));
    *model = new LazyCardListModel(view);
    view->setModel(*model);
    return view;
}

// The floating "Pay" button at the bottom right.
void profilePlacePay(QWidget* page, QPushButton* pay)
{
    // The button is in no layout, so its place is worked out from the page size. On a page of 400
    // by 600, a button 110 wide and 48 high lands at 270, 532. raise keeps it above the scrolling
    // content.
    pay->adjustSize();
    pay->resize(std::max(pay->width(), 110), 48);
    pay->move(page->width() - pay->width() - 20, page->height() - pay->height() - 20);
    pay->raise();
}

}  // namespace

// Only the id and the name are known at this point, enough for a title before the first load ends.
// The page is returned without a parent, so the caller has to take care of its lifetime.
CustomerProfilePage* CustomerProfilePage::open(const QJsonValue& id, const QString& name)
{
    return new CustomerProfilePage(Row{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}});
}

// m_openedId is read from m_opened and not from row, which has been moved from by then. Loads and
// the customer flows use this id, so they do not depend on what a later read puts into m_data.
CustomerProfilePage::CustomerProfilePage(Row row, QWidget* parent)
    : QWidget(parent), m_opened(std::move(row)), m_openedId(m_opened.value(QStringLiteral("id")))
{
    setObjectName(QStringLiteral("customerProfilePage"));
    // Gives showCustomer a row to draw before the first load has answered.
    m_data.customer = m_opened;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title bar.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 4);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setAutoRaise(true);
    bar->addWidget(m_back);
    m_title = profileLabel(this, "profileTitle");
    bar->addWidget(m_title, 1);
    m_edit = new QToolButton(this);
    m_edit->setObjectName(QStringLiteral("editCustomer"));
    m_delete = new QToolButton(this);
    m_delete->setObjectName(QStringLiteral("deleteCustomer"));
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    for (QToolButton* b : {m_edit, m_delete})
        b->setAutoRaise(true), bar->addWidget(b);
    // Further title bar buttons (the statement) go here, before refresh.
    m_titleEnd = new QWidget(this);
    m_titleEnd->setObjectName(QStringLiteral("titleBarEnd"));
    auto* endLayout = new QHBoxLayout(m_titleEnd);
    endLayout->setContentsMargins(0, 0, 0, 0);
    m_pdf = new QToolButton(m_titleEnd);
    m_pdf->setObjectName(QStringLiteral("exportPdf"));
    m_pdf->setText(QStringLiteral("PDF"));
    m_pdf->setAutoRaise(true);
    // Stays disabled until showHistory finds at least one sale to export.
    m_pdf->setEnabled(false);
    m_pdf->setStyleSheet(QStringLiteral("QToolButton { font-weight: 700; padding: 4px 8px; }"));
    endLayout->addWidget(m_pdf);
    connect(m_pdf, &QToolButton::clicked, this, [this] {
        PdfExportRun::launch(this, QStringLiteral("customerProfile.exportPdf"), [this] { return exportPdf(); });
    });
    bar->addWidget(m_titleEnd);
    m_refresh->setAutoRaise(true);
    bar->addWidget(m_refresh);
    outer->addLayout(bar);

    m_stack = new QStackedWidget(this);
    m_skeleton = new SkeletonListPage(6, true, true, m_stack);
    m_scroll = new QScrollArea(m_stack);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("profileContent"));
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(16, 8, 16, 96);  // room at the end for the Pay button
    body->setSpacing(10);

    // The customer card.
    auto* card = new QFrame(content);
    card->setObjectName(QStringLiteral("customerCard"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 14, 16, 14);
    m_name = profileLabel(card, "customerName");
    m_phone = profileLabel(card, "customerPhone");
    m_address = profileLabel(card, "customerAddress");
    m_address->setWordWrap(false);
    cardLayout->addWidget(m_name);
    cardLayout->addWidget(m_phone);
    cardLayout->addWidget(m_address);
    auto* tiles = new QGridLayout;
    tiles->setSpacing(8);
    // The four tiles fill a grid of two columns: tile 3 goes to row 1, column 1. Their order is a
    // contract with retranslate, restyle and showCustomer, which address captions and values by
    // position: spent, purchases, debt, last purchase.
    for (int i = 0; i < 4; ++i) {
        auto* tile = new QFrame(card);
        tile->setObjectName(QStringLiteral("figureTile"));
        auto* t = new QVBoxLayout(tile);
        t->setContentsMargins(10, 8, 10, 8);
        auto* caption = profileLabel(tile, "figureCaption");
        auto* value = profileLabel(tile, "figureValue");
        t->addWidget(caption);
        t->addWidget(value);
        tiles->addWidget(tile, i / 2, i % 2);
        m_figureCaptions << caption;
        m_figureValues << value;
    }
    cardLayout->addLayout(tiles);
    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    cardLayout->addWidget(divider);
    // showCustomer fills these five lines by position, so their number and order must match it.
    for (int i = 0; i < 5; ++i) {
        auto* line = profileLabel(card, "summaryLine");
        cardLayout->addWidget(line);
        m_summaryLines << line;
    }
    body->addWidget(card);

    // Purchase history.
    m_historyHeading = profileLabel(content, "historyHeading");
    body->addWidget(m_historyHeading);
    m_historyTools = new QWidget(content);
    auto* tools = new QVBoxLayout(m_historyTools);
    tools->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(m_historyTools);
    m_search->setObjectName(QStringLiteral("historySearch"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(LineIcons::icon(LineIcons::Icon::Search), QLineEdit::LeadingPosition);
    tools->addWidget(m_search);
    // The chip values go unchanged into m_filter.type, and those of the second row into
    // m_filter.status. clearHistoryFilters hands the filter's default values back to the chips, so
    // the keys here must agree with what the filter understands.
    m_typeChips = new FilterChipRow({{QStringLiteral("ALL"), Tx{"All", "အားလုံး"}, FilterChipRow::Tone::accent},
                                     {QStringLiteral("CASH"), Tx{"Cash", "ငွေသား"}, FilterChipRow::Tone::success},
                                     {QStringLiteral("CREDIT"), Tx{"Credit", "အကြွေး"}, FilterChipRow::Tone::warning}},
                                    {}, Tx{}, Tx{}, m_historyTools);
    m_typeChips->setObjectName(QStringLiteral("typeChips"));
    m_statusChips = new FilterChipRow({{QStringLiteral("ALL"), Tx{"Any Status", "အခြေအနေ အားလုံး"}, FilterChipRow::Tone::accent},
                                       {QStringLiteral("PAID"), Tx{"Paid", "ရှင်းပြီး"}, FilterChipRow::Tone::success},
                                       {QStringLiteral("UNPAID"), Tx{"Unpaid", "မရှင်းရသေး"}, FilterChipRow::Tone::warning}},
                                      {}, Tx{}, Tx{}, m_historyTools);
    m_statusChips->setObjectName(QStringLiteral("statusChips"));
    tools->addWidget(m_typeChips);
    tools->addWidget(m_statusChips);
    auto* rangeRow = new QHBoxLayout;
    m_range = new QPushButton(m_historyTools);
    m_range->setObjectName(QStringLiteral("historyRange"));
    m_clear = new QPushButton(m_historyTools);
    m_clear->setObjectName(QStringLiteral("historyClear"));
    rangeRow->addWidget(m_range, 1);
    rangeRow->addWidget(m_clear);
    tools->addLayout(rangeRow);
    body->addWidget(m_historyTools);
    m_historyStack = new QStackedWidget(content);
    m_history = profileList(m_historyStack, "purchaseHistory", &m_historyModel);
    m_historyEmpty = new EmptyState(LineIcons::icon(LineIcons::Icon::Inventory), QString(), QString(), m_historyStack);
    // The order of adding sets the indexes used by showHistory: 0 is the list, 1 the empty state.
    m_historyStack->addWidget(m_history);
    m_historyStack->addWidget(m_historyEmpty);
    body->addWidget(m_historyStack);

    // Receipts: their section is filled by the receipts feature.
    m_receiptsHeading = profileLabel(content, "receiptsHeading");
    body->addWidget(m_receiptsHeading);
    // A layout of its own holds the place between the receipts heading and the payment heading.
    m_receiptsSection = new QVBoxLayout;
    m_receiptsSection->setContentsMargins(0, 0, 0, 0);
    body->addLayout(m_receiptsSection);
    m_receipts = new CustomerReceiptsSection(content);
    m_receiptsSection->addWidget(m_receipts);

    // Payment history.
    m_paymentsHeading = profileLabel(content, "paymentsHeading");
    body->addWidget(m_paymentsHeading);
    // A container that stays while showPayments replaces what is inside it, so the section keeps
    // its place in the page.
    m_payments = new QWidget(content);
    m_payments->setObjectName(QStringLiteral("paymentHistory"));
    m_paymentsLayout = new QVBoxLayout(m_payments);
    m_paymentsLayout->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_payments);
    body->addStretch(1);
    m_scroll->setWidget(capWidth(content));
    // showState depends on this order: index 0 is the skeleton, index 1 the content.
    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(m_scroll);
    outer->addWidget(m_stack, 1);

    m_pay = new QPushButton(this);
    m_pay->setObjectName(QStringLiteral("payDebt"));
    m_pay->setProperty("kind", "primary");
    m_pay->setCursor(Qt::PointingHandCursor);
    m_pay->setMinimumHeight(48);

    connect(m_back, &QToolButton::clicked, this, &CustomerProfilePage::backRequested);
    connect(m_refresh, &QToolButton::clicked, this, [this] { startLoad(); });
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, [this] { startLoad(); });
    connect(m_edit, &QToolButton::clicked, this,
            [this] { UiGuard::launch(this, CreditTexts::saveError(), [this] { return editCustomer(); }); });
    connect(m_delete, &QToolButton::clicked, this,
            [this] { UiGuard::launch(this, CreditTexts::deleteError(), [this] { return deleteCustomer(); }); });
    connect(m_pay, &QPushButton::clicked, this,
            [this] { UiGuard::launch(this, CreditTexts::saveError(), [this] { return payDebt(); }); });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_filter.search = t;
        showHistory();
    });
    connect(m_typeChips, &FilterChipRow::filterChosen, this, [this](const QString& v) {
        m_filter.type = v;
        showHistory();
    });
    connect(m_statusChips, &FilterChipRow::filterChosen, this, [this](const QString& v) {
        m_filter.status = v;
        showHistory();
    });
    connect(m_range, &QPushButton::clicked, this,
            [this] { UiGuard::launch(this, CreditTexts::loadError(), [this] { return pickHistoryDateRange(); }); });
    connect(m_clear, &QPushButton::clicked, this, [this] { clearHistoryFilters(); });
    // The card's row is a position in m_shown, which in turn gives the position in m_data.sales.
    // The bounds check covers an index that no longer fits the filtered list. The sale is copied
    // because a reload can replace the list while the payment flow waits for the user.
    const auto historyAction = [this](const QModelIndex& index) {
        if (index.row() < 0 || index.row() >= m_shown.size())
            return;
        const Row sale = m_data.sales[m_shown[index.row()]];
        // The key of the button is not looked at, so a click on "Paid" also arrives here and must
        // end without opening a payment.
        if (m_data.isPaid(sale))
            return;
        UiGuard::launch(this, CreditTexts::saveError(), [this, sale] { return payCreditItem(sale); });
    };
    connect(m_history, &CardListView::buttonClicked, this,
            [historyAction](const QModelIndex& index, const QString&) { historyAction(index); });

    // These steps come after all widgets and the history model have been built, because
    // retranslate and restyle use them without null checks.
    Retranslatable::bind(this, [this] { retranslate(); });
    ThemeRestyle::follow(this, [this] { restyle(); });
    restyle();
    showState();
    // A change in one of these tables can alter the balance, the remaining amounts, the returns or
    // the receipts shown, so it leads to a full load and not to a partial update.
    new TableWatch(this,
                   {QStringLiteral("customers"), QStringLiteral("stock_movements"), QStringLiteral("credit_payments"),
                    QStringLiteral("sales_receipts"), QStringLiteral("sales_returns")},
                   [this] { startLoad(); });
    startLoad();
}

// The common entry for the first load, the refresh button, F5, the table watch and the flows'
// callbacks. Calls may overlap, since loadDetails drops the result of a load that a newer one has
// overtaken.
void CustomerProfilePage::startLoad() { UiGuard::launch(this, kProfileLoadError, [this] { return loadDetails(); }); }

// No layout moves the Pay button, so each resize has to place it again.
void CustomerProfilePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    profilePlacePay(this, m_pay);
}

// loadDetails clears m_loading when a load ends and nothing in these methods sets it again. A
// reload therefore leaves the present content on screen in place of the skeleton.
void CustomerProfilePage::showState() { m_stack->setCurrentIndex(m_loading ? 0 : 1); }

// The cards, figures and summary lines hold finished text, so a language change has to build them
// again and not just set the captions. The Pay button is placed again because its new text can
// change its width.
void CustomerProfilePage::retranslate()
{
    m_back->setToolTip(Tx{"Back", "နောက်သို့"});
    m_edit->setToolTip(Tx{"Edit Customer", "ဖောက်သည် ပြင်ရန်"});
    m_delete->setToolTip(Tx{"Delete", "ဖျက်ရန်"});
    m_refresh->setToolTip(Tx{"Refresh", "ပြန်ဖွင့်ရန်"});
    m_pdf->setToolTip(Tx{"Export PDF", "PDF ထုတ်ရန်"});
    m_pay->setText(Tx{"Pay", "ကြွေးဆပ်"});
    // The sales as made: returns stand on each sale's line, not off this total.
    m_figureCaptions[0]->setText(FigureBasis::labelled(Tx{"Total Spent", "စုစုပေါင်း ဝယ်ယူမှု"},
                                                       FigureBasis::returns(FigureBasis::Returns::before)));
    m_figureCaptions[1]->setText(Tx{"Purchases", "ဝယ်ယူမှု အကြိမ်"});
    m_figureCaptions[2]->setText(Tx{"Current Debt", "လက်ကျန် ကြွေး"});
    m_figureCaptions[3]->setText(Tx{"Last Purchase", "နောက်ဆုံး ဝယ်ယူမှု"});
    m_historyHeading->setText(Tx{"Purchase History", "ဝယ်ယူမှု မှတ်တမ်း"});
    m_receiptsHeading->setText(Tx{"Receipts", "ဘောက်ချာများ"});
    m_paymentsHeading->setText(Tx{"Payment History", "ငွေပေးချေမှု မှတ်တမ်း"});
    m_search->setPlaceholderText(Tx{"Search item / category / note", "ပစ္စည်း / အမျိုးအစား / မှတ်ချက် ရှာရန်"});
    m_clear->setText(Tx{"Clear", "ရှင်းရန်"});
    profilePlacePay(this, m_pay);
    showCustomer();
    showHistory();
    showPayments();
}

// The icons are pixmaps drawn in a fixed colour, so a theme change must draw them anew along with
// the style sheets.
void CustomerProfilePage::restyle()
{
    const QColor text = primaryText();
    m_back->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::ArrowBack, 22, text)));
    m_edit->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Edit, 22, text)));
    m_delete->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Delete, 22, dangerColor())));
    m_refresh->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Sync, 22, text)));
    m_title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700; color: %1;").arg(text.name()));
    const QString heading = QStringLiteral("font-size: 16px; font-weight: 700; color: %1; margin-top: 6px;").arg(text.name());
    for (QLabel* h : {m_historyHeading, m_receiptsHeading, m_paymentsHeading})
        h->setStyleSheet(heading);
    // The card is not kept as a member, so it is found by its object name. Renaming the object
    // would silently drop this style, as would changing the names in the selectors.
    if (auto* card = findChild<QFrame*>(QStringLiteral("customerCard")))
        card->setStyleSheet(QStringLiteral("QFrame#customerCard { background: %1; border-radius: 16px; }"
                                           "QFrame#figureTile { background: %2; border-radius: 10px; }")
                                .arg(cardBg().name(), mutedCardBg().name(QColor::HexArgb)));
    m_name->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(text.name()));
    const QString secondary = QStringLiteral("color: %1;").arg(secondaryText().name(QColor::HexArgb));
    m_phone->setStyleSheet(secondary);
    m_address->setStyleSheet(secondary);
    // One colour for each tile, in the order in which the constructor made them. The debt caption,
    // at position 2, gets the warning colour.
    const QColor tones[4] = {accentColor(), accentColor(), warningColor(), successColor()};
    for (int i = 0; i < 4; ++i) {
        m_figureCaptions[i]->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(tones[i].name()));
        m_figureValues[i]->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(text.name()));
    }
    for (QLabel* l : m_summaryLines)
        l->setStyleSheet(secondary);
    m_pay->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::CheckCircle, 20, onAccent())));
    m_pay->setStyleSheet(QStringLiteral("QPushButton { border-radius: 24px; padding: 0 20px; font-weight: 700; }"));
    m_range->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Calendar, 18, accentColor())));
    m_clear->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::ClearAll, 18, accentColor())));
    // The row builder in showHistory reads the theme colours when it makes a card, so the cards
    // have to be made again.
    m_historyModel->refresh();
}

// Draws from m_data alone, so it can run before a load, after a failed one and on a language
// change. Missing values appear as "-" or hide their line.
void CustomerProfilePage::showCustomer()
{
    const Row& c = m_data.customer;
    const QString name = profileText(c, "name");
    m_title->setText(name.isEmpty() ? QStringLiteral("-") : name);
    m_name->setText(name.isEmpty() ? QStringLiteral("-") : name);
    const QString phone = profileText(c, "phone").trimmed();
    const QString address = profileText(c, "address").trimmed();
    m_phone->setVisible(!phone.isEmpty());
    m_phone->setText(QStringLiteral("☎ ") + phone);
    m_address->setVisible(!address.isEmpty());
    m_address->setText(QStringLiteral("⌂ ") + address);
    m_figureValues[0]->setText(F::mmk(m_data.totalSpent()));
    // With three cash and two credit sales this reads "5 (3 cash, 2 credit)" in English. The
    // counts cover all loaded sales, whatever the history filter shows.
    m_figureValues[1]->setText(QString::number(m_data.sales.size()) + QStringLiteral(" (") +
                               QString::number(m_data.cashPurchaseCount()) + Tx{" cash, ", " ငွေသား, "}.text() +
                               QString::number(m_data.creditPurchaseCount()) + Tx{" credit)", " ကြွေး)"}.text());
    // The debt comes from the customer's own row and is not added up from the sales and payments
    // on this page.
    m_figureValues[2]->setText(CreditTexts::balance(F::asDouble(c.value(QStringLiteral("debt")))));
    const std::optional<QDateTime> last = m_data.lastPurchaseAt();
    m_figureValues[3]->setText(last ? F::date(*last) : QStringLiteral("-"));
    m_summaryLines[0]->setText(Tx{"Credit item total: ", "ကြွေးဝယ် စုစုပေါင်း: "}.text() + F::mmk(m_data.totalCreditItems()));
    // What returns refunded on credit sales is no longer owed: with its own line, the credit
    // items less the refunds and the payments, plus the debt added by hand, give the debt.
    m_summaryLines[1]->setText(CreditTexts::refunded(F::mmk(m_data.creditRefundTotal())));
    m_summaryLines[2]->setText(Tx{"Paid total: ", "ပေးပြီး စုစုပေါင်း: "}.text() + F::mmk(m_data.paidTotal()));
    m_summaryLines[3]->setText(Tx{"Item paid: ", "ပစ္စည်းအလိုက် ပေးပြီး: "}.text() + F::mmk(m_data.itemSpecificPaidTotal()));
    m_summaryLines[4]->setText(Tx{"Manual added debt: ", "လက်ဖြင့် ထည့်ထားသော ကြွေး: "}.text() + F::mmk(m_data.manualAddTotal()));
}

// Returns positions in m_data.sales, not rows. They hold only until the next load replaces the
// sales, which is why showHistory takes them afresh.
QList<int> CustomerProfilePage::filteredSalesHistory() const { return m_data.filteredSales(m_filter); }

// Brings the range text, the tools, the export button, the cards and the height of the section in
// line with the filter and the loaded data.
void CustomerProfilePage::showHistory()
{
    m_range->setText(m_filter.first && m_filter.last
                         ? F::date(*m_filter.first) + QStringLiteral(" → ") + F::date(*m_filter.last)
                         : Tx{"All Time", "အချိန်အားလုံး"}.text());
    // Hidden only when the customer has no sales at all. When a filter matches nothing the tools
    // stay, as the user needs them to undo that filter.
    m_historyTools->setVisible(!m_data.sales.isEmpty());
    m_shown = filteredSalesHistory();
    m_pdf->setEnabled(!m_loading && !m_shown.isEmpty());
    const QDate today = QDate::currentDate();
    // The builder reads m_shown and m_data at the time a card is made, so both must stay in step
    // with the count given here. If m_shown is {4, 7}, card 1 shows sale 7. The date is captured
    // once, so cards made by this reset are all judged against the same day.
    m_historyModel->reset(int(m_shown.size()), [this, today](int n) -> CardRow {
        const Row& s = m_data.sales[m_shown[n]];
        const bool credit = CustomerProfileData::isCredit(s);
        const qint64 remaining = m_data.remainingFor(s);
        const std::optional<int> overdue = m_data.overdueDaysFor(s, today);
        // A remainder of exactly 0, or one below it, counts as settled. This choice drives the
        // icon, the due line and the button.
        const bool paid = remaining <= 0;
        CardRow r;
        r.key = n;
        const std::optional<QString> item = CustomerProfileData::itemName(s);
        r.title = item ? *item : CreditTexts::deletedItem().text();
        // Only an overdue sale gets a tag: 12 days late shows "12d overdue". Overdue also wins
        // over paid and open when the icon and its colour are chosen below.
        if (overdue) {
            const QString d = QString::number(*overdue);
            r.tag = Tx(d + QStringLiteral("d overdue"), d + QStringLiteral(" ရက်ကျော်"));
            r.tagColor = dangerColor();
        }
        r.badge = credit ? Tx{"CREDIT", "ကြွေး"}.text() : Tx{"CASH", "ငွေသား"}.text();
        r.badgeColor = credit ? warningColor() : successColor();
        r.icon = int(overdue ? LineIcons::Icon::ErrorOutline : paid ? LineIcons::Icon::CheckCircle : LineIcons::Icon::Calendar);
        r.iconColor = overdue ? dangerColor() : paid ? successColor() : warningColor();
        // The item's details are a nested object in the sale row. If it is missing or null, an
        // empty row takes its place and the line reads "- / -".
        const QJsonValue itemsValue = s.value(QStringLiteral("items"));
        const Row itemRow = itemsValue.isObject() ? itemsValue.toObject() : Row();
        const QString category = profileText(itemRow, "category");
        const QString sub = profileText(itemRow, "sub_category");
        r.lines << (category.isEmpty() ? QStringLiteral("-") : category) + QStringLiteral(" / ") +
                       (sub.isEmpty() ? QStringLiteral("-") : sub);
        r.lines << Tx{"Qty: ", "အရေအတွက်: "}.text() + F::numOnly(s.value(QStringLiteral("qty"))) +
                       Tx{" • Price: ", " • ဈေးနှုန်း: "}.text() + F::mmk(s.value(QStringLiteral("unit_price")));
        const QString when = F::dateTime(s.value(QStringLiteral("moved_at")));
        // Returns stand as their own line, so total, refund, paid and remaining add up.
        const double returned = m_data.returnedQtyFor(s);
        // Empty unless something was returned, so sales without returns get no extra line. It is
        // made once here because the credit and cash branches add it at different places.
        const QString returnLine = returned > 0 ? Tx{"Returned: ", "ပြန်အမ်းပြီး: "}.text() + F::numOnly(returned) +
                                                      Tx{" • Refund: ", " • ပြန်အမ်းငွေ: "}.text() + F::mmk(m_data.refundFor(s))
                                                : QString();
        if (credit) {
            r.lines << Tx{"Total: ", "စုစုပေါင်း: "}.text() + F::mmk(s.value(QStringLiteral("line_total"))) +
                           Tx{" • Paid: ", " • ပေးပြီး: "}.text() + F::mmk(m_data.paidFor(s));
            if (!returnLine.isEmpty())
                r.lines << returnLine;
            r.lines << Tx{"Remaining: ", "ကျန်ငွေ: "}.text() + F::mmk(remaining) + QStringLiteral(" • ") + when;
            const std::optional<QDate> due = CustomerProfileData::dueDateFor(s);
            // A settled sale no longer shows its due date, and a sale without one has nothing to
            // show.
            if (!paid && due)
                r.lines << Tx{"Due ", "သတ်မှတ်ရက် "}.text() + F::date(*due);
        } else {
            r.lines << Tx{"Total: ", "စုစုပေါင်း: "}.text() + F::mmk(s.value(QStringLiteral("line_total"))) +
                           QStringLiteral(" • ") + when;
            if (!returnLine.isEmpty())
                r.lines << returnLine;
        }
        const QString note = profileText(s, "note");
        if (!note.isEmpty())
            r.lines << note;
        r.buttons = {paid ? CardRowButton{QStringLiteral("paid"), Tx{"Paid", "ရှင်းပြီး"}, -1, false, false}
                          : CardRowButton{QStringLiteral("pay"), Tx{"Pay", "ကြွေးဆပ်"}, -1, false, true}};
        return r;
    });
    // Tells a customer who never bought anything apart from a filter that hides everything, as
    // only the second can be helped by clearing filters.
    if (m_data.sales.isEmpty()) {
        m_historyEmpty->setTitle(Tx{"No purchase history yet", "ဝယ်ယူမှု မှတ်တမ်း မရှိသေးပါ"});
        m_historyEmpty->setSubtitle(Tx{"Cash and Credit sales for this customer will appear here",
                                       "ဤဖောက်သည်၏ ငွေသား/ကြွေး အရောင်းများ ဒီနေရာတွင် ပေါ်ပါမည်"});
    } else {
        m_historyEmpty->setTitle(Tx{"No purchases match this filter", "ဤ filter နှင့် ကိုက်ညီသော ဝယ်ယူမှု မရှိပါ"});
        m_historyEmpty->setSubtitle(Tx{"Try clearing the search / status / date filters",
                                       "ရှာဖွေမှု / အခြေအနေ / ရက်စွဲ filter များကို ရှင်းကြည့်ပါ"});
    }
    m_historyStack->setCurrentIndex(m_shown.isEmpty() ? 1 : 0);
    // A stacked widget takes its size hint from its largest page, so the height is fixed to the
    // page in view. Otherwise a short list could leave a gap below it. The list must be fitted
    // first, because the stack then copies its height.
    if (!m_shown.isEmpty())
        profileFitList(m_history, int(m_shown.size()));
    else
        m_historyStack->setFixedHeight(m_historyEmpty->sizeHint().height());
    if (!m_shown.isEmpty())
        m_historyStack->setFixedHeight(m_history->height());
}

// Builds the section anew each time, either as one line of text or as a fresh list, so nothing
// from an earlier load can remain.
void CustomerProfilePage::showPayments()
{
    // takeAt only takes the item out of the layout. The widget belongs to its parent and would
    // stay visible, so both have to be deleted.
    while (QLayoutItem* item = m_paymentsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_data.payments.isEmpty()) {
        auto* none = new QLabel(Tx{"No payment history yet", "ငွေပေးချေမှု မှတ်တမ်း မရှိသေးပါ"}, m_payments);
        none->setObjectName(QStringLiteral("noPayments"));
        none->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryText().name(QColor::HexArgb)));
        m_paymentsLayout->addWidget(none);
        return;
    }
    LazyCardListModel* model = nullptr;
    CardListView* list = profileList(m_payments, "paymentList", &model);
    // One row per receipt, as on the statement: a checkout's payment is held as one entry per
    // sale line.
    const Rows payments = CustomerStatement::paymentRows(m_data.payments);
    // The rows are captured by value because the local list ends with this method while the model
    // goes on asking for cards. The height below also uses the count of these merged rows, not
    // that of m_data.payments.
    model->reset(int(payments.size()), [payments](int n) -> CardRow {
        const Row& p = payments[n];
        // The kind is compared without regard to case, and whatever is not "PAY" is shown as added
        // debt.
        const bool pay = profileText(p, "kind").toUpper() == QLatin1String("PAY");
        CardRow r;
        r.key = n;
        r.title = (pay ? Tx{"Payment", "ပေးချေမှု"} : Tx{"Debt added", "ကြွေးတင်မှု"}).text() + QStringLiteral(" • ") +
                  F::mmk(p.value(QStringLiteral("amount")));
        r.icon = int(pay ? LineIcons::Icon::CheckCircle : LineIcons::Icon::Add);
        r.iconColor = pay ? successColor() : warningColor();
        r.lines << F::dateTime(p.value(QStringLiteral("paid_at")));
        const QString note = profileText(p, "note");
        if (!note.isEmpty())
            r.lines << note;
        return r;
    });
    m_paymentsLayout->addWidget(list);
    profileFitList(list, int(payments.size()));
}

// Reads the customer's data and redraws the page. It may run several times at once; only the load
// started last changes the page.
QCoro::Task<> CustomerProfilePage::loadDetails()
{
    QPointer<CustomerProfilePage> self(this);
    // Takes a number for this load before waiting. If F5 starts load 2 while load 1 is still
    // reading, load 1 is no longer current when it answers, so late old data cannot overwrite
    // newer data.
    const quint64 generation = m_loads.next();
    CustomerProfileLoader::Loaded loaded;
    std::exception_ptr failure;
    try {
        QCoro::Task<CustomerProfileLoader::Loaded> read = CustomerProfileLoader::load(m_openedId);
        loaded = co_await std::move(read);
    } catch (...) {
        // The failure is kept and not reported at once, so that the check below can first drop it
        // when the page is gone or a newer load has started.
        failure = std::current_exception();
    }
    // The page is tested first, because m_loads is a member and must not be touched once the page
    // is destroyed. A load that stops here does not emit loadFinished.
    if (!self || !m_loads.isCurrent(generation))
        co_return;
    // Cleared on failure too, so that a failed first load does not leave the skeleton standing.
    // The page then shows what m_data already held.
    m_loading = false;
    if (!failure) {
        // A customer who can no longer be read keeps the row the page was opened with.
        m_data.setRows(loaded.customer ? *loaded.customer : m_opened, std::move(loaded.sales),
                       std::move(loaded.payments), std::move(loaded.receipts), std::move(loaded.returns));
        m_receipts->setReceipts(m_data.receipts);
    }
    // Runs straight after setRows without waiting in between, so the history model gets its new
    // positions before control returns to the event loop and cards are asked for again.
    showState();
    showCustomer();
    showHistory();
    showPayments();
    if (failure)
        UiGuard::showFailure(this, kProfileLoadError, failure);
    // Emitted after a failure as well, once the page has been redrawn, so a listener must not take
    // it as proof of success.
    emit loadFinished();
}

// The flow gets a function and not a row, so it can ask for the customer as last loaded at the
// time it needs it. Once the page is gone the function gives an empty row and the reload does
// nothing.
QCoro::Task<> CustomerProfilePage::payDebt()
{
    QPointer<CustomerProfilePage> self(this);
    const std::function<Row()> current = [self] { return self ? self->currentCustomer() : Row(); };
    const CreditEntryFlows::Reload reload = [self] {
        if (self)
            self->startLoad();
    };
    QCoro::Task<> flow = CreditEntryFlows::payDebt(this, m_openedId, current, reload);
    co_await std::move(flow);
}

// The amounts are taken from m_data before the flow starts, so they belong to the same load as
// each other. A reload during the flow does not change them; the flow works with the figures the
// user saw when pressing Pay.
QCoro::Task<> CustomerProfilePage::payCreditItem(Row sale)
{
    QPointer<CustomerProfilePage> self(this);
    const double debt = F::asDouble(m_data.customer.value(QStringLiteral("debt")));
    const qint64 remaining = m_data.remainingFor(sale);
    const double paid = m_data.paidFor(sale);
    const double refunded = m_data.refundFor(sale);
    const CreditEntryFlows::Reload reload = [self] {
        if (self)
            self->startLoad();
    };
    QCoro::Task<> flow = CreditEntryFlows::payCreditItem(this, m_openedId, sale, remaining, paid, refunded, debt, reload);
    co_await std::move(flow);
}

// Works like payDebt: the current customer is looked up when the flow asks, and a reload follows
// only if the page still exists.
QCoro::Task<> CustomerProfilePage::editCustomer()
{
    QPointer<CustomerProfilePage> self(this);
    const std::function<Row()> current = [self] { return self ? self->currentCustomer() : Row(); };
    const CustomerRecords::Reload reload = [self] {
        if (self)
            self->startLoad();
    };
    QCoro::Task<> flow = CustomerRecords::editOnProfile(this, m_openedId, current, reload);
    co_await std::move(flow);
}

QCoro::Task<> CustomerProfilePage::deleteCustomer()
{
    QPointer<CustomerProfilePage> self(this);
    // A copy, since a reload may replace m_data.customer while the flow is waiting.
    const Row customer = m_data.customer;
    QCoro::Task<bool> flow = CustomerRecords::deleteRefusingDebt(this, customer, m_openedId, true);
    const bool deleted = co_await std::move(flow);
    // The page asks to be left only after a real deletion. If the flow answers false, it stays
    // open as it was.
    if (deleted && self)
        emit backRequested();
}

// The picker starts from the present range only when both ends are set. Closing it without a
// choice leaves the filter alone; a choice replaces both ends together, so no half-open range
// comes from here.
QCoro::Task<> CustomerProfilePage::pickHistoryDateRange()
{
    QPointer<CustomerProfilePage> self(this);
    std::optional<DateRange> current;
    if (m_filter.first && m_filter.last)
        current = DateRange{*m_filter.first, *m_filter.last};
    // The range offered runs from the start of 2020 to 365 days after today.
    const QDate first(2020, 1, 1);
    const QDate last = QDate::currentDate().addDays(365);
    QCoro::Task<std::optional<DateRange>> asked =
        showDateRangePicker(this, current, first, last, DateRangePickerDialog::Look::Dark);
    const std::optional<DateRange> picked = co_await std::move(asked);
    if (!self || !picked)
        co_return;
    m_filter.first = picked->first;
    m_filter.last = picked->last;
    showHistory();
}

// Resets the filter first and then sets the chips from it, so the widgets follow the defaults of
// HistoryFilter and no second set of defaults is kept here. The date range is dropped too.
void CustomerProfilePage::clearHistoryFilters()
{
    m_filter = CustomerProfileData::HistoryFilter{};
    m_typeChips->setFilter(m_filter.type);
    m_statusChips->setFilter(m_filter.status);
    // Clearing the box would emit textChanged, whose handler draws the history. With the signal
    // held back it is drawn once, at the end.
    const QSignalBlocker block(m_search);
    m_search->clear();
    showHistory();
}

// Exports the sales that pass the present filter, in the order shown. The purchase counts, the
// total spent and the payments still cover everything loaded, so the statement can hold fewer
// sales than its totals count.
QCoro::Task<> CustomerProfilePage::exportPdf()
{
    QPointer<CustomerProfilePage> self(this);
    CustomerStatement::Input input;
    input.customer = m_data.customer;
    // Everything taken from m_data is copied before the first wait. A reload while the shop
    // profile is being read therefore cannot mix figures of two loads in one document.
    for (int index : filteredSalesHistory()) {
        const Row& sale = m_data.sales[index];
        input.sales.push_back(CustomerStatement::Sale{sale, m_data.paidFor(sale), double(m_data.remainingFor(sale)),
                                                      m_data.returnedQtyFor(sale), m_data.refundFor(sale)});
    }
    // The number of sales before filtering, next to the filtered list in input.sales: with 20
    // loaded and 5 shown, this is 20 while the list holds 5.
    input.loadedSales = int(m_data.sales.size());
    input.cashPurchases = m_data.cashPurchaseCount();
    input.creditPurchases = m_data.creditPurchaseCount();
    input.totalSpent = m_data.totalSpent();
    input.payments = m_data.payments;
    QCoro::Task<ShopProfile> reading = ShopProfileService::load();
    const ShopProfile profile = co_await std::move(reading);
    // The page is needed again as the parent for sharing, so the export ends quietly if it was
    // closed during the read.
    if (!self)
        co_return;
    input.shopName = profile.shopName;
    const QByteArray pdf = CustomerStatement::pdf(input);
    QCoro::Task<QString> sharing = ReportShare::sharePdf(this, pdf, CustomerStatement::fileName(input.customer));
    co_await std::move(sharing);
    // Reached only when sharing ended without an exception; an error leaves the coroutine earlier
    // and the signal is not sent.
    if (self)
        emit exportFinished();
}
