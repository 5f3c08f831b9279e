/*
 * Shows one card per staff member for a range of days, with revenue, share of the total, receipts,
 * profit, discounts and returns. A change of the days updates the two date buttons and calls load,
 * which reads the rows through m_service and lets rebuild show a placeholder, the cards or an
 * empty message. The cards hold fixed texts and colours, so new rows, a new language and a new
 * theme all go through rebuild. m_loads numbers the loads, and a result that is not from the
 * newest one is dropped.
 */
#include "features/reports/staff_report_page.h"

#include "core/rules/fiscal_period.h"
#include "core/services/shop_profile_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "ground/f.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/reports/figure_basis.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/empty_state.h"
#include "widgets/entrance.h"
#include "widgets/responsive.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const Tx kStaffReportError{"Staff report error: ", "ဝန်ထမ်း အစီရင်ခံစာ အမှား: "};

// The share bar: a 6-pixel rounded track filled to the row's share of the revenue.
class StaffShareBar : public QWidget {
public:
    // Expects a share from 0 to 1, which staffCard makes sure of by clamping.
    StaffShareBar(double share, QColor color, QWidget* parent) : QWidget(parent), m_share(share), m_color(std::move(color))
    {
        // Twice the corner radius of 3 used in painting, so the ends of the bar are half circles.
        setFixedHeight(6);
        setObjectName(QStringLiteral("shareBar"));
        // Makes the painted share readable from outside through the property system, as the bar
        // has no text and no getter.
        setProperty("share", share);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The track colour is asked for at each paint, while the fill colour was fixed when the
        // bar was made.
        p.setBrush(chipBg());
        p.drawRoundedRect(rect(), 3, 3);
        // The filled part is a fraction of the current width, so it follows a resize: a share of
        // 0.25 on a bar 200 pixels wide fills 50. A share of 0 leaves the bare track.
        if (m_share > 0) {
            p.setBrush(m_color);
            p.drawRoundedRect(QRectF(0, 0, width() * m_share, height()), 3, 3);
        }
    }

private:
    double m_share;
    QColor m_color;
};

// One column of a card: a small caption above a bold figure. The object name goes on the box,
// while the two labels inside have the same names in each column, so a figure is found through its
// box.
QWidget* staffReportStat(QWidget* parent, const QString& label, const QString& value, const QString& objectName)
{
    auto* box = new QWidget(parent);
    box->setObjectName(objectName);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // The caption wraps in its column: a caption with its figure's basis is longer than a
    // column is wide.
    auto* caption = new WrapLabel(label, box);
    caption->setObjectName(QStringLiteral("caption"));
    caption->setWordWrap(true);
    caption->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 11px; }").arg(secondaryText().name(QColor::HexArgb)));
    auto* v = new WrapLabel(value, box);
    v->setObjectName(QStringLiteral("value"));
    QFont f = v->font();
    f.setBold(true);
    v->setFont(f);
    v->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(primaryText().name(QColor::HexArgb)));
    l->addWidget(caption);
    l->addStretch(1);  // the figures of a row of columns line up under captions of one or two lines
    l->addWidget(v);
    return box;
}

// Gives the chip neither text nor colours: retranslate and recolour set those, so a new chip has
// to be added to both.
QPushButton* staffReportChip(QWidget* parent, const QString& objectName)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

