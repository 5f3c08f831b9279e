/*
 * Turns a loaded report state into the stack of cards that the page shows. The constructor makes
 * the outer column and the chart card but leaves that card out of the column; rebuild empties the
 * column, creates fresh figure cards, refills the chart card and puts it back, then appends the
 * ranked lists and the month comparison. The file-local helpers each build one piece, a ranked
 * card or a comparison row. The state is only read, and the admin flag decides whether profit is
 * shown. Texts and colours are fixed when a card is built, so a change of language or theme needs
 * another rebuild.
 */
#include "features/reports/advanced_report_figures_pane.h"

#include "core/theme/app_colors.h"
#include "features/reports/advanced_report_chart.h"
#include "features/reports/advanced_report_figure_card.h"
#include "features/reports/advanced_report_rank_list.h"
#include "features/reports/advanced_report_state.h"
#include "features/reports/advanced_report_style.h"
#include "ground/f.h"
#include "shop/reports/figure_basis.h"
#include "l10n/tx.h"
#include "widgets/line_icon_view.h"
#include "widgets/line_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Makes a titled card whose body is either the ranked list or a note saying there is nothing to
// rank. The two bodies carry different object names, so a lookup by name tells which one was
// built. The card is returned outside any layout; the caller places it.
QWidget* advReportRankCard(QWidget* parent, const QString& objectName, LineIcons::Icon icon, const QString& title, const QString& emptyText,
                           const QColor& color, QList<AdvancedReportRankList::Entry> entries)
{
    QFrame* card = AdvancedReportStyle::card(parent, objectName);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(10);
    col->addWidget(LineIconView::before(icon, AdvancedReportStyle::title(title, card)));
    if (entries.isEmpty()) {
        QLabel* empty = AdvancedReportStyle::note(emptyText, card);
        empty->setObjectName(QStringLiteral("emptyText"));
        col->addWidget(empty);
    } else {
        // The entries are empty after this move, so the test for an empty list has to come first.
        // The parameter is a copy, and the caller's own list is not touched.
        auto* list = new AdvancedReportRankList(std::move(entries), color, card);
        list->setObjectName(QStringLiteral("rankList"));
        col->addWidget(list);
    }
    return card;
}

// Builds one line of the month comparison: arrow on the left, label over both amounts in the
// middle, change on the right. Both amounts go unrounded to comparisonUp and changeText, so
// direction and percentage start from the same two numbers.
QWidget* advReportComparisonRow(QWidget* parent, const QString& objectName, const QString& label, double current, double last)
{
    auto* row = new QWidget(parent);
    row->setObjectName(objectName);
    // One decision drives the arrow, its colour, the colour of the change text and the "up"
    // property, so these cannot contradict each other within a row.
    const bool up = AdvancedReportFigures::comparisonUp(current, last);
    const QColor color = up ? successColor() : dangerColor();
    // Lets code that finds the row by its object name read the direction without looking at the
    // arrow or the colour.
    row->setProperty("up", up);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(10);
    auto* icon = new QLabel(up ? QStringLiteral("↗") : QStringLiteral("↘"), row);
    icon->setObjectName(QStringLiteral("trend"));
    // Size and weight go through the font and only the colour through the style sheet. The font is
    // copied, changed and set back, because font() gives no way to alter it in place.
    QFont iconFont = icon->font();
    iconFont.setPixelSize(22);
    iconFont.setBold(true);
    icon->setFont(iconFont);
    icon->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name()));
    h->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(label, row);
    QFont nf = name->font();
    nf.setBold(true);
    name->setFont(nf);
    name->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AdvancedReportStyle::hex(primaryText())));
    texts->addWidget(name);
    QLabel* detail = AdvancedReportStyle::note(
        Tx{"This: ", "ယခု: "}.text() + F::mmk(current) + Tx{"  •  Last: ", "  •  ယခင်: "}.text() + F::mmk(last), row);
    detail->setObjectName(QStringLiteral("detail"));
    texts->addWidget(detail);
    // The stretch of 1 gives all spare width to the texts, which pushes the change to the right
    // edge.
    h->addLayout(texts, 1);
    auto* change = new QLabel(AdvancedReportFigures::changeText(current, last), row);
    change->setObjectName(QStringLiteral("change"));
    QFont cf = change->font();
    cf.setBold(true);
    change->setFont(cf);
    change->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name()));
    h->addWidget(change);
    return row;
}

}  // namespace

