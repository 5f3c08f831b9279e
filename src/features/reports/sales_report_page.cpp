/*
 * Shows the sales of a day range as summary cards, takings by payment tender and a card list, and
 * exports the same figures as a PDF. A change to the range or a filter is stored in m_range or
 * m_filter and then launches m_loader, which runs readSales. The step readSales hands back turns
 * the rows into m_figures and m_tenders, and showFigures paints from those members. Language and
 * theme changes repaint from the same members without reading again. The sub-category list is read
 * on its own path, where m_subLoads tells the newest request from older ones.
 */
#include "features/reports/sales_report_page.h"

#include "core/services/shop_profile_service.h"
#include "core/theme/app_colors.h"
#include "documents/report_share.h"
#include "features/reports/sales_line_model.h"
#include "ground/f.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/catalogue/category_service.h"
#include "shop/reports/figure_basis.h"
#include "shop/reports/sales_report_pdf.h"
#include "shop/reports/sales_report_service.h"
#include "widgets/card_list_stack.h"
#include "widgets/card_list_view.h"
#include "widgets/category_fields_row.h"
#include "widgets/count_up_text.h"
#include "widgets/empty_state.h"
#include "widgets/line_icons.h"
#include "widgets/list_page_column.h"
#include "widgets/list_page_frame.h"
#include "widgets/list_page_loader.h"
#include "widgets/quick_range_row.h"
#include "widgets/responsive.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/searchable_select_field.h"
#include "widgets/theme_restyle.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// Used for the loader's failures as well as for those of init and the three pickers, so they all
// read alike to the member.
const Tx kSalesReportError{"Sales report error: ", "အရောင်း အစီရင်ခံစာ အမှား: "};
const Tx kSalesPdfError{"PDF export error: ", "PDF ထုတ်ရာတွင် အမှား: "};

// One summary card: the icon in a tinted circle, the label and the counting value. Its colours
// are set by salesReportStyleCard, again on every theme change.
QWidget* salesReportSummaryCard(bool money, QLabel*& label, CountUpText*& value, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("summaryCard"));
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(10, 8, 12, 8);
    auto* circle = new QLabel(card);
    // The object name is the only link back to this label: salesReportStyleCard finds it by name
    // to set the tint and the icon.
    circle->setObjectName(QStringLiteral("summaryIcon"));
    // A fixed 34-pixel square: with the 17-pixel corner radius set in the style sheet it comes out
    // as a full circle. Change both numbers together.
    circle->setFixedSize(34, 34);
    circle->setAlignment(Qt::AlignCenter);
    h->addWidget(circle);
    auto* v = new QVBoxLayout;
    v->setSpacing(0);
    label = new WrapLabel(card);
    label->setWordWrap(true);
    value = new CountUpText(0, money, card);
    QFont f = value->font();
    f.setBold(true);
    value->setFont(f);
    v->addWidget(label);
    v->addWidget(value);
    h->addLayout(v, 1);
    return card;
}

// The card must come from salesReportSummaryCard, since the icon label is looked up by name and
// used without a check. Colours are written into style sheets and a pixmap as fixed values, so a
// new theme needs the whole function run again.
void salesReportStyleCard(QWidget* card, LineIcons::Icon icon, const QColor& color, QLabel* label, CountUpText* value)
{
    // The selector names the card itself. QLabel derives from QFrame, so a plain QFrame rule would
    // also draw this border and background around the labels inside the card.
    card->setStyleSheet(QStringLiteral("QFrame#summaryCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(cardBg().name(), chipBorder().name(QColor::HexArgb)));
    auto* circle = card->findChild<QLabel*>(QStringLiteral("summaryIcon"));
    const QColor tuned = tunedForCard(color);
    QColor soft = tuned;
    // The circle is the icon's own colour at 15 percent opacity. It has to be written with HexArgb
    // below, because the plain name() of a colour drops the alpha and would give a solid disc that
    // hides the icon.
    soft.setAlphaF(0.15);
    circle->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 17px; border: none; }").arg(soft.name(QColor::HexArgb)));
    circle->setPixmap(LineIcons::pixmap(icon, 18, tuned));
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; border: none; }").arg(secondaryText().name(QColor::HexArgb)));
    value->setStyleSheet(QStringLiteral("QLabel { color: %1; border: none; }").arg(primaryText().name(QColor::HexArgb)));
}

