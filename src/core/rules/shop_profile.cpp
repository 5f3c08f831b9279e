/*
 * Turns a raw shop_profile row into a typed profile and lays partial edits over an existing one.
 * fromRow() passes columns through small helpers that set the rule for null, blank and wrongly
 * typed values: texts are converted leniently, while numbers and flags of another kind throw.
 * copyWith() changes a copy, overwriting only the fields whose change is present, and takes the
 * new values as given, without fromRow()'s trimming or clamping.
 */
#include "core/rules/shop_profile.h"

#include "ground/failures.h"
#include "ground/row_value.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

bool _absent(const QJsonValue& v) { return v.isNull() || v.isUndefined(); }

// The stored text, or nothing for null.
std::optional<QString> _text(const QJsonValue& v)
{
    if (_absent(v))
        return std::nullopt;
    // A value that is not a string, such as a phone kept as a number, is converted rather than
    // rejected.
    return v.isString() ? v.toString() : RowValue::text(v);
}

std::optional<QString> _trimmed(const QJsonValue& v)
{
    const auto t = _text(v);
    return t ? std::optional<QString>(t->trimmed()) : std::nullopt;
}

// Blankness is tested on the trimmed text, but the text is returned untrimmed: " Shop " keeps its
// spaces, while a name of spaces alone gives the fallback.
QString _nonBlank(const QJsonValue& v, const QString& fallback)
{
    const auto t = _text(v);
    return t && !t->trimmed().isEmpty() ? *t : fallback;
}

double _number(const QJsonValue& v, const QString& column, double fallback)
{
    if (_absent(v))
        return fallback;
    // There is no conversion from text here, so "10" in quotes throws as well; the column name is
    // passed in to make the message point at the field.
    if (!v.isDouble())
        throw ArgumentError(QStringLiteral("shop_profile.%1 is not a number").arg(column));
    return v.toDouble();
}

int _whole(const QJsonValue& v, const QString& column, int fallback)
{
    const double d = _number(v, column, fallback);
    // NaN would pass through std::clamp unchanged, so non-finite numbers are sent to the fallback
    // first.
    if (!std::isfinite(d))
        return fallback;
    // The clamp has to come before the cast, because casting a double outside the int range is
    // undefined. 80.9 gives 80 and -1.5 gives -1.
    return int(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0));
}

bool _flag(const QJsonValue& v, const QString& column)
{
    // A flag without a value counts as on, like the field defaults in ShopProfile.
    if (_absent(v))
        return true;
    if (!v.isBool())
        throw ArgumentError(QStringLiteral("shop_profile.%1 is not a bool").arg(column));
    return v.toBool();
}

template <typename T>
void _lay(T& field, const std::optional<T>& value)
{
    if (value)
        field = *value;
}

// Optional fields need this overload, as the one above cannot deduce a single T for them. A change
// can set such a field to an empty text, but it cannot reset it to none, because an absent value
// means "keep".
template <typename T>
void _lay(std::optional<T>& field, const std::optional<T>& value)
{
    if (value)
        field = value;
}

}  // namespace

ShopProfile ShopProfile::fromRow(const Row& row)
{
    const auto v = [&row](const char* column) { return row.value(QLatin1String(column)); };
    // Starts from the defaults, so the text fields can pass their own current value as the
    // fallback. The numeric fallbacks below (10.0, 80, 5 and 1) repeat the defaults in ShopProfile
    // and have to change together with them.
    ShopProfile p;
    p.shopId = _text(v("shop_id"));
    p.shopName = _nonBlank(v("shop_name"), p.shopName);
    p.tagline = _trimmed(v("tagline")).value_or(QString());
    p.phone = _trimmed(v("phone"));
    p.address = _trimmed(v("address"));
    p.logoPath = _trimmed(v("logo_path"));
    p.businessType = businessTypeFromDb(v("business_type"));
    p.businessTypeCustomLabel = _trimmed(v("business_type_custom_label"));
    p.receiptPrimaryColor = _nonBlank(v("receipt_primary_color"), p.receiptPrimaryColor);
    p.receiptAccentColor = _nonBlank(v("receipt_accent_color"), p.receiptAccentColor);
    p.defaultWholesalePercent = _number(v("default_wholesale_percent"), QStringLiteral("default_wholesale_percent"), 10.0);
    p.receiptFooterMessage = _trimmed(v("receipt_footer_message"));
    p.taxId = _trimmed(v("tax_id"));
    p.socialLine = _trimmed(v("social_line"));
    p.receiptShowWatermark = _flag(v("receipt_show_watermark"), QStringLiteral("receipt_show_watermark"));
    p.receiptShowBorder = _flag(v("receipt_show_border"), QStringLiteral("receipt_show_border"));
    p.receiptShowTagline = _flag(v("receipt_show_tagline"), QStringLiteral("receipt_show_tagline"));
    p.receiptPaperWidth = _whole(v("receipt_paper_width"), QStringLiteral("receipt_paper_width"), 80);
    p.receiptFontScale = _nonBlank(v("receipt_font_scale"), p.receiptFontScale);
    p.defaultAlertQty = _whole(v("default_alert_qty"), QStringLiteral("default_alert_qty"), 5);
    p.currencySymbol = _nonBlank(v("currency_symbol"), p.currencySymbol);
    // Only the exact text "prefix" counts; null, a number or "Prefix" gives suffix.
    p.currencyPosition = v("currency_position").toString() == u"prefix" ? QStringLiteral("prefix") : QStringLiteral("suffix");
    // 0 becomes 1 and 31 becomes 28, a day every month has.
    p.monthStartDay = std::clamp(_whole(v("month_start_day"), QStringLiteral("month_start_day"), 1), 1, 28);
    return p;
}

ShopProfile ShopProfile::copyWith(const Changes& c) const
{
    ShopProfile p = *this;
    _lay(p.shopName, c.shopName);
    _lay(p.tagline, c.tagline);
    _lay(p.phone, c.phone);
    _lay(p.address, c.address);
    _lay(p.logoPath, c.logoPath);
    _lay(p.businessType, c.businessType);
    _lay(p.businessTypeCustomLabel, c.businessTypeCustomLabel);
    _lay(p.receiptPrimaryColor, c.receiptPrimaryColor);
    _lay(p.receiptAccentColor, c.receiptAccentColor);
    _lay(p.defaultWholesalePercent, c.defaultWholesalePercent);
    _lay(p.receiptFooterMessage, c.receiptFooterMessage);
    _lay(p.taxId, c.taxId);
    _lay(p.socialLine, c.socialLine);
    _lay(p.receiptShowWatermark, c.receiptShowWatermark);
    _lay(p.receiptShowBorder, c.receiptShowBorder);
    _lay(p.receiptShowTagline, c.receiptShowTagline);
    _lay(p.receiptPaperWidth, c.receiptPaperWidth);
    _lay(p.receiptFontScale, c.receiptFontScale);
    _lay(p.defaultAlertQty, c.defaultAlertQty);
    _lay(p.currencySymbol, c.currencySymbol);
    _lay(p.currencyPosition, c.currencyPosition);
    _lay(p.monthStartDay, c.monthStartDay);
    return p;
}
