#pragma once

#include "ground/row.h"

#include <QString>

// What a restore checks in every row before it writes anything: that each member is a column of
// the table it goes to and holds a value that column takes (numbers within the column's range and
// text without NUL, as the server takes a row written as given: integer columns their type's
// range, any other number ±2^53; BackendNumbers), that the row belongs to the shop
// being restored, and that the fields no row of the table may lack are there (an item always
// has a name). Each table also has a row ceiling that no real shop reaches, so a flood of rows
// is refused rather than written.
class BackupRowCheck {
public:
    // Empty when the row may be written to the table (a backend table name, "stock_movements"
    // included); otherwise what is wrong, in the user's words. index counts from 0.
    static QString problem(const QString& table, const Row& row, qsizetype index, const QString& shopId);
    // The most rows of a table a backup may hold.
    static qsizetype ceilingOf(const QString& table);
    // The failure texts of the shop checks, in the current language.
    static QString otherShopMessage();
    static QString noShopMessage();
};
