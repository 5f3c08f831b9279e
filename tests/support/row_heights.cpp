#include "support/row_heights.h"

#include <QAbstractItemDelegate>
#include <QListView>
#include <QStyleOptionViewItem>
#include <QTest>

namespace RowHeights {

int own(const QListView* view, int row)
{
    const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.rect = QRect(0, 0, view->viewport()->width(), 0);
    // No view behind the option: the delegate sizes the row by its own text, not as one of a list
    // whose rows all take one size.
    option.widget = nullptr;
    return view->itemDelegateForIndex(index)->sizeHint(option, index).height();
}

int shown(const QListView* view, int row)
{
    return view->visualRect(view->model()->index(row, 0, view->rootIndex())).height();
}

bool settle(const QListView* view, int row)
{
    return QTest::qWaitFor([view, row] { return shown(view, row) == own(view, row); }, 3000);
}

}  // namespace RowHeights
