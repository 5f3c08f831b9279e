#include "shop/stock/stock_in_receipt.h"

#include "core/rules/item_pack.h"
#include "ground/f.h"

#include <cmath>

double StockInReceipt::typedQuantity() const
{
    const double q = F::asDouble(quantityText);
    return std::isfinite(q) ? std::round(q) : 0;
}

double StockInReceipt::typedCost() const
{
    const double c = F::asDouble(costText);
    return std::isfinite(c) ? c : 0;
}

qint64 StockInReceipt::pieces() const
{
    const double q = typedQuantity();
    if (!(q > 0) || q > double(kMaxPieces))
        return 0;
    return qint64(q) * qint64(packSize.value_or(1));
}

StockInReceipt::Refusal StockInReceipt::check() const
{
    if (itemId.isEmpty())
        return Refusal::noItem;
    if (paymentType == QLatin1String("CREDIT") && supplierId.isEmpty())
        return Refusal::noSupplier;
    const qint64 n = pieces();
    if (n <= 0 || n > kMaxPieces)
        return Refusal::badQuantity;
    const double cost = typedCost();
    if (!(cost > 0))
        return Refusal::badCost;
    // The receipt's amount: pieces at the piece cost, or packs at the pack cost.
    const double total = packSize ? typedQuantity() * cost : double(n) * cost;
    if (!std::isfinite(total) || total > kMaxTotal)
        return Refusal::badCost;
    return Refusal::none;
}

bool StockInReceipt::costFarAbove(double ownCost) const
{
    if (!std::isfinite(ownCost) || !(ownCost > 0))
        return false;
    const double piece = packSize && *packSize > 0 ? typedCost() / *packSize : typedCost();
    return piece > ownCost * kFarAboveOwnCost;
}

QList<StockInReceipt::CostLine> StockInReceipt::costLines() const
{
    const qint64 n = pieces();
    if (n <= 0)
        return {};
    if (!packSize)
        return {CostLine{typedCost(), n}};
    QList<CostLine> lines;
    for (const ItemPack::CostGroup& g : ItemPack::splitCost(n, typedQuantity() * typedCost()))
        lines << CostLine{g.price, g.qty};
    return lines;
}

QString StockInReceipt::note(const QString& packCount) const
{
    const QString typed = noteText.trimmed();
    if (!packSize)
        return typed;
    QStringList parts;
    if (!typed.isEmpty())
        parts << typed;
    parts << packCount + QStringLiteral(" × ") + packLabel;
    return parts.join(QStringLiteral(" · "));
}

QString StockInReceipt::identity() const
{
    return QStringList{itemId,
                       QString::number(typedQuantity(), 'f', 0),
                       QString::number(typedCost(), 'g', 17),
                       packSize ? QString::number(*packSize) : QStringLiteral("piece"),
                       paymentType,
                       supplierId}
        .join(QChar(0x1F));
}
