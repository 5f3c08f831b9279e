/*
 * Checks six-digit hex colours and turns them into upper-case text or an opaque ARGB number,
 * giving the fallback or black for input it cannot use.
 */
#include "core/rules/receipt_color.h"

bool ReceiptColor::isValidHex(const QString& text)
{
    if (text.size() != 6)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Explicit ASCII ranges, since QChar::isDigit() would also accept digits of other scripts,
        // such as Burmese.
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex)
            return false;
    }
    return true;
}

QString ReceiptColor::orDefault(const QString& stored, const QString& fallback)
{
    return isValidHex(stored) ? stored.toUpper() : fallback;
}

unsigned ReceiptColor::argbOf(const QString& hex)
{
    bool ok = false;
    // "D4AF37" is read as "FFD4AF37", which gives 0xFFD4AF37.
    const unsigned value = (QStringLiteral("FF") + hex).toUInt(&ok, 16);
    return ok ? value : 0xFF000000u;
}
