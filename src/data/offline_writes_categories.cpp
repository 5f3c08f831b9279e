// The category and sub-category writes of OfflineWrites. Categories and sub-categories are
// identity rows made under a device-made id; they are deactivated, never deleted. Items name
// them by text ("category", "sub_category"), so a rename carries over to the local items.

#include "data/offline_writes.h"

#include "data/local_db.h"
#include "data/outbox.h"
#include "ground/failures.h"
#include "ground/row_value.h"

#include <QJsonArray>

#include <memory>
#include <utility>

namespace {

// The local tables these writes touch. The items table is patched only by the two renames, since
// items hold the names as text and not the identifiers.
const QString kCategories = QStringLiteral("categories");
const QString kSubcategories = QStringLiteral("subcategories");
const QString kItems = QStringLiteral("items");

// The online call that keeps the backend's answer for the local step.
QCoro::Task<QJsonValue> callKeepingAnswer(QString functionName, QString opId, QJsonObject params,
                                          std::shared_ptr<QJsonValue> answer)
{
    // A failed call throws at the co_await below, so the shared answer is then never assigned and
    // stays the null value its maker gave it. On success it is filled before this task finishes,
    // hence before the local step runs with applied true.
    QCoro::Task<QJsonValue> call = OfflineWrites::_call(std::move(functionName), std::move(opId), std::move(params));
    *answer = co_await call;
    const QJsonValue out = *answer;
    co_return out;
}

}  // namespace

// Zero stands both for a real count of 0 and for an answer that carries no usable count, so
// callers cannot tell the two apart; _deactivateCategoryRow treats both as nothing using the row.
int OfflineWrites::_answeredCount(const QJsonValue& answer, const QString& key)
{
    if (!answer.isObject())
        return 0;
    const QJsonValue value = answer.toObject().value(key);
    if (value.isNull() || value.isUndefined())
        return 0;
    bool ok = false;
    // Going through text lets a count arrive as a number or as a string: " 3 " is trimmed and
    // gives 3. Text such as "2.5", or a number too large for int, fails to parse and ends as 0.
    const int n = RowValue::text(value).trimmed().toInt(&ok);
    return ok ? n : 0;
}

// A null pointer answers false without its text being read. The match is case-sensitive and may
// sit anywhere in the failure's text.
bool OfflineWrites::isNameTaken(const std::exception_ptr& error)
{
    return error && failureText(error).contains(QStringLiteral("CATEGORY_NAME_TAKEN"));
}

QCoro::Task<CreatedWrite> OfflineWrites::createCategory(QString name)
{
    const Row localRow{{QStringLiteral("name"), name}, {QStringLiteral("is_active"), true}};
    const QJsonObject params{{QStringLiteral("p_name"), name}};
    // A category refers to no other row, so nothing here forces the queue (the final false); only
    // the outcome of the call itself can still send the write there.
    QCoro::Task<CreatedWrite> task = _createIdentityRow(OutboxKind::upsertCategory, localRow, params,
                                                        QStringLiteral("upsert_category_v1"), kCategories, false);
    const CreatedWrite created = co_await task;
    co_return created;
}

QCoro::Task<CreatedWrite> OfflineWrites::createSubcategory(QJsonValue categoryId, QString name, int sortOrder)
{
    const ResolvedRef category = _resolveRef(categoryId);
    // Thrown before anything is written or sent. As this is a coroutine, the caller meets the
    // error when it awaits the task, not at the call.
    if (!category.id)
        throw ArgumentError(QStringLiteral("Cannot create a sub-category with no category"));
    // The sort order goes into the local row only; the params below carry just the parent and the
    // name.
    const Row localRow{{QStringLiteral("name"), name},
                       {QStringLiteral("category_id"), *category.id},
                       {QStringLiteral("is_active"), true},
                       {QStringLiteral("sort_order"), sortOrder}};
    const QJsonObject params{{QStringLiteral("p_category_id_text"), *category.id}, {QStringLiteral("p_name"), name}};
    // While the parent still has its device-made identifier the server cannot find it, so the last
    // argument forces this creation into the queue.
    QCoro::Task<CreatedWrite> task = _createIdentityRow(OutboxKind::upsertSubcategory, localRow, params,
                                                        QStringLiteral("upsert_subcategory_v1"), kSubcategories,
                                                        category.stillLocal);
    const CreatedWrite created = co_await task;
    co_return created;
}