// Goes by the tender's wire code and not by its label, which is display text. A code other than
// the three tested here, including one added later, gets the phone icon.
LineIcons::Icon salesReportTenderIcon(const PaymentTender& tender)
{
    const QString code = tender.wire();
    if (code == QLatin1String("CASH"))
        return LineIcons::Icon::ShoppingBag;
    if (code == QLatin1String("BANK"))
        return LineIcons::Icon::Storefront;
    if (code == QLatin1String("OTHER"))
        return LineIcons::Icon::More;
    return LineIcons::Icon::Phone;
}

// Makes the label without text or style: retranslate fills in the words and restyle the font and
// colour, so a heading made here must be handled in both.
QLabel* salesReportHeading(QWidget* parent, const QString& objectName)
{
    auto* heading = new QLabel(parent);
    heading->setObjectName(objectName);
    return heading;
}

// The order of this table is a contract. The constructor appends to m_summaryCards,
// m_summaryTitles and m_values in this order, and retranslate and showFigures then address them by
// number: 0 quantity, 1 revenue, 2 profit, 3 transactions. Moving an entry means changing those
// places too.
const struct {
    LineIcons::Icon icon;
    QRgb color;
    bool money;
} kSalesReportCards[] = {{LineIcons::Icon::Inventory, qRgb(0x1E, 0x88, 0xE5), false},
                         {LineIcons::Icon::ShoppingBag, qRgb(0x2E, 0x7D, 0x32), true},
                         {LineIcons::Icon::Dashboard, qRgb(0x00, 0x89, 0x7B), true},
                         {LineIcons::Icon::Checklist, qRgb(0xEF, 0x6C, 0x00), false}};

}  // namespace

