#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

// The printer drawn wherever a receipt is printed (the closing dialog of a sale, a receipt's
// detail and its card in the history): a paper tray, the printer's body and the printed sheet
// coming out below it, in lines of the given colour.
class ReceiptPrintIcon {
public:
    ReceiptPrintIcon() = delete;

    static void paint(QPainter& painter, const QRectF& rect, const QColor& color);
    // The printer as an icon of size x size logical pixels, drawn sharp at twice that.
    static QIcon icon(const QColor& color, int size = 18);
};
