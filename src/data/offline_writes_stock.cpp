// The stock and item writes of OfflineWrites: receiving, adjustments, stock takes, new items and
// item patches. Every change of stock they make locally is a movement row.

#include "data/offline_writes.h"

#include "data/local_db.h"
#include "data/outbox.h"
#include "data/stock_write_rows.h"
#include "ground/iso_time.h"

#include <QUuid>

#include <utility>

namespace {

// Used both for the row written and for the LocalRowRef that lists it. The two must name the same
// table, because discarding a queued write deletes local rows by that reference.
const QString kMovements = QStringLiteral("stock_movements");
const QString kItems = QStringLiteral("items");

}  // namespace

QString OfflineWrites::_newUuid()
{
    // Qt puts braces around a UUID by default; without them the id is the plain 36-character form.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QCoro::Task<WriteResult> OfflineWrites::stockIn(QJsonValue itemId, int qty, double unitCost, QString paymentType,
                                                QJsonValue supplierId, QString note, bool updateSellPrice,
                                                double newSellPrice)
{
    // The operation id and the time are taken once, before either step runs. The local movement,
    // the queued payload and the online call therefore describe one event under one id and one
    // time, whichever path is taken.
    const QString opId = Outbox::newOpId();
    const QString at = IsoTime::now();
    const ResolvedRef supplier = _resolveRef(supplierId);
    const ResolvedRef item = _resolveRef(itemId);
    // The parameters take the resolved ids, not the references as passed in, so the request and
    // the local rows point at the same item and supplier.
    const QJsonObject params = StockWriteRows::stockInParams(item.id, qty, unitCost, paymentType, supplier.id, note,
                                                             updateSellPrice, newSellPrice, at);
    LocalStep local = [=](bool applied) {
        // This id is made after the parameters and is not part of them, so it names only the local
        // row. That is why the row is listed below: as a pending drop when the write was applied,
        // or with the queued op otherwise.
        const QString movementId = _newUuid();
        Row movement = StockWriteRows::stockInMovement(movementId, item.id.value_or(QString()), qty, unitCost, paymentType,
                                                       supplier.id, note, at);
        // Without a resolved item the builder was given an empty text; it is replaced by JSON null
        // here. The movement is still recorded, and the item patch below is skipped.
        if (!item.id)
            movement.insert(QStringLiteral("item_id"), QJsonValue::Null);
        LocalDb::instance().insertLocalRow(kMovements, _stamp(movement, opId, !applied));
        if (item.id)
            _patchLocalRow(kItems, *item.id,
                           StockWriteRows::stockInItemPatch(unitCost, supplier.id, updateSellPrice, newSellPrice));
        // Only a credit purchase with a known supplier raises a debt, by the whole cost: 10 pieces
        // at 2.5 add 25.
        if (paymentType == u"CREDIT" && supplier.id)
            _bumpLocalDebt(QStringLiteral("suppliers"), *supplier.id, qty * unitCost);
        Outbox::enqueue(OutboxKind::stockIn, {LocalRowRef{kMovements, movementId}}, applied, opId, params, _shopId());
    };
    RemoteCall remote = [=] { return _call(QStringLiteral("stock_in_v2"), opId, params); };
    // One reference that is still local, item or supplier, is enough to make the last argument
    // true.
    QCoro::Task<WriteResult> task = _dispatch(std::move(local), std::move(remote), item.stillLocal || supplier.stillLocal);
    const WriteResult result = co_await task;
    co_return result;
}

QCoro::Task<WriteResult> OfflineWrites::adjustStock(double currentQty, QString itemId, QString note, int targetQty)
{
    const QString opId = Outbox::newOpId();
    const QString at = IsoTime::now();
    // The difference is signed: a target of 10 against a current 7.5 gives +2.5, a target of 5
    // gives -2.5.
    const double diff = targetQty - currentQty;
    // The online call carries the target itself, while the queued payload carries the difference.
    // A queued adjustment is sent later, when the stock may have moved in the meantime, and a
    // difference still applies then where an old target would overwrite those moves.
    const QJsonObject online = StockWriteRows::adjustOnlineParams(itemId, targetQty, note, at);
    const QJsonObject queued = StockWriteRows::adjustQueuedParams(itemId, diff, note, at);
    LocalStep local = [=](bool applied) {
        // Equal quantities write no movement and no outbox row. This step cannot report that
        // itself, so the check after the dispatch turns the queued result into nothingToDo().
        if (diff == 0)
            return;
        const QString movementId = _newUuid();
        const Row movement = StockWriteRows::adjustmentMovement(movementId, itemId, diff, note, at);
        LocalDb::instance().insertLocalRow(kMovements, _stamp(movement, opId, !applied));
        Outbox::enqueue(OutboxKind::adjustStock, {LocalRowRef{kMovements, movementId}}, applied, opId, queued, _shopId());
    };
    RemoteCall remote = [=] { return _call(QStringLiteral("adjust_stock_v2"), opId, online); };
    QCoro::Task<WriteResult> task = _dispatch(std::move(local), std::move(remote));
    const WriteResult result = co_await task;
    // Not sent and nothing to change: nothing was queued either.
    if (result.queued && diff == 0)
        co_return WriteResult::nothingToDo();
    co_return result;
}

