#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The application font. Latin text keeps the system's UI font; Myanmar glyphs come from the
// first installed Myanmar font of a fixed order, through the font's family list (a family
// later in the list serves the characters the earlier ones lack). No font file ships with the app.
class AppFonts {
public:
    // Body text size, in logical pixels, before the text scale.
    static constexpr double kBasePixelSize = 14.0;

    // Myanmar families in the order they are tried on this platform:
    // Windows "Myanmar Text" first; elsewhere "Noto Sans Myanmar", then "Padauk".
    static QStringList myanmarFamilies();
    // The Latin family that comes first: the system UI family as installed (an alias such as
    // "Sans Serif" is resolved), never a Myanmar one.
    static QString latinFamily();
    // The font's family list: the Latin family, then every installed Myanmar family of
    // myanmarFamilies() (all of them when none is installed, so a later install is still found).
    static QStringList familyList();
    // True when the text holds Myanmar letters (such text takes no letter spacing: spacing
    // pulls its stacked and combining marks apart).
    static bool hasMyanmar(const QString& text);
    // Sets the letter spacing (absolute, in pixels) for a font that shows text, unless the text
    // is Myanmar: then the spacing is none.
    static void setSpacingFor(QFont& font, double spacing, const QString& text);
    // The application font at the given text scale (0.88, 1.0, 1.18).
    static QFont uiFont(double textScale);
    // A body-relative size in logical pixels at the given scale (14 px at 1.0 -> 14).
    static int scaledPixels(double pixels, double textScale);
    // The room above and below the baseline that a line of this font needs when it may hold
    // Myanmar, whose stacked marks reach further than Latin letters: the larger of the font's own
    // metrics and those of the first installed Myanmar family at the same size and weight.
    static int lineAscent(const QFont& font);
    static int lineDescent(const QFont& font);
    static int lineHeight(const QFont& font) { return lineAscent(font) + lineDescent(font); }
    // font with its size multiplied by factor, whichever unit the size is set in: the application
    // font is sized in pixels, and such a font answers -1 for its point size.
    static QFont scaled(QFont font, double factor);
};
