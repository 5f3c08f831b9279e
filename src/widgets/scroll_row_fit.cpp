/*
 * Fits a scroll area's height to the row inside it through an event filter. keep() makes a filter
 * object owned by the area and installs it on the area, its row and its horizontal bar, so a
 * layout, font, style or show event on one of them runs fit() again. The row has to be set before
 * keep() is called, or its own events go unwatched.
 */
#include "widgets/scroll_row_fit.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

ScrollRowFit::ScrollRowFit(QScrollArea* area) : QObject(area), m_area(area) {}

void ScrollRowFit::keep(QScrollArea* area)
{
    if (!area)
        return;
    auto* fit = new ScrollRowFit(area);
    area->installEventFilter(fit);
    if (QWidget* row = area->widget())
        row->installEventFilter(fit);
    area->horizontalScrollBar()->installEventFilter(fit);
    fit->fit();
}

bool ScrollRowFit::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::Show:
        fit();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ScrollRowFit::fit()
{
    QWidget* row = m_area->widget();
    if (!row)
        return;
    // The bar's room is kept whether it shows or not: the row does not jump as it comes and goes.
    const int bar = m_area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                        ? 0
                        : m_area->horizontalScrollBar()->sizeHint().height();
    const QMargins frame = m_area->contentsMargins();
    const int height = row->sizeHint().height() + bar + frame.top() + frame.bottom();
    // Setting the height can bring another LayoutRequest back here, so a height that already fits
    // is left alone.
    if (m_area->height() != height || m_area->minimumHeight() != height)
        m_area->setFixedHeight(height);
}
