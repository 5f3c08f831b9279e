/*
 * Makes one button for each requested span and turns a span into dates when asked. A click only
 * reports the span through chosen; the dates are worked out in rangeOf from the current day, so a
 * row left open past midnight does not hold old ones.
 */
#include "widgets/quick_range_row.h"

#include "core/services/shop_profile_service.h"
#include "widgets/flow_layout.h"

#include <QPushButton>

namespace {

QString quickRangeObjectName(QuickRangeRow::Span span)
{
    switch (span) {
    case QuickRangeRow::Span::today:
        return QStringLiteral("today");
    case QuickRangeRow::Span::last7Days:
        return QStringLiteral("last7Days");
    case QuickRangeRow::Span::thisMonth:
        return QStringLiteral("thisMonth");
    case QuickRangeRow::Span::allTime:
        break;
    }
    return QStringLiteral("allTime");
}

} // namespace

QuickRangeRow::QuickRangeRow(const QList<Span>& spans, QWidget* parent) : QWidget(parent)
{
    auto* flow = new FlowLayout(this, 6, 6);
    for (const Span span : spans) {
        auto* b = new QPushButton(this);
        b->setObjectName(quickRangeObjectName(span));
        b->setProperty("kind", "outline");
        flow->addWidget(b);
        m_buttons << b;
        // The span is captured by value because the loop variable is gone by the time of a click.
        connect(b, &QPushButton::clicked, this, [this, span] { emit chosen(span); });
    }
}

std::optional<DateRange> QuickRangeRow::rangeOf(Span span)
{
    const QDate today = QDate::currentDate();
    switch (span) {
    case Span::today:
        return DateRange{today, today};
    case Span::last7Days:
        // Both ends count, so six days back makes seven: on the 10th the range is the 4th to the
        // 10th.
        return DateRange{today.addDays(-6), today};
    case Span::thisMonth: {
        const FiscalPeriod period = ShopProfileService::currentMonthPeriod();
        return DateRange{period.start.date(), period.lastDate()};
    }
    case Span::allTime:
        break;
    }
    return std::nullopt;
}
