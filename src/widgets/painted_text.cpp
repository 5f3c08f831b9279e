#include "widgets/painted_text.h"

#include "core/theme/app_fonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>

int PaintedText::lineHeight(const QFont& font, const QString& text)
{
    return AppFonts::hasMyanmar(text) ? AppFonts::lineHeight(font) : QFontMetrics(font).height();
}

void PaintedText::draw(QPainter& painter, const QRect& box, int flags, const QString& text)
{
    painter.drawText(box, flags | Qt::TextDontClip, text);
}
