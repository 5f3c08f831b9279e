/*
 * Turns the shop card's raw settings into the sizes, amounts and colours the preview draws with.
 * Nothing is cached, so each call reflects the fields as they stand.
 */
#include "shop/sales/receipt_look.h"

#include "core/rules/receipt_color.h"
#include "ground/f.h"

double ReceiptLook::scale() const
{
    if (fontScale == u"compact")
        return 0.85;
    if (fontScale == u"large")
        return 1.15;
    return 1.0;
}

int ReceiptLook::widthPx() const { return paperWidth == 58 ? 190 : 240; }

QString ReceiptLook::money(qint64 amount) const
{
    const QString trimmed = currencySymbol.trimmed();
    const QString symbol = trimmed.isEmpty() ? QStringLiteral("MMK") : trimmed;
    const QString number = F::numOnly(amount);
    // With "Ks" typed, 12500 shows as Ks12,500 for "prefix" and as 12,500 Ks for any other
    // position.
    return currencyPosition == u"prefix" ? symbol + number : number + QLatin1Char(' ') + symbol;
}

QColor ReceiptLook::primary() const
{
    // Trimming comes first, so spaces typed around a valid colour do not turn it into the default.
    return QColor::fromRgba(ReceiptColor::argbOf(ReceiptColor::orDefault(primaryHex.trimmed(), ReceiptColor::kDefaultPrimary)));
}

QColor ReceiptLook::accent() const
{
    return QColor::fromRgba(ReceiptColor::argbOf(ReceiptColor::orDefault(accentHex.trimmed(), ReceiptColor::kDefaultAccent)));
}
