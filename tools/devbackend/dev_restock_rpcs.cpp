/*
 * Runs the writes on a shop's restock list, each as a handler that first demands a member and then
 * reads its arguments through DevRpcArgs. Adding and editing resolve supplier references to keys
 * on the way in, so a line may name a supplier by a device-made identifier. The handlers share no
 * state but the table itself, and answer with the stored rows, null, or a count of deletions.
 * registerAll hands them to the backend under their published names.
 */
#include "dev_restock_rpcs.h"

#include "dev_backend.h"
#include "dev_rpc_args.h"
#include "dev_store.h"

#include <QJsonArray>
#include <QStringList>

namespace {

using A = DevRpcArgs;

const QString kRestock = QStringLiteral("restock_items");

// An empty reference or a device-made identifier with no remembered row gives null; text that is
// neither a number nor a UUID refuses the call with 22P02.
QJsonValue supplierKey(RpcContext& ctx, const QJsonValue& ref)
{
    return A::identityKeyOrNull(ctx, QStringLiteral("suppliers"), ref);
}

QJsonValue addItems(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    const QJsonValue rows = a.value(QStringLiteral("p_rows"));
    if (!rows.isArray())
        ctx.refuse(400, QStringLiteral("22023"), QStringLiteral("p_rows must be an array"));
    // Read once before the loop, so the lines of one call carry the same created_at.
    const QJsonValue createdAt = A::timeOrNow(a, QStringLiteral("p_created_at"));
    // Who added the lines comes from the caller's profile, never from the payload.
    const QJsonValue addedBy = A::memberName(ctx);
    QJsonArray out;
    for (const QJsonValue& v : rows.toArray()) {
        // An element that is not an object turns into an empty one here and is then refused for
        // its missing name.
        const QJsonObject line = v.toObject();
        const QString name = A::text(line, QStringLiteral("name"));
        if (name.isEmpty())
            ctx.refuse(400, QStringLiteral("P0001"), QStringLiteral("A restock line needs a name"));
        QJsonObject row{{"item_id", A::textOrNull(line, QStringLiteral("item_id"))},
                        {"name", name},
                        {"qty", A::valueOrNull(line, QStringLiteral("qty"))},
                        {"note", A::textOrNull(line, QStringLiteral("note"))},
                        {"category", A::textOrNull(line, QStringLiteral("category"))},
                        {"sub_category", A::textOrNull(line, QStringLiteral("sub_category"))},
                        {"supplier_id", supplierKey(ctx, line.value(QStringLiteral("supplier_id")))},
                        {"is_done", false},
                        {"done_at", QJsonValue::Null},
                        {"created_at", createdAt},
                        {"created_by_name", addedBy}};
        // A blank id stays out of the row instead of being written as empty text.
        const QString id = A::text(line, QStringLiteral("id"));
        if (!id.isEmpty())
            row.insert(QStringLiteral("id"), id);
        out.append(ctx.insertRow(kRestock, row));
    }
    return out;
}

QJsonValue updateItem(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    // Only the columns the app edits; who added the line and when stay as written.
    static const QStringList editable{QStringLiteral("name"),         QStringLiteral("qty"),
                                      QStringLiteral("note"),         QStringLiteral("category"),
                                      QStringLiteral("sub_category"), QStringLiteral("item_id"),
                                      QStringLiteral("supplier_id"),  QStringLiteral("is_unavailable")};
    QJsonObject patch;
    const QJsonObject asked = a.value(QStringLiteral("p_patch")).toObject();
    // Other keys are dropped without a refusal; is_done is among them, since it has to change
    // together with done_at in setDone.
    for (auto it = asked.begin(); it != asked.end(); ++it)
        if (editable.contains(it.key()))
            patch.insert(it.key(), it.value());
    // Only a supplier that was asked for is resolved: without this test an edit of the note alone
    // would write null over the line's supplier.
    if (patch.contains(QStringLiteral("supplier_id")))
        patch.insert(QStringLiteral("supplier_id"), supplierKey(ctx, patch.value(QStringLiteral("supplier_id"))));
    // A row removed meanwhile (on another device) leaves nothing to change.
    const auto row = ctx.updateRow(kRestock, A::text(a, QStringLiteral("p_id")), patch);
    return row ? QJsonValue(*row) : QJsonValue(QJsonValue::Null);
}

QJsonValue setDone(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    const bool done = A::flag(a, QStringLiteral("p_is_done"));
    // Reopening a line writes null over its old done_at, even when the call sends p_done_at.
    QJsonValue doneAt = QJsonValue::Null;
    if (done) {
        doneAt = A::timeOrNow(a, QStringLiteral("p_done_at"));
    }
    const auto row = ctx.updateRow(kRestock, A::text(a, QStringLiteral("p_id")), {{"is_done", done}, {"done_at", doneAt}});
    return row ? QJsonValue(*row) : QJsonValue(QJsonValue::Null);
}

QJsonValue deleteItem(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    const QString id = A::text(a, QStringLiteral("p_id"));
    // The test for an empty id comes first, so deleteRow is not called without one and the answer
    // is 0.
    return QJsonObject{{"deleted", !id.isEmpty() && ctx.deleteRow(kRestock, id) ? 1 : 0}};
}

QJsonValue clearDone(RpcContext& ctx, const QJsonObject&)
{
    ctx.requireMember();
    int deleted = 0;
    for (const QJsonValue& v : ctx.rows(kRestock)) {
        const QJsonObject row = v.toObject();
        // deleteRow runs only for done lines, and a line counts only when it returns true: if it
        // returns false for one of three done lines, the answer is 2.
        if (row.value(QStringLiteral("is_done")).toBool() && ctx.deleteRow(kRestock, A::text(row, QStringLiteral("id"))))
            ++deleted;
    }
    return QJsonObject{{"deleted", deleted}};
}

}  // namespace

void DevRestockRpcs::registerAll(DevBackend& backend)
{
    backend.registerRpc(QStringLiteral("add_restock_items_v1"), addItems, true);
    backend.registerRpc(QStringLiteral("update_restock_item_v1"), updateItem, true);
    backend.registerRpc(QStringLiteral("set_restock_done_v1"), setDone, true);
    backend.registerRpc(QStringLiteral("delete_restock_item_v1"), deleteItem, true);
    backend.registerRpc(QStringLiteral("clear_restock_done_v1"), clearDone, true);
}
