#pragma once

class QListView;

// The rows of a card list as a person sees them: each card as tall as its own text asks.
namespace RowHeights {

// The height the list's delegate asks for row when it is measured alone, by its own text: what
// the row should take on screen.
int own(const QListView* view, int row);
// The height the row takes on screen.
int shown(const QListView* view, int row);
// Waits until row has been laid out at its own height; false when it never is.
bool settle(const QListView* view, int row);

}  // namespace RowHeights
