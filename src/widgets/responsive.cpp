/*
 * Places one child by hand, without a layout, and so answers the size questions that a layout
 * would otherwise answer. childWidthFor decides the child's width for both heightForWidth and
 * place, which keeps the promised height in step with the width really given. Resizes and layout
 * requests both end in place.
 */
#include "widgets/responsive.h"

#include <QEvent>

#include <algorithm>

WidthCap::WidthCap(QWidget* child, int maxWidth, Mode mode, QWidget* parent)
    : QWidget(parent), m_child(child), m_maxWidth(maxWidth), m_mode(mode)
{
    child->setParent(this);
    // setParent leaves a widget invisible, so the child is shown explicitly; it appears on screen
    // together with the cap.
    child->show();
    QSizePolicy policy;
    if (mode == Mode::BottomBar)
        policy = QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        policy = QSizePolicy(child->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed ? QSizePolicy::Preferred : QSizePolicy::Expanding,
                             child->sizePolicy().verticalPolicy());
    // A scroll area asks a widget without a layout through its policy whether its height
    // depends on its width; the answer itself comes from the child (heightForWidth below).
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

namespace {

// The child's preferred size within its own minimum and maximum (a plain widget has no hint).
QSize ownSize(const QWidget* child)
{
    // An invalid hint of -1 is raised to 0 before the bounds apply, so a plain widget with a
    // minimum width of 40 gets 40.
    const QSize hint = child->sizeHint();
    return QSize(qBound(child->minimumWidth(), qMax(hint.width(), 0), child->maximumWidth()),
                 qBound(child->minimumHeight(), qMax(hint.height(), 0), child->maximumHeight()));
}

} // namespace

QSize WidthCap::sizeHint() const
{
    QSize hint = ownSize(m_child);
    hint.setWidth(qMin(hint.width(), m_maxWidth));
    return hint;
}

QSize WidthCap::minimumSizeHint() const
{
    QSize hint = m_child->minimumSizeHint();
    if (!hint.isValid())
        hint = QSize(0, 0);
    hint.setWidth(qMin(qMax(hint.width(), m_child->minimumWidth()), m_maxWidth));
    if (m_mode == Mode::BottomBar)
        hint.setHeight(ownSize(m_child).height());
    return hint;
}

int WidthCap::childWidthFor(int width) const
{
    // The smallest limit wins: 1000 available, a cap of 760 and a child maximum of 600 give 600. A
    // child that cannot grow is also held to its own width.
    int childWidth = std::min({width, m_maxWidth, m_child->maximumWidth()});
    if (!(m_child->sizePolicy().horizontalPolicy() & QSizePolicy::GrowFlag))
        childWidth = qMin(childWidth, ownSize(m_child).width());
    return childWidth;
}

bool WidthCap::hasHeightForWidth() const { return true; }

int WidthCap::heightForWidth(int width) const
{
    // The cap always claims to have a height for width, so a child without one needs an answer
    // here too: its own height for a bottom bar, only the minimum when centred.
    if (!m_child->hasHeightForWidth())
        return m_mode == Mode::BottomBar ? ownSize(m_child).height() : qMax(minimumSizeHint().height(), 0);
    const int height = m_child->heightForWidth(childWidthFor(width));
    if (height < 0)
        return qMax(minimumSizeHint().height(), 0);
    return qBound(m_child->minimumHeight(), height, m_child->maximumHeight());
}

void WidthCap::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

bool WidthCap::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // With no layout here, a change in the child's size hint arrives as this event.
        // updateGeometry passes it on to the outer layout, and place is still needed because the
        // cap's own size may stay the same, which brings no resize.
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void WidthCap::place()
{
    const QSizePolicy policy = m_child->sizePolicy();
    const int width = childWidthFor(this->width());
    int height = qMin(this->height(), m_child->maximumHeight());
    // The child's own height: at this width when it wraps text, else its hint.
    int own = ownSize(m_child).height();
    if (m_child->hasHeightForWidth()) {
        const int atWidth = m_child->heightForWidth(width);
        if (atWidth >= 0)
            own = qBound(m_child->minimumHeight(), atWidth, m_child->maximumHeight());
    }
    if (m_mode == Mode::BottomBar || !(policy.verticalPolicy() & QSizePolicy::GrowFlag))
        height = qMin(height, own);
    // In a cap of 1000 by 600, a child 760 wide and 200 high goes to x 120; y is 200 when centred
    // and 400 as a bottom bar.
    const int x = (this->width() - width) / 2;
    const int y = m_mode == Mode::BottomBar ? this->height() - height : (this->height() - height) / 2;
    m_child->setGeometry(x, y, width, height);
}

WidthCap* capWidthTo(QWidget* child, int maxWidth) { return new WidthCap(child, maxWidth, WidthCap::Mode::Centre); }
WidthCap* capWidth(QWidget* child) { return capWidthTo(child, WidthCap::kDefaultMaxWidth); }
WidthCap* capWidthBar(QWidget* bar) { return new WidthCap(bar, WidthCap::kDefaultMaxWidth, WidthCap::Mode::BottomBar); }
