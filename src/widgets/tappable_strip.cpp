/*
 * Turns a left click or an activation key into one activate() call, which the subclass supplies;
 * other keys go on to QWidget.
 */
#include "widgets/tappable_strip.h"

#include <QKeyEvent>
#include <QMouseEvent>

TappableStrip::TappableStrip(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void TappableStrip::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting the button go outside the strip does nothing, so a press can be abandoned.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    event->accept();
}

void TappableStrip::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        event->accept();
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}
