// The restock-list writes of OfflineWrites. Rows get identifiers chosen on the device, which the
// server keeps, and are removed outright when deleted.

#include "data/offline_writes.h"

#include "data/local_db.h"
#include "data/outbox.h"
#include "ground/iso_time.h"

#include <QJsonArray>

#include <memory>
#include <utility>

namespace {

// Adds, edits, ticks off and deletes restock entries along one path: the operation id and
// parameters are fixed first, a LocalStep changes the local table and enqueues the operation, a
// RemoteCall invokes the matching server function, and _dispatch receives both. Adding and editing
// resolve supplier references and can force the queue. An empty list or patch returns before an
// operation id is made.
const QString kRestock = QStringLiteral("restock_items");

}  // namespace

QCoro::Task<RestockAdded> OfflineWrites::addRestockItems(QList<RestockLine> lines)
{
    if (lines.isEmpty())
        co_return RestockAdded{{}, WriteResult::nothingToDo()};
    const QString opId = Outbox::newOpId();
    // One time for the whole batch, shared by the request and the local rows.
    const QString createdAt = IsoTime::now();
    QStringList ids;
    QList<std::optional<QString>> suppliers;
    bool forceQueue = false;
    QJsonArray rows;
    for (const RestockLine& line : lines) {
        // The id is made before the dispatch so that the request and the local row carry the same
        // one. The ids and suppliers lists grow in step with lines, and the local step relies on
        // index i meaning the same line in all three.
        const QString id = _newUuid();
        const ResolvedRef supplier = _resolveRef(line.supplierId);
        ids << id;
        suppliers << supplier.id;
        // One line with a still-local supplier holds back the whole batch, since the rows travel
        // in a single call.
        forceQueue = forceQueue || supplier.stillLocal;
        rows.append(line._toPayload(id, supplier.id));
    }
    const QJsonObject params{{QStringLiteral("p_rows"), rows}, {QStringLiteral("p_created_at"), createdAt}};
    LocalStep local = [=](bool applied) {
        LocalDb& db = LocalDb::instance();
        QList<LocalRowRef> listed;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            db.upsertRows(kRestock, {_stamp(lines[i]._localRow(ids[i], suppliers[i], createdAt), opId, !applied)});
            listed << LocalRowRef{kRestock, ids[i]};
        }
        Outbox::enqueue(OutboxKind::addRestockItems, listed, applied, opId, params, _shopId());
    };
    RemoteCall remote = [=] { return _call(QStringLiteral("add_restock_items_v1"), opId, params); };
    QCoro::Task<WriteResult> task = _dispatch(std::move(local), std::move(remote), forceQueue);
    const WriteResult result = co_await task;
    // The ids are returned whether the write was queued or answered, as they were chosen here and
    // do not depend on the server.
    const RestockAdded added{ids, result};
    co_return added;
}

QCoro::Task<WriteResult> OfflineWrites::updateRestockItem(QString id, QJsonObject patch)
{
    if (patch.isEmpty())
        co_return WriteResult::nothingToDo();
    const QString opId = Outbox::newOpId();
    bool forceQueue = false;
    // Absent and null mean different things: without the key the supplier stays as it is, while a
    // reference that resolves to no id writes null and clears it.
    if (patch.contains(QStringLiteral("supplier_id"))) {
        const ResolvedRef supplier = _resolveRef(patch.value(QStringLiteral("supplier_id")));
        // Replaced in the patch itself before the parameters and closures copy it, so the server
        // and the local row get the same resolved id.
        patch.insert(QStringLiteral("supplier_id"), supplier.id ? QJsonValue(*supplier.id) : QJsonValue(QJsonValue::Null));
        forceQueue = supplier.stillLocal;
    }
    const QJsonObject params{{QStringLiteral("p_id"), id}, {QStringLiteral("p_patch"), patch}};
    LocalStep local = [=](bool applied) {
        _patchLocalRow(kRestock, id, patch);
        Outbox::enqueue(OutboxKind::updateRestockItem, {}, applied, opId, params, _shopId());
    };
    RemoteCall remote = [=] { return _call(QStringLiteral("update_restock_item_v1"), opId, params); };
    QCoro::Task<WriteResult> task = _dispatch(std::move(local), std::move(remote), forceQueue);
    const WriteResult result = co_await task;
    co_return result;
}

QCoro::Task<WriteResult> OfflineWrites::setRestockDone(QString id, bool done, std::optional<QDateTime> doneAt)
{
    const QString opId = Outbox::newOpId();
    // A doneAt passed along with done = false is ignored and null is used; done = true without a
    // time takes the current one.
    const QJsonValue doneText = !done ? QJsonValue(QJsonValue::Null)
                                      : QJsonValue(doneAt ? IsoTime::format(*doneAt) : IsoTime::now());
    const QJsonObject params{{QStringLiteral("p_id"), id}, {QStringLiteral("p_is_done"), done},
                             {QStringLiteral("p_done_at"), doneText}};
    LocalStep local = [=](bool applied) {
        // Both fields change together, so an entry that is unticked does not keep its old
        // completion time.
        _patchLocalRow(kRestock, id, QJsonObject{{QStringLiteral("is_done"), done}, {QStringLiteral("done_at"), doneText}});
        Outbox::enqueue(OutboxKind::setRestockDone, {}, applied, opId, params, _shopId());
    };
    RemoteCall remote = [=] { return _call(QStringLiteral("set_restock_done_v1"), opId, params); };
    QCoro::Task<WriteResult> task = _dispatch(std::move(local), std::move(remote));
    const WriteResult result = co_await task;
    co_return result;
}

QCoro::Task<WriteResult> OfflineWrites::deleteRestockItem(QString id)
{
    const QString opId = Outbox::newOpId();
    const QJsonObject params{{QStringLiteral("p_id"), id}};
    LocalStep local = [=](bool applied) {
        // The row is removed at once, so the queued operation has to carry the id in its own
        // parameters.
        LocalDb::instance().deleteLocalRow(kRestock, id);
        Outbox::enqueue(OutboxKind::deleteRestockItem, {}, applied, opId, params, _shopId());
    };
    RemoteCall remote = [=] { return _call(QStringLiteral("delete_restock_item_v1"), opId, params); };
    QCoro::Task<WriteResult> task = _dispatch(std::move(local), std::move(remote));
    const WriteResult result = co_await task;
    co_return result;
}

QCoro::Task<RestockCleared> OfflineWrites::clearRestockDone()
{
    const QString opId = Outbox::newOpId();
    // The local step is moved into _dispatch and captures by value, so a plain int would be
    // counted in the closure's copy. The shared pointer lets the count reach this coroutine.
    auto deletedLocally = std::make_shared<int>(0);
    LocalStep local = [=](bool applied) {
        *deletedLocally = LocalDb::instance().deleteLocalRowsWhere(kRestock, QJsonObject{{QStringLiteral("is_done"), true}});
        Outbox::enqueue(OutboxKind::clearRestockDone, {}, applied, opId, QJsonObject{}, _shopId());
    };
    RemoteCall remote = [=] { return _call(QStringLiteral("clear_restock_done_v1"), opId, QJsonObject{}); };
    QCoro::Task<WriteResult> task = _dispatch(std::move(local), std::move(remote));
    const WriteResult result = co_await task;
    // A queued clear can report only what was removed here; an answered one reports the server's
    // count. With 3 done entries on the device and 5 on the server, the result is 3 when queued
    // and 5 when answered.
    const int cleared = result.queued ? *deletedLocally : _answeredCount(result.result, QStringLiteral("deleted"));
    const RestockCleared out{cleared, result};
    co_return out;
}
