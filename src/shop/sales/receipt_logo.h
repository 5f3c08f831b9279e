#pragma once

#include "core/rules/shop_profile.h"

#include <QCoroTask>
#include <QImage>
#include <QRectF>

class QPainter;
#include <QString>

// The receipt's logo: the shop's own from file storage, fetched once per logo path and kept
// for the run; offline, or when the fetch fails, the built-in logo (drawn by code) without
// waiting for a time-out. A failed fetch is not kept, so the next receipt online tries again.
class ReceiptLogo {
public:
    ReceiptLogo() = delete;

    static QCoro::Task<QImage> logoFor(ShopProfile profile);
    // The built-in logo, square.
    static QImage fallback();
    // Paints the built-in logo into box (square) as shapes, with or without its lines of print.
    static void paintFallback(QPainter& painter, const QRectF& box, bool withLines);
    // Whether image is the built-in logo itself (not a copy of its pixels).
    static bool isFallback(const QImage& image);

    static void clear();
    static bool isCached(const QString& logoPath);
    // Tests: how many downloads were started.
    static int downloadsStarted();
};
