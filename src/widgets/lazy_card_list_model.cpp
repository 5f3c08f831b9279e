/*
 * Serves cards by row, building each on first request through the page's builder and keeping it in
 * m_cache until reset or refresh empties that.
 */
#include "widgets/lazy_card_list_model.h"

#include "widgets/card_list_model.h"

#include <utility>

void LazyCardListModel::reset(int count, Builder builder)
{
    beginResetModel();
    m_count = std::max(0, count);
    m_builder = std::move(builder);
    m_cache.clear();
    endResetModel();
}

void LazyCardListModel::refresh()
{
    m_cache.clear();
    if (m_count > 0)
        emit dataChanged(index(0), index(m_count - 1));
}

const CardRow& LazyCardListModel::cached(int row) const
{
    // The reference returned from here points into the hash, so a later insert or clear may
    // invalidate it; cardAt returns a copy.
    auto it = m_cache.find(row);
    if (it == m_cache.end())
        it = m_cache.insert(row, m_builder ? m_builder(row) : CardRow());
    return *it;
}

CardRow LazyCardListModel::cardAt(int row) const
{
    if (row < 0 || row >= m_count)
        return {};
    return cached(row);
}

int LazyCardListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_count; }

QVariant LazyCardListModel::data(const QModelIndex& index, int role) const
{
    // Rows are checked here because cached would build and store a card for whatever number it
    // gets.
    if (!index.isValid() || index.row() >= m_count)
        return {};
    return CardListModel::roleOf(cached(index.row()), role);
}
