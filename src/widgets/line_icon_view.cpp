/*
 * A fixed-size widget that paints one line icon over its whole area. The setters and theme changes
 * only schedule a repaint; paintEvent then asks m_colour for the colour, so that function must not
 * be empty.
 */
#include "widgets/line_icon_view.h"

#include "core/theme/app_colors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

LineIconView::LineIconView(LineIcons::Icon icon, int size, std::function<QColor()> colour, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_colour(std::move(colour))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

QWidget* LineIconView::before(LineIcons::Icon icon, QWidget* widget, int size)
{
    // The row starts under the widget's present parent, but it joins no layout there: the caller
    // has to place the returned row.
    auto* row = new QWidget(widget->parentWidget());
    row->setObjectName(widget->objectName() + QStringLiteral("Row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The function accentColor itself is passed, not its result, so the accent is read at each
    // paint.
    auto* view = new LineIconView(icon, size, accentColor, row);
    view->setObjectName(QStringLiteral("headingIcon"));
    layout->addWidget(view, 0, Qt::AlignVCenter);
    layout->addWidget(widget, 1);
    return row;
}

void LineIconView::setIcon(LineIcons::Icon icon)
{
    m_icon = icon;
    update();
}

void LineIconView::setColour(std::function<QColor()> colour)
{
    m_colour = std::move(colour);
    update();
}

void LineIconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    LineIcons::paint(painter, m_icon, QRectF(rect()), m_colour());
}

void LineIconView::changeEvent(QEvent* event)
{
    // A new theme reaches the widget as a palette change: draw again in its colour.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    QWidget::changeEvent(event);
}
