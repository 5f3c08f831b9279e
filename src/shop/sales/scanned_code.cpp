/*
 * Tells digit-only text from typed words.
 */
#include "shop/sales/scanned_code.h"

#include <algorithm>

bool ScannedCode::looksLikeCode(const QString& text)
{
    const QString trimmed = text.trimmed();
    // all_of holds for an empty range, so blank text must be refused first.
    return !trimmed.isEmpty() && std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isDigit(); });
}
