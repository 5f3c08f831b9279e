/*
 * Builds a scroll area around one inner widget that stacks the filters over a body, and keeps that
 * widget's minimum height at the filters' height plus a fixed floor. The filter layout is filled
 * first and joins the inner widget only in setBody(), which is to be called once. From then on,
 * layout requests and resizes of the inner widget recompute the floor.
 */
#include "widgets/list_page_column.h"

#include "widgets/admin_page_frame.h"
#include "widgets/app_fields.h"
#include "widgets/date_range_button.h"

#include <QEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

ListPageColumn::ListPageColumn(QWidget* page, const QString& searchObjectName, const Tx& searchLabel) : QWidget(page)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_scroll = AdminPageFrame::scrollArea(this);
    m_scroll->setObjectName(QStringLiteral("listPageColumnScroll"));
    m_inner = new QWidget;
    m_inner->setObjectName(QStringLiteral("listPageColumnInner"));
    m_layout = new QVBoxLayout(m_inner);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_tools = new QVBoxLayout;
    m_tools->setContentsMargins(16, 0, 16, 6);
    m_tools->setSpacing(6);
    m_search = appSearchInput(page, searchObjectName, searchLabel);
    m_tools->addWidget(m_search);
    m_rangeButton = new DateRangeButton(page);
    m_tools->addWidget(m_rangeButton);
    m_scroll->setWidget(m_inner);
    outer->addWidget(m_scroll);
    // The filters' height changes with the language, the font size and the width.
    m_inner->installEventFilter(this);
}

void ListPageColumn::setBody(QWidget* body)
{
    // Joining the layout also makes the widgets in it children of the inner widget, whatever
    // parent they were created with.
    m_layout->addLayout(m_tools);
    m_layout->addWidget(body, 1);
    keepFloor();
}

bool ListPageColumn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_inner && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        keepFloor();
    return QWidget::eventFilter(watched, event);
}

void ListPageColumn::keepFloor()
{
    // The column fills the window while the filters and the body's floor fit; below that it keeps
    // their height and scrolls.
    const int width = m_inner->width();
    // Before the first layout the width may be 0, and then the size hint stands in. Filters of 130
    // give a floor of 450: at 600 the body gets 470, at 400 the column scrolls.
    const int tools = m_tools->hasHeightForWidth() && width > 0 ? m_tools->heightForWidth(width) : m_tools->sizeHint().height();
    const int floor = tools + kBodyFloor;
    // Raising the minimum sends events back through the filter; the unchanged value ends that
    // round.
    if (m_inner->minimumHeight() != floor)
        m_inner->setMinimumHeight(floor);
}
