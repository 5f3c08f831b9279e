/*
 * Gives one restock line two JSON shapes: a payload that leaves out absent values and a local row
 * that holds every column, with null for the absent ones. The caller passes the same id and
 * resolved supplier to either shape; the supplierId member is not read here.
 */
#include "data/restock_line.h"

namespace {

QJsonValue orNull(const std::optional<QString>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

}  // namespace

QJsonObject RestockLine::_toPayload(const QString& id, const std::optional<QString>& supplier) const
{
    QJsonObject o{{"id", id}, {"name", name}};
    if (itemId)
        o.insert(QStringLiteral("item_id"), *itemId);
    // Presence decides, not the amount: a qty of 0 is still sent.
    if (qty)
        o.insert(QStringLiteral("qty"), *qty);
    // "note" only when present; the key is absent (not null) for a line without one.
    if (note && !note->isEmpty())
        o.insert(QStringLiteral("note"), *note);
    if (category && !category->isEmpty())
        o.insert(QStringLiteral("category"), *category);
    if (subCategory && !subCategory->isEmpty())
        o.insert(QStringLiteral("sub_category"), *subCategory);
    if (supplier)
        o.insert(QStringLiteral("supplier_id"), *supplier);
    return o;
}

// An empty note or category stays an empty text here, whereas _toPayload leaves its key out.
Row RestockLine::_localRow(const QString& id, const std::optional<QString>& supplier, const QString& createdAt) const
{
    return Row{{"id", id},
               {"item_id", orNull(itemId)},
               {"name", name},
               {"qty", qty ? QJsonValue(*qty) : QJsonValue(QJsonValue::Null)},
               {"note", orNull(note)},
               {"category", orNull(category)},
               {"sub_category", orNull(subCategory)},
               {"supplier_id", orNull(supplier)},
               {"is_done", false},
               {"done_at", QJsonValue::Null},
               {"created_at", createdAt}};
}