// Builds the widgets without reading any data; the first read waits for showEvent. The loader's
// steps are set up before several of the widgets they paint exist, which works because they run
// only once a load is launched. Theme and language hooks come last, as restyle and retranslate
// touch nearly every member.
SalesReportPage::SalesReportPage(bool isAdmin, QWidget* parent) : QWidget(parent), m_isAdmin(isAdmin)
{
    setObjectName(QStringLiteral("salesReportPage"));
    const QDate today = QDate::currentDate();
    // Both ends are the same day, so the page opens on a range of one day.
    m_range = DateRange{today, today};

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 8, 8, 4);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setAutoRaise(true);
    m_back->setIconSize(QSize(22, 22));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    m_refresh->setAutoRaise(true);
    m_refresh->setIconSize(QSize(22, 22));
    m_pdf = new QToolButton(this);
    m_pdf->setObjectName(QStringLiteral("pdf"));
    m_pdf->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_pdf->setAutoRaise(true);
    m_pdf->setIconSize(QSize(20, 20));
    // There is nothing to export before a load has brought lines; showFigures turns the button on.
    m_pdf->setEnabled(false);
    header->addWidget(m_back);
    header->addWidget(m_title, 1);
    header->addWidget(m_refresh);
    header->addWidget(m_pdf);
    outer->addLayout(header);

    auto* column = new ListPageColumn(this, QStringLiteral("salesSearch"),
                                      Tx{"Search item/category/subcategory", "ပစ္စည်း/အမျိုးအစား/အမျိုးအစားခွဲ ရှာရန်"});
    m_search = column->search();
    m_rangeButton = column->rangeButton();
    QVBoxLayout* tools = column->tools();
    auto* pickers = new CategoryFieldsRow(this);
    m_categoryField = pickers->category();
    m_subCategoryField = pickers->subCategory();
    tools->addLayout(pickers);
    auto* quick = new QuickRangeRow({QuickRangeRow::Span::today, QuickRangeRow::Span::last7Days, QuickRangeRow::Span::thisMonth}, this);
    // The buttons come in the order of the spans passed above, and retranslate labels them by
    // index, so the two orders must match.
    m_quick = quick->buttons();
    tools->addWidget(quick);

    m_frame = new ListPageFrame({4, false, QMargins(16, 0, 16, 0), 8}, this);
    QWidget* content = m_frame->content();
    QVBoxLayout* col = m_frame->column();
    ListPageLoader::Steps steps;
    steps.read = [this] { return readSales(); };
    steps.started = [this] { showState(); };
    // Runs for a failed load as well. The figures are painted either way, and after a failure they
    // are the ones the members already held, so the message appears over the last good report
    // instead of an empty page.
    steps.landed = [this](const std::exception_ptr& failure) {
        showFigures();
        showState();
        if (failure)
            UiGuard::showFailure(this, kSalesReportError.text(), failure);
    };
    steps.failurePrefix = kSalesReportError;
    m_loader = new ListPageLoader(this, std::move(steps));
    connect(m_loader, &ListPageLoader::finished, this, &SalesReportPage::loadFinished);
    auto* summaryHost = new QWidget(content);
    // Two cards a row: they share the width, and a long label wraps.
    auto* summary = new QGridLayout(summaryHost);
    summary->setContentsMargins(0, 0, 0, 0);
    summary->setSpacing(8);
    summary->setColumnStretch(0, 1);
    summary->setColumnStretch(1, 1);
    for (const auto& c : kSalesReportCards) {
        QLabel* label = nullptr;
        CountUpText* value = nullptr;
        QWidget* card = salesReportSummaryCard(c.money, label, value, summaryHost);
        // Without the profit card the transactions take its place.
        const int at = !m_isAdmin && m_summaryCards.size() == 3 ? 2 : int(m_summaryCards.size());
        // Two columns turn a running number into a cell: 0 and 1 fill the first row, 2 and 3 the
        // second. For a member who is not an admin the fourth card gets 2 instead of 3, which is
        // row 1, column 0: the cell of the hidden profit card.
        summary->addWidget(card, at / 2, at % 2);
        m_summaryCards << card;
        m_summaryTitles << label;
        // The three lists grow together, so one index means the same card in each of them. A size
        // of 3 right after this append marks the card at index 2, the profit.
        m_values << value;
        if (m_values.size() == 3)
            m_profitCard = card;
    }
    // The profit card is made for everyone and only hidden. Leaving it out would shift the
    // transactions to index 2 and break the fixed numbers used elsewhere.
    m_profitCard->setVisible(m_isAdmin);
    col->addWidget(summaryHost);
    // The returns of the range, on their own line: the listed sales less these give the totals.
    m_returnsNote = new WrapLabel(content);
    m_returnsNote->setObjectName(QStringLiteral("returnsNote"));
    m_returnsNote->hide();
    col->addWidget(m_returnsNote);
    m_tenderSection = new QWidget(content);
    m_tenderSection->setObjectName(QStringLiteral("tenderSection"));
    auto* tenderLayout = new QVBoxLayout(m_tenderSection);
    tenderLayout->setContentsMargins(0, 4, 0, 0);
    tenderLayout->setSpacing(4);
    m_tenderHeading = salesReportHeading(m_tenderSection, QStringLiteral("tenderHeading"));
    tenderLayout->addWidget(m_tenderHeading);
    // The rows have a layout of their own so that rebuildTenders can empty it without taking the
    // heading along.
    m_tenderRows = new QVBoxLayout;
    m_tenderRows->setSpacing(2);
    tenderLayout->addLayout(m_tenderRows);
    col->addWidget(m_tenderSection);
    m_historyHeading = salesReportHeading(content, QStringLiteral("historyHeading"));
    col->addWidget(m_historyHeading);
    m_model = new SalesLineModel(this);
    m_listStack = m_frame->addCardList(QStringLiteral("salesLines"), LineIcons::Icon::ShoppingBag, m_model);
    m_list = m_listStack->list();
    m_empty = m_listStack->empty();
    m_frame->place(content);
    column->setBody(m_frame);
    outer->addWidget(capWidthTo(column, 960), 1);

    connect(m_back, &QToolButton::clicked, this, &SalesReportPage::backRequested);
    // Escape does the same as the back button. The page only emits the signal; leaving it is up to
    // whoever listens.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &SalesReportPage::backRequested);
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_loader->launch(); });
    m_loader->reloadOnF5();
    connect(m_pdf, &QToolButton::clicked, this, [this] { UiGuard::launch(this, kSalesPdfError.text(), [this] { return exportPdf(); }); });
    // Every change of the text reads again at once; the newest load alone sets what is shown.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Stored before the launch, and seen by a load already under way too, because readSales
        // applies m_filter at its end and not at its start.
        m_filter.search = text;
        m_loader->launch();
    });
    connect(m_rangeButton, &QPushButton::clicked, this,
            [this] { UiGuard::launch(this, kSalesReportError.text(), [this] { return pickRange(); }); });
    connect(quick, &QuickRangeRow::chosen, this, [this](QuickRangeRow::Span span) { setRange(*QuickRangeRow::rangeOf(span)); });
    m_categoryField->setOnTap([this] { UiGuard::launch(this, kSalesReportError.text(), [this] { return pickCategory(); }); });
    m_subCategoryField->setOnTap(
        [this] { UiGuard::launch(this, kSalesReportError.text(), [this] { return pickSubCategory(); }); });
    Retranslatable::bind(this, [this] { retranslate(); });
    ThemeRestyle::follow(this, [this] { restyle(); });
    // Also leaves the tender section hidden for the start: restyle calls rebuildTenders while
    // m_tenders is still empty.
    restyle();
    showState();
}

