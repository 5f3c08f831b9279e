/*
 * Reads an item's pack from its row and does the pack arithmetic: a label, a count broken into
 * packs and loose pieces, and a total cost broken into whole-number piece prices. of() sets the
 * fields that label() and split() read, and its size check keeps split() from dividing by zero.
 * splitCost() is static and uses no pack.
 */
#include "core/rules/item_pack.h"

#include "ground/money_round.h"
#include "ground/row_value.h"

#include <cmath>
#include <limits>

std::optional<ItemPack> ItemPack::of(const Row& row, double unitPrice)
{
    const double size = std::trunc(RowValue::number(row.value(QStringLiteral("pack_size"))));
    // Written as a negation so that NaN, which fails the comparison, also means no pack. 12.9 was
    // cut to 12 above, and 1.9 to 1, which is too small.
    if (!(size >= 2) || size > double(std::numeric_limits<int>::max()))
        return std::nullopt;

    ItemPack pack;
    pack.packSize = int(size);
    pack.unit = RowValue::text(row.value(QStringLiteral("pack_unit"))).trimmed();
    if (pack.unit.isEmpty())
        pack.unit = QStringLiteral("pack");
    pack.packPrice = RowValue::number(row.value(QStringLiteral("pack_sale_price")));
    // Without a positive price of its own, a pack of 12 at 150 a piece is priced at 1800.
    if (!(pack.packPrice > 0))
        pack.packPrice = double(MoneyRound::halfAway(size * unitPrice));
    const QString barcode = RowValue::text(row.value(QStringLiteral("pack_barcode"))).trimmed();
    if (!barcode.isEmpty())
        pack.barcode = barcode;
    return pack;
}

QString ItemPack::label(const NumberText& numberText) const
{
    QString size;
    if (numberText) {
        size = numberText(packSize);
    } else {
        const QString digits = QString::number(packSize);
        for (qsizetype i = 0; i < digits.size(); ++i) {
            // In 1200 the comma falls before index 1, where three digits remain; i > 0 keeps 100
            // from starting with one.
            if (i > 0 && (digits.size() - i) % 3 == 0)
                size += QLatin1Char(',');
            size += digits.at(i);
        }
    }
    return unit + QStringLiteral(" (") + size + QStringLiteral(")");
}

ItemPack::Split ItemPack::split(double qty) const
{
    // Split the size of the count and give both parts its sign: -25 in packs of 12 is
    // 2 packs and 1 piece taken away, never -2 packs and 11 pieces added.
    if (!std::isfinite(qty))
        return {};
    // Flooring the absolute value drops the fraction toward zero: -25.7 counts as 25, where
    // flooring the signed number would give 26.
    const qint64 q = MoneyRound::clampToInt64(std::floor(std::fabs(qty)));
    const qint64 sign = qty < 0 ? -1 : 1;
    return {sign * (q / packSize), sign * (q % packSize)};
}

QList<ItemPack::CostGroup> ItemPack::splitCost(qint64 n, double total)
{
    QList<CostGroup> groups;
    if (n < 1)
        return groups;
    const qint64 t = MoneyRound::halfAway(total);
    // A negative total (a refund, a reversal) is spread like its size, with negative prices.
    const qint64 sign = t < 0 ? -1 : 1;
    const qint64 size = t < 0 ? -t : t;
    // 1000 over 3 gives base 333 and remainder 1: one piece at 334 and two at 333, which add up to
    // 1000 again.
    const qint64 base = size / n;
    const qint64 remainder = size - n * base;
    if (remainder > 0)
        groups.append({double(sign * (base + 1)), remainder});
    if (n - remainder > 0)
        groups.append({double(sign * base), n - remainder});
    return groups;
}
