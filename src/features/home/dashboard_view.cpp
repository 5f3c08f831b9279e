/*
 * Shows the dashboard as a stack of three pages: a skeleton, a failure page and the scrolling
 * figures. The constructor builds the lasting widgets, retranslate gives them words and colours,
 * and refresh reads the state of DashboardLoad after its changed signal and picks the page.
 * Charts, insights, rankings and lists are thrown away and built again when their data differ from
 * what is shown, while the five metric cards stay and are updated in place. m_shown, m_showedCost
 * and m_shownPeriod remember what the current widgets were built from.
 */
#include "features/home/dashboard_view.h"

#include "core/theme/app_colors.h"
#include "data/connectivity_service.h"
#include "features/home/dashboard_bar_chart.h"
#include "features/home/dashboard_chart_card.h"
#include "features/home/dashboard_line_chart.h"
#include "features/home/dashboard_load.h"
#include "features/home/dashboard_rank_chart.h"
#include "features/home/dashboard_tap_card.h"
#include "ground/f.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/dashboard/dashboard_figures.h"
#include "shop/reports/figure_basis.h"
#include "widgets/count_up_text.h"
#include "widgets/line_icon_view.h"
#include "widgets/line_icons.h"
#include "widgets/premium_card.h"
#include "widgets/skeleton_dashboard.h"
#include "widgets/theme_restyle.h"
#include "widgets/wrap_label.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kDashViewWideFrom = 650;  // wider than this: four metric columns
constexpr int kDashViewGap = 14;
// A minimum, not a fixed height: a metric card may grow beyond it.
constexpr int kDashViewCardHeight = 158;

const Tx kDashViewPeriodLabels[] = {Tx{"Today", "ယနေ့"}, Tx{"Week", "အပတ်"}, Tx{"Month", "လ"}};
// Runs parallel to the labels above, index by index. These words are the period keys passed to
// DashboardLoad and compared with its state, and they also form the object names, so they stay
// untranslated.
const char* const kDashViewPeriods[] = {"Today", "Week", "Month"};

// Writes the alpha along with the colour, so translucent fills survive in a style sheet: opaque
// F97316 becomes "#fff97316".
QString dashViewCss(const QColor& c) { return c.name(QColor::HexArgb); }

// The css must end with a semicolon because the background declaration follows it inside the same
// rule. A label made without a parent gets one when its layout is put into a widget.
QLabel* dashViewLabel(const QString& css, QWidget* parent = nullptr)
{
    QLabel* label = new WrapLabel(parent);
    label->setStyleSheet(QStringLiteral("QLabel { %1 background: transparent; }").arg(css));
    return label;
}

// A metric's figure at its full size, or smaller until it fits its card: a long amount in a
// narrow window shows whole rather than cut.
void dashViewFitValue(CountUpText* value)
{
    const QString text = value->isMoney() ? F::mmk(value->value()) : F::numOnly(value->value());
    const int room = value->contentsRect().width();
    QFont font = value->font();
    // Matches the weight 900 in the style sheet below, so the measured width is that of the text
    // as drawn.
    font.setWeight(QFont::Black);
    int px = 22;
    // Sizes 22 down to 13 are measured, and 12 is taken unmeasured as the floor. If the text needs
    // 132 at 22, 126 at 21 and 120 at 20, a room of 120 stops the loop at 20. A room of 1 or less
    // means the card has no real width yet, and the full size stays.
    for (; px > 12 && room > 1; --px) {
        font.setPixelSize(px);
        if (QFontMetrics(font).horizontalAdvance(text) <= room)
            break;
    }
    value->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2px; font-weight: 900; background: transparent; }")
                             .arg(dashViewCss(primaryText()))
                             .arg(px));
}

}  // namespace

