/*
 * Breaks the lines of plain, word-wrapped Myanmar text itself and leaves other content to QLabel.
 * fillsOwnLines() makes that choice, and the size and paint methods ask it first. laidAt() then
 * gets the lines for a width from LineFill, measures them with a QTextLayout and caches the
 * result. Painting lays out the same cached lines with the same helper, so what is drawn agrees
 * with what was measured.
 */
#include "widgets/wrap_label.h"

#include "l10n/line_fill.h"
#include "l10n/myanmar_breaks.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

#include <cmath>

namespace {

bool wrapLabelHasMyanmar(const QString& text)
{
    for (const QChar c : text) {
        if (MyanmarBreaks::isMyanmarLetter(c))
            return true;
    }
    return false;
}

// The lines as one layout, each line ending at a line separator, so fallback fonts give every
// line its own height just as the toolkit's wrapping would.
QString wrapLabelJoined(const QStringList& lines)
{
    return lines.join(QChar::LineSeparator);
}

QSizeF wrapLabelLayOut(QTextLayout& layout, qreal lineWidth)
{
    QTextOption option = layout.textOption();
    option.setWrapMode(QTextOption::ManualWrap);
    layout.setTextOption(option);
    qreal y = 0;
    qreal widest = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return QSizeF(widest, y);
}

}  // namespace

WrapLabel::WrapLabel(QWidget* parent) : QLabel(parent) {}

WrapLabel::WrapLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

// A pixmap, selectable or editable text and markup stay with QLabel, since the painting here draws
// plain text only. AutoText counts as markup when Qt would take it for rich text.
bool WrapLabel::fillsOwnLines() const
{
    if (!wordWrap() || !pixmap().isNull())
        return false;
    if (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable))
        return false;
    const QString t = text();
    if (textFormat() == Qt::RichText || textFormat() == Qt::MarkdownText ||
        (textFormat() == Qt::AutoText && Qt::mightBeRichText(t)))
        return false;
    return wrapLabelHasMyanmar(t);
}

// The reference points into the cache, so use it before the next call, which may clear the list or
// drop an entry.
const WrapLabel::Laid& WrapLabel::laidAt(int textWidth) const
{
    if (m_laidText != text() || m_laidFont != font()) {
        m_laid.clear();
        m_laidText = text();
        m_laidFont = font();
    }
    for (const Laid& laid : m_laid) {
        if (laid.width == textWidth)
            return laid;
    }
    const QFontMetricsF metrics(font());
    const LineFill::Measure measure = [&metrics](QStringView s) { return metrics.horizontalAdvance(s.toString()); };
    Laid laid;
    laid.width = textWidth;
    // A hair of room: the layout's own measure of a line may round up a fraction of a pixel.
    laid.lines = LineFill::lines(text(), std::max(1, textWidth) - 0.5, measure);
    QTextLayout layout(wrapLabelJoined(laid.lines), font());
    const QSizeF size = wrapLabelLayOut(layout, std::max(1, textWidth));
    laid.size = QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    // At most four widths are kept and the oldest entry goes first: after 100, 200, 300 and 400,
    // asking for 500 drops 100.
    if (m_laid.size() >= 4)
        m_laid.removeFirst();
    m_laid.append(laid);
    return m_laid.constLast();
}

QStringList WrapLabel::linesAt(int textWidth) const
{
    if (!fillsOwnLines())
        return {text()};
    return laidAt(textWidth).lines;
}

QSize WrapLabel::textSizeAt(int textWidth) const
{
    // The height of 100000 is just a bound large enough not to limit the wrapped text.
    if (!fillsOwnLines()) {
        const QFontMetrics metrics(font());
        return metrics.boundingRect(QRect(0, 0, textWidth, 100000), int(alignment()) | Qt::TextWordWrap, text()).size();
    }
    return laidAt(textWidth).size;
}

int WrapLabel::horizontalRoom() const
{
    const QMargins m = contentsMargins();
    // A negative indent means none was set, so it adds nothing. Side margins of 4 and 4, a margin
    // of 2 and an indent of 10 give 8 + 4 + 10 = 22.
    return m.left() + m.right() + 2 * margin() + (indent() > 0 ? indent() : 0);
}

int WrapLabel::verticalRoom() const
{
    const QMargins m = contentsMargins();
    return m.top() + m.bottom() + 2 * margin();
}

int WrapLabel::heightForWidth(int width) const
{
    if (!fillsOwnLines())
        return QLabel::heightForWidth(width);
    return laidAt(std::max(1, width - horizontalRoom())).size.height() + verticalRoom();
}

QSize WrapLabel::sizeHint() const
{
    const QSize hint = QLabel::sizeHint();
    if (!fillsOwnLines())
        return hint;
    // QLabel's hint serves only as the width to fill; the result shrinks to the widest line. With
    // a hint of 200 and a room of 22 the lines fill 178, and if the widest takes 150 the hint
    // becomes 172.
    const int textWidth = std::max(1, hint.width() - horizontalRoom());
    const QSize size = laidAt(textWidth).size;
    return QSize(size.width() + horizontalRoom(), size.height() + verticalRoom());
}

QSize WrapLabel::minimumSizeHint() const
{
    if (!fillsOwnLines())
        return QLabel::minimumSizeHint();
    const QFontMetricsF metrics(font());
    // The label can narrow down to its widest unbreakable piece. The height is that of a single
    // line, as the layout below is too wide to wrap; heightForWidth() gives the real height for a
    // width.
    const qreal widest = LineFill::widestPiece(text(), [&metrics](QStringView s) { return metrics.horizontalAdvance(s.toString()); });
    QTextLayout oneLine(text(), font());
    const QSizeF single = wrapLabelLayOut(oneLine, 1e6);
    return QSize(int(std::ceil(widest)) + horizontalRoom(), int(std::ceil(single.height())) + verticalRoom());
}

void WrapLabel::changeEvent(QEvent* event)
{
    // Cleared before QLabel handles the event, so a size asked for in response is measured afresh.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_laid.clear();
    QLabel::changeEvent(event);
}

void WrapLabel::paintEvent(QPaintEvent* event)
{
    if (!fillsOwnLines()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (indent() > 0) {
        if (alignment() & Qt::AlignLeft)
            area.setLeft(area.left() + indent());
        else if (alignment() & Qt::AlignRight)
            area.setRight(area.right() - indent());
    }
    const Laid& laid = laidAt(std::max(1, area.width()));
    QTextLayout layout(wrapLabelJoined(laid.lines), font());
    // Swaps left and right for a right-to-left layout where the alignment calls for it.
    QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment() & Qt::AlignHorizontal_Mask));
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    const QSizeF size = wrapLabelLayOut(layout, std::max(1, area.width()));
    // QRect::bottom() is the last row inside, hence the + 1 below. In an area of 50 px from 0,
    // text 20 px high starts at 49 + 1 - 20 = 30 when aligned to the bottom and at 15 when
    // centred.
    qreal top = area.top();
    if (alignment() & Qt::AlignBottom)
        top = area.bottom() + 1 - size.height();
    else if (alignment() & Qt::AlignVCenter)
        top = area.top() + (area.height() - size.height()) / 2.0;
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    // Rounding down starts the text on a whole pixel when centring gives a half.
    layout.draw(&painter, QPointF(area.left(), std::floor(top)));
}
