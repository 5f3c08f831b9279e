#pragma once

#include <QFont>
#include <QString>

class QPaintDevice;

// The app's built-in Noto Sans Myanmar fonts (regular and bold, embedded at build time) that
// every PDF names first, so a Zawgyi font installed on the PC never draws a receipt or a label.
// The Myanmar font has no Latin letters: those fall to the system's sans-serif font.
class PdfFonts {
public:
    static constexpr const char* kRegularPath = ":/assets/fonts/NotoSansMyanmar-Regular.ttf";
    static constexpr const char* kBoldPath = ":/assets/fonts/NotoSansMyanmar-Bold.ttf";

    // The family of the built-in fonts, loading them at the first call; throws StateError when
    // a font cannot be loaded.
    static QString family();

    // The font of `points` on a device: sized so that one painter unit stays one point when the
    // painter is scaled by the device's dots per inch ÷ 72 (1 on a 72-dpi PDF writer).
    static QFont font(double points, bool bold, const QPaintDevice* device);
    // A 72-dpi device for measuring text in points without a page.
    static const QPaintDevice* measuringDevice();
};