// Builds the widgets that last as long as the view and leaves most texts blank for retranslate.
// The view keeps load as a plain pointer and uses it from button handlers, so load must stay valid
// while the view is in use.
DashboardView::DashboardView(DashboardLoad* load, Actions actions, QWidget* parent)
    : QWidget(parent), m_load(load), m_actions(std::move(actions)), m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("dashboardView"));
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_skeleton = new SkeletonDashboard(this);
    m_skeleton->setObjectName(QStringLiteral("dashboardSkeleton"));

    m_failure = new QWidget(this);
    m_failure->setObjectName(QStringLiteral("dashboardFailure"));
    auto* failureLayout = new QVBoxLayout(m_failure);
    failureLayout->addStretch();
    auto* cloud = new QLabel(m_failure);
    cloud->setObjectName(QStringLiteral("failureIcon"));
    cloud->setAlignment(Qt::AlignCenter);
    m_failureText = new QLabel(m_failure);
    m_failureText->setObjectName(QStringLiteral("failureText"));
    m_failureText->setAlignment(Qt::AlignCenter);
    m_failureText->setProperty("role", QStringLiteral("subtitle"));
    m_retry = new QPushButton(m_failure);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_retry->setProperty("kind", "primary");
    m_retry->setCursor(Qt::PointingHandCursor);
    failureLayout->addWidget(cloud);
    failureLayout->addWidget(m_failureText);
    failureLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    failureLayout->addStretch();
    // The click does not switch the page itself: that happens in refresh, once the load reports a
    // change.
    connect(m_retry, &QPushButton::clicked, this, [this] { m_load->startLoad(false); });

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("dashboardScroll"));
    // The content follows the width of the viewport. As the horizontal bar is off, whatever
    // refused to shrink would be out of reach, which is why the labels below wrap or accept a tiny
    // width.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("dashboardFigures"));
    // The scroll area takes ownership of the content, so it is created without a parent.
    m_scroll->setWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(kDashViewGap);

    // 1. The sync pill, right-aligned.
    m_pill = new QWidget(m_content);
    m_pill->setObjectName(QStringLiteral("syncPill"));
    auto* pillColumn = new QVBoxLayout(m_pill);
    pillColumn->setContentsMargins(12, 6, 12, 6);
    pillColumn->setSpacing(4);
    auto* pillRow = new QHBoxLayout;
    pillRow->setSpacing(6);
    m_pillIcon = new QLabel(m_pill);
    m_pillText = dashViewLabel(QStringLiteral("font-weight: 700;"), m_pill);
    m_pillText->setObjectName(QStringLiteral("syncPillText"));
    m_pillPercent = dashViewLabel(QStringLiteral("font-weight: 600;"), m_pill);
    m_pillPercent->setObjectName(QStringLiteral("syncPillPercent"));
    pillRow->addWidget(m_pillIcon);
    pillRow->addWidget(m_pillText);
    pillRow->addWidget(m_pillPercent);
    m_pillBar = new QProgressBar(m_pill);
    m_pillBar->setObjectName(QStringLiteral("syncPillBar"));
    // The same scale as the whole percent that updatePill computes.
    m_pillBar->setRange(0, 100);
    m_pillBar->setTextVisible(false);
    m_pillBar->setFixedHeight(5);
    pillColumn->addLayout(pillRow);
    pillColumn->addWidget(m_pillBar);
    auto* pillLine = new QHBoxLayout;
    pillLine->addStretch();
    pillLine->addWidget(m_pill);
    column->addLayout(pillLine);

    // 2. The metric cards.
    m_metricHost = new QWidget(m_content);
    m_metricGrid = new QGridLayout(m_metricHost);
    m_metricGrid->setContentsMargins(0, 0, 0, 0);
    m_metricGrid->setSpacing(kDashViewGap);
    // The index of a card is its identity: 0 stock value, 1 today's sales, 2 today's profit, 3 low
    // stock, 4 supplier debt. updateMetrics fills them from a table in this order, and the tap
    // actions below use the fixed indexes 3 and 4. The cards start without an action, so the first
    // three stay plain.
    for (int i = 0; i < 5; ++i) {
        Metric m;
        m.card = new DashboardTapCard({}, m_metricHost);
        m.card->setObjectName(QStringLiteral("metricCard%1").arg(i));
        // 158 high, taller only when a figure's basis needs a second line (Myanmar at four
        // columns): the words are never cut.
        m.card->setMinimumHeight(kDashViewCardHeight);
        auto* inner = new QVBoxLayout(m.card);
        inner->setContentsMargins(14, 14, 14, 14);
        inner->setSpacing(6);
        auto* top = new QHBoxLayout;
        m.icon = new QLabel(m.card);
        m.icon->setFixedSize(40, 40);
        m.icon->setAlignment(Qt::AlignCenter);
        m.badge = new QLabel(m.card);
        m.badge->setObjectName(QStringLiteral("metricBadge"));
        top->addWidget(m.icon);
        top->addStretch();
        top->addWidget(m.badge, 0, Qt::AlignTop);
        m.label = new WrapLabel(m.card);
        m.label->setObjectName(QStringLiteral("metricLabel"));
        // One line: a label longer than the card is cut at the card's edge.
        m.label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m.label->setMinimumWidth(1);
        // The low-stock card shows a number of items, so it is written without a currency.
        m.money = i != 3;
        m.value = new CountUpText(0, m.money, m.card);
        m.value->setObjectName(QStringLiteral("metricValue"));
        // The width of the text is ignored, otherwise a long amount would widen its grid column.
        // dashViewFitValue shrinks the font to the width the card really gets.
        m.value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m.value->setMinimumWidth(1);
        // What a sales figure counts, in a few words under it (empty for the others).
        m.basis = new WrapLabel(m.card);
        m.basis->setObjectName(QStringLiteral("metricBasis"));
        m.basis->setWordWrap(true);  // two short lines at most, in the room the stretch leaves
        m.basis->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m.basis->setMinimumWidth(1);
        inner->addLayout(top);
        // Spare height goes here, which keeps the icon row at the top and the texts together at
        // the bottom.
        inner->addStretch();
        inner->addWidget(m.label);
        inner->addWidget(m.value);
        inner->addWidget(m.basis);
        m_metrics << m;
    }
    // The action is looked up in m_actions at the time of the tap, and one that is not set makes
    // the tap do nothing.
    m_metrics[3].card->setOnTap([this] {
        if (m_actions.openLowStock)
            m_actions.openLowStock();
    });
    m_metrics[4].card->setOnTap([this] {
        if (m_actions.openSupplierCredit)
            m_actions.openSupplierCredit();
    });
    column->addWidget(m_metricHost);

    // 3., 4. The charts.
    m_charts = new QVBoxLayout;
    m_charts->setSpacing(kDashViewGap);
    column->addLayout(m_charts);

    // 5. - 7. Smart analytics.
    m_analyticsHeading = heading(QString());
    column->addWidget(LineIconView::before(LineIcons::Icon::Insights, m_analyticsHeading));
    m_insights = new QVBoxLayout;
    m_insights->setSpacing(10);
    column->addLayout(m_insights);

    // 8., 9. Best sellers with the period toggle.
    auto* bestRow = new QHBoxLayout;
    m_bestHeading = heading(QString());
    bestRow->addWidget(LineIconView::before(LineIcons::Icon::TrendingUp, m_bestHeading), 1);
    auto* toggle = new QWidget(m_content);
    toggle->setObjectName(QStringLiteral("bestSellerPeriodToggle"));
    auto* toggleRow = new QHBoxLayout(toggle);
    toggleRow->setContentsMargins(3, 3, 3, 3);
    toggleRow->setSpacing(2);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(toggle);
        b->setObjectName(QStringLiteral("period%1").arg(QString::fromLatin1(kDashViewPeriods[i])));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        const QString period = QString::fromLatin1(kDashViewPeriods[i]);
        // A click just asks the load for another period. rebuildRanking colours the chosen button
        // from the period in the load's state, once refresh sees that it differs from
        // m_shownPeriod.
        connect(b, &QPushButton::clicked, this, [this, period] { m_load->setBestSellerPeriod(period); });
        toggleRow->addWidget(b);
        m_periodButtons << b;
    }
    bestRow->addWidget(toggle);
    column->addLayout(bestRow);
    m_ranking = new QVBoxLayout;
    column->addLayout(m_ranking);

    // 10. Top customers.
    m_customersHeading = heading(QString());
    column->addWidget(LineIconView::before(LineIcons::Icon::Trophy, m_customersHeading));
    m_customers = new QVBoxLayout;
    m_customers->setSpacing(8);
    column->addLayout(m_customers);

    // 11. Dead stock.
    m_deadHeading = heading(QString());
    column->addWidget(LineIconView::before(LineIcons::Icon::Warning, m_deadHeading));
    m_dead = new QVBoxLayout;
    m_dead->setSpacing(8);
    column->addLayout(m_dead);

    // 12. The low-stock card.
    m_lowStockCard = new DashboardTapCard([this] {
        if (m_actions.openLowStock)
            m_actions.openLowStock();
    }, m_content);
    m_lowStockCard->setObjectName(QStringLiteral("lowStockCard"));
    auto* lowRow = new QHBoxLayout(m_lowStockCard);
    lowRow->setContentsMargins(16, 14, 16, 14);
    m_lowStockIcon = new QLabel(m_lowStockCard);
    m_lowStockTitle = new WrapLabel(m_lowStockCard);
    m_lowStockTitle->setObjectName(QStringLiteral("lowStockTitle"));
    m_lowStockTitle->setWordWrap(true);
    m_lowStockCount = new QLabel(m_lowStockCard);
    m_lowStockCount->setObjectName(QStringLiteral("lowStockCount"));
    m_lowStockArrow = new QLabel(m_lowStockCard);
    lowRow->addWidget(m_lowStockIcon);
    lowRow->addWidget(m_lowStockTitle, 1);
    lowRow->addWidget(m_lowStockCount);
    lowRow->addWidget(m_lowStockArrow);
    column->addWidget(m_lowStockCard);
    // Takes the height left over in a tall window, so the sections keep their own height and stay
    // at the top.
    column->addStretch();

    // The first page added to a QStackedLayout becomes the current one, so the skeleton shows
    // until refresh decides otherwise.
    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(m_failure);
    m_stack->addWidget(m_scroll);

    connect(m_load, &DashboardLoad::changed, this, &DashboardView::refresh);
    Retranslatable::bind(this, [this] { retranslate(); });
    // A new theme takes the same path as a new language because the colours are written into style
    // sheets and pixmaps, which do not follow the palette by themselves.
    ThemeRestyle::follow(this, [this] { retranslate(); });
}

