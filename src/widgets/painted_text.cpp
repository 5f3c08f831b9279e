#include "widgets/painted_text.h"

#include "core/theme/app_fonts.h"

#include <QFontMetrics>
#include <QListView>
#include <QPainter>
#include <QRect>

#include <algorithm>

namespace {
thread_local int wholeScriptDepth = 0;
}

int PaintedText::lineHeight(const QFont& font, const QString& text)
{
    if (wholeScriptDepth > 0)
        return std::max(AppFonts::lineHeight(font), QFontMetrics(font).height());
    return AppFonts::hasMyanmar(text) ? AppFonts::lineHeight(font) : QFontMetrics(font).height();
}

PaintedText::WholeScriptLines::WholeScriptLines() { ++wholeScriptDepth; }
PaintedText::WholeScriptLines::~WholeScriptLines() { --wholeScriptDepth; }

bool PaintedText::sizesAlike(const QWidget* view)
{
    const auto* list = qobject_cast<const QListView*>(view);
    return list && list->uniformItemSizes();
}

void PaintedText::draw(QPainter& painter, const QRect& box, int flags, const QString& text)
{
    painter.drawText(box, flags | Qt::TextDontClip, text);
}
