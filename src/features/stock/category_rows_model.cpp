#include "features/stock/category_rows_model.h"

#include <QTimer>

Qt::ItemFlags CategoryRowsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return m_draggable > 1 ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;  // drops land between cards
    Qt::ItemFlags f = CardListModel::flags(index) & ~Qt::ItemIsDropEnabled;
    if (index.row() < m_draggable && m_draggable > 1)
        f |= Qt::ItemIsDragEnabled;
    return f;
}

bool CategoryRowsModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                                 const QModelIndex& destinationParent, int destinationChild)
{
    if (sourceParent.isValid() || destinationParent.isValid() || count != 1 || sourceRow < 0 || sourceRow >= m_draggable)
        return false;
    const int to = std::min(destinationChild, m_draggable);
    if (to == sourceRow || to == sourceRow + 1)
        return true;  // dropped where it was
    // The view is still inside its drop: the page rebuilds the cards once it has returned.
    QTimer::singleShot(0, this, [this, sourceRow, to] { emit moveRequested(sourceRow, to); });
    return true;
}