// Derived from the page on top, so there is no second record of the mode that could drift from
// what is shown.
QString DashboardView::mode() const
{
    if (m_stack->currentWidget() == m_skeleton)
        return QStringLiteral("loading");
    if (m_stack->currentWidget() == m_failure)
        return QStringLiteral("failed");
    return QStringLiteral("figures");
}

QWidget* DashboardView::figures() const { return m_content; }

// Asks isHidden rather than isVisible: a card counts as shown unless it was hidden itself, even
// while another page covers it. This list, metricBases and metricValues skip the same cards, so
// equal positions in them belong to the same card.
QStringList DashboardView::metricLabels() const
{
    QStringList labels;
    for (const Metric& m : m_metrics) {
        if (!m.card->isHidden())
            labels << m.label->text();
    }
    return labels;
}

QStringList DashboardView::metricBases() const
{
    QStringList bases;
    for (const Metric& m : m_metrics) {
        if (!m.card->isHidden())
            bases << m.basis->text();
    }
    return bases;
}

QList<CountUpText*> DashboardView::metricValues() const
{
    QList<CountUpText*> values;
    for (const Metric& m : m_metrics) {
        if (!m.card->isHidden())
            values << m.value;
    }
    return values;
}

// The index counts hidden cards too, unlike positions in the lists above. Without the right to see
// costs, today's sales are at 0 in metricLabels but still at 1 here.
DashboardTapCard* DashboardView::metricCard(int index) const { return m_metrics.value(index).card; }

// Tells what the last rebuild did, not what the current rights would allow.
bool DashboardView::showsProfitChart() const { return m_showedCost && m_shown.has_value(); }

QString DashboardView::pillText() const { return m_pillText->text(); }

