#pragma once

#include "core/rules/shop_profile.h"

#include <QCoroTask>
#include <QImage>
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

    static void clear();
    static bool isCached(const QString& logoPath);
    // Tests: how many downloads were started.
    static int downloadsStarted();
};
