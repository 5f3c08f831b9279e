#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

// The fonts of report documents for a 72-dpi page, with their metrics, made once per size,
// weight and script and kept for the run (UI thread only). Text holding Myanmar letters is set
// in the built-in Noto Sans Myanmar family (PdfFonts) with its tall lines; other text in a Latin
// sans-serif first (Noto Sans, Segoe UI, Arial, DejaVu Sans) with the Myanmar family behind it,
// so Latin rows keep ordinary line heights and PDF readers find their text in one line.
class ReportFonts {
public:
    ReportFonts() = delete;

    static const QFont& font(double size, bool bold, bool myanmar);
    static const QFontMetricsF& metrics(double size, bool bold, bool myanmar);
    static bool hasMyanmar(const QString& text);

    // The width of a text on one line, and its height when it wraps at width (one line's height
    // when it fits); the font follows the text's script.
    static double advance(const QString& text, double size, bool bold);
    static double wrappedHeight(const QString& text, double size, bool bold, double width);
    // One line of Latin text.
    static double lineHeight(double size, bool bold);
};