// Walks the layout rather than a separate list, so it sees just the current rows. Widgets that are
// not a DashboardTapCard fail the cast and are passed over.
QList<DashboardTapCard*> DashboardView::customerRows() const
{
    QList<DashboardTapCard*> rows;
    for (int i = 0; i < m_customers->count(); ++i) {
        if (auto* card = qobject_cast<DashboardTapCard*>(m_customers->itemAt(i)->widget()))
            rows << card;
    }
    return rows;
}

// One decimal, with a plus sign above zero: 12.34 gives "+12.3%" and -5 gives "-5.0%". A tiny loss
// such as -0.04 would be written as "-0.0", so its sign is dropped and it reads "0.0%".
QString DashboardView::growthText(double growth)
{
    const QString number = QString::number(growth, 'f', 1);
    return (growth > 0 ? QStringLiteral("+") : QString()) + (number == u"-0.0" ? QStringLiteral("0.0") : number) +
           QLatin1Char('%');
}

QColor DashboardView::growthColor(double growth)
{
    if (growth > 0)
        return successColor();
    if (growth == 0)
        return warningColor();
    return dangerColor();
}

// Empty for an invalid period and for one that starts on the 1st, where the calendar month needs
// no explaining. A period from 25 March whose last date is 24 April gives "03/25 - 04/24".
QString DashboardView::cycleRangeText(const FiscalPeriod& period)
{
    if (!period.start.isValid() || period.start.date().day() == 1)
        return {};
    return period.start.date().toString(QStringLiteral("MM/dd")) + QStringLiteral(" - ") +
           period.lastDate().toString(QStringLiteral("MM/dd"));
}

void DashboardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Once the cards have their new widths.
    QTimer::singleShot(0, this, [this] {
        // The zero timer runs after the pending layout work, when contentsRect has the new width.
        // With the view as its context the call is dropped if the view is deleted first.
        for (const Metric& m : m_metrics)
            dashViewFitValue(m.value);
    });
    // 650 still gives two columns and 651 gives four. The cards are placed again only when the
    // number changes, not at each step of a drag.
    const int columns = width() > kDashViewWideFrom ? 4 : 2;
    if (columns != m_columns) {
        m_columns = columns;
        placeMetrics();
    }
}

// Writes the fixed texts and colours, then forgets what is shown so that refresh builds the rest
// anew. It serves language and theme changes alike, so whatever takes its words or colours once at
// creation must be renewed from here or from refresh.
void DashboardView::retranslate()
{
    m_failureText->setText(Tx{"Failed to load dashboard", "ဒက်ရှ်ဘုတ် ဖွင့်၍ မရပါ"});
    m_retry->setText(Tx{"Retry", "ထပ်စမ်းမည်"});
    // The icon has no member of its own and is found by the object name given in the constructor.
    if (auto* icon = m_failure->findChild<QLabel*>(QStringLiteral("failureIcon")))
        icon->setPixmap(LineIcons::pixmap(LineIcons::Icon::CloudOff, 56, dangerColor(), devicePixelRatioF()));
    for (int i = 0; i < 3; ++i)
        m_periodButtons[i]->setText(kDashViewPeriodLabels[i]);
    m_analyticsHeading->setText(Tx{"Smart Analytics", "စမတ် ခွဲခြမ်းစိတ်ဖြာမှု"});
    m_bestHeading->setText(Tx{"Best Sellers (after returns)", "အရောင်းရဆုံး (ပြန်အမ်းပြီးနောက်)"});
    m_customersHeading->setText(Tx{"Top Customers (this month, after returns)", "ထိပ်တန်း ဖောက်သည်များ (ဤလ၊ ပြန်အမ်းပြီးနောက်)"});
    m_deadHeading->setText(Tx{"Dead Stock (No sales last 30 days)", "မရောင်းရသော ကုန် (ရက် ၃၀ အတွင်း အရောင်းမရှိ)"});
    m_lowStockTitle->setText(Tx{"Low Stock Items", "ကုန်နည်းနေသော ပစ္စည်းများ"});
    const QString headingCss = QStringLiteral("QLabel { color: %1; font-size: 18px; font-weight: 800; }").arg(dashViewCss(primaryText()));
    for (QLabel* h : {m_analyticsHeading, m_bestHeading, m_customersHeading, m_deadHeading})
        h->setStyleSheet(headingCss);
    m_lowStockTitle->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 16px; font-weight: 700; }").arg(dashViewCss(primaryText())));
    m_lowStockCount->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 28px; font-weight: 900; }").arg(dashViewCss(dangerColor())));
    m_lowStockIcon->setPixmap(LineIcons::pixmap(LineIcons::Icon::ErrorOutline, 28, warningColor(), devicePixelRatioF()));
    m_lowStockArrow->setPixmap(LineIcons::pixmap(LineIcons::Icon::ChevronRight, 22, secondaryText(), devicePixelRatioF()));
    m_lowStockCard->setTint(dangerColor());
    // The selector names the object, so the background stays on the pill and does not spread to
    // the labels and the bar inside it.
    m_pill->setStyleSheet(QStringLiteral("QWidget#syncPill { background: %1; border-radius: 14px; }").arg(dashViewCss(cardBg())));
    m_content->setStyleSheet(QStringLiteral("QWidget#dashboardFigures { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea#dashboardScroll { background: transparent; }"));
    // Everything drawn from the figures takes the new texts and colours.
    m_shown.reset();
    // Makes updateMetrics count each figure up from 0 again, even where label and value are
    // unchanged.
    for (Metric& m : m_metrics)
        m.counted = false;
    // Must come after the resets above: with m_shown empty, refresh rebuilds even though the stats
    // are equal. While a load runs or after a failure it builds nothing, and the rebuild waits for
    // the next stats.
    refresh();
}