// Sets up the page without starting a load itself. Texts are left empty until retranslate and
// colours until recolour, both of which need all the widgets to exist and therefore come at the
// end.
StaffReportPage::StaffReportPage(QWidget* parent) : AdminPageFrame(parent)
{
    setObjectName(QStringLiteral("staffReportPage"));
    setTitle(Tx{"Staff Report", "ဝန်ထမ်း အစီရင်ခံစာ"});
    m_refresh = addRefreshButton([this] { startLoads(); });
    // Today and the seven calendar days before it.
    m_to = QDate::currentDate();
    // Both ends count, so the opening range has eight days: on the 10th it runs from the 3rd to
    // the 10th. The "Last 7 Days" chip gives the 4th to the 10th.
    m_from = m_to.addDays(-7);

    QScrollArea* scroll = AdminPageFrame::scrollArea(this);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(10);

    auto* rangeCard = m_rangeCard = new QFrame(content);
    rangeCard->setObjectName(QStringLiteral("rangeCard"));
    auto* range = new QVBoxLayout(rangeCard);
    range->setContentsMargins(14, 12, 14, 12);
    auto* dates = new QHBoxLayout;
    m_fromButton = new QPushButton(rangeCard);
    m_fromButton->setObjectName(QStringLiteral("fromDay"));
    m_toButton = new QPushButton(rangeCard);
    m_toButton->setObjectName(QStringLiteral("toDay"));
    for (QPushButton* b : {m_fromButton, m_toButton}) {
        b->setCursor(Qt::PointingHandCursor);
        dates->addWidget(b, 1);
    }
    range->addLayout(dates);
    auto* chips = new QHBoxLayout;
    m_today = staffReportChip(rangeCard, QStringLiteral("today"));
    m_last7 = staffReportChip(rangeCard, QStringLiteral("last7Days"));
    m_month = staffReportChip(rangeCard, QStringLiteral("thisMonth"));
    chips->addWidget(m_today);
    chips->addWidget(m_last7);
    chips->addWidget(m_month);
    chips->addStretch(1);
    range->addLayout(chips);
    column->addWidget(rangeCard);

    // The placeholder, the cards and the empty state stand in the column one at a time, each at
    // its own height (the others hidden take no room), so a card is never stretched to the size
    // of the tallest of them.
    m_skeleton = new SkeletonListPage(6, false, false, content);
    // Holds the cards in one widget, so rebuild can hide them together and cardAt has one place to
    // search.
    m_list = new QWidget(content);
    m_list->setObjectName(QStringLiteral("staffCards"));
    m_cards = new QVBoxLayout(m_list);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(10);
    m_empty = new EmptyState(LineIcons::icon(LineIcons::Icon::People), QString(), QString(), content);
    for (QWidget* part : {static_cast<QWidget*>(m_skeleton), m_list, static_cast<QWidget*>(m_empty)})
        column->addWidget(part);
    // Takes the height left over, so a short page stays at the top instead of being spread out.
    column->addStretch(1);
    scroll->setWidget(new WidthCap(content, WidthCap::kDefaultMaxWidth, WidthCap::Mode::Centre));
    setBody(scroll);

    connect(m_fromButton, &QPushButton::clicked, this,
            [this] { UiGuard::launch(this, kStaffReportError.text(), [this] { return pickDate(true); }); });
    connect(m_toButton, &QPushButton::clicked, this,
            [this] { UiGuard::launch(this, kStaffReportError.text(), [this] { return pickDate(false); }); });
    connect(m_today, &QPushButton::clicked, this, [this] { setToday(); });
    connect(m_last7, &QPushButton::clicked, this, [this] { setLast7Days(); });
    connect(m_month, &QPushButton::clicked, this, [this] { setThisMonth(); });
    recolour();
    connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] {
        recolour();
        rebuild();  // the staff cards take the new colours by being made again
    });
    Retranslatable::bind(this, [this] { retranslate(); });
}

// Colours only the parts that live as long as the page. The staff cards are left out, which is why
// a theme change calls rebuild afterwards.
void StaffReportPage::recolour()
{
    m_rangeCard->setStyleSheet(QStringLiteral("QFrame#rangeCard { background: %1; border-radius: 16px; }").arg(cardBg().name(QColor::HexArgb)));
    for (QPushButton* b : {m_fromButton, m_toButton}) {
        b->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Calendar, 16, accentColor())));
        b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; border-radius: 10px; padding: 6px 10px; }")
                             .arg(accentColor().name(), chipBorder().name(QColor::HexArgb)));
    }
    for (QPushButton* b : {m_today, m_last7, m_month})
        b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 14px; padding: 4px 12px; }")
                             .arg(inputTextColor().name(QColor::HexArgb), chipBg().name(QColor::HexArgb), chipBorder().name(QColor::HexArgb)));
}