// Outdates both kinds of load before the page is taken apart. The loader is a child object, and
// children are deleted only after this body has run, so it can still be called here.
SalesReportPage::~SalesReportPage()
{
    m_loader->invalidate();
    m_subLoads.invalidate();
}

// A widget gets a show event each time it is shown again, for instance after being hidden behind
// another page. m_started limits the focus and the first load to the first one, so coming back
// keeps the figures and the filters as they were.
void SalesReportPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    m_search->setFocus(Qt::OtherFocusReason);
    UiGuard::launch(this, kSalesReportError.text(), [this] { return init(); });
}

// Brings all theme colours up to date. The icons are pixmaps drawn in one colour, so they are
// drawn anew rather than restyled.
void SalesReportPage::restyle()
{
    m_back->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::ArrowBack, 22, primaryText())));
    m_refresh->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Sync, 22, primaryText())));
    m_pdf->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Send, 20, primaryText())));
    const QString text = primaryText().name(QColor::HexArgb);
    m_title->setStyleSheet(QStringLiteral("QLabel { font-size: 20px; font-weight: 700; color: %1; }").arg(text));
    for (QLabel* heading : {m_tenderHeading, m_historyHeading})
        heading->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; font-size: 15px; color: %1; }").arg(text));
    // Cards, titles, values and the table entry belong together by index, as the constructor
    // filled them.
    for (int i = 0; i < m_summaryCards.size(); ++i)
        salesReportStyleCard(m_summaryCards[i], kSalesReportCards[i].icon, QColor(kSalesReportCards[i].color), m_summaryTitles[i],
                             m_values[i]);
    m_returnsNote->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
    // The tender rows carry their colours in their own style sheets, so they are made again.
    rebuildTenders();
}

