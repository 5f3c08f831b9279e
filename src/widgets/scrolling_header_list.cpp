/*
 * Joins a header and a list under one scroll bar, whose value is the single scroll position.
 * apply() turns that value into the places of header and body and the list's own scroll value;
 * followList() goes the other way when the list scrolls itself, and m_applying keeps the two from
 * answering each other. updateRange() holds the bar's range at the header's height plus the list's
 * range, and relayout() measures the header before it after a resize or a layout change in the
 * header.
 */
#include "widgets/scrolling_header_list.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QEvent>
#include <QLayout>
#include <QScrollBar>

#include <algorithm>

ScrollingHeaderList::ScrollingHeaderList(QWidget* header, QWidget* body, QAbstractScrollArea* list, QWidget* parent)
    : QWidget(parent), m_header(header), m_body(body), m_list(list), m_bar(new QScrollBar(Qt::Vertical, this))
{
    m_header->setParent(this);
    m_body->setParent(this);
    m_header->show();
    m_body->show();
    m_bar->hide();
    m_bar->setSingleStep(m_list->verticalScrollBar()->singleStep());
    // The list's bar is only hidden: its range and value stay live, and the connections below read
    // them.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* own = m_list->verticalScrollBar();
    connect(own, &QScrollBar::rangeChanged, this, [this] { updateRange(); });
    connect(own, &QScrollBar::valueChanged, this, [this](int value) { followList(value); });
    connect(m_bar, &QScrollBar::valueChanged, this, [this](int value) { apply(value); });
    m_header->installEventFilter(this);
    m_body->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    // Reaching a field of the header with the keyboard brings the header back (a click cannot
    // reach a field that is out of sight, and must not move what is under the pointer).
    for (QWidget* field : m_header->findChildren<QWidget*>())
        if (field->focusPolicy() & Qt::TabFocus)
            field->installEventFilter(this);
    relayout();
}

int ScrollingHeaderList::headerShift() const { return std::min(m_bar->value(), m_headerHeight); }

void ScrollingHeaderList::scrollToTop()
{
    m_list->verticalScrollBar()->setValue(0);
    m_bar->setValue(0);
}

// Works only while part of the header is shown. With a header of 100, the bar at 30 and a height
// of 500, the list starts at 70 and shows 430 px; a rect from 400 to 450 moves the bar by 450 -
// 430 + 1 = 21, to 51. The second term of the min keeps the rect's top from leaving the upper
// edge.
void ScrollingHeaderList::reveal(const QRect& viewportRect)
{
    const int listTop = m_headerHeight - headerShift();  // where the list's viewport starts here
    const int shownBottom = height() - listTop;             // the last row of it that is shown
    if (viewportRect.bottom() < shownBottom || listTop <= 0)
        return;
    m_bar->setValue(m_bar->value() + std::min(viewportRect.bottom() - shownBottom + 1, listTop + viewportRect.top()));
}

int ScrollingHeaderList::headerHeight() const
{
    const int w = contentWidth();
    int h = m_header->sizeHint().height();
    if (m_header->hasHeightForWidth())
        h = m_header->heightForWidth(w);
    else if (QLayout* layout = m_header->layout(); layout && layout->hasHeightForWidth())
        h = layout->totalHeightForWidth(w);
    return std::clamp(h, m_header->minimumHeight(), m_header->maximumHeight());
}

// isVisibleTo() also answers rightly before this widget is itself on screen, when isVisible()
// would be false for the bar.
int ScrollingHeaderList::contentWidth() const { return width() - (m_bar->isVisibleTo(this) ? m_bar->sizeHint().width() : 0); }

void ScrollingHeaderList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool ScrollingHeaderList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel &&
        (watched == m_header || watched == m_body || watched == m_list->viewport())) {
        // One scroll position for the header and the list: the wheel moves the outer bar.
        QCoreApplication::sendEvent(m_bar, event);
        // The event ends here, or the list would scroll a second time for the same wheel step.
        return true;
    }
    if (event->type() == QEvent::FocusIn && headerShift() > 0) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
            scrollToTop();
    }
    // The filter sees the request before the header has handled it, so the measuring waits for the
    // event loop.
    if (watched == m_header && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, [this] { relayout(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void ScrollingHeaderList::relayout()
{
    const int barWidth = m_bar->sizeHint().width();
    m_bar->setGeometry(width() - barWidth, 0, barWidth, height());
    m_headerHeight = headerHeight();
    updateRange();
    apply(m_bar->value());
}

void ScrollingHeaderList::updateRange()
{
    const int max = m_headerHeight + m_list->verticalScrollBar()->maximum();
    m_bar->setPageStep(std::max(1, height()));
    m_bar->setRange(0, max);
    const bool needsBar = max > 0;
    if (needsBar != m_bar->isVisibleTo(this)) {
        m_bar->setVisible(needsBar);
        // The width left to the header and the list changed.
        m_headerHeight = headerHeight();
        m_bar->setRange(0, m_headerHeight + m_list->verticalScrollBar()->maximum());
    }
    apply(m_bar->value());
}

// With a header of 120, value 50 puts the header at -50, the body at 70 and the list at 0; value
// 200 puts them at -120, 0 and 80. The body keeps this widget's full height throughout, so moving
// the header does not change the list's range.
void ScrollingHeaderList::apply(int value)
{
    if (m_applying)
        return;
    m_applying = true;
    const int shift = std::min(value, m_headerHeight);
    const int w = contentWidth();
    m_header->setGeometry(0, -shift, w, m_headerHeight);
    m_body->setGeometry(0, m_headerHeight - shift, w, height());
    m_list->verticalScrollBar()->setValue(std::max(0, value - m_headerHeight));
    m_applying = false;
}

void ScrollingHeaderList::followList(int listValue)
{
    if (m_applying)
        return;
    // The list moved by itself (keys, scrollTo, a shorter list): past its top the header is gone.
    m_bar->setValue(listValue > 0 ? m_headerHeight + listValue : std::min(m_bar->value(), m_headerHeight));
}