QLabel* DashboardView::heading(const QString& text) const
{
    QLabel* label = new WrapLabel(text, m_content);
    label->setObjectName(QStringLiteral("dashboardHeading"));
    label->setWordWrap(true);
    return label;
}

// Empties a layout for refilling. takeAt hands over the item, which is deleted here, while its
// widget goes through deleteLater because a rebuild may be running inside a handler of that very
// widget. Nested layouts are not emptied, so the slots may hold nothing but widgets.
void DashboardView::clearLayout(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

QWidget* DashboardView::emptyCard(const QString& text) const
{
    auto* label = dashViewLabel(QStringLiteral("color: %1;").arg(dashViewCss(secondaryText())));
    label->setText(text);
    label->setWordWrap(true);
    auto* card = new PremiumCard(label);
    card->setMargin(QMargins(0, 0, 0, 0));
    card->setObjectName(QStringLiteral("emptyCard"));
    return card;
}

// monthIcon picks nothing but the object name; the icon and its colour follow from growth. The
// texts are fixed at creation, so new figures need a new card.
QWidget* DashboardView::insightCard(const QString& title, double now, double before, double growth, bool monthIcon,
                                    const QString& caption)
{
    auto* card = new DashboardTapCard;
    card->setObjectName(monthIcon ? QStringLiteral("monthInsight") : QStringLiteral("weekInsight"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    const QColor tone = growthColor(growth);
    // A climbing line at 0 or more, a falling one below, in the growth's colour.
    auto* icon = new LineIconView(growth >= 0 ? LineIcons::Icon::TrendingUp : LineIcons::Icon::TrendingDown, 30,
                                  [growth] { return growthColor(growth); });
    icon->setObjectName(QStringLiteral("insightIcon"));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = dashViewLabel(QStringLiteral("color: %1; font-weight: 700; font-size: 15px;").arg(dashViewCss(primaryText())));
    titleLabel->setText(title);
    titleLabel->setWordWrap(true);
    titleLabel->setObjectName(QStringLiteral("insightTitle"));
    auto* figures = dashViewLabel(QStringLiteral("color: %1;").arg(dashViewCss(secondaryText())));
    figures->setObjectName(QStringLiteral("insightFigures"));
    figures->setText(Tx{"%1 vs %2 (after returns)", "%1 နှင့် %2 (ပြန်အမ်းပြီးနောက်)"}.arg(F::mmk(now), F::mmk(before)));
    figures->setWordWrap(true);
    texts->addWidget(titleLabel);
    texts->addWidget(figures);
    // Without a caption no label is made, so no blank line stays under the figures.
    if (!caption.isEmpty()) {
        auto* cycle = dashViewLabel(QStringLiteral("color: %1; font-size: 12px;").arg(dashViewCss(secondaryText())));
        cycle->setObjectName(QStringLiteral("insightCycle"));
        cycle->setText(caption);
        texts->addWidget(cycle);
    }
    auto* growthLabel = dashViewLabel(QStringLiteral("color: %1; font-size: 18px; font-weight: 800;").arg(dashViewCss(tone)));
    growthLabel->setObjectName(QStringLiteral("insightGrowth"));
    growthLabel->setText(growthText(growth));
    row->addWidget(icon);
    row->addLayout(texts, 1);
    row->addWidget(growthLabel);
    return card;
}

// Chooses the page and does the least rebuilding that fits. A running load wins over everything,
// so figures already there give way to the skeleton during a reload. When nothing is loading,
// missing stats mean the failure page.
void DashboardView::refresh()
{
    const DashboardLoad::State& st = m_load->state();
    updatePill();
    if (st.loading) {
        m_stack->setCurrentWidget(m_skeleton);
        return;
    }
    if (!st.stats) {
        m_stack->setCurrentWidget(m_failure);
        return;
    }
    m_stack->setCurrentWidget(m_scroll);
    // A missing callback counts as no right to see costs.
    const bool cost = m_actions.canSeeCost && m_actions.canSeeCost();
    // Stats are compared by value, so a change signal that brings equal figures leaves the lists
    // alone. The right to see costs is compared too, because it decides whether the profit chart
    // exists.
    if (!m_shown || *m_shown != *st.stats || cost != m_showedCost) {
        // Set before the rebuild because rebuildFigures reads m_showedCost.
        m_showedCost = cost;
        m_shown = *st.stats;
        rebuildFigures(*st.stats);
    } else if (m_shownPeriod != st.bestSellerPeriod) {
        // The stats are the same and another period was chosen, so the charts, insights and lists
        // can stay. In the branch above rebuildFigures calls this itself.
        rebuildRanking();
    }
    // Runs on every refresh that shows figures, since the cards also depend on supplier rights and
    // on being online, which can change while the stats stay equal.
    updateMetrics(*st.stats);
}

// Maps the pill state to a text, an icon and one tone that colours text, percent, bar and icon
// alike. A new state needs its own case here, otherwise the text of the previous one stays.
void DashboardView::updatePill()
{
    const DashboardLoad::State& st = m_load->state();
    const DashboardSyncPill::State state = m_load->pillState();
    QColor tone;
    LineIcons::Icon icon = LineIcons::Icon::CheckCircle;
    switch (state) {
    case DashboardSyncPill::State::offline:
        tone = dangerColor();
        icon = LineIcons::Icon::CloudOff;
        m_pillText->setText(Tx{"Offline", "အော့ဖ်လိုင်း"});
        break;
    case DashboardSyncPill::State::syncing:
        tone = warningColor();
        icon = LineIcons::Icon::Sync;
        m_pillText->setText(Tx{"Syncing...", "Sync လုပ်နေသည်..."});
        break;
    case DashboardSyncPill::State::notSynced:
        // Writes of this shop wait on the device (or failed): the pending rows' own words.
        tone = warningColor();
        icon = LineIcons::Icon::CloudUpload;
        m_pillText->setText(Tx{"Not synced", "မပို့ရသေး"});
        break;
    case DashboardSyncPill::State::synced:
        tone = successColor();
        icon = LineIcons::Icon::CheckCircle;
        m_pillText->setText(Tx{"Synced", "Sync ပြီးပါပြီ"});
        break;
    }
    const bool busy = state == DashboardSyncPill::State::syncing;
    // Clamped first, then rounded: 0.456 gives 46, and a progress of 1.2 gives 100 rather than
    // 120.
    const int percent = int(std::lround(std::clamp(st.progress, 0.0, 1.0) * 100));
    // The bar and the percent appear during a sync and are hidden in the other three states,
    // though their values are set in each case.
    m_pillBar->setVisible(busy);
    m_pillPercent->setVisible(busy);
    m_pillBar->setValue(percent);
    m_pillPercent->setText(F::numOnly(percent) + QLatin1Char('%'));
    m_pillIcon->setPixmap(LineIcons::pixmap(icon, 18, tone, devicePixelRatioF()));
    m_pillText->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 700; background: transparent; }").arg(dashViewCss(tone)));
    m_pillPercent->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(dashViewCss(tone)));
    m_pillBar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                            "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                                 .arg(dashViewCss(statusFill(tone)), dashViewCss(tone)));
}

// Updates the five lasting cards in place: rights decide which are shown, and the state of the
// local copy decides whether a figure or a waiting text stands in them. The grid is laid out again
// only if the set of shown cards changed.
void DashboardView::updateMetrics(const DashboardStats& s)
{
    const bool cost = m_actions.canSeeCost && m_actions.canSeeCost();  // the stock value and the profit
    // Without the callback a default StaffAccess answers the questions below.
    const StaffAccess access = m_actions.shellAccess ? m_actions.shellAccess() : StaffAccess{};
    const bool supplier = access.isAdmin() || access.canViewSupplierCredit();
    struct Spec {
        Tx badge;
        Tx label;
        double value;
        bool shown;
        QColor color;
        LineIcons::Icon icon;
        Tx basis;
    };
    // The order must match the card indexes set up in the constructor: entry 3 has to be the
    // count, because that card was made without a currency, and entries 3 and 4 carry the tap
    // actions.
    const Spec specs[5] = {
        {Tx{"Inventory", "ကုန်လက်ကျန်"}, Tx{"Total Assets", "စုစုပေါင်း ပိုင်ဆိုင်မှု"}, s.stockValue, cost,
         accentColor(), LineIcons::Icon::Inventory, Tx{}},
        {Tx{"Today", "ယနေ့"}, Tx{"Today Sales", "ယနေ့ ရောင်းရငွေ"}, s.todaySales, true, successColor(), LineIcons::Icon::Cart,
         FigureBasis::returns(FigureBasis::Returns::after)},
        {Tx{"Net", "အသားတင်"}, Tx{"Today Profit", "ယနေ့ အမြတ်"}, s.todayNetProfit, cost, tunedForCard(QColor(0x63, 0x66, 0xF1)),
         LineIcons::Icon::Dashboard, FigureBasis::netProfitToday()},
        {Tx{"Need restock", "ပြန်ဖြည့်ရန်"}, Tx{"Low Stock", "ကုန်နည်းနေသည်"}, double(s.lowStockCount), true, warningColor(),
         LineIcons::Icon::ErrorOutline, Tx{}},
        {Tx{"Outstanding", "ပေးရန်ကျန်"}, Tx{"Supplier Debt", "ပေးသွင်းသူ အကြွေး"}, s.supplierDebt, supplier, dangerColor(),
         LineIcons::Icon::People, Tx{}},
    };
    // The first run has to place the cards even if none of them changes its visibility.
    bool placementChanged = !m_metricsPlaced;
    m_metricsPlaced = true;
    for (int i = 0; i < 5; ++i) {
        Metric& m = m_metrics[i];
        const Spec& spec = specs[i];
        // Equal values mean a change is coming: a hidden card that should be shown, or a shown
        // card that should be hidden. It has to be asked before setVisible makes the two agree.
        if (m.card->isHidden() == spec.shown)
            placementChanged = true;
        m.card->setVisible(spec.shown);
        m.card->setTint(spec.color);
        m.icon->setPixmap(LineIcons::pixmap(spec.icon, 22, spec.color, devicePixelRatioF()));
        m.icon->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 20px; }").arg(dashViewCss(statusFill(spec.color))));
        m.badge->setText(spec.badge);
        m.badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 2px 8px; "
                                              "font-size: 11px; font-weight: 700; }")
                                   .arg(dashViewCss(spec.color), dashViewCss(statusFill(spec.color))));
        const QString label = spec.label;
        m.label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 600; background: transparent; }").arg(dashViewCss(secondaryText())));
        m.label->setText(label);
        // The label may be cut at the edge of a narrow card, and the tooltip still gives it whole.
        m.label->setToolTip(label);
        // A stock value counted from a local copy still filling is no figure yet: a loading
        // sign stands in its place until the whole stock is counted. Offline nothing more will
        // come until the server answers, and the card says so. Figures read from a copy that
        // has never been filled whole are none of them shown: each card says so.
        const bool partialCopy = !s.copyWhole;
        // A copy that is not whole blocks all five cards, while an unfinished stock count blocks
        // just the first. With a whole copy and stockValueWhole false, card 0 shows the waiting
        // text and the other four keep their figures.
        const bool counting = partialCopy || (i == 0 && !s.stockValueWhole);
        m.value->setVisible(!counting);
        // "Counting" is promised only when online with a whole copy. Offline, or with a partial
        // copy, the text names the server as what is missing.
        const Tx waiting = ConnectivityService::isOnline() && !partialCopy
                               ? Tx{"Counting the whole stock…", "ကုန်လက်ကျန် အားလုံးကို တွက်နေဆဲ…"}
                               : Tx{"Needs the server: this device's copy is not complete yet",
                                    "server လိုအပ်သည်: ဤစက်ထဲရှိ မိတ္တူ မပြည့်စုံသေးပါ"};
        const QString basis = counting ? waiting.text() : spec.basis.text();
        m.basis->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 11px; background: transparent; }").arg(dashViewCss(secondaryText())));
        m.basis->setText(basis);
        m.basis->setToolTip(basis);
        m.basis->setVisible(!basis.isEmpty());
        // The count starts from 0 again whenever the label or the value changes.
        if (!m.counted || m.shownLabel != label || m.shownValue != spec.value) {
            // Label and value are remembered so that the next refresh with the same figure does
            // not play the count again.
            m.counted = true;
            m.shownLabel = label;
            m.shownValue = spec.value;
            m.value->restart(spec.value);
        }
        // Fitted after the restart, so the size goes with the new value. This also renews the text
        // colour, which sits in the same style sheet.
        dashViewFitValue(m.value);
    }
    // Done after the loop, when the visibility of all five cards is settled; placing them earlier
    // would work with old states.
    if (placementChanged)
        placeMetrics();
}

