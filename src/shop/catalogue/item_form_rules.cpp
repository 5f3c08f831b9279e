/*
 * Validates the typed input of an item form and turns it into the values to save. check comes
 * first and stops at the first problem; result then builds the item without reporting anything, so
 * it relies on check having passed. Both read packs and custom fields through the same helpers, so
 * a rule changed in one of these reaches the test and the saved value together. The remaining
 * functions prepare starting texts and the wholesale preview. No state is kept between calls.
 */
#include "shop/catalogue/item_form_rules.h"

#include "core/rules/wholesale_pricing.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/zawgyi.h"
#include "shop/catalogue/backend_numbers.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// For texts kept as typed apart from trimming, such as barcodes and units; itemFormFreeText also
// converts Zawgyi.
std::optional<QString> itemFormNullIfBlank(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

std::optional<QString> itemFormFreeText(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(Zawgyi::normalise(t));
}

// The first number of the form that the backend would refuse, named by its field's label: the
// item would then stay on this device for good.
std::optional<Tx> itemFormOutOfRange(const ItemFormRules::Fields& f, bool checkBuy)
{
    using Kind = BackendNumbers::Kind;
    struct Number {
        Tx label;
        QString text;
        Kind kind;
        bool asked;
    };
    const bool packGiven = !f.packSize.trimmed().isEmpty();
    // Rounds first, as the saved size is: "1.5" counts as 2 and has its pack price tested, while
    // "0" does not. The negated comparison lets a NaN size count as a pack.
    const bool pack = packGiven && !(std::round(F::asDouble(f.packSize)) < 2);  // the pack price counts only then
    // List order decides which field is named when several are out of range. A number that will
    // not be saved is not asked: the opening stock when editing, a blank wholesale price, or a buy
    // price that check leaves out.
    const QList<Number> numbers{
        {Tx{"Buy Price", "ဝယ်ဈေး"}, f.buy, Kind::amount, checkBuy},
        {Tx{"Sell Price", "ရောင်းဈေး"}, f.sell, Kind::amount, true},
        {Tx{"Wholesale Price", "လက်ကားစျေးနှုန်း"}, f.wholesalePrice, Kind::amount, !f.wholesalePrice.trimmed().isEmpty()},
        {Tx{"Opening Stock Qty", "အစပစ္စည်းအရေအတွက်"}, f.stock, Kind::int4, !f.isEdit},
        {Tx{"Alert Qty", "သတိပေးအရေအတွက်"}, f.alert, Kind::int4, true},
        {Tx{"Pieces per pack", "တစ်ဘူးမှာ အခု"}, f.packSize, Kind::int4, packGiven},
        {Tx{"Pack price", "တစ်ဘူး ရောင်းဈေး"}, f.packPrice, Kind::amount, pack && !f.packPrice.trimmed().isEmpty()},
    };
    for (const Number& n : numbers) {
        if (!n.asked)
            continue;
        double v = F::asDouble(n.text);
        if (n.kind != Kind::amount && std::isfinite(v))
            v = std::round(v);  // whole-number fields are rounded where they are saved
        if (!BackendNumbers::takes(n.kind, v))
            return Tx{"%1 is too large: at most %2", "%1 သည် အလွန်ကြီးနေပါသည်။ အများဆုံး %2 ဖြစ်ရပါမည်။"}.arg(
                n.label.text(), BackendNumbers::highest(n.kind));
    }
    // The opening stock is recorded as a purchase whose total is quantity × buy price: the
    // backend bounds that total as it bounds a stock-in's.
    if (!f.isEdit && checkBuy) {
        // Multiplies the rounded quantity, since that is what gets saved: "2.6" at 100 is tested
        // as 3 × 100 = 300. Both factors may be within their own limits while the product is not.
        const double opening = std::round(F::asDouble(f.stock));
        if (opening > 0 && !BackendNumbers::takes(Kind::amount, opening * F::asDouble(f.buy)))
            return Tx{"Opening Stock Qty × Buy Price is too large: at most %1",
                      "အစပစ္စည်းအရေအတွက် × ဝယ်ဈေး သည် အလွန်ကြီးနေပါသည်။ အများဆုံး %1 ဖြစ်ရပါမည်။"}
                .arg(BackendNumbers::highest(Kind::amount));
    }
    // Custom number fields travel in a JSON object, which holds no number past 2^53 either.
    const QJsonObject custom = ItemFormRules::collectCustomFields(f.customDefs, f.customValues);
    // Tests the collected values rather than the typed texts, so the number judged is the one
    // result stores.
    for (const CustomFieldDef& def : f.customDefs) {
        if (!BackendNumbers::exact(custom.value(def.fieldKey)))
            return Tx(def.label(AppLanguage::en) + QStringLiteral(" is too large: at most ") + BackendNumbers::highest(Kind::int8),
                      def.label(AppLanguage::my) + QStringLiteral(" သည် အလွန်ကြီးနေပါသည်။ အများဆုံး ")
                          + BackendNumbers::highest(Kind::int8) + QStringLiteral(" ဖြစ်ရပါမည်။"));
    }
    return std::nullopt;
}

}  // namespace

