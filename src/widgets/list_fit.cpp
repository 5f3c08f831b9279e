/*
 * Pins a list view's height to the sum of its rows and measures again whenever the model, the
 * delegate or the font says they may have changed. The model, delegate and selection model are
 * read once, at construction, so they must be in place before follow(). The object is a child of
 * the view and goes with it. Separately, each change of the current row scrolls the page around
 * the view.
 */
#include "widgets/list_fit.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemModel>
#include <QEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QScrollArea>

ListFit* ListFit::follow(QListView* view)
{
    return new ListFit(view);
}

ListFit::ListFit(QListView* view) : QObject(view), m_view(view)
{
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->installEventFilter(this);
    if (QAbstractItemModel* model = view->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, &ListFit::refit);
        connect(model, &QAbstractItemModel::layoutChanged, this, &ListFit::refit);
        connect(model, &QAbstractItemModel::rowsInserted, this, &ListFit::refit);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &ListFit::refit);
        connect(model, &QAbstractItemModel::dataChanged, this, &ListFit::refit);
    }
    if (QAbstractItemDelegate* delegate = view->itemDelegate())
        connect(delegate, &QAbstractItemDelegate::sizeHintChanged, this, &ListFit::refit);
    if (QItemSelectionModel* selection = view->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) { reveal(current); });
    refit();
}

int ListFit::contentHeight() const
{
    if (!m_view || !m_view->model())
        return 0;
    const int rows = m_view->model()->rowCount(m_view->rootIndex());
    // For example, a frame of 1, spacing 4 and three rows of 40 give 2 + 3 * (40 + 8) = 146. An
    // empty list keeps just its frame.
    int height = 2 * m_view->frameWidth();
    if (rows == 0)
        return height;
    const int gap = 2 * m_view->spacing();
    // Uniform rows need one measurement, not one for each row.
    if (m_view->uniformItemSizes())
        return height + rows * (m_view->sizeHintForRow(0) + gap);
    for (int r = 0; r < rows; ++r)
        height += m_view->sizeHintForRow(r) + gap;
    return height;
}

void ListFit::refit()
{
    if (!m_view)
        return;
    const int height = contentHeight();
    // Stored before the view is resized and the signal sent, so that listeners read the new value
    // from fittedHeight().
    m_height = height;
    if (m_view->minimumHeight() != height || m_view->maximumHeight() != height)
        m_view->setFixedHeight(height);
    // Sent even when the height is unchanged.
    emit refitted(height);
}

bool ListFit::eventFilter(QObject* watched, QEvent* event)
{
    // These events can change row heights without a signal from the model. The event is only
    // watched, and still reaches the view.
    if (watched == m_view) {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
            refit();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ListFit::reveal(const QModelIndex& current)
{
    if (!m_view || !current.isValid())
        return;
    // Only the nearest scroll area with content is moved; the search ends there.
    for (QWidget* w = m_view->parentWidget(); w; w = w->parentWidget()) {
        auto* scroll = qobject_cast<QScrollArea*>(w);
        if (!scroll || !scroll->widget())
            continue;
        const QRect rect = m_view->visualRect(current);
        // visualRect() answers in viewport coordinates, but ensureVisible() wants those of the
        // scrolled widget.
        const QPoint centre = m_view->viewport()->mapTo(scroll->widget(), rect.center());
        // Half the row plus 8 around its centre: a row of 40 gets 28 each way, so it shows whole
        // with 8 to spare.
        scroll->ensureVisible(centre.x(), centre.y(), 0, rect.height() / 2 + 8);
        return;
    }
}