// Puts the shown cards into the grid without holes. removeWidget takes a card out of the grid but
// does not delete it, so hidden cards wait under their host. With four columns and five shown
// cards the last one has at = 4 and lands in row 1, column 0; with two columns the third card
// starts row 1.
void DashboardView::placeMetrics()
{
    for (const Metric& m : m_metrics)
        m_metricGrid->removeWidget(m.card);
    int at = 0;
    for (const Metric& m : m_metrics) {
        if (m.card->isHidden())
            continue;
        m_metricGrid->addWidget(m.card, at / m_columns, at % m_columns);
        ++at;
    }
    // Goes over all four possible columns so that those no longer used drop back to 0. After a
    // change from four to two, columns 2 and 3 would otherwise keep claiming half of the width.
    for (int c = 0; c < 4; ++c)
        m_metricGrid->setColumnStretch(c, c < m_columns ? 1 : 0);
}

// Replaces everything below the metric cards that depends on the stats. Each section empties its
// slot before filling it, so calling this again does not double the rows. refresh must have set
// m_showedCost first.
void DashboardView::rebuildFigures(const DashboardStats& s)
{
    clearLayout(m_charts);
    const QColor revenue = tunedForCard(QColor(0x3B, 0x82, 0xF6));
    m_charts->addWidget(new DashboardChartCard(Tx{"7-Day Revenue Trend", "၇ ရက် ရောင်းရငွေ အခြေအနေ"},
                                               Tx{"Daily sales chart", "နေ့စဉ် အရောင်း ဇယား"}, revenue,
                                               new DashboardBarChart(s.trend7d, revenue)));
    // Without the right to see costs the chart is not created at all, so a change of that right
    // needs a full rebuild.
    if (m_showedCost) {
        const QColor profit = successColor();
        m_charts->addWidget(new DashboardChartCard(Tx{"Monthly Profit Trend", "လစဉ် အမြတ် အခြေအနေ"},
                                                   FigureBasis::labelled(Tx{"Monthly profit chart", "လစဉ် အမြတ် ဇယား"},
                                                                         FigureBasis::profit(FigureBasis::Returns::after,
                                                                                             FigureBasis::Cost::whenSold)),
                                                   profit,
                                                   new DashboardLineChart(s.profitTrend, profit)));
    }

    clearLayout(m_insights);
    // With nothing in the earlier span the growth counts as +100% (the advanced report shows the
    // same month as +0.0%): the card says so. Amounts are after returns.
    // With nothing in either span the growth is a plain 0.0% and there is nothing to explain.
    const auto nothingBefore = [](double now, double before, const Tx& words) {
        return DashboardFigures::growthFromNothing(now, before) ? words.text() : QString();
    };
    m_insights->addWidget(insightCard(Tx{"This Week vs Last Week", "ဤအပတ် နှင့် ပြီးခဲ့သောအပတ်"}, s.rev7d, s.revPrev7d,
                                      s.weekGrowth, false,
                                      nothingBefore(s.rev7d, s.revPrev7d, Tx{"No sales last week: counted as +100%",
                                                                             "ပြီးခဲ့သောအပတ်တွင် အရောင်း မရှိ၍ +100% ဟု ယူသည်"})));
    const QString range = cycleRangeText(s.currentPeriod);
    // One or two lines: the cycle is named only when it does not start on the 1st, and the
    // comparison rule is always there.
    QStringList monthCaption;
    if (!range.isEmpty())
        monthCaption << Tx{"Cycle: ", "ကာလ: "}.text() + range;
    // The advanced report compares the same months by another rule: each card names its own.
    monthCaption << FigureBasis::monthChangeRule(FigureBasis::FromNothing::hundred).text();
    m_insights->addWidget(insightCard(Tx{"This Month vs Last Month", "ဤလ နှင့် ပြီးခဲ့သောလ"}, s.revPeriod, s.revPrevPeriod,
                                      s.monthGrowth, true, monthCaption.join(QLatin1Char('\n'))));

    // The best sellers come from the same stats, so they are renewed along with the rest, button
    // colours included.
    rebuildRanking();

    clearLayout(m_customers);
    if (s.topCustomers.isEmpty())
        m_customers->addWidget(emptyCard(Tx{"No customer sales yet this month.", "ဤလတွင် ဖောက်သည် အရောင်း မရှိသေးပါ။"}));
    for (const TopCustomer& c : s.topCustomers) {
        // Holds just the id and the name, and the handler below keeps its own copy. A tap comes
        // long after this loop, when the reference c is gone.
        const Row row{{QStringLiteral("id"), c.id}, {QStringLiteral("name"), c.name}};
        auto* card = new DashboardTapCard([this, row] {
            if (m_actions.openCustomer)
                m_actions.openCustomer(row);
        });
        card->setObjectName(QStringLiteral("topCustomerRow"));
        auto* line = new QHBoxLayout(card);
        line->setContentsMargins(14, 10, 14, 10);
        line->setSpacing(12);
        auto* trophy = dashViewLabel(QStringLiteral("font-size: 20px;"));
        trophy->setText(QStringLiteral("🏆"));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = dashViewLabel(QStringLiteral("color: %1; font-weight: 700;").arg(dashViewCss(primaryText())));
        name->setObjectName(QStringLiteral("customerName"));
        name->setText(c.name);
        name->setWordWrap(true);
        auto* count = dashViewLabel(QStringLiteral("color: %1; font-size: 12px;").arg(dashViewCss(secondaryText())));
        count->setText(F::numOnly(c.count) + Tx{" purchase(s)", " ကြိမ် ဝယ်ယူ"}.text());
        texts->addWidget(name);
        texts->addWidget(count);
        auto* total = dashViewLabel(QStringLiteral("color: %1; font-weight: 800;").arg(dashViewCss(accentColor())));
        total->setObjectName(QStringLiteral("customerTotal"));
        total->setText(F::mmk(c.total));
        line->addWidget(trophy);
        line->addLayout(texts, 1);
        line->addWidget(total);
        m_customers->addWidget(card);
    }

    clearLayout(m_dead);
    if (s.deadStock.isEmpty())
        m_dead->addWidget(emptyCard(Tx{"No dead stock found.", "မရောင်းရသော ကုန် မတွေ့ပါ။"}));
    for (const DeadStockItem& d : s.deadStock) {
        // Made without an action, so the row is a plain card with no pointing hand and takes no
        // focus.
        auto* card = new DashboardTapCard;
        card->setObjectName(QStringLiteral("deadStockRow"));
        auto* line = new QHBoxLayout(card);
        line->setContentsMargins(14, 10, 14, 10);
        line->setSpacing(12);
        const QString danger = QStringLiteral("color: %1; font-weight: 700;").arg(dashViewCss(dangerColor()));
        auto* glass = dashViewLabel(QStringLiteral("font-size: 18px;"));
        glass->setText(QStringLiteral("⏳"));
        auto* name = dashViewLabel(danger);
        name->setText(d.name);
        name->setWordWrap(true);
        auto* qty = dashViewLabel(danger);
        qty->setText(Tx{"Stock ", "လက်ကျန် "}.text() + F::numOnly(d.qty));
        line->addWidget(glass);
        line->addWidget(name, 1);
        line->addWidget(qty);
        m_dead->addWidget(card);
    }

    m_lowStockCount->setText(F::numOnly(s.lowStockCount));
}

