#include "widgets/painted_text.h"

#include "core/theme/app_fonts.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QListView>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {
thread_local int wholeScriptDepth = 0;

// The two line heights of a font. Working out the Myanmar one looks the installed families up
// and measures a second font, far too slow to do per line of a list of thousands of cards: the
// heights are kept for the few fonts in use (told apart as QFont tells them apart: family, size,
// weight and style; the app's fonts are sized in pixels), until the installed fonts change.
struct PaintedTextLines {
    int latin = 0;
    int myanmar = 0;
};

struct PaintedTextKeptLines {
    QFont font;
    PaintedTextLines lines;
};

std::atomic<int> paintedTextFontsChanged{0};

PaintedTextLines paintedTextLinesOf(const QFont& font)
{
    thread_local std::vector<PaintedTextKeptLines> kept;
    thread_local int keptAt = 0;
    static const bool following = [] {
        if (qGuiApp)
            QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [] { ++paintedTextFontsChanged; });
        return true;
    }();
    Q_UNUSED(following);
    if (keptAt != paintedTextFontsChanged) {
        kept.clear();
        keptAt = paintedTextFontsChanged;
    }
    for (const PaintedTextKeptLines& one : kept)
        if (one.font == font)
            return one.lines;
    if (kept.size() >= 16)
        kept.erase(kept.begin());
    kept.push_back({font, {QFontMetrics(font).height(), AppFonts::lineHeight(font)}});
    return kept.back().lines;
}

}  // namespace

int PaintedText::lineHeight(const QFont& font, const QString& text)
{
    const PaintedTextLines lines = paintedTextLinesOf(font);
    if (wholeScriptDepth > 0)
        return std::max(lines.myanmar, lines.latin);
    return AppFonts::hasMyanmar(text) ? lines.myanmar : lines.latin;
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