// Also called after a change of days, to put the new dates on the two buttons. It ends with
// rebuild because the captions and names in a card are set only when the card is made.
void StaffReportPage::retranslate()
{
    m_refresh->setToolTip(Tx{"Refresh", "ပြန်ဖွင့်ရန်"});
    m_fromButton->setText(Tx{"From: %1", "မှ: %1"}.arg(F::date(m_from)));
    m_toButton->setText(Tx{"To: %1", "အထိ: %1"}.arg(F::date(m_to)));
    m_today->setText(Tx{"Today", "ယနေ့"});
    m_last7->setText(Tx{"Last 7 Days", "နောက်ဆုံး ၇ ရက်"});
    m_month->setText(Tx{"This Month", "ယခုလ"});
    m_empty->setTitle(Tx{"No sales in this period", "ဤကာလအတွင်း အရောင်း မရှိပါ"});
    rebuild();
}

void StaffReportPage::startLoads()
{
    UiGuard::launch(this, kStaffReportError.text(), [this] { return load(); });
}

// Makes a read still under way count as outdated: when it ends, load returns before it changes the
// rows or emits loadFinished.
void StaffReportPage::dropLoads()
{
    m_loads.invalidate();
}

// Sums all rows, including the one for sales without a recorded member, so each card's share is a
// part of the whole.
double StaffReportPage::totalRevenue() const
{
    double total = 0;
    for (const StaffReportRow& r : m_rows)
        total += r.revenue;
    return total;
}

// Runs one read from the placeholder to the cards. Loads may overlap; after its wait each one
// checks that it is still the newest before it changes anything.
QCoro::Task<> StaffReportPage::load()
{
    // Without access nothing is read, and the rows and the loading flag stay as they are.
    if (!hasAccess())
        co_return;
    QPointer<StaffReportPage> self(this);
    const quint64 g = m_loads.next();
    m_loading = true;
    // Called with the flag just set, so the placeholder replaces the cards before the wait begins.
    rebuild();
    // Calendar days: from the start of the from day up to the start of the day after the to day.
    const QDateTime start = m_from.startOfDay();
    // Found through the calendar and not by adding 24 hours, so a day made longer or shorter by a
    // clock change is still covered whole. With both days on the 3rd, the span is the start of the
    // 3rd to the start of the 4th.
    const QDateTime end = m_to.addDays(1).startOfDay();
    QList<StaffReportRow> rows;
    // The exception is kept, not shown at once, because the check below comes first: an outdated
    // load that fails must not put up a message.
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<StaffReportRow>> reading = m_service.load(start, end);
        rows = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // An overtaken load leaves m_loading alone as well. It belongs to the newer load, and clearing
    // it here would take the placeholder away too early.
    if (!self || !m_loads.isCurrent(g))
        co_return;
    m_loading = false;
    // After a failure the rows of the last good load stay, and the rebuild below shows them again
    // under the message.
    if (!failure)
        m_rows = rows;
    rebuild();
    if (failure)
        UiGuard::showFailure(this, kStaffReportError.text(), failure);
    // Also emitted after a failed read, but not for a load that was overtaken.
    emit loadFinished();
}

// Takes the two days as given and does not put them in order, so the caller must pass from no
// later than to. The buttons change before the read starts.
void StaffReportPage::setRange(QDate from, QDate to)
{
    m_from = from;
    m_to = to;
    retranslate();
    UiGuard::launch(this, kStaffReportError.text(), [this] { return load(); });
}

void StaffReportPage::setToday()
{
    const QDate today = QDate::currentDate();
    setRange(today, today);
}

void StaffReportPage::setLast7Days()
{
    const QDate today = QDate::currentDate();
    // Six days back, because today is the seventh: on the 10th this gives the 4th to the 10th.
    setRange(today.addDays(-6), today);
}

