#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

// The restock list's own line icons, drawn on the same 24-unit grid as the shared ones: the
// add sign, the delivery truck of supplier groups, the set-aside pair (a cart taken away, and
// the undo arrow that brings a line back) and the checklist of the Done filter.
class RestockIcons {
public:
    enum class Icon { Add, Truck, RemoveFromCart, Undo, Checklist };

    RestockIcons() = delete;

    static void paint(QPainter& painter, Icon icon, const QRectF& rect, const QColor& color);
    static QPixmap pixmap(Icon icon, int size, const QColor& color, qreal devicePixelRatio = 2.0);
    static QIcon icon(Icon icon, const QColor& color);
};