// Sets every text that depends on the language or on the chosen filters. The category pickers call
// it as well, to put a new choice into its field; it starts no load.
void SalesReportPage::retranslate()
{
    m_title->setText(Tx{"Sales Report", "အရောင်း အစီရင်ခံစာ"});
    m_refresh->setToolTip(Tx{"Refresh", "ပြန်ဖွင့်ရန်"});
    m_pdf->setText(QStringLiteral("PDF"));
    m_pdf->setToolTip(Tx{"Export PDF", "PDF ထုတ်ရန်"});
    m_rangeButton->setText(rangeText());
    // The two filters mark "all" differently: the category holds the special value kAll, the
    // sub-category is an empty optional. Each is turned into words only here, so the translated
    // text never gets into the filter.
    m_categoryField->setValue(m_filter.category == SalesReportFilter::kAll ? Tx{"All Categories", "အမျိုးအစား အားလုံး"}.text()
                                                                          : m_filter.category);
    m_subCategoryField->setValue(m_filter.subCategory ? *m_filter.subCategory
                                                      : Tx{"All Sub Categories", "အမျိုးအစားခွဲ အားလုံး"}.text());
    m_quick[0]->setText(Tx{"Today", "ယနေ့"});
    m_quick[1]->setText(Tx{"Last 7 Days", "နောက်ဆုံး ၇ ရက်"});
    m_quick[2]->setText(Tx{"This Month", "ယခုလ"});
    // Each total says its basis: the quantity is as sold, the money has the returns taken off.
    m_summaryTitles[0]->setText(FigureBasis::labelled(Tx{"Total Qty Sold", "ရောင်းရသည့် အရေအတွက်"},
                                                      FigureBasis::returns(FigureBasis::Returns::before)));
    m_summaryTitles[1]->setText(FigureBasis::labelled(Tx{"Total Revenue", "စုစုပေါင်း ရောင်းရငွေ"},
                                                      FigureBasis::returns(FigureBasis::Returns::after)));
    m_summaryTitles[2]->setText(FigureBasis::labelled(Tx{"Total Profit", "စုစုပေါင်း အမြတ်"},
                                                      FigureBasis::profit(FigureBasis::Returns::after, FigureBasis::Cost::whenSold)));
    m_summaryTitles[3]->setText(Tx{"Transactions", "အရောင်း အကြိမ်ရေ"});
    // The note is put together from translated pieces and amounts, so it is composed anew in the
    // new language.
    showReturnsNote();
    // The takings by payment method are the receipts as rung up, unlike the totals above.
    m_tenderHeading->setText(FigureBasis::labelled(Tx{"By payment method", "ငွေပေးချေမှု နည်းလမ်းအလိုက်"}, FigureBasis::receipts()));
    m_historyHeading->setText(Tx{"Sale History", "အရောင်း မှတ်တမ်း"});
    m_empty->setTitle(Tx{"No sales found", "အရောင်း မတွေ့ပါ"});
    m_empty->setSubtitle(Tx{"Try a different date range or filter", "အခြား ရက်အပိုင်းအခြား သို့မဟုတ် စစ်ထုတ်ချက် ရွေးကြည့်ပါ"});
    // Tender names and sale counts are fixed when a row is made, so the rows are replaced.
    rebuildTenders();
}

// Serves both the range button and the PDF, which therefore word the range alike. If either end is
// not a valid date it gives a prompt instead of half a range.
QString SalesReportPage::rangeText() const
{
    if (!m_range.first.isValid() || !m_range.last.isValid())
        return QStringLiteral("Select date range");
    return F::date(m_range.first) + QStringLiteral(" ~ ") + F::date(m_range.last);
}

void SalesReportPage::showState()
{
    m_frame->showState(m_loader->isLoading());
}

// Paints what m_figures and m_tenders hold and computes nothing itself. It runs after each load
// that lands, failed ones included, so it must cope with the empty figures the page starts with.
void SalesReportPage::showFigures()
{
    m_model->setLines(m_figures.lines, m_isAdmin);
    m_values[0]->setValue(m_figures.quantity);
    m_values[1]->setValue(double(m_figures.revenue));
    m_values[2]->setValue(double(m_figures.profit));
    m_values[3]->setValue(m_figures.transactions());
    showReturnsNote();
    // Without lines the stack is told to show no list, which gives the empty message its place.
    m_listStack->showList(!m_figures.lines.isEmpty());
    // A load can land while an export is running. Without the m_exporting test it would switch the
    // button back on and invite a second export.
    m_pdf->setEnabled(!m_exporting && !m_figures.lines.isEmpty());
    rebuildTenders();
}

