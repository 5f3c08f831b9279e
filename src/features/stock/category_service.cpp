/*
 * Finds or creates categories by name and tells listeners when one was written. ensureCategory
 * tries the given id, then the active categories, and only then createCategory, which writes
 * through OfflineWrites and raises the shared counter. Names are compared through one trimmed,
 * lower-case form.
 */
#include "features/stock/category_service.h"

#include "core/ground/failures.h"
#include "core/ground/row_value.h"
#include "data/db.h"
#include "data/offline_writes.h"

Observable<int>& CategoryService::changed()
{
    // One counter for the whole program, built on first use, so separate service objects notify
    // the same listeners.
    static Observable<int> counter(0);
    return counter;
}

QString CategoryService::_str(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return QString();
    return RowValue::text(value).trimmed();
}

QString CategoryService::_norm(const QJsonValue& value) { return _str(value).toLower(); }

void CategoryService::_announceChange() { changed().set(changed().value() + 1); }

QCoro::Task<QString> CategoryService::ensureCategory(QJsonValue name, std::optional<QString> existingId) const
{
    if (existingId)
        co_return QString(*existingId);
    const QString text = _str(name);
    if (text.isEmpty())
        throw ArgumentError(QStringLiteral("A category needs a name"));
    // " Drinks " becomes the text "Drinks" and the key "drinks", so a stored "DRINKS" is answered
    // rather than duplicated.
    const QString key = text.toLower();
    DbQuery query = Db::from(QStringLiteral("categories")).select(QStringLiteral("id,name")).eq(QStringLiteral("is_active"), true);
    QCoro::Task<Rows> read = query.rows();
    const Rows rows = co_await read;
    for (const Row& row : rows) {
        if (_norm(row.value(QStringLiteral("name"))) == key)
            co_return RowValue::text(row.value(QStringLiteral("id")));
    }
    QCoro::Task<CreatedWrite> write = createCategory(QJsonValue(text));
    const CreatedWrite created = co_await write;
    co_return QString(created.id);
}

QCoro::Task<CreatedWrite> CategoryService::createCategory(QJsonValue name) const
{
    const QString text = _str(name);
    QCoro::Task<CreatedWrite> write = OfflineWrites::createCategory(text);
    CreatedWrite created = co_await write;
    // Reached only when the write did not throw, so a failure leaves the counter as it was.
    _announceChange();
    co_return created;
}
