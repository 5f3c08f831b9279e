/*
 * Keeps a running stock balance per shop and item in SQLite, so that reading one needs no scan of
 * the movements. One helper builds the SQL for what a movement is worth, and the triggers and the
 * first summing share it, so both count a row by the same rules. The reading methods look at the
 * balance table alone, so prepare has to run before them.
 */
#include "dev_stock_balances.h"

#include "dev_store.h"

#include <QJsonObject>

#include <algorithm>

namespace {

// What one movement row (alias NEW, OLD, or none) adds to its item's balance. A row counts when it
// belongs to a shop, names an item and goes "IN" or "OUT" (in any case); a missing quantity counts
// as none, as a sum skips it.
struct DevStockBalanceTerms {
    QString counts, item, signedQty, outQty;
};

DevStockBalanceTerms devStockBalanceTerms(const QString& alias)
{
    // A trigger body needs "NEW." or "OLD." before its columns; the plain SELECT of the first sum
    // needs them bare.
    const QString p = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    const QString direction = QStringLiteral("lower(json_extract(%1doc, '$.direction'))").arg(p);
    const QString qty = QStringLiteral("COALESCE(json_extract(%1doc, '$.qty'), 0)").arg(p);
    DevStockBalanceTerms t;
    t.item = QStringLiteral("json_extract(%1doc, '$.item_id')").arg(p);
    // A missing direction makes the IN test NULL, which neither WHEN nor WHERE takes as true, so
    // such a row is left out.
    t.counts = QStringLiteral("(%1shop_id IS NOT NULL AND COALESCE(%2, '') <> '' AND %3 IN ('in', 'out'))")
                   .arg(p, t.item, direction);
    // ELSE can only mean "out", because each use is guarded by counts. An OUT of 3 gives -3 here
    // and 3 in outQty.
    t.signedQty = QStringLiteral("(CASE %1 WHEN 'in' THEN %2 ELSE -%2 END)").arg(direction, qty);
    t.outQty = QStringLiteral("(CASE %1 WHEN 'out' THEN %2 ELSE 0 END)").arg(direction, qty);
    return t;
}

}  // namespace

void DevStockBalances::prepare(DevStore& store)
{
    const QString movements = QStringLiteral("\"t_stock_movements\"");
    // Asked before the CREATE below: afterwards the table exists in either case and the first sum
    // would never run.
    const bool fresh = store.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '_stock_balances'"))
                           .isEmpty();
    // moves: how many movements make the row; the row goes with the last of them.
    store.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _stock_balances (shop_id TEXT NOT NULL, item_id TEXT NOT NULL, "
                              "moves INTEGER NOT NULL, qty NOT NULL, sold_qty NOT NULL, PRIMARY KEY (shop_id, item_id)) "
                              "WITHOUT ROWID"));
    const DevStockBalanceTerms n = devStockBalanceTerms(QStringLiteral("NEW"));
    const DevStockBalanceTerms o = devStockBalanceTerms(QStringLiteral("OLD"));
    // The first movement makes the row and later ones add to it: IN 10 and then OUT 4 leave moves
    // 2, qty 6 and sold_qty 4.
    const QString add = QStringLiteral(
                            "INSERT INTO _stock_balances (shop_id, item_id, moves, qty, sold_qty) VALUES (NEW.shop_id, %1, 1, %2, %3) "
                            "ON CONFLICT (shop_id, item_id) DO UPDATE SET moves = moves + 1, qty = qty + excluded.qty, "
                            "sold_qty = sold_qty + excluded.sold_qty;")
                            .arg(n.item, n.signedQty, n.outQty);
    // Undoes what add did for the same row. The row is dropped by moves and not by qty, since IN 5
    // and OUT 5 give 0 on hand while two movements still stand behind it.
    const QString take = QStringLiteral(
                             "UPDATE _stock_balances SET moves = moves - 1, qty = qty - %2, sold_qty = sold_qty - %3 "
                             "WHERE shop_id = OLD.shop_id AND item_id = %1; "
                             "DELETE FROM _stock_balances WHERE shop_id = OLD.shop_id AND item_id = %1 AND moves <= 0;")
                             .arg(o.item, o.signedQty, o.outQty);
    // An update moves the balances only when it changes what they are summed from (a reversal's
    // mark on the original row does not).
    const QString changed = QStringLiteral("(OLD.shop_id IS NOT NEW.shop_id OR %1 IS NOT %2 OR "
                                           "lower(json_extract(OLD.doc, '$.direction')) IS NOT lower(json_extract(NEW.doc, '$.direction')) OR "
                                           "json_extract(OLD.doc, '$.qty') IS NOT json_extract(NEW.doc, '$.qty'))")
                                .arg(o.item, n.item);
    store.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS _stock_balances_insert AFTER INSERT ON %1 WHEN %2 BEGIN %3 END")
                   .arg(movements, n.counts, add));
    store.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS _stock_balances_delete AFTER DELETE ON %1 WHEN %2 BEGIN %3 END")
                   .arg(movements, o.counts, take));
    // An update takes the old row and adds the new one, each under its own counts test: a row
    // given to another item lowers one balance and raises the other. The result is the same
    // whichever trigger fires first.
    store.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS _stock_balances_update_old AFTER UPDATE ON %1 WHEN %2 AND %3 BEGIN %4 END")
                   .arg(movements, o.counts, changed, take));
    store.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS _stock_balances_update_new AFTER UPDATE ON %1 WHEN %2 AND %3 BEGIN %4 END")
                   .arg(movements, n.counts, changed, add));
    // Summing again on a later start would insert keys that are already there and break the
    // primary key.
    if (fresh) {
        const DevStockBalanceTerms r = devStockBalanceTerms(QString());
        store.exec(QStringLiteral("INSERT INTO _stock_balances (shop_id, item_id, moves, qty, sold_qty) "
                                  "SELECT shop_id, %1, COUNT(*), SUM(%2), SUM(%3) FROM %4 WHERE %5 GROUP BY 1, 2")
                       .arg(r.item, r.signedQty, r.outQty, movements, r.counts));
    }
}

QJsonArray DevStockBalances::page(DevStore& store, const QString& shopId, qint64 offset, std::optional<qint64> limit)
{
    // SQLite reads a LIMIT of -1 as no limit. The order follows the primary key, so a page needs
    // no sort.
    const auto rows = store.query(QStringLiteral("SELECT item_id, qty, sold_qty FROM _stock_balances WHERE shop_id = ? "
                                                 "ORDER BY item_id LIMIT ? OFFSET ?"),
                                  {shopId, limit ? *limit : qint64(-1), std::max<qint64>(0, offset)});
    QJsonArray out;
    for (const auto& r : rows)
        out.append(QJsonObject{{"item_id", r.value(0).toString()}, {"qty", r.value(1).toDouble()}, {"sold_qty", r.value(2).toDouble()}});
    return out;
}

double DevStockBalances::onHand(DevStore& store, const QString& shopId, const QString& itemId)
{
    const auto rows = store.query(QStringLiteral("SELECT qty FROM _stock_balances WHERE shop_id = ? AND item_id = ?"), {shopId, itemId});
    return rows.isEmpty() ? 0 : rows.first().value(0).toDouble();
}
