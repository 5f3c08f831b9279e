#pragma once

#include "ground/row.h"

#include <QFrame>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class ModalOverlay;

// The detail of one stock movement: the item's name as title and label–value lines (cost price
// and profit for an admin only), with a Close button. It shows the row as it was when opened. A
// sale line with returns also shows what was returned and why the line cannot be reversed; a
// customer return's movement says why it cannot be reversed.
class MovementDetailDialog : public QFrame {
    Q_OBJECT
public:
    // party: the label ("Customer" or "Supplier") and the name, when the row has a party.
    // returnedQty: the pieces of the row's sale line taken back through returns.
    MovementDetailDialog(ModalOverlay& overlay, const Row& row, bool isAdmin,
                         const std::optional<QPair<QString, QString>>& party, double returnedQty = 0);

    // The lines the dialog shows, in order (label, value).
    static QList<QPair<QString, QString>> linesOf(const Row& row, bool isAdmin,
                                                  const std::optional<QPair<QString, QString>>& party,
                                                  double returnedQty = 0);
    // Why a sale line with returns cannot be reversed, and where the rest goes back.
    static QString returnedSaleNote();
    // Why a customer return's stock movement cannot be reversed.
    static QString returnRowNote();
};
