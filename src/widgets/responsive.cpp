#include "widgets/responsive.h"

#include <QEvent>

#include <algorithm>

WidthCap::WidthCap(QWidget* child, int maxWidth, Mode mode, QWidget* parent)
    : QWidget(parent), m_child(child), m_maxWidth(maxWidth), m_mode(mode)
{
    child->setParent(this);
    child->show();
    if (mode == Mode::BottomBar)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(child->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed ? QSizePolicy::Preferred : QSizePolicy::Expanding,
                      child->sizePolicy().verticalPolicy());
}

namespace {

// The child's preferred size within its own minimum and maximum (a plain widget has no hint).
QSize ownSize(const QWidget* child)
{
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

void WidthCap::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

bool WidthCap::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void WidthCap::place()
{
    const QSizePolicy policy = m_child->sizePolicy();
    int width = std::min({this->width(), m_maxWidth, m_child->maximumWidth()});
    if (!(policy.horizontalPolicy() & QSizePolicy::GrowFlag))
        width = qMin(width, ownSize(m_child).width());
    int height = qMin(this->height(), m_child->maximumHeight());
    if (m_mode == Mode::BottomBar || !(policy.verticalPolicy() & QSizePolicy::GrowFlag))
        height = qMin(height, ownSize(m_child).height());
    const int x = (this->width() - width) / 2;
    const int y = m_mode == Mode::BottomBar ? this->height() - height : (this->height() - height) / 2;
    m_child->setGeometry(x, y, width, height);
}

WidthCap* capWidthTo(QWidget* child, int maxWidth) { return new WidthCap(child, maxWidth, WidthCap::Mode::Centre); }
WidthCap* capWidth(QWidget* child) { return capWidthTo(child, WidthCap::kDefaultMaxWidth); }
WidthCap* capWidthBar(QWidget* bar) { return new WidthCap(bar, WidthCap::kDefaultMaxWidth, WidthCap::Mode::BottomBar); }
