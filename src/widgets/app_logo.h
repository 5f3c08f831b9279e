#pragma once

#include <QRectF>

class QPainter;

// The app's one logo, the same on the splash screen and the sign-in page: a navy rounded square
// with a gold rim, and a gold "T" standing over a shelf line.
class AppLogo {
public:
    // Paints the logo into box (square), scaled to its size.
    static void paint(QPainter& painter, const QRectF& box);
};
