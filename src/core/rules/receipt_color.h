#pragma once

#include <QString>

// A receipt colour as the shop profile keeps it: six hex digits, RRGGBB.
class ReceiptColor {
public:
    static inline const QString kDefaultPrimary = QStringLiteral("001F3F");
    static inline const QString kDefaultAccent = QStringLiteral("D4AF37");

    // Exactly six hex digits of either case.
    static bool isValidHex(const QString& text);
    // The stored value when it is six hex digits (upper-cased), else the fallback. The backend row
    // can hold anything; what is shown and edited is always a colour.
    static QString orDefault(const QString& stored, const QString& fallback);
    // "#RRGGBB" as an opaque ARGB value 0xFF followed by the six digits; the value must be valid.
    static unsigned argbOf(const QString& hex);
};
