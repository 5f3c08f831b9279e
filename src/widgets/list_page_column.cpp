#include "widgets/list_page_column.h"

#include "widgets/app_fields.h"
#include "widgets/date_range_button.h"

#include <QLineEdit>
#include <QVBoxLayout>

ListPageColumn::ListPageColumn(QWidget* page, const QString& searchObjectName, const Tx& searchLabel) : QWidget(page)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_tools = new QVBoxLayout;
    m_tools->setContentsMargins(16, 0, 16, 6);
    m_tools->setSpacing(6);
    m_search = appSearchInput(page, searchObjectName, searchLabel);
    m_tools->addWidget(m_search);
    m_rangeButton = new DateRangeButton(page);
    m_tools->addWidget(m_rangeButton);
}

void ListPageColumn::setBody(QWidget* body)
{
    m_layout->addLayout(m_tools);
    m_layout->addWidget(body, 1);
}
