/*
 * Paints a ranked list straight onto one widget, without child widgets. The constructor adds up
 * the entry heights to fix the widget's height and finds the largest value; paintEvent then walks
 * the entries in the same order with the same heightOf, so the painted rows fill exactly the
 * height reserved. The "fractions" property and the painted bars both come from rankFraction with
 * the same maximum, so they agree.
 */
#include "features/reports/advanced_report_rank_list.h"

#include "core/theme/app_colors.h"
#include "shop/reports/advanced_report_figures.h"

#include <QPainter>
#include <QStringList>
#include <QVariantList>

#include <algorithm>

AdvancedReportRankList::AdvancedReportRankList(QList<Entry> entries, QColor color, QWidget* parent)
    : QWidget(parent), m_entries(std::move(entries)), m_color(std::move(color))
{
    int height = 0;
    // Starting from 0 means that entries with only negative values are measured against 0, not
    // against the least negative one.
    double max = 0;
    QStringList details;
    for (const Entry& e : m_entries) {
        // An entry takes 22 + 6 + 12 = 40 pixels, or 62 with a second detail; one of each makes
        // the widget 102 high.
        height += heightOf(e);
        max = std::max(max, e.value);
        details << (e.secondDetail.isEmpty() ? e.detail : e.detail + QLatin1Char('\n') + e.secondDetail);
    }
    setFixedHeight(height);
    setProperty("details", details);
    QVariantList fractions;
    for (const Entry& e : m_entries)
        fractions << AdvancedReportFigures::rankFraction(e.value, max);
    setProperty("fractions", fractions);
    m_max = max;
}

void AdvancedReportRankList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont bold = font();
    bold.setBold(true);
    const QFont regular = font();
    int y = 0;
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        const int top = y;
        y += heightOf(e);
        const QString rank = QStringLiteral("#%1").arg(i + 1);
        p.setFont(bold);
        p.setPen(m_color);
        // Measured on "#10" for each rank, so the names of ranks 1 to 10 all start at the same x.
        const int rankWidth = QFontMetrics(bold).horizontalAdvance(QStringLiteral("#10")) + 6;
        p.drawText(QRect(0, top, rankWidth, kLine), Qt::AlignVCenter | Qt::AlignLeft, rank);
        p.setFont(regular);
        p.setPen(secondaryText());
        const QFontMetrics fm(regular);
        // The detail gets at most half the width, so a long one cannot push out the name: at width
        // 300, a detail 200 wide is elided to 150.
        const int detailWidth = std::min(fm.horizontalAdvance(e.detail) + 2, width() / 2);
        p.drawText(QRect(width() - detailWidth, top, detailWidth, kLine), Qt::AlignVCenter | Qt::AlignRight,
                   fm.elidedText(e.detail, Qt::ElideLeft, detailWidth));
        // The bar starts 24 pixels below the entry's top, or 46 with a second detail, which leaves
        // 10 pixels free under it either way.
        int barTop = top + kLine + 2;
        if (!e.secondDetail.isEmpty()) {
            // The second line has the whole width: nothing else stands on it.
            p.drawText(QRect(0, top + kLine, width(), kLine), Qt::AlignVCenter | Qt::AlignRight,
                       fm.elidedText(e.secondDetail, Qt::ElideLeft, width()));
            barTop += kLine;
        }
        p.setFont(bold);
        p.setPen(primaryText());
        // In a very narrow widget the difference goes negative; the name then gets width 0.
        const int nameWidth = std::max(0, width() - rankWidth - detailWidth - 8);
        p.drawText(QRect(rankWidth, top, nameWidth, kLine), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(bold).elidedText(e.name, Qt::ElideRight, nameWidth));
        const QRectF track(0, barTop, width(), kBar);
        p.setPen(Qt::NoPen);
        p.setBrush(chipBg());
        p.drawRoundedRect(track, 3, 3);
        const double f = AdvancedReportFigures::rankFraction(e.value, m_max);
        // A share of 0 leaves the bare track.
        if (f > 0) {
            p.setBrush(m_color);
            p.drawRoundedRect(QRectF(track.x(), track.y(), track.width() * f, kBar), 3, 3);
        }
    }
}
