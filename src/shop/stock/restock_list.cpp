#include "shop/stock/restock_list.h"

#include "ground/f.h"
#include "ground/row_value.h"
#include "shop/stock/stock_balances.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

const QString kRestockId = QStringLiteral("id");

bool restockIsDone(const Row& row) { return F::isTrue(row.value(QLatin1String("is_done"))); }
bool restockIsUnavailable(const Row& row) { return F::isTrue(row.value(QLatin1String("is_unavailable"))); }

QString restockText(const QJsonValue& v) { return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v); }

// The trimmed text of a row's value, none when empty (category and sub-category compare so).
std::optional<QString> restockTrimmed(const QJsonValue& v)
{
    const QString t = restockText(v).trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

QJsonValue restockJson(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

}  // namespace

std::optional<QString> RestockList::idOf(const QJsonValue& value)
{
    const QString t = restockText(value);
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

QString RestockList::nameOf(const Row& row)
{
    const QString name = restockText(row.value(QLatin1String("name")));
    return name.isEmpty() ? QStringLiteral("-") : name;
}

Rows RestockList::filtered(const Rows& rows, Filter filter)
{
    if (filter == Filter::all)
        return rows;
    Rows out;
    for (const Row& row : rows)
        if (restockIsDone(row) == (filter == Filter::done))
            out.append(row);
    return out;
}

Rows RestockList::unavailableRows(const Rows& filtered)
{
    Rows out;
    for (const Row& row : filtered)
        if (restockIsUnavailable(row))
            out.append(row);
    return out;
}

Rows RestockList::availableRows(const Rows& filtered)
{
    Rows out;
    for (const Row& row : filtered)
        if (!restockIsUnavailable(row))
            out.append(row);
    return out;
}

int RestockList::doneCount(const Rows& rows)
{
    return int(std::count_if(rows.begin(), rows.end(), restockIsDone));
}

std::optional<QString> RestockList::supplierNameOf(const Rows& suppliers, const QString& id)
{
    for (const Row& s : suppliers)
        if (restockText(s.value(kRestockId)) == id)
            return restockText(s.value(QLatin1String("name")));
    return std::nullopt;
}

QList<RestockList::Group> RestockList::groups(const Rows& available, const Rows& suppliers)
{
    QList<Group> named;
    QHash<QString, qsizetype> at;
    Group none;
    for (const Row& row : available) {
        const std::optional<QString> id = idOf(row.value(QLatin1String("supplier_id")));
        if (!id) {
            none.rows.append(row);
            continue;
        }
        auto it = at.find(*id);
        if (it == at.end()) {
            it = at.insert(*id, named.size());
            named.append(Group{id, supplierNameOf(suppliers, *id), {}});
        }
        named[*it].rows.append(row);
    }
    // Unmatched ids sort as U+FFFF, after every named group.
    const auto key = [](const Group& g) { return g.name ? g.name->toLower() : QString(QChar(0xFFFF)); };
    std::stable_sort(named.begin(), named.end(), [&](const Group& a, const Group& b) { return key(a) < key(b); });
    if (!none.rows.isEmpty())
        named.append(none);
    return named;
}

bool RestockList::anySupplier(const Rows& rows)
{
    return std::any_of(rows.begin(), rows.end(),
                       [](const Row& row) { return idOf(row.value(QLatin1String("supplier_id"))).has_value(); });
}

Rows RestockList::prepareItems(const Rows& items, const StockBalances& balances)
{
    Rows out;
    out.reserve(items.size());
    for (const Row& item : items) {
        if (F::isTrue(item.value(QLatin1String("is_deleted"))))
            continue;
        Row copy = item;
        copy.insert(QStringLiteral("current_qty"), balances[item.value(kRestockId)]);
        out.append(copy);
    }
    std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) {
        return restockText(a.value(QLatin1String("name_mm"))) < restockText(b.value(QLatin1String("name_mm")));
    });
    return out;
}

Rows RestockList::prepareSuppliers(const Rows& suppliers)
{
    Rows out;
    for (const Row& s : suppliers)
        if (!F::isTrue(s.value(QLatin1String("is_deleted"))))
            out.append(s);
    return out;
}

QList<RestockLine> RestockList::lowStockLines(const Rows& rows, const Rows& items)
{
    QSet<QString> pending;
    for (const Row& row : rows) {
        if (restockIsDone(row))
            continue;
        if (const auto id = idOf(row.value(QLatin1String("item_id"))))
            pending.insert(*id);
    }
    QList<RestockLine> lines;
    for (const Row& item : items) {
        const double onHand = F::asDouble(item.value(QLatin1String("current_qty")));
        const QJsonValue alert = item.value(QLatin1String("alert_qty"));
        const double limit = alert.isNull() || alert.isUndefined() ? 5.0 : F::asDouble(alert);
        if (onHand > limit)
            continue;
        const QString id = restockText(item.value(kRestockId));
        if (pending.contains(id))
            continue;
        RestockLine line;
        line.name = restockText(item.value(QLatin1String("name_mm")));
        line.itemId = id;
        lines.append(line);
    }
    return lines;
}

std::optional<double> RestockList::qtyOf(const QString& typed)
{
    if (typed.trimmed().isEmpty())
        return std::nullopt;
    return F::asDouble(typed.trimmed());
}

QJsonObject RestockList::editPatch(const Row& row, const EditValues& v)
{
    QJsonObject patch;
    if (v.name != restockText(row.value(QLatin1String("name"))))
        patch.insert(QStringLiteral("name"), v.name);
    const QJsonValue oldQty = row.value(QLatin1String("qty"));
    const std::optional<double> before =
        oldQty.isNull() || oldQty.isUndefined() ? std::nullopt : std::optional<double>(F::asDouble(oldQty));
    if (v.qty != before)
        patch.insert(QStringLiteral("qty"), v.qty ? QJsonValue(*v.qty) : QJsonValue(QJsonValue::Null));
    const QJsonValue oldNote = row.value(QLatin1String("note"));
    const std::optional<QString> noteBefore =
        oldNote.isNull() || oldNote.isUndefined() ? std::nullopt : std::optional<QString>(restockText(oldNote));
    if (v.note != noteBefore)
        patch.insert(QStringLiteral("note"), restockJson(v.note));
    if (v.itemId != idOf(row.value(QLatin1String("item_id"))))
        patch.insert(QStringLiteral("item_id"), restockJson(v.itemId));
    if (v.category != restockTrimmed(row.value(QLatin1String("category"))))
        patch.insert(QStringLiteral("category"), restockJson(v.category));
    if (v.subCategory != restockTrimmed(row.value(QLatin1String("sub_category"))))
        patch.insert(QStringLiteral("sub_category"), restockJson(v.subCategory));
    if (v.supplierId != idOf(row.value(QLatin1String("supplier_id"))))
        patch.insert(QStringLiteral("supplier_id"), restockJson(v.supplierId));
    return patch;
}
