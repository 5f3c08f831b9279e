#pragma once

#include "ground/row.h"

#include <QString>

class QListView;
class QStandardItem;
class QStandardItemModel;
class ReceiptCardDelegate;

// What the lists of receipt cards share: the list view over its model and delegate, and the card
// of one receipt row.
class ReceiptCards {
public:
    // Sets list up to show model's rows as receipt cards; the delegate it installs is returned.
    static ReceiptCardDelegate* setUpList(QListView* list, QStandardItemModel* model);
    // The column's text, empty when it is null or missing.
    static QString text(const Row& row, const char* column);
    // The card's third line: the time, then the discount and the amount paid where there are any.
    static QString detail(const Row& row);
    // The card of row: its number (or "-"), subtitle, detail, total and pending mark; busy while it
    // is being printed again; rowIndex is its place in the list's rows.
    static QStandardItem* item(const Row& row, const QString& subtitle, int rowIndex, bool busy);
};
