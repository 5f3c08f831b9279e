#pragma once

#include <QObject>
#include <QPointer>

class QListView;
class QModelIndex;

// Keeps a list view as tall as all its rows, with no scroll bars of its own, for a list that
// stands in a scrolling page among other parts: the page scrolls, not the list, so no pane is cut
// short and none is left with empty space. The height follows the rows (added, removed, reset,
// laid out again) and the view's font; the current row, moved by the keyboard, is scrolled into
// sight by the scroll area around the view. A row whose size its delegate says has changed (an
// unfolded card) refits it too. Attach it once the view has its model and delegate.
class ListFit : public QObject {
    Q_OBJECT
public:
    // The fit belongs to view.
    static ListFit* follow(QListView* view);

    // The frame and every row with its spacing, measured now (each row by its delegate).
    int contentHeight() const;
    // The height the last refit set: what contentHeight() answered then, kept so that those who
    // follow the fit need not measure every row again.
    int fittedHeight() const { return m_height; }
    // Sets the view's height to contentHeight() now.
    void refit();

signals:
    void refitted(int height);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ListFit(QListView* view);
    void reveal(const QModelIndex& current);

    QPointer<QListView> m_view;
    int m_height = 0;
};