// Creates only what outlives a rebuild. The chart card's labels start empty and uncoloured, and
// the card has no place in the column yet, so the pane needs one rebuild before it is fit to show.
AdvancedReportFiguresPane::AdvancedReportFiguresPane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("figures"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);

    m_chartCard = AdvancedReportStyle::card(this, QStringLiteral("chartCard"));
    auto* chartCol = new QVBoxLayout(m_chartCard);
    chartCol->setContentsMargins(14, 12, 14, 12);
    chartCol->setSpacing(4);
    m_chartTitle = AdvancedReportStyle::title(QString(), m_chartCard);
    m_chartNote = AdvancedReportStyle::note(QString(), m_chartCard);
    m_noChart = new QLabel(m_chartCard);
    m_noChart->setObjectName(QStringLiteral("noChartData"));
    m_noChart->setAlignment(Qt::AlignCenter);
    // The same height as the chart below, so that swapping placeholder and chart does not make the
    // card jump.
    m_noChart->setFixedHeight(210);
    m_chart = new _AdvancedReportChart(m_chartCard);
    m_chart->setFixedHeight(210);
    chartCol->addWidget(m_chartTitle);
    chartCol->addWidget(m_chartNote);
    chartCol->addWidget(m_noChart);
    chartCol->addWidget(m_chart);
}

