/*
 * Supplies the image for the top of a receipt. logoFor looks in a table kept for the run, then
 * downloads if it can, and otherwise falls back to a logo painted in code. Only a decoded download
 * enters the table, so a fallback result never blocks a later attempt.
 */
#include "shop/sales/receipt_logo.h"

#include "data/connectivity_service.h"
#include "platform/backend/backend_client.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

QHash<QString, QImage>& logos()
{
    static QHash<QString, QImage> cache;
    return cache;
}

int& downloads()
{
    static int n = 0;
    return n;
}

}  // namespace

void ReceiptLogo::paintFallback(QPainter& p, const QRectF& box, bool withLines)
{
    // A paper receipt with a torn lower edge on a round badge, drawn on a 192 x 192 grid.
    p.save();
    p.translate(box.topLeft());
    // From here on all coordinates are on the 192-unit grid, whatever the size of box.
    p.scale(box.width() / 192, box.height() / 192);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD4, 0xAF, 0x37));
    p.drawEllipse(QRectF(4, 4, 184, 184));
    QPainterPath paper;
    paper.moveTo(58, 40);
    paper.lineTo(134, 40);
    paper.lineTo(134, 150);
    // Four teeth of 19 units lead the lower edge from x = 134 back to 58, directly below the
    // starting corner.
    for (int i = 0; i < 4; ++i) {
        const double x = 134 - i * 19;
        paper.lineTo(x - 9.5, 140);
        paper.lineTo(x - 19, 150);
    }
    paper.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(paper);
    if (withLines) {
        p.setBrush(QColor(0x00, 0x1F, 0x3F));
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(72, 62 + i * 22, i == 2 ? 30 : 48, 9), 4, 4);
    }
    p.restore();
}

QImage ReceiptLogo::fallback()
{
    // Painted once and then shared: the returned copies keep the same cache key, which isFallback
    // relies on.
    static const QImage logo = [] {
        QImage image(192, 192, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        paintFallback(p, QRectF(0, 0, 192, 192), true);
        return image;
    }();
    return logo;
}

bool ReceiptLogo::isFallback(const QImage& image)
{
    return image.cacheKey() == fallback().cacheKey();
}

// The profile is taken by value so that the coroutine owns it while the download is suspended.
QCoro::Task<QImage> ReceiptLogo::logoFor(ShopProfile profile)
{
    const QString path = profile.logoPath.value_or(QString()).trimmed();
    if (path.isEmpty())
        co_return fallback();
    const auto hit = logos().constFind(path);
    if (hit != logos().constEnd())
        co_return *hit;
    BackendClient* client = BackendClient::shared();
    if (!client || !ConnectivityService::isOnline())
        co_return fallback();
    QImage image;
    try {
        ++downloads();
        QCoro::Task<QByteArray> fetch = client->download(QStringLiteral("item-photos"), path);
        const QByteArray bytes = co_await std::move(fetch);
        image = QImage::fromData(bytes);
    } catch (...) {
        image = QImage();
    }
    // A download that threw and bytes that are not an image both arrive here as a null image.
    if (image.isNull())
        co_return fallback();
    logos().insert(path, image);
    co_return image;
}

void ReceiptLogo::clear()
{
    logos().clear();
}

// The table is keyed by trimmed paths, so logoPath must be passed without surrounding spaces to
// match.
bool ReceiptLogo::isCached(const QString& logoPath)
{
    return logos().contains(logoPath);
}

int ReceiptLogo::downloadsStarted()
{
    return downloads();
}
