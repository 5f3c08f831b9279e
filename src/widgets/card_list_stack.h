#pragma once

#include "widgets/line_icons.h"

#include <QStackedWidget>

class CardListView;
class EmptyState;
class ListFit;

// A card list and the empty state shown in its place, one over the other. The page gives the
// list its model and the empty state its texts; it may add further panels (a second empty state,
// a load error) and show any of them.
class CardListStack : public QStackedWidget {
    Q_OBJECT
public:
    CardListStack(const QString& listObjectName, LineIcons::Icon emptyIcon, QWidget* parent = nullptr);

    CardListView* list() const { return m_list; }
    EmptyState* empty() const { return m_empty; }
    // The list when it has cards, else the empty state.
    void showList(bool hasCards);
    // For a list inside a scrolling page: the stack is as tall as what it shows (every card, or
    // the empty state whole) and the list does not scroll by itself. Call once the list has its
    // model.
    void setFitted();
    // Unless fitted, as short as what it shows allows: the page not shown does not hold the
    // height up, so a short window keeps a list of cards instead of growing past the screen.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    ListFit* m_fit = nullptr;
    CardListView* m_list;
    EmptyState* m_empty;
};
