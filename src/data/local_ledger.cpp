/*
 * Works out stock on hand and pieces sold by stepping SQLite rows through one shared adder,
 * addLedgerRows. stockSums covers the whole table and counts its own runs, while stockSumsOf does
 * one lookup per item on a cached statement. itemsOfMovements turns movement ids into item ids, a
 * set that stockSumsOf can take to work out just those items.
 */
#include "data/local_ledger.h"

#include "data/local_db.h"
#include "data/sqlite_db.h"
#include "data/sqlite_statement.h"
#include "ground/row_value.h"

#include <QJsonValue>

#include <atomic>

namespace {

// Adds the movements a statement steps through (item_id, lower-cased direction, the quantity's
// JSON type and value) to the sums.
void addLedgerRows(SqliteStatement& statement, LocalLedger::Sums& sums)
{
    while (statement.step()) {
        const QString direction = statement.columnText(1);
        const bool in = direction == QLatin1String("in");
        if (!in && direction != QLatin1String("out"))
            continue;
        const QString id = statement.columnText(0);
        const QString type = statement.columnText(2);
        // Other JSON types, such as null, true or a missing field, stay at 0, yet the row still
        // creates an entry for its item.
        double qty = 0;
        if (type == QLatin1String("integer") || type == QLatin1String("real"))
            qty = RowValue::number(QJsonValue(statement.columnDouble(3)));
        else if (type == QLatin1String("text"))
            qty = RowValue::number(statement.columnText(3));
        if (in) {
            sums.qty[id] += qty;
        } else {
            // An "in" of 10 and an "out" of 3 give qty 7 and sold 3; nothing clamps qty, so an
            // "out" alone leaves -3.
            sums.qty[id] -= qty;
            sums.sold[id] += qty;
        }
    }
}

const QString kLedgerColumns =
    QStringLiteral("SELECT item_id, lower(direction), json_type(doc, '$.qty'), json_extract(doc, '$.qty') FROM stock_movements ");

std::atomic<int> localLedgerWholeSums{0};

}  // namespace

int LocalLedger::wholeSums() { return localLedgerWholeSums.load(); }

LocalLedger::Sums LocalLedger::stockSums(LocalDb& db)
{
    ++localLedgerWholeSums;
    Sums sums;
    SqliteStatement statement = db._database().prepare(kLedgerColumns + QStringLiteral("WHERE item_id IS NOT NULL AND item_id <> ''"));
    addLedgerRows(statement, sums);
    return sums;
}

LocalLedger::Sums LocalLedger::stockSumsOf(LocalDb& db, const QSet<QString>& itemIds)
{
    Sums sums;
    auto statement = db._database().cached(kLedgerColumns + QStringLiteral("WHERE item_id = ?"));
    for (const QString& id : itemIds) {
        if (id.isEmpty())
            continue;
        // Seeded before the rows are added, since seeding afterwards would wipe the sums.
        sums.qty.insert(id, 0);
        sums.sold.insert(id, 0);
        statement->bind(1, id);
        addLedgerRows(*statement, sums);
        // SQLite refuses new bindings on a stepped statement until it is reset.
        statement->reset();
    }
    return sums;
}

std::optional<QSet<QString>> LocalLedger::itemsOfMovements(LocalDb& db, const QSet<QString>& movementIds,
                                                            const QSet<QString>& dropped)
{
    QSet<QString> items;
    auto statement = db._database().cached(QStringLiteral("SELECT item_id FROM stock_movements WHERE id = ?"));
    bool allFound = true;
    for (const QString& id : movementIds) {
        statement->bind(1, id);
        if (statement->step()) {
            // A movement with a null item still counts as found; it just adds no item.
            if (!statement->isNull(0))
                items.insert(statement->columnText(0));
        } else if (!dropped.contains(id)) {
            allFound = false;
        }
        statement->reset();
    }
    if (!allFound)
        return std::nullopt;
    return items;
}
