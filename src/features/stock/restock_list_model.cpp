/*
 * Keeps a section and a count beside each card row, in lists that share the row index, and answers
 * the section roles and header flags from them.
 */
#include "features/stock/restock_list_model.h"

void RestockListModel::setEntries(const QVector<Entry>& entries)
{
    QVector<CardRow> cards;
    cards.reserve(entries.size());
    m_sections.clear();
    m_counts.clear();
    for (const Entry& e : entries) {
        cards.append(e.card);
        m_sections.append(e.section);
        m_counts.append(e.count);
    }
    // The lists are filled first, because views may ask for sections as soon as the rows change.
    setRows(std::move(cards));
}

QVariant RestockListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == SectionRole)
        return int(sectionAt(index.row()));
    if (role == SectionCountRole)
        return m_counts.value(index.row());
    return CardListModel::data(index, role);
}

Qt::ItemFlags RestockListModel::flags(const QModelIndex& index) const
{
    if (index.isValid() && sectionAt(index.row()) != Section::none)
        return Qt::ItemIsEnabled;
    return CardListModel::flags(index);
}
