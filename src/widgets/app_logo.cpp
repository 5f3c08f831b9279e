/*
 * Draws the logo in fixed coordinates and lets the painter's transform fit them to the box; save
 * and restore keep the caller's painter state unchanged.
 */
#include "widgets/app_logo.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>

void AppLogo::paint(QPainter& p, const QRectF& box)
{
    // Drawn on a 132-point square centred at the origin, then scaled to the box.
    constexpr double kSide = 132;
    const QColor gold(0xD4, 0xAF, 0x37);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.center());
    // The shorter side decides: a 264 by 132 box gives scale 1, with 66 free on the left and
    // right.
    const double scale = qMin(box.width(), box.height()) / kSide;
    p.scale(scale, scale);
    const QRectF square(-kSide / 2, -kSide / 2, kSide, kSide);
    QLinearGradient face(square.topLeft(), square.bottomRight());
    face.setColorAt(0, QColor(0x0B, 0x2A, 0x4A));
    face.setColorAt(1, QColor(0x00, 0x14, 0x29));
    p.setBrush(face);
    p.setPen(QPen(gold, 2));
    // Half of the 2-wide pen falls outside its path, so the inset of 1 keeps the rim within the
    // square.
    p.drawRoundedRect(square.adjusted(1, 1, -1, -1), 28, 28);
    QLinearGradient sheen(square.left(), 0, square.right(), 0);
    sheen.setColorAt(0, QColor(0xF6, 0xDE, 0x95));
    sheen.setColorAt(0.5, gold);
    sheen.setColorAt(1, QColor(0xB8, 0x86, 0x0B));
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    p.drawRoundedRect(QRectF(-38, -38, 76, 16), 6, 6);
    p.drawRoundedRect(QRectF(-8, -30, 16, 62), 6, 6);
    p.drawRoundedRect(QRectF(-44, 38, 88, 6), 3, 3);
    p.restore();
}
