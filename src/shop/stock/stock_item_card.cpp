#include "shop/stock/stock_item_card.h"

#include "core/rules/item_pack.h"
#include "core/theme/app_colors.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/app_language.h"
#include "shop/catalogue/item_row.h"

namespace {

QString stockCardText(const Row& row, const char* column)
{
    const QJsonValue v = row.value(QLatin1String(column));
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

}  // namespace

double StockItemCard::qty(const Row& item) { return F::asDouble(item.value(ItemRow::kCurrentQty)); }

double StockItemCard::alertLevel(const Row& item, int defaultAlertQty)
{
    const QJsonValue v = item.value(QStringLiteral("alert_qty"));
    return v.isNull() || v.isUndefined() ? double(defaultAlertQty) : F::asDouble(v);
}

StockItemCard::Status StockItemCard::status(const Row& item, int defaultAlertQty)
{
    const double q = qty(item);
    if (q <= 0)
        return Status::out;
    return q <= alertLevel(item, defaultAlertQty) ? Status::low : Status::ok;
}

Tx StockItemCard::statusText(Status status)
{
    switch (status) {
    case Status::out:
        return Tx{"OUT", "ကုန်"};
    case Status::low:
        return Tx{"LOW", "နည်း"};
    case Status::ok:
        break;
    }
    return Tx::same("OK");
}

QColor StockItemCard::qtyColor(Status status)
{
    switch (status) {
    case Status::out:
        return dangerColor();
    case Status::low:
        return warningColor();
    case Status::ok:
        break;
    }
    return successColor();
}

std::optional<qint64> StockItemCard::daysToExpiry(const Row& item, std::optional<QDate> today)
{
    const QString text = stockCardText(item, "expiry_date").trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return today.value_or(QDate::currentDate()).daysTo(date);
}

std::optional<Tx> StockItemCard::expiryPill(const Row& item, std::optional<QDate> today)
{
    const std::optional<qint64> days = daysToExpiry(item, today);
    if (!days || *days > 30)
        return std::nullopt;
    if (*days < 0)
        return Tx{"Expired", "သက်တမ်းကုန်ပြီး"};
    const QString n = F::numOnly(*days);
    return Tx(n + QStringLiteral("d left"), n + QStringLiteral(" ရက်လိုသေးသည်"));
}

QString StockItemCard::title(const Row& item)
{
    const QJsonValue v = item.value(QStringLiteral("name_mm"));
    return v.isNull() || v.isUndefined() ? QStringLiteral("-") : RowValue::text(v);
}

Tx StockItemCard::stockLine(const Row& item)
{
    const QString q = F::qtyWithUnit(qty(item), stockCardText(item, "unit"));
    return Tx(QStringLiteral("Stock: ") + q, QStringLiteral("ပစ္စည်း: ") + q);
}

std::optional<Tx> StockItemCard::packLine(const Row& item)
{
    const std::optional<ItemPack> pack = ItemPack::of(item, F::asDouble(item.value(QStringLiteral("sale_price"))));
    const double q = qty(item);
    if (!pack || q < pack->packSize)
        return std::nullopt;
    const ItemPack::Split split = pack->split(q);
    const QString line = QStringLiteral("= ") + F::numOnly(split.packs) + QStringLiteral(" ") +
                         pack->label([](double n) { return F::numOnly(n); }) + QStringLiteral(" + ") + F::numOnly(split.loose);
    return Tx(line, line + QStringLiteral(" ခု"));
}

Tx StockItemCard::categoryLine(const Row& item)
{
    QString category = stockCardText(item, "category");
    if (item.value(QStringLiteral("category")).isNull() || item.value(QStringLiteral("category")).isUndefined())
        category = QStringLiteral("-");
    const QString sub = stockCardText(item, "sub_category").trimmed();
    const QString value = sub.isEmpty() ? category : category + QStringLiteral(" • Sub: ") + stockCardText(item, "sub_category");
    return Tx(QStringLiteral("Category: ") + value, QStringLiteral("အမျိုးအစား: ") + value);
}

QList<Tx> StockItemCard::subtitleLines(const Row& item)
{
    QList<Tx> lines{stockLine(item)};
    if (const std::optional<Tx> pack = packLine(item))
        lines << *pack;
    lines << categoryLine(item);
    return lines;
}

Tx StockItemCard::sellPill(const Row& item)
{
    const QString money = F::mmk(item.value(QStringLiteral("sale_price")));
    return Tx(QStringLiteral("SELL ") + money, QStringLiteral("ရောင်းဈေး ") + money);
}

QString StockItemCard::brand(const Row& item) { return stockCardText(item, "brand").trimmed().toUpper(); }

Tx StockItemCard::buyText(const Row& item)
{
    const QString money = F::mmk(item.value(QStringLiteral("purchase_price")));
    return Tx(QStringLiteral("Buy: ") + money, QStringLiteral("ဝယ်ဈေး: ") + money);
}

Tx StockItemCard::sellText(const Row& item)
{
    const QString money = F::mmk(item.value(QStringLiteral("sale_price")));
    return Tx(QStringLiteral("Sell: ") + money, QStringLiteral("ရောင်းဈေး: ") + money);
}

std::optional<Tx> StockItemCard::supplierText(const Row& item, const QHash<QString, QString>& supplierNames)
{
    const QJsonValue v = item.value(QStringLiteral("supplier_id"));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    const auto found = supplierNames.constFind(RowValue::text(v));
    if (found == supplierNames.constEnd())
        return std::nullopt;
    return Tx(QStringLiteral("Supplier: ") + *found, QStringLiteral("ကုန်ပို့သူ: ") + *found);
}

Tx StockItemCard::profitText(const Row& item)
{
    const double profit = F::asDouble(item.value(QStringLiteral("sale_price"))) - F::asDouble(item.value(QStringLiteral("purchase_price")));
    const QString money = F::mmk(profit);
    return Tx(QStringLiteral("↗ Profit: ") + money, QStringLiteral("↗ အမြတ်: ") + money);
}

std::optional<Tx> StockItemCard::noteText(const Row& item)
{
    const QString note = stockCardText(item, "note");
    if (note.trimmed().isEmpty())
        return std::nullopt;
    return Tx(QStringLiteral("Note: ") + note, QStringLiteral("မှတ်ချက်: ") + note);
}

QStringList StockItemCard::customLines(const Row& item, const QList<CustomFieldDef>& defs)
{
    QStringList out;
    const QJsonValue custom = item.value(QStringLiteral("custom_fields"));
    if (!custom.isObject())
        return out;
    const QJsonObject values = custom.toObject();
    for (const CustomFieldDef& def : defs) {
        const QJsonValue v = values.value(def.fieldKey);
        const QString text = v.isNull() || v.isUndefined() ? QString() : RowValue::text(v).trimmed();
        if (!text.isEmpty())
            out << def.label() + QStringLiteral(": ") + text;
    }
    return out;
}
