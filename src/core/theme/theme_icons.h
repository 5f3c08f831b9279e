#pragma once

#include <QColor>
#include <QString>

// Small pictures for the style sheet (the arrows of combo and spin boxes, the check box tick), drawn in a theme colour.
// The sheet can only name pictures by path, so each colour's picture is written once as an SVG
// file into a folder of this run's own (removed when the app ends); nothing ships with the app.
class ThemeIcons {
public:
    enum class Arrow { Down, Up };
    // The path of the arrow in the colour, in the form the style sheet's url() takes; empty when
    // the folder cannot be written (the widgets then show no arrow but still work).
    static QString arrowPath(Arrow arrow, const QColor& color);
    // The check mark of a ticked check box, likewise.
    static QString checkPath(const QColor& color);
};
