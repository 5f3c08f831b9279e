#pragma once

#include <QString>

// What a barcode scanner leaves in a text field: it types its code into whatever has the
// keyboard and presses Enter.
namespace ScannedCode {

// True when text, trimmed, is digits only: a scanned code, never a name a person typed.
bool looksLikeCode(const QString& text);

}  // namespace ScannedCode
