#pragma once

#include "features/stock/restock_list_model.h"
#include "ground/row.h"
#include "l10n/tx.h"
#include "widgets/card_row.h"

#include <QVector>

// The restock list's cards and the section headers between them.
class RestockListCards {
public:
    RestockListCards() = delete;

    // The heading of the rows without a supplier, and the picker's entry that takes a row out
    // of its supplier group.
    static const Tx kNoSupplier;

    // One row's card: the name, then category and sub-category, the quantity, the note, who
    // added it and when; the buttons tick it, edit it (unless narrow), set it aside (or bring it
    // back) and remove it.
    static CardRow card(const Row& row, bool narrow);
    // The entries the list shows for the filtered rows: the set-aside section first, then the
    // available rows, in supplier groups (named, other, none) or as one list.
    static QVector<RestockListModel::Entry> entries(const Rows& unavailable, const Rows& available, const Rows& suppliers,
                                                    bool groupBySupplier, bool narrow);
};
