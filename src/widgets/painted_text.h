#pragma once

#include <QString>

class QFont;
class QPainter;
class QRect;
class QWidget;

// Text painted by a delegate or a painted widget, laid out as a label lays it out. A line box is
// as tall as the font's line for its text: Myanmar, whose stacked marks and medials reach further
// above and below than Latin letters, takes the Myanmar family's line. The text is never clipped
// to its box, so a box a little short cuts no part of a letter off.
class PaintedText {
public:
    PaintedText() = delete;

    // The height of a line of text in font (the Latin line when text holds no Myanmar).
    static int lineHeight(const QFont& font, const QString& text);
    // While one lives on this thread, every line is as tall as a Myanmar line whatever its text:
    // the size of an entry of a list whose entries all take the first one's size (a Latin name
    // first would leave the Myanmar names after it too short).
    class WholeScriptLines {
    public:
        WholeScriptLines();
        ~WholeScriptLines();
        WholeScriptLines(const WholeScriptLines&) = delete;
        WholeScriptLines& operator=(const WholeScriptLines&) = delete;
    };
    // One for a size worked out for view, when its entries all take one size.
    static bool sizesAlike(const QWidget* view);

    // Draws text in box with the painter's font and pen, aligned by flags (Qt::AlignmentFlag and
    // Qt::TextFlag), without clipping it to the box.
    static void draw(QPainter& painter, const QRect& box, int flags, const QString& text);
};