// Redraws everything from the state. The order of the addWidget calls is the order on screen, so a
// new card belongs at the point where it should appear. The page also calls this from retranslate,
// so it must not count on a load having just finished.
void AdvancedReportFiguresPane::rebuild(const AdvancedReportState& state, bool admin)
{
    // takeAt hands over the layout item but not the widget in it, so each is disposed of
    // separately. For the chart card only the item is deleted; the card stays a child of the pane
    // and is added again further down.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* w = item->widget(); w && w != m_chartCard) {
            // deleteLater takes effect only once control is back in the event loop. Hiding and
            // detaching the old card first takes it off the screen at once and keeps a search by
            // object name from finding it beside its replacement, which bears the same name.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // Sets two cards side by side at equal width. The row becomes the parent of both, so the next
    // rebuild removes them by deleting the row alone.
    auto cardRow = [this](QWidget* a, QWidget* b) {
        auto* row = new QWidget(this);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        a->setParent(row);
        b->setParent(row);
        h->addWidget(a, 1);
        h->addWidget(b, 1);
        m_layout->addWidget(row);
    };
    // Creates the card with the pane as a temporary parent; cardRow then moves it into its row. A
    // card made here and not passed on would stay in the pane outside any layout.
    auto figure = [this](const char* name, LineIcons::Icon icon, const QColor& color, const Tx& label, const QString& value,
                         const Tx& basis = Tx{}) {
        auto* card = new AdvancedReportFigureCard(icon, color, label.text(), value, this, basis.text());
        card->setObjectName(QString::fromLatin1(name));
        return card;
    };
    const Tx revenueWord{"Revenue", "ရောင်းရငွေ"};
    const Tx profitWord{"Profit", "အမြတ်"};
    const Tx qtyWord{"Qty", "အရေအတွက်"};
    // Revenue and profit have the returns taken off; the quantity is as sold; the profit stands
    // on the items' purchase prices as they are today.
    const Tx after = FigureBasis::returns(FigureBasis::Returns::after);
    const Tx before = FigureBasis::returns(FigureBasis::Returns::before);
    const Tx profitBasis = FigureBasis::profit(FigureBasis::Returns::after, FigureBasis::Cost::today);
    QWidget* revenueCard = figure("figureRevenue", LineIcons::Icon::Cart, accentColor(), revenueWord, F::mmk(state.revenue()), after);
    // The admin gets two rows, revenue with profit and margin with quantity; others get one row,
    // revenue with quantity. For them the profit and margin cards are not merely hidden but never
    // created.
    if (admin) {
        cardRow(revenueCard, figure("figureProfit", LineIcons::Icon::CheckCircle, successColor(), profitWord, F::mmk(state.profit()),
                                    profitBasis));
        // The margin is worked out from the same profit and revenue that the cards above show, and
        // it carries the profit's basis because it depends on the same purchase prices.
        cardRow(figure("figureMargin", LineIcons::Icon::Dashboard, warningColor(), Tx{"Profit Margin", "အမြတ် ရာခိုင်နှုန်း"},
                       AdvancedReportFigures::percentText(AdvancedReportFigures::margin(state.profit(), state.revenue())), profitBasis),
                figure("figureQty", LineIcons::Icon::Inventory, QColor(0x1E, 0x88, 0xE5), qtyWord, F::numOnly(state.qty()), before));
    } else {
        cardRow(revenueCard,
                figure("figureQty", LineIcons::Icon::Inventory, QColor(0x1E, 0x88, 0xE5), qtyWord, F::numOnly(state.qty()), before));
    }

    // The daily chart: kept across rebuilds, so that its bars grow only when the days change.
    m_chartTitle->setText(Tx{"📊 Daily Revenue / Profit", "📊 နေ့စဉ် ရောင်းရငွေ / အမြတ်"});
    // Unlike the other cards this one is not made anew, so its texts and colours must all be set
    // again here; otherwise it would keep the former language and theme.
    m_chartTitle->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AdvancedReportStyle::hex(primaryText())));
    m_chartNote->setText(Tx{"Selected date range chart", "ရွေးထားသော ရက်အပိုင်းအခြား ဇယား"});
    m_chartNote->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(AdvancedReportStyle::hex(secondaryText())));
    m_noChart->setText(Tx{"No chart data", "ဇယား ဒေတာ မရှိပါ"});
    m_noChart->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AdvancedReportStyle::hex(secondaryText())));
    // The selector names the card because QLabel is itself a QFrame: a plain QFrame rule would
    // also give the labels inside a background and rounded corners.
    m_chartCard->setStyleSheet(QStringLiteral("QFrame#chartCard { background: %1; border-radius: 16px; }").arg(AdvancedReportStyle::hex(cardBg())));
    const QList<AdvancedReportFigures::DailyPoint>& dailyPoints = state.dailyPoints();
    // Exactly one of the placeholder and the chart is visible, decided by the same test.
    m_noChart->setVisible(dailyPoints.isEmpty());
    m_chart->setVisible(!dailyPoints.isEmpty());
    // Also called with an empty list, so that the hidden chart is not left with the days of the
    // former range.
    m_chart->setPoints(dailyPoints, admin);
    m_chartCard->show();
    // addWidget appends, so the card lands below the figure cards just added.
    m_layout->addWidget(m_chartCard);

    // The ranked lists; their texts are English only.
    QList<AdvancedReportRankList::Entry> sellers;
    // Entries keep the order in which the state gives them; nothing is sorted here. The plain
    // number in each entry is the quantity for a seller but the total for a customer.
    for (const AdvancedReportFigures::BestSeller& b : state.bestSellers())
        sellers.append({b.name, AdvancedReportFigures::bestSellerQtyText(b), b.qty, AdvancedReportFigures::bestSellerRevenueText(b)});
    m_layout->addWidget(advReportRankCard(this, QStringLiteral("bestSellersCard"), LineIcons::Icon::TrendingUp, QStringLiteral("Best Sellers"),
                                          QStringLiteral("No sales in this range."), warningColor(), sellers));
    QList<AdvancedReportRankList::Entry> customers;
    // A customer without a name is shown as "-" so that the line is not left blank. The last text
    // stays empty, as customers have no second amount.
    for (const AdvancedReportFigures::TopCustomer& c : state.topCustomers())
        customers.append({c.name.isEmpty() ? QStringLiteral("-") : c.name, AdvancedReportFigures::topCustomerText(c), c.total, QString()});
    m_layout->addWidget(advReportRankCard(this, QStringLiteral("topCustomersCard"), LineIcons::Icon::Trophy, QStringLiteral("Top Customers"),
                                          QStringLiteral("No customer-linked sales in this range."), accentColor(), customers));

    // This fiscal month against the last, never filtered.
    QFrame* compare = AdvancedReportStyle::card(this, QStringLiteral("comparisonCard"));
    auto* compareCol = new QVBoxLayout(compare);
    compareCol->setContentsMargins(14, 12, 14, 12);
    compareCol->setSpacing(4);
    compareCol->addWidget(
        LineIconView::before(LineIcons::Icon::Calendar, AdvancedReportStyle::title(Tx{"This Month vs Last Month", "ယခုလ နှင့် ပြီးခဲ့သောလ"}, compare)));
    // The dashboard compares the same months by another rule: each card names its own.
    QLabel* rule = AdvancedReportStyle::note(FigureBasis::monthChangeRule(FigureBasis::FromNothing::zero), compare);
    rule->setObjectName(QStringLiteral("compareRule"));
    compareCol->addWidget(rule);
    // The page reads the two months without a category, so under a filter this card covers more
    // than the cards above it. The note appears only then.
    if (state.filterActive()) {
        QLabel* note = AdvancedReportStyle::note(Tx{"All categories — not affected by the filter", "အမျိုးအစား အားလုံး — စစ်ထုတ်မှုကြောင့် မပြောင်းပါ"}, compare);
        note->setObjectName(QStringLiteral("filterNote"));
        compareCol->addWidget(note);
    }
    compareCol->addWidget(advReportComparisonRow(compare, QStringLiteral("compareRevenue"), revenueWord, state.periodRevenue(), state.previousRevenue()));
    // With nothing last month there is no change to measure: the row shows +0.0%, where the
    // dashboard counts the same month as +100%. Say which it is.
    if (std::abs(state.previousRevenue()) < 0.001) {
        QLabel* none = AdvancedReportStyle::note(Tx{"No sales last month, so no change is measured (+0.0%). Amounts are after returns.",
                                                    "ပြီးခဲ့သောလတွင် အရောင်း မရှိ၍ ပြောင်းလဲမှု မတိုင်းပါ (+0.0%)။ ပမာဏများသည် ပြန်အမ်းပြီးနောက် ဖြစ်သည်။"},
                                                 compare);
        none->setObjectName(QStringLiteral("noLastMonth"));
        compareCol->addWidget(none);
    }
    // A comparison row has no separate line for a basis, so the profit's basis is worked into its
    // label. Like the profit card, the row is built for the admin only.
    if (admin)
        compareCol->addWidget(advReportComparisonRow(compare, QStringLiteral("compareProfit"), FigureBasis::labelled(profitWord, profitBasis),
                                                     state.periodProfit(), state.previousProfit()));
    m_layout->addWidget(compare);
}