// Brings the period buttons and the best-seller card in line with the load's state. It reads that
// state itself, so rebuildFigures and refresh can both call it without arguments.
void DashboardView::rebuildRanking()
{
    const DashboardLoad::State& st = m_load->state();
    // Recorded here so that the next refresh sees the period as shown and does not rebuild again.
    m_shownPeriod = st.bestSellerPeriod;
    for (int i = 0; i < 3; ++i) {
        const bool chosen = m_shownPeriod == QLatin1String(kDashViewPeriods[i]);
        m_periodButtons[i]->setChecked(chosen);
        // The colours depend on the comparison with the shown period, not on a checked style, so
        // they have to be written for all three buttons each time.
        m_periodButtons[i]->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px; padding: 5px 12px; "
                           "font-weight: 700; }")
                .arg(dashViewCss(chosen ? accentColor() : chipBg()), dashViewCss(chosen ? onAccent() : primaryText())));
    }
    clearLayout(m_ranking);
    if (!st.stats)
        return;
    // A new chart has not started its animation yet, so the bars grow from 0 again after each
    // change of period or stats.
    auto* chart = new DashboardRankChart(DashboardLoad::bestSellersFor(*st.stats, m_shownPeriod));
    auto* card = new PremiumCard(chart);
    card->setMargin(QMargins(0, 0, 0, 0));
    card->setObjectName(QStringLiteral("bestSellerCard"));
    m_ranking->addWidget(card);
}