// Called when figures land and when the language changes. The note stays hidden as long as nothing
// was returned.
void SalesReportPage::showReturnsNote()
{
    if (!m_returnsNote)
        return;
    // Only an admin sees profit, so a returned profit counts only then. With no revenue returned
    // but a profit of -500, an admin gets the note and another member does not.
    const bool profitReturned = m_isAdmin && m_figures.profitReturned() != 0;
    m_returnsNote->setVisible(m_figures.revenueReturned() != 0 || profitReturned);
    // isHidden asks about this label's own flag. isVisible would also be false while the page
    // around it is not on screen yet, and the text would then be left unset.
    if (m_returnsNote->isHidden())
        return;
    // Returned amounts are held as negative numbers and negated for reading: 50,000 before returns
    // and a stored -3,000 show as 50,000 and 3,000.
    QString text = Tx{"Sales before returns %1 • Returns %2", "ပြန်အမ်းမီ ရောင်းရငွေ %1 • ပြန်အမ်းငွေ %2"}
                       .arg(F::mmk(double(m_figures.revenueBeforeReturns)), F::mmk(double(-m_figures.revenueReturned())));
    if (profitReturned)
        text += QStringLiteral(" • ") + Tx{"Profit returned %1", "ပြန်အမ်းသည့် အမြတ် %1"}.arg(F::mmk(double(-m_figures.profitReturned()))).text();
    text += QLatin1Char('\n') + Tx{"Revenue and profit above are after returns; the quantity and the list are the sales before returns.",
                                   "အထက်ပါ ရောင်းရငွေနှင့် အမြတ်သည် ပြန်အမ်းပြီးနောက် ဖြစ်ပြီး အရေအတွက်နှင့် စာရင်းသည် ပြန်အမ်းမီ အရောင်းများ ဖြစ်သည်။"}.text();
    m_returnsNote->setText(text);
}

// Throws all rows away and makes them again from m_tenders, which lets new figures, a new language
// and a new theme share one path.
void SalesReportPage::rebuildTenders()
{
    // takeAt hands over the layout item but not its widget, so both are deleted. The widget goes
    // first, as it can be reached only through the item.
    while (QLayoutItem* item = m_tenderRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // One tender alone tells nothing a total does not.
    m_tenderSection->setVisible(m_tenders.size() >= 2);
    // Leaves only after the old rows are cleared, so going from three tenders to one keeps no
    // stale row behind.
    if (m_tenders.size() < 2)
        return;
    for (const TenderTotal& t : m_tenders) {
        auto* row = new QFrame(m_tenderSection);
        row->setObjectName(QStringLiteral("tenderRow"));
        row->setStyleSheet(QStringLiteral("QFrame#tenderRow { background: %1; border-radius: 10px; }").arg(cardBg().name(QColor::HexArgb)));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(10, 6, 12, 6);
        auto* icon = new QLabel(row);
        icon->setPixmap(LineIcons::pixmap(salesReportTenderIcon(t.tender), 18, accentColor()));
        auto* name = new QLabel(t.tender.label(), row);
        name->setObjectName(QStringLiteral("tenderName"));
        name->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(primaryText().name(QColor::HexArgb)));
        // The count follows the digits setting in both languages, as the amount beside it does.
        const Tx counted = t.count == 1 ? Tx{"%1 sale", "အရောင်း %1 ခု"} : Tx{"%1 sales", "အရောင်း %1 ခု"};
        auto* count = new QLabel(counted.arg(F::numOnly(t.count)), row);
        count->setObjectName(QStringLiteral("tenderCount"));
        count->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
        auto* amount = new QLabel(F::mmk(t.amount), row);
        amount->setObjectName(QStringLiteral("tenderAmount"));
        amount->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 700; }").arg(primaryText().name(QColor::HexArgb)));
        h->addWidget(icon);
        h->addWidget(name);
        h->addWidget(count);
        // Takes up the spare width, which pushes the amount to the right edge while the name and
        // count stay together on the left.
        h->addStretch(1);
        h->addWidget(amount);
        m_tenderRows->addWidget(row);
    }
}

// Reads the picker lists first, then the sales. loadMeta keeps its own failures, so the sales are
// still read when the categories could not be.
QCoro::Task<> SalesReportPage::init()
{
    QPointer<SalesReportPage> self(this);
    co_await loadMeta();
    if (!self)
        co_return;
    co_await loadSales();
}

// Fills the lists the two pickers offer. A failure is reported without a message to the member,
// and metaLoaded is emitted in both cases, so the signal means the attempt has ended, not that it
// succeeded.
QCoro::Task<> SalesReportPage::loadMeta()
{
    QPointer<SalesReportPage> self(this);
    // Taken before the first wait. If the member picks a category meanwhile, reloadSubCategories
    // takes a newer number and the sub-categories read here no longer count.
    const quint64 g = m_subLoads.next();
    try {
        CategoryService service;
        QCoro::Task<QStringList> readCategories = service.loadCategories();
        const QStringList categories = co_await std::move(readCategories);
        QCoro::Task<QStringList> readSubs = service.loadSubcategories(QJsonValue(m_filter.category));
        const QStringList subs = co_await std::move(readSubs);
        if (!self)
            co_return;
        // The category list does not depend on the filter, so it is kept even when the
        // sub-categories beside it are out of date.
        m_categories = categories;
        if (m_subLoads.isCurrent(g))
            m_subCategories = subs;
    } catch (...) {
        UiGuard::report(QStringLiteral("salesReport.loadMeta"), std::current_exception());
    }
    if (self)
        emit metaLoaded();
}

