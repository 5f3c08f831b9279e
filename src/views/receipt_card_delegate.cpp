/*
 * Paints a receipt as a rounded card in a list and handles clicks on the print button drawn inside
 * it. The button is not a widget: printButtonRect works out its place from the row's rectangle,
 * and both paint and editorEvent use it, so the picture and the click area agree. sizeHint and
 * paint share receiptCardLines for the text heights, and the gaps between lines are written out in
 * both, so they must be changed together. The texts, the amount and the pending and busy marks
 * come from the model's roles.
 */
#include "views/receipt_card_delegate.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "l10n/tx.h"
#include "widgets/painted_text.h"
#include "widgets/receipt_print_icon.h"

#include <optional>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The least height of a row, outer margins included; sizeHint goes beyond it when the text needs
// more.
constexpr int kHeight = 92;
constexpr int kMargin = 6;

// The heights of the card's three lines: the title, the subtitle and the detail.
struct ReceiptCardLines {
    int title;
    int subtitle;
    int detail;
};

// The title is measured in bold because paint draws it in bold, and a bold font can have another
// line height.
ReceiptCardLines receiptCardLines(const QFont& base, const QModelIndex& index)
{
    QFont bold = base;
    bold.setBold(true);
    return {PaintedText::lineHeight(bold, index.data(ReceiptCardDelegate::TitleRole).toString()),
            PaintedText::lineHeight(base, index.data(ReceiptCardDelegate::SubtitleRole).toString()),
            PaintedText::lineHeight(base, index.data(ReceiptCardDelegate::DetailRole).toString())};
}

void paintReceiptIcon(QPainter& p, const QRectF& r, const QColor& color)
{
    p.save();
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Insets are shares of the given box, so the sheet scales with it: a 24 by 24 box gives paper
    // 13.44 wide and 16.8 high.
    const QRectF paper = r.adjusted(r.width() * 0.22, r.height() * 0.15, -r.width() * 0.22, -r.height() * 0.15);
    QPainterPath path;
    path.moveTo(paper.topLeft());
    path.lineTo(paper.topRight());
    path.lineTo(paper.bottomRight());
    const int teeth = 3;
    const double step = paper.width() / teeth;
    // Runs from right to left along the bottom edge, each tooth going 3 px up and back down. After
    // three steps of a third of the width the path is at the bottom left corner, and closing it
    // draws the left side.
    for (int i = 0; i < teeth; ++i) {
        path.lineTo(paper.right() - step * (i + 0.5), paper.bottom() - 3);
        path.lineTo(paper.right() - step * (i + 1), paper.bottom());
    }
    path.closeSubpath();
    p.drawPath(path);
    // Lines of print at 28, 48 and 68 percent of the paper's height, the last one cut shorter on
    // the right.
    for (int i = 0; i < 3; ++i) {
        const double y = paper.top() + paper.height() * (0.28 + i * 0.2);
        p.drawLine(QPointF(paper.left() + 4, y), QPointF(paper.right() - (i == 2 ? 9 : 4), y));
    }
    p.restore();
}

}  // namespace

QSize ReceiptCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Tall enough for its three lines at the font in force (a large text size, Myanmar).
    std::optional<PaintedText::WholeScriptLines> alike;
    // The optional keeps the object, when one is made, alive until the function returns, and so
    // across the measuring below.
    if (PaintedText::sizesAlike(option.widget))
        alike.emplace();
    const ReceiptCardLines lines = receiptCardLines(option.font, index);
    // The same offsets as in paint: 10 above the title, 2 between lines, 8 below. Lines of 18, 16
    // and 16 make 72, or 84 with margins, so the row stays at 92; lines of 24, 22 and 22 make 90
    // and the row grows to 102.
    const int text = 10 + lines.title + 2 + lines.subtitle + 2 + lines.detail + 8;
    return QSize(option.rect.width(), std::max(kHeight, text + 2 * kMargin));
}

// Takes the full row rectangle, not the card. For a row of 400 by 92 at the origin the card's
// right edge is 387 and its middle 45, so the button starts at 343, 47, in the lower half and
// clear of the amount at the top.
QRect ReceiptCardDelegate::printButtonRect(const QRect& rect)
{
    const QRect card = rect.adjusted(kMargin * 2, kMargin, -kMargin * 2, -kMargin);
    return QRect(card.right() - 44, card.center().y() + 2, 32, 28);
}

void ReceiptCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppColors colors = AppColors::inForce();
    // Text colours follow the lightness of the card's own background, so they stay readable on
    // whatever colour the theme gives it.
    const bool dark = colors.cardBg().lightness() < 128;
    const QColor text = dark ? QColor(Qt::white) : QColor(0x1A, 0x1A, 0x1A);
    const QColor grey = dark ? QColor(255, 255, 255, 178) : QColor(0x5A, 0x5A, 0x5A);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(kMargin * 2, kMargin, -kMargin * 2, -kMargin);
    p->setPen(QPen(colors.chipBorder(), 1));
    p->setBrush(colors.cardBg());
    // The half-pixel inset lets the 1 px antialiased border cover whole pixels instead of blurring
    // over two.
    p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const QRect circle(card.left() + 12, card.center().y() - 20, 40, 40);
    p->setPen(Qt::NoPen);
    // A tint of the accent over the card, so the icon keeps its contrast in dark themes too.
    p->setBrush(colors.statusFill(colors.accentColor()));
    p->drawEllipse(circle);
    paintReceiptIcon(*p, circle.adjusted(8, 8, -8, -8), colors.accentColor());

    const QRect printRect = printButtonRect(option.rect);
    // Right limit of the subtitle and detail, 12 px short of the button. The title is limited by
    // the amount instead.
    const int right = printRect.left() - 12;
    const int textLeft = circle.right() + 12;

    QFont base = option.font;
    QFont bold = base;
    bold.setBold(true);
    // The amount at the top right.
    const QString amount = index.data(AmountRole).toString();
    p->setFont(bold);
    const QFontMetrics bm(bold);
    const int amountWidth = bm.horizontalAdvance(amount);
    p->setPen(colors.successColor());
    const ReceiptCardLines lines = receiptCardLines(base, index);
    PaintedText::draw(*p, QRect(card.right() - 12 - amountWidth, card.top() + 10, amountWidth, lines.title),
                Qt::AlignRight | Qt::AlignVCenter, amount);

    // Title: receipt number, elided, then the pending mark.
    const bool pending = index.data(PendingRole).toBool();
    const QString pendingText = Tx{"Pending sync", "sync မလုပ်ရသေး"}.text();
    const QFont small = AppFonts::scaled(base, 0.85);
    // Room kept for the badge is taken from the title, so a long receipt number is elided before
    // the mark is lost. It is measured in the small font it is drawn in.
    const int pendingWidth = pending ? QFontMetrics(small).horizontalAdvance(pendingText) + 14 : 0;
    // The floor of 20 keeps the width positive on a narrow card. With the text starting at 75, the
    // card ending at 387 and an amount 60 wide, the title gets 228, less the badge's share.
    const int titleWidth = std::max(20, card.right() - 12 - amountWidth - 12 - textLeft - pendingWidth);
    const QString title = bm.elidedText(index.data(TitleRole).toString(), Qt::ElideRight, titleWidth);
    p->setPen(colors.accentColor());
    PaintedText::draw(*p, QRect(textLeft, card.top() + 10, titleWidth, lines.title), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (pending) {
        // Follows the elided title's real width, and is centred on the title line: with a line of
        // 24 and a bold height of 18 it starts 14 below the card's top and is 16 high, so both
        // centres lie at 22.
        const QRect badge(textLeft + bm.horizontalAdvance(title) + 8, card.top() + 11 + (lines.title - bm.height()) / 2,
                          pendingWidth - 4, bm.height() - 2);
        p->setBrush(QColor(0xFF, 0xF3, 0xE0));
        p->setPen(Qt::NoPen);
        p->drawRoundedRect(badge, 6, 6);
        p->setFont(small);
        p->setPen(QColor(0xE6, 0x51, 0x00));
        PaintedText::draw(*p, badge, Qt::AlignCenter, pendingText);
    }

    p->setFont(base);
    const QFontMetrics fm(base);
    p->setPen(text);
    PaintedText::draw(*p, QRect(textLeft, card.top() + 12 + lines.title, right - textLeft, lines.subtitle),
                Qt::AlignLeft | Qt::AlignVCenter,
                fm.elidedText(index.data(SubtitleRole).toString(), Qt::ElideRight, right - textLeft));
    p->setPen(grey);
    PaintedText::draw(*p, QRect(textLeft, card.top() + 14 + lines.title + lines.subtitle, right - textLeft, lines.detail),
                Qt::AlignLeft | Qt::AlignVCenter,
                fm.elidedText(index.data(DetailRole).toString(), Qt::ElideRight, right - textLeft));

    // The print button, or a progress ring while this receipt prints again.
    if (index.data(BusyRole).toBool()) {
        p->setPen(QPen(colors.accentColor(), 2.5, Qt::SolidLine, Qt::RoundCap));
        p->setBrush(Qt::NoBrush);
        const QRect ring(printRect.center().x() - 9, printRect.center().y() - 9, 18, 18);
        // Qt counts arc angles in sixteenths of a degree. This starts at twelve o'clock and goes
        // clockwise, as the span is negative, through three quarters of the circle.
        p->drawArc(ring, 90 * 16, -270 * 16);
    } else {
        ReceiptPrintIcon::paint(*p, QRectF(printRect).adjusted(6, 5, -6, -5), colors.accentColor());
    }
    p->restore();
}

bool ReceiptCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A busy row ignores its button, so a second print cannot be asked for from here while the
        // ring shows; the release then goes to the base class like a click elsewhere on the card.
        if (mouse->button() == Qt::LeftButton && printButtonRect(option.rect).contains(mouse->position().toPoint()) &&
            !index.data(BusyRole).toBool()) {
            // Set before the signal, so a directly connected slot already finds it set. The view
            // emits clicked for this release even though the delegate handled it, and the flag
            // marks the click as spent on the button.
            m_consumedClick = true;
            emit printClicked(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