// The month is the period the shop profile service gives, not one worked out here from the
// calendar. The range ends on the period's last date and not on today.
void StaffReportPage::setThisMonth()
{
    const FiscalPeriod period = ShopProfileService::currentMonthPeriod();
    setRange(period.start.date(), period.lastDate());
}

// Moves one end of the range and, where needed, takes the other along, so from is never later than
// to when the load starts.
QCoro::Task<> StaffReportPage::pickDate(bool from)
{
    QPointer<StaffReportPage> self(this);
    const QDate initial = from ? m_from : m_to;
    QCoro::Task<std::optional<QDate>> picking = showDatePicker(this, initial, QDate(2020, 1, 1), QDate::currentDate().addDays(365));
    const std::optional<QDate> picked = co_await std::move(picking);
    if (!picked || !self)
        co_return;
    if (from) {
        // With the 3rd to the 10th set, picking the 15th as the first day gives the 15th to the
        // 15th.
        m_from = *picked;
        if (m_from > m_to)
            m_to = m_from;
    } else {
        // The mirror case: with the 3rd to the 10th set, picking the 1st as the last day gives the
        // 1st to the 1st.
        m_to = *picked;
        if (m_to < m_from)
            m_from = m_to;
    }
    retranslate();
    co_await load();
}

// Relies on the object name staffCard gives. The search goes down through all levels, so it finds
// a card inside its Entrance wrapper, and it gives null when no card has that index.
QWidget* StaffReportPage::cardAt(int index) const
{
    return m_list->findChild<QWidget*>(QStringLiteral("staffCard_%1").arg(index));
}

// Clears the cards, then shows exactly one of three parts: the placeholder while loading, the
// empty message when there are no rows, otherwise the cards. Because it starts by clearing, it can
// be called at any point of a load.
void StaffReportPage::rebuild()
{
    AdminPageFrame::clearLayout(m_cards);
    const bool cards = !m_loading && !m_rows.isEmpty();
    m_skeleton->setVisible(m_loading);
    m_empty->setVisible(!m_loading && m_rows.isEmpty());
    m_list->setVisible(cards);
    if (!cards)
        return;
    for (int i = 0; i < m_rows.size(); ++i) {
        auto* entrance = new Entrance(i, staffCard(m_rows[i], i), m_list);
        m_cards->addWidget(entrance);
    }
}

