/*
 * Fixes its size once at construction and draws the logo afresh at each paint, keeping no cached
 * image.
 */
#include "widgets/app_logo_view.h"

#include "widgets/app_logo.h"

#include <QPainter>

AppLogoView::AppLogoView(int side, QWidget* parent) : QWidget(parent)
{
    setFixedSize(side, side);
    setObjectName(QStringLiteral("appLogo"));
}

void AppLogoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    AppLogo::paint(painter, QRectF(rect()));
}
