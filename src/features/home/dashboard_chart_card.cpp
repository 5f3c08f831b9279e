/*
 * Assembles the whole frame in the constructor and keeps only the title label and the chart for
 * later reading. The heading row, the subtitle and the caller's chart are stacked in a plain body
 * widget, which goes to a PremiumCard that fills this widget.
 */
#include "features/home/dashboard_chart_card.h"

#include "core/theme/app_colors.h"
#include "widgets/premium_card.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

DashboardChartCard::DashboardChartCard(const QString& title, const QString& subtitle, QColor color, QWidget* chart, QWidget* parent)
    : QWidget(parent), m_title(new WrapLabel(title)), m_chart(chart)
{
    setObjectName(QStringLiteral("dashboardChartCard"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto* dot = new QLabel;
    dot->setFixedSize(10, 10);
    // The radius is half of the fixed 10 by 10 size, which makes the square label a round dot; the
    // two numbers have to change together.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(color.name()));
    m_title->setObjectName(QStringLiteral("chartTitle"));
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 800; color: %1;").arg(primaryText().name()));
    heading->addWidget(dot, 0, Qt::AlignVCenter);
    heading->addWidget(m_title, 1);
    QLabel* sub = new WrapLabel(subtitle);
    sub->setObjectName(QStringLiteral("chartSubtitle"));
    sub->setWordWrap(true);
    sub->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryText().name()));
    // The chart is dereferenced here, so it must not be null. It moves under the body whatever
    // parent it had before.
    chart->setParent(body);
    chart->setFixedHeight(210);
    column->addLayout(heading);
    column->addWidget(sub);
    column->addSpacing(8);
    column->addWidget(chart);
    auto* card = new PremiumCard(body, this);
    card->setMargin(QMargins(0, 0, 0, 0));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
}

QString DashboardChartCard::title() const { return m_title->text(); }