// Builds a card without a parent; rebuild hands it to an Entrance. It reads m_rows through
// totalRevenue for the share, so the rows must be complete before the first card is made.
QWidget* StaffReportPage::staffCard(const StaffReportRow& row, int index)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("staffCard_%1").arg(index));
    // The style is bound to the card's own name with its index, so the background does not spill
    // over to the labels, which are QFrames too.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 14px; }").arg(card->objectName(), cardBg().name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    // Decides the look of the whole card: without a recorded member the name gives way to a fixed
    // text, a note explains why, and the name and bar turn from the accent to the secondary
    // colour.
    const bool recorded = row.isRecorded();
    auto* top = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = new WrapLabel(recorded ? row.displayName : Tx{"Not recorded", "မှတ်တမ်းမရှိ"}.text(), card);
    name->setObjectName(QStringLiteral("memberName"));
    name->setWordWrap(true);
    QFont nf = name->font();
    nf.setBold(true);
    name->setFont(nf);
    name->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg((recorded ? accentColor() : secondaryText()).name(QColor::HexArgb)));
    names->addWidget(name);
    if (!recorded) {
        auto* note = new WrapLabel(Tx{"Written before this shop started recording who served the sale.",
                                   "အရောင်းကို မည်သူရောင်းသည်ဟု ဤဆိုင်က မှတ်တမ်းမတင်မီ ရေးထားခြင်း ဖြစ်ပါသည်။"},
                                card);
        note->setObjectName(QStringLiteral("notRecordedNote"));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 11px; }").arg(secondaryText().name(QColor::HexArgb)));
        names->addWidget(note);
    }
    // The names take the spare width, which keeps the revenue at the right edge.
    top->addLayout(names, 1);
    auto* revenue = new WrapLabel(F::mmk(row.revenue), card);
    revenue->setObjectName(QStringLiteral("revenue"));
    QFont rf = revenue->font();
    rf.setBold(true);
    revenue->setFont(rf);
    revenue->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(primaryText().name(QColor::HexArgb)));
    // The revenue is the member's sale lines as sold, reversed ones left out and returns not
    // taken off (they stand on their own line below): its caption says so.
    auto* revenueBasis = new WrapLabel(FigureBasis::labelled(Tx{"Revenue", "ရောင်းရငွေ"}, FigureBasis::returns(FigureBasis::Returns::before)), card);
    revenueBasis->setObjectName(QStringLiteral("revenueBasis"));
    revenueBasis->setAlignment(Qt::AlignRight);
    revenueBasis->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 11px; }").arg(secondaryText().name(QColor::HexArgb)));
    auto* revenueColumn = new QVBoxLayout;
    revenueColumn->setSpacing(0);
    revenueColumn->addWidget(revenue, 0, Qt::AlignRight);
    revenueColumn->addWidget(revenueBasis, 0, Qt::AlignRight);
    top->addLayout(revenueColumn);
    column->addLayout(top);
    const double total = totalRevenue();
    // Revenue of 30,000 out of 120,000 gives 0.25. A total of 0 gives 0 instead of a division by
    // zero. The clamp covers mixed signs: rows of 100 and -20 make a total of 80, so the first
    // would be 1.25 and becomes 1.
    const double share = total > 0 ? std::clamp(row.revenue / total, 0.0, 1.0) : 0.0;
    column->addWidget(new StaffShareBar(share, recorded ? accentColor() : secondaryText(), card));
    auto* stats = new QHBoxLayout;
    stats->setSpacing(14);
    // The receipts and their average stand on the revenue's basis: reversed sales left out.
    stats->addWidget(staffReportStat(card, FigureBasis::labelled(Tx{"Receipts", "ဘောက်ချာ"}, FigureBasis::standingReceipts()),
                                     F::numOnly(row.standingReceipts), QStringLiteral("receipts")));
    stats->addWidget(staffReportStat(card,
                                     FigureBasis::labelled(Tx{"Avg. receipt", "ပျမ်းမျှ ဘောက်ချာ"},
                                                           FigureBasis::averageReceipt(FigureBasis::Returns::before)),
                                     F::mmk(row.averageReceipt()), QStringLiteral("average")));
    // Tests whether a profit is present, not its size: a profit of 0 still gets its column, while
    // a missing one leaves the card with three columns.
    if (row.profit)
        stats->addWidget(staffReportStat(card,
                                         FigureBasis::labelled(Tx{"Profit", "အမြတ်"},
                                                               FigureBasis::profit(FigureBasis::Returns::before, FigureBasis::Cost::today)),
                                         F::mmk(*row.profit), QStringLiteral("profit")));
    stats->addWidget(staffReportStat(card, Tx{"Discount given", "ပေးခဲ့သော လျှော့ဈေး"}, F::mmk(row.discounts), QStringLiteral("discounts")));
    // The columns share the card's width.
    for (int i = 0; i < stats->count(); ++i)
        stats->setStretch(i, 1);
    column->addLayout(stats);
    // The line depends on the number of returns, not on the refunded amount, so a return with a
    // refund of 0 is still shown.
    if (row.returns > 0) {
        auto* returns = new WrapLabel(Tx{"Returns: %1 · %2", "ပြန်အမ်း: %1 · %2"}.arg(F::numOnly(row.returns), F::mmk(row.refunds)), card);
        returns->setObjectName(QStringLiteral("returns"));
        returns->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(warningColor().name()));
        column->addWidget(returns);
    }
    return card;
}