// Keeps blank apart from zero. The wholesale preview depends on it: a blank percent can fall back
// to the shop default, a typed "0" is a percent of its own.
std::optional<double> ItemFormRules::blankOrNum(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return F::asDouble(text);
}

std::optional<qint64> ItemFormRules::roundedPackSize(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const double v = F::asDouble(text);
    // Such values cannot be relied on to fit llround's result, so they become 0, which result
    // takes as no pack. check still sees them, because its range test reads the text again itself.
    if (!std::isfinite(v) || std::abs(v) > 1e12)
        return 0;
    return std::llround(v);
}

// A whole number held as an integer shows as "1500", one held as a double as "1500.0". The 1e15
// bound keeps the cast to qint64 within range; fractions, larger values and NaN go to editableNum.
QString ItemFormRules::plainNumber(const QJsonValue& value)
{
    const QVariant n = F::asNum(value);
    if (n.typeId() == QMetaType::LongLong)
        return QString::number(n.toLongLong());
    const double d = n.toDouble();
    if (std::trunc(d) == d && std::abs(d) < 1e15)
        return QString::number(qint64(d)) + QStringLiteral(".0");
    return F::editableNum(d);
}

QString ItemFormRules::packSizeText(const QJsonValue& value)
{
    // Cuts the fraction off where roundedPackSize rounds: 2.9 gives "2" and 1.9 gives an empty
    // text. The negated comparison turns NaN into an empty text too.
    const double size = std::trunc(F::asDouble(value));
    if (!(size >= 2) || size > 1e9)
        return QString();
    return QString::number(qint64(size));
}

// Walks the definitions, not the values, so a value whose key has no definition is dropped. Null,
// missing and white-space values all count as blank. A typed "0" in a number field is kept as 0
// and therefore satisfies a required field.
QJsonObject ItemFormRules::collectCustomFields(const QList<CustomFieldDef>& defs, const QJsonObject& values)
{
    QJsonObject out;
    for (const CustomFieldDef& def : defs) {
        const QJsonValue raw = values.value(def.fieldKey);
        const QString text = (raw.isNull() || raw.isUndefined()) ? QString() : RowValue::text(raw).trimmed();
        if (text.isEmpty())
            continue;
        if (def.fieldType == QLatin1String("number"))
            out.insert(def.fieldKey, F::asDouble(text));
        else
            out.insert(def.fieldKey, text);
    }
    return out;
}

// Looks at whether the key is present, not at its value, so it must be given the output of
// collectCustomFields; raw values may hold keys with blank texts.
std::optional<CustomFieldDef> ItemFormRules::missingRequired(const QList<CustomFieldDef>& defs,
                                                             const QJsonObject& collected)
{
    for (const CustomFieldDef& def : defs)
        if (def.isRequired && !collected.contains(def.fieldKey))
            return def;
    return std::nullopt;
}

std::optional<Tx> ItemFormRules::check(const Fields& f)
{
    if (f.name.trimmed().isEmpty() || !f.category || f.category->trimmed().isEmpty())
        return Tx{"Name and category are required", "အမည်နှင့် အမျိုးအစား လိုအပ်ပါသည်"};
    // A new item has its buy price checked even when showBuyPrice is off; an edit skips it when
    // the field is hidden, as the member could not correct it there.
    const bool checkBuy = !f.isEdit || f.showBuyPrice;
    // Written as "not above 0" rather than "0 or less" so that NaN is refused as well.
    if ((checkBuy && !(F::asDouble(f.buy) > 0)) || !(F::asDouble(f.sell) > 0))
        return Tx{"Buy price and sell price must be greater than 0", "ဝယ်ဈေးနှင့် ရောင်းဈေးသည် 0 ထက်ကြီးရပါမည်"};
    if (const auto percent = blankOrNum(f.wholesalePercent); percent && (*percent < 0 || *percent > 100))
        return Tx{"Wholesale discount % must be between 0 and 100", "လက်ကားလျှော့စျေး % သည် 0 နှင့် 100 ကြားဖြစ်ရမည်"};
    // Tests the rounded size: "1.4" becomes 1 and is refused, "1.5" becomes 2 and passes. Blank
    // and 0 pass this test, since they mean the item is not sold by the pack.
    if (const auto size = roundedPackSize(f.packSize); size && *size == 1)
        return Tx{"A pack must hold at least 2 pieces.", "တစ်ဘူးမှာ အနည်းဆုံး ၂ ခု ရှိရပါမည်။"};
    if (std::optional<Tx> tooLarge = itemFormOutOfRange(f, checkBuy))
        return tooLarge;
    // Comes last, so a missing custom field is reported once the built-in fields are in order.
    const QJsonObject collected = collectCustomFields(f.customDefs, f.customValues);
    if (const auto missing = missingRequired(f.customDefs, collected)) {
        const CustomFieldDef def = *missing;
        return Tx(def.label(AppLanguage::en) + QStringLiteral(" is required"),
                  def.label(AppLanguage::my) + QStringLiteral(" လိုအပ်ပါသည်"));
    }
    return std::nullopt;
}

