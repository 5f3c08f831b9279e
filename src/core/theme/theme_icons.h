#pragma once

#include <QColor>
#include <QString>

// Small arrow pictures for the style sheet (combo boxes, spin boxes), drawn in a theme colour.
// The sheet can only name pictures by path, so each colour's picture is written once as an SVG
// file into a folder of this run's own (removed when the app ends); nothing ships with the app.
class ThemeIcons {
public:
    enum class Arrow { Down, Up };
    // The path of the arrow in the colour, in the form the style sheet's url() takes; empty when
    // the folder cannot be written (the widgets then show no arrow but still work).
    static QString arrowPath(Arrow arrow, const QColor& color);
};