// Reads the sub-categories of the category chosen at the time of the call. Unlike loadMeta it
// catches nothing: a failed read goes on to the caller.
QCoro::Task<> SalesReportPage::reloadSubCategories()
{
    QPointer<SalesReportPage> self(this);
    const quint64 g = m_subLoads.next();
    const QString category = m_filter.category;
    CategoryService service;
    QCoro::Task<QStringList> read = service.loadSubcategories(QJsonValue(category));
    const QStringList subs = co_await std::move(read);
    // An earlier pick whose list ends late sets nothing.
    if (self && m_subLoads.isCurrent(g))
        m_subCategories = subs;
}

bool SalesReportPage::isLoading() const { return m_loader->isLoading(); }

QCoro::Task<> SalesReportPage::loadSales() { return m_loader->load(); }

// Works in two stages: the reading waits here, but the members are changed only by the function
// handed back to the loader. A load that has been overtaken can thus be dropped without having
// touched the page. The range is fixed when the read starts, the filters when the result is
// applied.
QCoro::Task<ListPageLoader::Apply> SalesReportPage::readSales()
{
    QCoro::Task<SalesReportRead> reading = SalesReportService::read(m_range.first, m_range.last);
    const SalesReportRead read = co_await std::move(reading);
    // The rows are captured by value because this coroutine's own locals may be gone by the time
    // the function runs.
    ListPageLoader::Apply apply = [this, read] {
        // The filters as they stand now that the pages are in; an amount past whole kyat fails
        // the load instead of standing as a figure.
        m_figures = SalesReportFigureMath::compute(read.saleRows, read.returns, m_filter);
        // Comes after the compute step on purpose: if that throws, neither member has changed, and
        // the tenders still belong to the figures shown beside them.
        m_tenders = read.tenders;
    };
    co_return apply;
}

// The one way to change the range, used by the quick buttons, the picker and the setters below.
// The button shows the new range at once, while the figures stay those of the old one until the
// load lands. Setting the same range again reads again.
void SalesReportPage::setRange(const DateRange& range)
{
    m_range = range;
    m_rangeButton->setText(rangeText());
    m_loader->launch();
}

void SalesReportPage::setToday() { setRange(*QuickRangeRow::rangeOf(QuickRangeRow::Span::today)); }

void SalesReportPage::setLast7Days() { setRange(*QuickRangeRow::rangeOf(QuickRangeRow::Span::last7Days)); }

void SalesReportPage::setThisMonth() { setRange(*QuickRangeRow::rangeOf(QuickRangeRow::Span::thisMonth)); }

// The calendar runs from 1 January five years back to 1 January of next year: during 2030 that is
// 2025-01-01 to 2031-01-01. Closing it without a choice leaves the range and the figures alone.
QCoro::Task<> SalesReportPage::pickRange()
{
    QPointer<SalesReportPage> self(this);
    const int year = QDate::currentDate().year();
    const std::optional<DateRange> initial = m_range;
    const std::optional<DateRange> chosen =
        co_await showDateRangePicker(this, initial, QDate(year - 5, 1, 1), QDate(year + 1, 1, 1));
    if (self && chosen)
        setRange(*chosen);
}

