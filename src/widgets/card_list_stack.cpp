/*
 * Holds the list and its empty state as pages of one stack and, once fitted, fixes its own height
 * to the page shown. Page changes, width changes and new list measures all end in fitHeight, which
 * does nothing before setFitted.
 */
#include "widgets/card_list_stack.h"

#include "widgets/card_list_view.h"
#include "widgets/empty_state.h"
#include "widgets/list_fit.h"

#include <QResizeEvent>

CardListStack::CardListStack(const QString& listObjectName, LineIcons::Icon emptyIcon, QWidget* parent)
    : QStackedWidget(parent)
{
    m_list = new CardListView(this);
    m_list->setObjectName(listObjectName);
    m_empty = new EmptyState(LineIcons::icon(emptyIcon), QString(), QString(), this);
    addWidget(m_list);
    addWidget(m_empty);
    // minimumSizeHint depends on the page shown, so layouts must ask for it again.
    connect(this, &QStackedWidget::currentChanged, this, &QWidget::updateGeometry);
}

QSize CardListStack::minimumSizeHint() const
{
    const QWidget* shown = currentWidget();
    if (m_fit || !shown)
        return QStackedWidget::minimumSizeHint();
    return shown->minimumSizeHint().expandedTo(shown->minimumSize());
}

void CardListStack::showList(bool hasCards)
{
    setCurrentWidget(hasCards ? static_cast<QWidget*>(m_list) : m_empty);
    // Called directly because setCurrentWidget emits nothing when the page stays the same.
    fitHeight();
}

void CardListStack::setFitted()
{
    if (m_fit)
        return;
    m_fit = ListFit::follow(m_list);
    connect(m_fit, &ListFit::refitted, this, &CardListStack::fitHeight);
    connect(this, &QStackedWidget::currentChanged, this, &CardListStack::fitHeight);
    fitHeight();
}

void CardListStack::resizeEvent(QResizeEvent* event)
{
    QStackedWidget::resizeEvent(event);
    // fitHeight itself changes the height and so causes another resize; reacting only to width
    // ends that cycle.
    if (event->oldSize().width() == event->size().width())
        return;
    // A new width may change the cards' heights: the list is measured again.
    if (m_fit && currentWidget() == m_list)
        m_fit->refit();
    else
        fitHeight();
}

void CardListStack::fitHeight()
{
    QWidget* shown = currentWidget();
    if (!m_fit || !shown)
        return;
    int height = 0;
    if (shown == m_list)
        height = m_fit->fittedHeight();
    else if (shown->hasHeightForWidth() && width() > 0)
        height = shown->heightForWidth(width());
    else
        height = shown->sizeHint().height();
    setFixedHeight(height);
}