ItemFormResult ItemFormRules::result(const Fields& f)
{
    ItemFormResult r;
    r.nameMm = Zawgyi::normalise(f.name.trimmed());
    r.brand = itemFormFreeText(f.brand);
    r.barcode = itemFormNullIfBlank(f.barcode);
    // check has already refused a missing category, so the empty fallback is not reached for
    // checked fields.
    r.category = f.category.value_or(QString());
    r.subCategory = f.subCategory && !f.subCategory->trimmed().isEmpty() ? f.subCategory : std::nullopt;
    r.supplierId = f.supplierId;
    r.purchasePrice = F::asDouble(f.buy);
    r.salePrice = F::asDouble(f.sell);
    r.alertQty = F::asDouble(f.alert);
    r.wholesalePrice = blankOrNum(f.wholesalePrice);
    r.wholesalePercent = blankOrNum(f.wholesalePercent);
    r.unit = itemFormNullIfBlank(f.unit);
    r.expiryDate = f.expiryDate;
    const std::optional<qint64> size = roundedPackSize(f.packSize);
    // Pack unit, price and barcode are saved only with a usable size; without one they are dropped
    // even if typed. The upper bound keeps the cast to int within range.
    if (size && *size >= 2 && *size <= BackendNumbers::kIntMax) {
        r.packSize = int(*size);
        r.packUnit = itemFormFreeText(f.packUnit);
        const std::optional<double> price = blankOrNum(f.packPrice);
        // A pack price of 0 or less is left out, while the pack itself stays.
        if (price && *price > 0)
            r.packSalePrice = price;
        r.packBarcode = itemFormNullIfBlank(f.packBarcode);
    }
    const double opening = F::asDouble(f.stock);
    // Editing gives 0 whatever the stock field holds. Otherwise halves round away from zero, so
    // "2.5" gives 3, and the clamp comes before the cast because a double outside int's range must
    // not be cast: 3000000000 becomes 2147483647.
    r.currentQty = f.isEdit || !std::isfinite(opening) ? 0 : int(std::clamp<double>(std::llround(opening), INT_MIN, INT_MAX));
    r.note = itemFormFreeText(f.note);
    r.customFields = collectCustomFields(f.customDefs, f.customValues);
    r.photo = f.photo;
    return r;
}

ItemFormRules::Preview ItemFormRules::wholesalePreview(const QString& sell, const QString& wholesalePrice,
                                                       const QString& percent, double shopDefaultPercent)
{
    Preview p;
    const double sale = F::asDouble(sell);
    if (!(sale > 0))
        return p;
    p.shown = true;
    const std::optional<double> price = blankOrNum(wholesalePrice);
    const std::optional<double> pct = blankOrNum(percent);
    // Returns before any price is worked out, so a percent such as 120 shows the warning alone. 0
    // and 100 are both accepted.
    if (pct && (*pct < 0 || *pct > 100)) {
        p.warning = true;
        p.line = Tx{"Wholesale discount % must be between 0 and 100", "လက်ကားလျှော့စျေး % သည် 0 နှင့် 100 ကြားဖြစ်ရမည်"};
        return p;
    }
    // Blank fields go in as null and typed zeros as 0, so the pricing rule can tell them apart.
    Row row{{"sale_price", sale},
            {"wholesale_price", price ? QJsonValue(*price) : QJsonValue(QJsonValue::Null)},
            {"wholesale_percent", pct ? QJsonValue(*pct) : QJsonValue(QJsonValue::Null)}};
    const QString money = F::mmk(WholesalePricing::unitPrice(row, shopDefaultPercent));
    p.line = Tx(QStringLiteral("Wholesale buyers pay ") + money, QStringLiteral("လက်ကားဝယ်သူ ပေးရမည့်စျေး ") + money);
    // Needs both fields blank: a typed price or percent, even 0, hides the line about the shop
    // default.
    if (!price && !pct) {
        const QString n = F::numOnly(shopDefaultPercent);
        p.defaultLine = Tx(QStringLiteral("Using the shop default of ") + n + QStringLiteral("% off"),
                           QStringLiteral("ဆိုင်၏မူလ လျှော့စျေး ") + n + QStringLiteral("% ကို သုံးနေသည်"));
    }
    return p;
}
