#include "data/local_ledger.h"

#include "data/local_db.h"
#include "data/sqlite_db.h"
#include "data/sqlite_statement.h"
#include "ground/row_value.h"

#include <QJsonValue>

LocalLedger::Sums LocalLedger::stockSums(LocalDb& db)
{
    Sums sums;
    SqliteStatement statement = db._database().prepare(QStringLiteral(
        "SELECT item_id, lower(direction), json_type(doc, '$.qty'), json_extract(doc, '$.qty') FROM stock_movements "
        "WHERE item_id IS NOT NULL AND item_id <> ''"));
    while (statement.step()) {
        const QString direction = statement.columnText(1);
        const bool in = direction == QLatin1String("in");
        if (!in && direction != QLatin1String("out"))
            continue;
        const QString id = statement.columnText(0);
        const QString type = statement.columnText(2);
        double qty = 0;
        if (type == QLatin1String("integer") || type == QLatin1String("real"))
            qty = RowValue::number(QJsonValue(statement.columnDouble(3)));
        else if (type == QLatin1String("text"))
            qty = RowValue::number(statement.columnText(3));
        if (in) {
            sums.qty[id] += qty;
        } else {
            sums.qty[id] -= qty;
            sums.sold[id] += qty;
        }
    }
    return sums;
}
