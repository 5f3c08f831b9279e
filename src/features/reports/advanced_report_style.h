#pragma once

#include <QColor>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

// The advanced report's shared looks: its rounded cards, bold titles and small grey notes, in
// the colours of the theme at the time they are made.
class AdvancedReportStyle {
public:
    // "#AARRGGBB", for style sheets.
    static QString hex(const QColor& c);
    // A frame with the card background and 16-pixel corners; the object name keys its style.
    static QFrame* card(QWidget* parent, const QString& objectName);
    // Bold, word-wrapped, scale times the base size.
    static QLabel* title(const QString& text, QWidget* parent, double scale = 1.15);
    // Secondary text at 12 pixels, word-wrapped.
    static QLabel* note(const QString& text, QWidget* parent);
};
