#include "widgets/wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

void WheelGuard::install()
{
    static QPointer<WheelGuard> guard;
    if (guard || !qApp)
        return;
    guard = new WheelGuard(qApp);
    qApp->installEventFilter(guard);
}

QWidget* WheelGuard::guardedControlOf(QWidget* widget)
{
    // An open drop-down list is a window of its own: it scrolls as usual.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w))
            return w;
        if (qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QScrollBar*>(w))
            return w;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Polish) {
        // Without the wheel in their focus policy a turn of the wheel no longer focuses them
        // (and so no longer lets them take the next turn).
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->focusPolicy() == Qt::WheelFocus
                                                            && guardedControlOf(widget) == widget)
            widget->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (event->type() != QEvent::Wheel)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* control = widget ? guardedControlOf(widget) : nullptr;
    if (!control || control->hasFocus())
        return false;
    // Not delivered here: the application hands the ignored turn on to the parents, up to the
    // scroll area that holds the control.
    event->ignore();
    return true;
}