QCoro::Task<WriteResult> OfflineWrites::renameCategory(QJsonValue id, QString newName, QString oldName)
{
    // Taken once and captured by both lambdas below, so the online call and the outbox entry carry
    // the same operation id.
    const QString opId = Outbox::newOpId();
    const ResolvedRef ref = _resolveRef(id);
    if (!ref.id)
        throw ArgumentError(QStringLiteral("Cannot rename a category with no id"));
    const QString key = *ref.id;
    const QJsonObject params{{QStringLiteral("p_id_text"), key}, {QStringLiteral("p_name"), newName}};
    LocalStep local = [=](bool applied) {
        _patchLocalRow(kCategories, key, QJsonObject{{QStringLiteral("name"), newName}});
        // Without an old name the condition would look for items whose category is empty text,
        // which are not this category's items. Example: renaming "Drinks" to "Beverages" moves the
        // local items marked "Drinks" to "Beverages"; with equal names there is nothing to move.
        if (!oldName.isEmpty() && oldName != newName)
            LocalDb::instance().patchLocalRowsWhere(kItems, QJsonObject{{QStringLiteral("category"), oldName}},
                                                    QJsonObject{{QStringLiteral("category"), newName}});
        // Called on both paths; applied tells the outbox whether the backend has already taken the
        // write.
        Outbox::enqueue(OutboxKind::renameCategory, {}, applied, opId, params, _shopId());
    };
    RemoteCall remote = [=] { return _call(QStringLiteral("rename_category_v1"), opId, params); };
    QCoro::Task<WriteResult> task = _dispatch(std::move(local), std::move(remote), ref.stillLocal);
    const WriteResult result = co_await task;
    co_return result;
}

QCoro::Task<WriteResult> OfflineWrites::renameSubcategory(QString categoryName, QJsonValue id, QString newName,
                                                          QString oldName)
{
    const QString opId = Outbox::newOpId();
    const ResolvedRef ref = _resolveRef(id);
    if (!ref.id)
        throw ArgumentError(QStringLiteral("Cannot rename a sub-category with no id"));
    const QString key = *ref.id;
    const QJsonObject params{{QStringLiteral("p_id_text"), key}, {QStringLiteral("p_name"), newName}};
    LocalStep local = [=](bool applied) {
        _patchLocalRow(kSubcategories, key, QJsonObject{{QStringLiteral("name"), newName}});
        // A sub-category name is matched together with its category's, since two categories may
        // each have an "Other": renaming the one under "Drinks" must leave items under "Snacks"
        // alone. With either name empty the items are not touched.
        if (!oldName.isEmpty() && oldName != newName && !categoryName.isEmpty())
            LocalDb::instance().patchLocalRowsWhere(
                kItems, QJsonObject{{QStringLiteral("category"), categoryName}, {QStringLiteral("sub_category"), oldName}},
                QJsonObject{{QStringLiteral("sub_category"), newName}});
        Outbox::enqueue(OutboxKind::renameSubcategory, {}, applied, opId, params, _shopId());
    };
    RemoteCall remote = [=] { return _call(QStringLiteral("rename_subcategory_v1"), opId, params); };
    QCoro::Task<WriteResult> task = _dispatch(std::move(local), std::move(remote), ref.stillLocal);
    const WriteResult result = co_await task;
    co_return result;
}

QCoro::Task<DeletedWrite> OfflineWrites::deleteCategory(QJsonValue id)
{
    QCoro::Task<DeletedWrite> task = _deactivateCategoryRow(true, std::move(id));
    const DeletedWrite deleted = co_await task;
    co_return deleted;
}

QCoro::Task<DeletedWrite> OfflineWrites::deleteSubcategory(QJsonValue id)
{
    QCoro::Task<DeletedWrite> task = _deactivateCategoryRow(false, std::move(id));
    const DeletedWrite deleted = co_await task;
    co_return deleted;
}