// Changes the filter, then the sub-category list, then the figures, in that order, so the list
// already fits the category when the new load starts.
QCoro::Task<> SalesReportPage::pickCategory()
{
    QPointer<SalesReportPage> self(this);
    // The sheet is given no current text for "all", so kAll is translated to an empty optional
    // here and back again below.
    const std::optional<QString> current =
        m_filter.category == SalesReportFilter::kAll ? std::nullopt : std::optional<QString>(m_filter.category);
    QCoro::Task<SearchableChoice> choosing =
        chooseTextInSearchableSheet(this, current, m_categories, Tx::same("Choose Category"), Tx::same("All Categories"));
    const SearchableChoice choice = co_await std::move(choosing);
    if (!self || choice.kind == SearchableChoice::Kind::dismissed)
        co_return;
    // Dismissal is dealt with above, so a result that is not a pick means the "All Categories"
    // entry.
    const QString next = choice.kind == SearchableChoice::Kind::picked ? choice.value.toString() : SalesReportFilter::kAll;
    if (next == m_filter.category)
        co_return;
    m_filter.category = next;
    // A sub-category belongs to its category. Keeping the old one would filter the new category by
    // a name from another list.
    m_filter.subCategory.reset();
    // Shows the new category at once. Until the next step ends, m_subCategories still holds the
    // list of the previous category.
    retranslate();
    co_await reloadSubCategories();
    if (!self)
        co_return;
    retranslate();
    m_loader->launch();
}

// Offers the list last read for the chosen category. An empty optional stands for all
// sub-categories, both on the way into the sheet and in the filter.
QCoro::Task<> SalesReportPage::pickSubCategory()
{
    QPointer<SalesReportPage> self(this);
    QCoro::Task<SearchableChoice> choosing = chooseTextInSearchableSheet(this, m_filter.subCategory, m_subCategories,
                                                                         Tx::same("Choose Sub Category"), Tx::same("All Sub Categories"));
    const SearchableChoice choice = co_await std::move(choosing);
    if (!self || choice.kind == SearchableChoice::Kind::dismissed)
        co_return;
    const std::optional<QString> next =
        choice.kind == SearchableChoice::Kind::picked ? std::optional<QString>(choice.value.toString()) : std::nullopt;
    // Two empty optionals compare equal, so choosing "all" again when it is already set starts no
    // load.
    if (next == m_filter.subCategory)
        co_return;
    m_filter.subCategory = next;
    retranslate();
    m_loader->launch();
}

// Takes a copy of the figures before the first wait, then reads the shop profile, builds the PDF
// and shares it. The early test also covers direct calls that do not come from the button.
QCoro::Task<> SalesReportPage::exportPdf()
{
    if (m_exporting || m_figures.lines.isEmpty())
        co_return;
    QPointer<SalesReportPage> self(this);
    // What the screen shows now; a load that ends meanwhile does not change this export.
    SalesReportPdfInput input;
    input.lines = m_figures.lines;
    input.revenue = m_figures.revenue;
    input.profit = m_figures.profit;
    input.quantity = m_figures.quantity;
    input.revenueReturned = m_figures.revenueReturned();
    input.profitReturned = m_figures.profitReturned();
    input.rangeText = rangeText();
    input.category = m_filter.category;
    input.subCategory = m_filter.subCategory;
    input.isAdmin = m_isAdmin;
    // Blocks a second export until this one ends. showFigures respects it too, so the flag and the
    // button have to be set before the first wait.
    m_exporting = true;
    m_pdf->setEnabled(false);
    // The button comes back on however the export ends.
    const auto done = qScopeGuard([self] {
        // The guard also runs when the page was deleted during a wait, which is why it holds its
        // own QPointer instead of this.
        if (!self)
            return;
        self->m_exporting = false;
        // Goes by the lines as they are now, not as exported: a load that landed meanwhile may
        // have left none.
        self->m_pdf->setEnabled(!self->m_figures.lines.isEmpty());
    });
    QCoro::Task<ShopProfile> loading = ShopProfileService::load();
    const ShopProfile profile = co_await std::move(loading);
    if (!self)
        co_return;
    input.shopName = profile.shopName;
    // The time the document is built, which can be later than the click, since the profile is read
    // in between.
    input.printedAt = QDateTime::currentDateTime();
    const QByteArray pdf = SalesReportPdf::build(input);
    QCoro::Task<QString> sharing = ReportShare::sharePdf(this, pdf, SalesReportPdf::kFileName);
    co_await std::move(sharing);
    // Reached only when sharing came back without an exception; a failed export ends before it and
    // is reported by the launcher.
    if (self)
        emit pdfExported();
}
