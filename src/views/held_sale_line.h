#pragma once

#include "shop/returns/sale_line_writes.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// A sold line whose last return or reversal ended without its answer, read back from the server
// before the page lets the cashier write on it again: what the server holds for it, or nothing
// when the read failed (told on the page in the words of a write whose outcome is unknown) or the
// page closed meanwhile.
class HeldSaleLine {
public:
    static QCoro::Task<std::optional<SaleLineWrites::OnServer>> readBack(QWidget* page, QString lineId);
};
