#pragma once

#include "ground/row.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One drawer shift (a shift_sessions row): when it opened and with what float, and once closed
// the cash counted, the cash expected and their difference.
struct ShiftSession {
    QString id;
    QDateTime openedAt;
    double openingFloat = 0;
    std::optional<QDateTime> closedAt;
    std::optional<double> countedCash;
    std::optional<double> expectedCash;
    std::optional<double> variance;

    // Reads a row leniently; an unreadable opened_at stands for now.
    static ShiftSession fromRow(const Row& row);
};
