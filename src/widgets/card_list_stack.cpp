#include "widgets/card_list_stack.h"

#include "widgets/card_list_view.h"
#include "widgets/empty_state.h"

CardListStack::CardListStack(const QString& listObjectName, LineIcons::Icon emptyIcon, QWidget* parent)
    : QStackedWidget(parent)
{
    m_list = new CardListView(this);
    m_list->setObjectName(listObjectName);
    m_empty = new EmptyState(LineIcons::icon(emptyIcon), QString(), QString(), this);
    addWidget(m_list);
    addWidget(m_empty);
}

void CardListStack::showList(bool hasCards)
{
    setCurrentWidget(hasCards ? static_cast<QWidget*>(m_list) : m_empty);
}