QCoro::Task<WriteResult> OfflineWrites::applyStockTake(QList<StockTakeLine> lines, QString note, QDateTime startedAt,
                                                       QString stockTakeId)
{
    // An empty take ends here, before an operation id is made, so no stock_takes row without lines
    // comes from this method.
    if (lines.isEmpty())
        co_return WriteResult::nothingToDo();
    const QString opId = Outbox::newOpId();
    const QString completedAt = IsoTime::now();
    const QString startedText = IsoTime::format(startedAt);
    const QJsonObject params = StockWriteRows::stockTakeParams(stockTakeId, startedText, note, lines, completedAt);
    LocalStep local = [=](bool applied) {
        LocalDb& db = LocalDb::instance();
        const QString takes = QStringLiteral("stock_takes");
        const QString takeLines = QStringLiteral("stock_take_lines");
        // Collects each local row of the take, so that dropping or discarding the write covers
        // them together. Three lines moving 2, 0 and -1 pieces list six rows: the take, three
        // lines and two movements.
        QList<LocalRowRef> listed{LocalRowRef{takes, stockTakeId}};
        int adjusted = 0;
        for (const StockTakeLine& line : lines) {
            // A difference that moves no whole piece writes no movement.
            const double pieces = StockWriteRows::stockTakePieces(line.diff());
            // Stays empty for a line that moves nothing; the line row is still written, with no
            // movement to point at.
            std::optional<QString> movementId;
            if (pieces != 0) {
                movementId = _newUuid();
                const Row movement =
                    StockWriteRows::adjustmentMovement(*movementId, line.itemId, pieces, QStringLiteral("Stock take"), completedAt);
                db.upsertRows(kMovements, {_stamp(movement, opId, !applied)});
                listed << LocalRowRef{kMovements, *movementId};
                ++adjusted;
            }
            const QString lineId = _newUuid();
            const Row lineRow = StockWriteRows::stockTakeLineRow(lineId, stockTakeId, line, movementId, completedAt);
            db.upsertRows(takeLines, {_stamp(lineRow, opId, !applied)});
            listed << LocalRowRef{takeLines, lineId};
        }
        // Written after the loop because it stores how many lines were adjusted, which is known
        // only then: 2 of 3 in a take that moves 2, 0 and -1 pieces.
        const Row take =
            StockWriteRows::stockTakeRow(stockTakeId, startedText, completedAt, note, int(lines.size()), adjusted);
        db.insertLocalRow(takes, _stamp(take, opId, !applied));
        Outbox::enqueue(OutboxKind::applyStockTake, listed, applied, opId, params, _shopId());
    };
    RemoteCall remote = [=] { return _call(QStringLiteral("apply_stock_take_v1"), opId, params); };
    QCoro::Task<WriteResult> task = _dispatch(std::move(local), std::move(remote));
    const WriteResult result = co_await task;
    co_return result;
}

QCoro::Task<CreatedWrite> OfflineWrites::createItem(NewItem item, bool queued)
{
    const QString opId = Outbox::newOpId();
    // The new item's id is chosen here and sent in the parameters, so the local row and the
    // request share it. The caller gets it back in CreatedWrite, and enqueue() needs no remap
    // arguments.
    const QString id = _newUuid();
    const QString at = IsoTime::now();
    const QJsonObject params = StockWriteRows::createItemParams(id, item, at);
    LocalStep local = [=](bool applied) {
        LocalDb& db = LocalDb::instance();
        db.insertLocalRow(kItems, _stamp(StockWriteRows::itemRow(id, item, at), opId, !applied));
        QList<LocalRowRef> listed{LocalRowRef{kItems, id}};
        // A zero or negative opening quantity writes the item alone. The opening movement gets its
        // own local id, so it has to be listed beside the item.
        if (item.openingQty > 0) {
            const QString movementId = _newUuid();
            db.insertLocalRow(kMovements, _stamp(StockWriteRows::openingMovement(movementId, id, item, at), opId, !applied));
            listed << LocalRowRef{kMovements, movementId};
        }
        Outbox::enqueue(OutboxKind::createItem, listed, applied, opId, params, _shopId());
    };
    RemoteCall remote = [=] { return _call(QStringLiteral("create_item_v2"), opId, params); };
    QCoro::Task<WriteResult> task = _dispatch(std::move(local), std::move(remote), queued);
    const WriteResult result = co_await task;
    const CreatedWrite created{id, result};
    co_return created;
}

QCoro::Task<WriteResult> OfflineWrites::updateItem(QString id, QJsonObject patch)
{
    // An empty patch changes nothing, so it is neither sent nor queued.
    if (patch.isEmpty())
        co_return WriteResult::nothingToDo();
    const QString opId = Outbox::newOpId();
    const QJsonObject params{{QStringLiteral("p_id"), id}, {QStringLiteral("p_patch"), patch}};
    LocalStep local = [=](bool applied) {
        _patchLocalRow(kItems, id, patch);
        // No local rows are listed because the item existed before this write: discard() deletes
        // the rows an op lists, and listing the item would delete it whole instead of undoing a
        // patch.
        Outbox::enqueue(OutboxKind::updateItem, {}, applied, opId, params, _shopId());
    };
    RemoteCall remote = [=] { return _call(QStringLiteral("update_item_v1"), opId, params); };
    QCoro::Task<WriteResult> task = _dispatch(std::move(local), std::move(remote));
    const WriteResult result = co_await task;
    co_return result;
}
