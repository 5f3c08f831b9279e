/*
 * Builds a sales report out of the mirror's stock movements and items. The outgoing sales of a
 * slightly widened time window are decoded first, then the items they name are looked up, and one
 * pass filters the movements and adds each to the group of its day and item. A sort by day and a
 * last step that writes the totals into the rows finish the report. The item lookup has to come
 * before that pass, which takes categories, names and purchase prices from it.
 */
#include "data/local_views.h"

#include "data/local_db.h"
#include "data/sqlite_db.h"
#include "data/sqlite_statement.h"
#include "ground/f.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"

#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QTime>

#include <algorithm>
#include <optional>

namespace {

// Added to a UTC time before its date is taken: a sale at 18:00 UTC on 1 March becomes 00:30 on 2
// March and counts for that day.
constexpr qint64 kMyanmarOffsetSecs = 6 * 3600 + 30 * 60;

QDateTime startOfDay(const QDateTime& value)
{
    QDateTime midnight = value;
    midnight.setTime(QTime(0, 0));
    return midnight;
}

QString dayText(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

bool hasValue(const QJsonValue& value) { return !value.isUndefined() && !value.isNull(); }

struct Group {
    Row row;
    double qty = 0.0;
    double revenue = 0.0;
    // Starts at zero so contributions can be added; empty means the profit is unknown, which
    // differs from a profit of 0.
    std::optional<double> profit = 0.0;
};

}  // namespace

Rows LocalViews::salesReport(const SalesReportArgs& args)
{
    SqliteDb& db = LocalDb::instance()._database();

    // A window a day wider on each side than the range, whatever the device's time zone; the
    // Myanmar day of each movement cuts it exactly below.
    const qint64 windowStart = startOfDay(args.from).addSecs(-86400).toMSecsSinceEpoch();
    // Two days past the start of the last day: one because that day is included, one as the
    // margin.
    const qint64 windowEnd = startOfDay(args.to).addSecs(172800).toMSecsSinceEpoch();

    QList<Row> movements;
    {
        // The order outlives the query: groups are created in it, so within a day the items come
        // out by their earliest counted sale.
        SqliteStatement s = db.prepare(QStringLiteral(
            "SELECT doc FROM stock_movements WHERE reason = ? AND direction = ? AND moved_at >= ? AND moved_at < ? "
            "ORDER BY moved_at ASC, id ASC"));
        s.bindAll({QStringLiteral("SALE"), QStringLiteral("OUT"), windowStart, windowEnd});
        while (s.step())
            movements << QJsonDocument::fromJson(s.columnUtf8(0)).object();
    }

    QHash<QString, Row> items;
    LocalDb& local = LocalDb::instance();
    for (const Row& movement : movements) {
        const QJsonValue id = movement.value(QStringLiteral("item_id"));
        if (!hasValue(id))
            continue;
        const QString key = RowValue::text(id);
        if (items.contains(key))
            continue;
        if (std::optional<Row> item = local.readRow(QStringLiteral("items"), key))
            items.insert(key, *item);
    }

    // Year first and zero-padded, these texts sort as the dates do, so the range check below can
    // compare them as plain strings.
    const QString firstDay = dayText(args.from.date());
    const QString lastDay = dayText(args.to.date());

    QHash<QString, int> groupIndex;
    QList<Group> groups;
    for (const Row& movement : movements) {
        if (F::isTrue(movement.value(QStringLiteral("is_reversed"))))
            continue;
        const QDateTime movedAt = IsoTime::parse(RowValue::text(movement.value(QStringLiteral("moved_at"))));
        if (!movedAt.isValid())
            continue;
        const QString day = dayText(movedAt.toUTC().addSecs(kMyanmarOffsetSecs).date());
        if (day < firstDay || day > lastDay)
            continue;
        const QJsonValue itemIdValue = movement.value(QStringLiteral("item_id"));
        if (!hasValue(itemIdValue))
            continue;
        const QString itemId = RowValue::text(itemIdValue);
        const auto itemIt = items.constFind(itemId);
        // Without a local item row there is no category or price to go by, so the movement is left
        // out whole, its revenue included.
        if (itemIt == items.constEnd())
            continue;
        const Row& item = *itemIt;
        if (!args.category.isEmpty() && RowValue::text(item.value(QStringLiteral("category"))) != args.category)
            continue;
        if (!args.subCategory.isEmpty()
            && RowValue::text(item.value(QStringLiteral("sub_category"))) != args.subCategory)
            continue;

        const double qty = F::asDouble(movement.value(QStringLiteral("qty")));
        const double lineTotal = F::asDouble(movement.value(QStringLiteral("line_total")));
        const QJsonValue purchasePrice = item.value(QStringLiteral("purchase_price"));
        // Three pieces sold for 1500 in total with a purchase price of 400 contribute 1500 - 3 *
        // 400 = 300. A missing price leaves this empty instead of counting the whole line total as
        // profit.
        std::optional<double> contribution;
        if (hasValue(purchasePrice))
            contribution = lineTotal - qty * F::asDouble(purchasePrice);

        const QString key = day + QLatin1Char('|') + itemId;
        auto found = groupIndex.constFind(key);
        if (found == groupIndex.constEnd()) {
            Group group;
            group.row.insert(QStringLiteral("day"), day);
            group.row.insert(QStringLiteral("item_id"), itemId);
            for (const char* field : {"name_mm", "category", "sub_category"}) {
                const QString name = QString::fromLatin1(field);
                if (item.contains(name))
                    group.row.insert(name, item.value(name));
            }
            // Taken before the append, the list's size is the index the new group is about to get.
            // The hash keeps indexes because appending may move the groups in memory.
            found = groupIndex.insert(key, int(groups.size()));
            groups << group;
        }
        Group& group = groups[*found];
        group.qty += qty;
        group.revenue += lineTotal;
        // Once empty, the profit stays empty. A group holds a single item, so the price is there
        // for all of its movements or for none.
        if (group.profit && contribution)
            *group.profit += *contribution;
        else
            group.profit.reset();
    }

    // Stability matters here: rows of the same day compare as equal and must keep the order in
    // which their groups were created.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return a.row.value(QStringLiteral("day")).toString() < b.row.value(QStringLiteral("day")).toString();
    });
    Rows rows;
    rows.reserve(groups.size());
    for (Group& group : groups) {
        group.row.insert(QStringLiteral("qty"), group.qty);
        group.row.insert(QStringLiteral("revenue"), group.revenue);
        // An unknown profit leaves the key out of the row, so readers must check for it and not
        // take its absence as zero.
        if (group.profit)
            group.row.insert(QStringLiteral("profit"), *group.profit);
        rows << group.row;
    }
    return rows;
}