// The backend's in_use count is needed twice: inside the local step, which receives only a flag
// and so reads it from the shared answer, and afterwards for the DeletedWrite, which takes it from
// the result.
QCoro::Task<DeletedWrite> OfflineWrites::_deactivateCategoryRow(bool category, QJsonValue id)
{
    const QString opId = Outbox::newOpId();
    const ResolvedRef ref = _resolveRef(id);
    if (!ref.id)
        throw ArgumentError(category ? QStringLiteral("Cannot delete a category with no id")
                                     : QStringLiteral("Cannot delete a sub-category with no id"));
    const QString key = *ref.id;
    const QJsonObject params{{QStringLiteral("p_id_text"), key}};
    // Both lambdas copy the pointer, not the value, so what the remote call stores is what the
    // local step reads. A captured plain QJsonValue would still be null there.
    auto answer = std::make_shared<QJsonValue>();
    LocalStep local = [=](bool applied) {
        // A backend that kept the row because items still use it has changed nothing: the
        // local copy keeps it active too (a later pull would not bring it back).
        if (!(applied && _answeredCount(*answer, QStringLiteral("in_use")) > 0)) {
            // Reached when the write is being queued, whatever the answer holds, or when the
            // backend accepted it with a count of 0. An accepted answer with in_use 3 skips both
            // patches.
            const QJsonObject inactive{{QStringLiteral("is_active"), false}};
            _patchLocalRow(category ? kCategories : kSubcategories, key, inactive);
            if (category)
                LocalDb::instance().patchLocalRowsWhere(kSubcategories, QJsonObject{{QStringLiteral("category_id"), key}},
                                                        inactive);
        }
        // Outside the condition on purpose: the operation is recorded even when the backend kept
        // the row.
        Outbox::enqueue(category ? OutboxKind::deleteCategory : OutboxKind::deleteSubcategory, {}, applied, opId, params,
                        _shopId());
    };
    const QString functionName = category ? QStringLiteral("delete_category_v1") : QStringLiteral("delete_subcategory_v1");
    RemoteCall remote = [=] { return callKeepingAnswer(functionName, opId, params, answer); };
    QCoro::Task<WriteResult> task = _dispatch(std::move(local), std::move(remote), ref.stillLocal);
    const WriteResult result = co_await task;
    // A queued write has no backend count yet, so it reports 0; that does not mean that no items
    // use the row.
    const DeletedWrite deleted{result.queued ? 0 : _answeredCount(result.result, QStringLiteral("in_use")), result};
    co_return deleted;
}

QCoro::Task<WriteResult> OfflineWrites::reorderSubcategories(QList<QJsonValue> ids)
{
    if (ids.isEmpty())
        co_return WriteResult::nothingToDo();
    const QString opId = Outbox::newOpId();
    QStringList kept;
    bool forceQueue = false;
    for (const QJsonValue& id : ids) {
        const ResolvedRef ref = _resolveRef(id);
        // Entries without an identifier are dropped and leave no gap: from a, null, b the kept
        // list is a, b, with positions 0 and 1.
        if (!ref.id)
            continue;
        kept << *ref.id;
        // The order travels as one list, so a single identifier the server does not know yet sends
        // the whole reorder to the queue.
        forceQueue = forceQueue || ref.stillLocal;
    }
    if (kept.isEmpty())
        co_return WriteResult::nothingToDo();
    const QJsonObject params{{QStringLiteral("p_ids"), QJsonArray::fromStringList(kept)}};
    LocalStep local = [=](bool applied) {
        // The index runs over the same kept list that is sent as p_ids, so the local positions
        // match the order the backend receives.
        for (qsizetype i = 0; i < kept.size(); ++i)
            _patchLocalRow(kSubcategories, kept[i], QJsonObject{{QStringLiteral("sort_order"), int(i)}});
        Outbox::enqueue(OutboxKind::reorderSubcategories, {}, applied, opId, params, _shopId());
    };
    RemoteCall remote = [=] { return _call(QStringLiteral("reorder_subcategories_v1"), opId, params); };
    QCoro::Task<WriteResult> task = _dispatch(std::move(local), std::move(remote), forceQueue);
    const WriteResult result = co_await task;
    co_return result;
}
