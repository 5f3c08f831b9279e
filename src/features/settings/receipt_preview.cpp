/*
 * Draws a sample receipt in the chosen look. One function, layout(), does both measuring and
 * painting: it moves a y position down the paper block by block, and with a null painter it draws
 * nothing but still answers the height. The constructor and setLook() measure so that sizeHint()
 * has a height; paintEvent() paints and corrects that height if it has changed. m_texts and
 * m_totalBar are refilled by each pass and describe the latest one.
 */
#include "features/settings/receipt_preview.h"

#include "ground/f.h"
#include "l10n/tx.h"
#include "widgets/app_logo.h"

#include <QDate>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The pad lies inside the paper's edges; the shadow margin lies outside, on all four sides, and
// leaves room for the soft shadow.
constexpr double kReceiptPad = 12.0;
constexpr double kReceiptShadow = 6.0;

// Sizes are rounded to whole pixels, 7.5 to 8 for example, and kept at 1 or more because Qt
// refuses a pixel size of 0.
QFont receiptFont(double px, bool bold, double letterSpacing = 0.0)
{
    QFont font;
    font.setPixelSize(qMax(1, qRound(px)));
    font.setBold(bold);
    if (letterSpacing > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

}  // namespace

ReceiptPreview::ReceiptPreview(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("receiptPreview"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Measured without a painter, so that sizeHint() is right before the first paint.
    m_height = layout(nullptr);
}

// The look is stored first because layout() reads it. update() is needed besides updateGeometry():
// a new colour changes the picture but not the size.
void ReceiptPreview::setLook(const ReceiptLook& look)
{
    m_look = look;
    m_height = layout(nullptr);
    updateGeometry();
    update();
}

QSize ReceiptPreview::sizeHint() const
{
    // A paper of 200 by 300 asks for 212 by 312.
    return QSize(m_look.widthPx() + int(2 * kReceiptShadow), m_height + int(2 * kReceiptShadow));
}

void ReceiptPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The texts follow the app's language, and Myanmar lines are taller than English ones: a
    // receipt that came out another height asks for it, so its foot is never cut off.
    const int height = layout(&painter);
    // Asks for new geometry only on a real change; otherwise each paint could set off another
    // round of layout.
    if (height != m_height) {
        m_height = height;
        updateGeometry();
    }
}

// Answers the paper's height in whole pixels, without the shadow margin. Every block has to add
// the same height with and without a painter, or the paper drawn from the measured height won't
// fit its contents.
int ReceiptPreview::layout(QPainter* p)
{
    m_texts.clear();
    const ReceiptLook& look = m_look;
    const double s = look.scale();
    const double width = look.widthPx();
    // The height isn't known yet and stays 0; only the left and top edges are used.
    const QRectF paper(kReceiptShadow, kReceiptShadow, width, 0);
    // For a paper 200 wide, left is 18 and inner is 176.
    const double left = paper.left() + kReceiptPad;
    const double inner = width - 2 * kReceiptPad;
    const QColor primary = look.primary();
    const QColor accent = look.accent();
    const QColor grey(0x75, 0x75, 0x75);
    const QColor darkGrey(0x42, 0x42, 0x42);
    const QColor ink(0x21, 0x21, 0x21);

    // A text block, wrapped within [x, x+w]; answers its height.
    const auto text = [&](double y, double x, double w, const QString& t, const QFont& font, const QColor& color, int align) {
        // Noted in both passes, so callers that measure first must remove the extra entries.
        // Painter p is captured by reference, which lets the header block switch drawing off for a
        // while.
        m_texts << t;
        const QFontMetricsF fm(font);
        const QRectF box = fm.boundingRect(QRectF(x, y, w, 10000), align | Qt::TextWordWrap, t);
        if (p) {
            p->setFont(font);
            p->setPen(color);
            p->drawText(QRectF(x, y, w, box.height()), align | Qt::TextWordWrap, t);
        }
        return box.height();
    };
    const auto divider = [&](double y, const QColor& color, double thickness) {
        if (p)
            p->fillRect(QRectF(left, y, inner, thickness), color);
        return thickness;
    };

    // The paper goes under everything: draw it once the height is known, so measure first.
    if (p) {
        // Goes one level deep: the inner call has no painter and skips this branch.
        const int height = layout(nullptr);
        const QRectF sheet(paper.left(), paper.top(), width, height);
        // Four faint layers, each half a pixel wider per side, add up to a shadow that is darkest
        // near the paper. The widest reaches 2 px to the sides and 4 px below, within the margin
        // of 6.
        for (int i = 1; i <= 4; ++i) {
            QColor shade(0, 0, 0, 10);
            p->setPen(Qt::NoPen);
            p->setBrush(shade);
            p->drawRoundedRect(sheet.adjusted(-i * 0.5, -i * 0.25 + 1, i * 0.5, i * 0.75 + 1), 10, 10);
        }
        p->setBrush(QColor(0xFF, 0xFB, 0xF2));
        p->setPen(look.showBorder ? QPen(accent, 1.4) : Qt::NoPen);
        p->drawRoundedRect(sheet, 10, 10);
        if (look.showWatermark) {
            const double side = width * 0.65;
            // save() and restore() keep the low opacity from spreading to everything painted
            // afterwards.
            p->save();
            p->setOpacity(0.07);
            AppLogo::paint(*p, QRectF(sheet.center().x() - side / 2, sheet.center().y() - side / 2, side, side));
            p->restore();
        }
        // Drops the texts noted by the measuring call, which would otherwise be listed twice.
        m_texts.clear();
    }

    double y = paper.top() + kReceiptPad;
    // Header block: logo, name, tagline, phone on the primary colour.
    {
        const double top = y;
        double hy = top + 8;
        const double logo = 30;
        const QRectF logoBox(paper.left() + width / 2 - logo / 2, hy, logo, logo);
        hy += logo + 4;
        const QString name = look.shopName.trimmed().isEmpty() ? QString(Tx{"Shop Name", "ဆိုင်အမည်"}) : look.shopName.trimmed();
        // The coloured block goes under the texts, yet its height depends on them. So this runs
        // twice: first with p set to null, to measure, then with p in place, to draw on the
        // finished block.
        const auto measureAndDraw = [&](double at, bool draw) {
            QPainter* keep = p;
            if (!draw)
                p = nullptr;
            double h = text(at, left + 4, inner - 8, name, receiptFont(13 * s, true), accent, Qt::AlignHCenter);
            if (look.showTagline && !look.tagline.trimmed().isEmpty())
                h += text(at + h, left + 4, inner - 8, look.tagline.trimmed(), receiptFont(7.5 * s, false, 1.0), Qt::white, Qt::AlignHCenter);
            if (!look.phone.trimmed().isEmpty())
                h += text(at + h, left + 4, inner - 8, look.phone.trimmed(), receiptFont(7 * s, false), Qt::white, Qt::AlignHCenter);
            p = keep;
            return h;
        };
        // The measuring run notes its texts too; putting the list back leaves one entry for each.
        const QStringList before = m_texts;
        const double textHeight = measureAndDraw(hy, false);
        m_texts = before;
        // Above the texts come 8 + 30 + 4 = 42 px for gap and logo, below them 8 px: 40 px of text
        // make a block of 90.
        const QRectF block(left, top, inner, (hy - top) + textHeight + 8);
        if (p) {
            p->setPen(Qt::NoPen);
            p->setBrush(primary);
            p->drawRoundedRect(block, 8, 8);
            p->save();
            QPainterPath circle;
            circle.addEllipse(logoBox);
            // Clips the square logo to a circle; restore() lifts the clip again.
            p->setClipPath(circle);
            p->fillPath(circle, QColor(0x00, 0x1F, 0x3F));
            AppLogo::paint(*p, logoBox);
            p->restore();
        }
        measureAndDraw(hy, true);
        y = block.bottom() + 6;
    }
    // A blank field takes no room at all, not even its gap.
    if (!look.address.trimmed().isEmpty())
        y += text(y, left, inner, look.address.trimmed(), receiptFont(6.5 * s, false), darkGrey, Qt::AlignHCenter) + 2;
    if (!look.taxId.trimmed().isEmpty())
        y += text(y, left, inner, QStringLiteral("Tax ID: ") + look.taxId.trimmed(), receiptFont(6.5 * s, false), grey, Qt::AlignHCenter) + 2;
    y += 4;
    y += divider(y, accent, 1.2) + 5;

    // Receipt facts.
    const auto meta = [&](const QString& label, const QString& value) {
        // Label and value share one row, each in half the width; y moves on by the label's height.
        const QFont font = receiptFont(8 * s, false);
        const double h = text(y, left, inner / 2, label, font, grey, Qt::AlignLeft);
        text(y, left + inner / 2, inner / 2, value, receiptFont(8 * s, true), ink, Qt::AlignRight);
        y += h + 2;
    };
    meta(QStringLiteral("Receipt No."), QStringLiteral("0001"));
    meta(QStringLiteral("Date"), F::date(QDate::currentDate()));
    meta(QStringLiteral("Payment"), QStringLiteral("Cash"));
    y += 3;
    y += divider(y, QColor(0xE0, 0xE0, 0xE0), 0.8) + 5;

    const auto item = [&](const QString& name, const QString& qty, qint64 price, qint64 total) {
        y += text(y, left, inner * 0.62, name, receiptFont(9 * s, true), ink, Qt::AlignLeft);
        const double h = text(y, left, inner * 0.62, qty + look.money(price), receiptFont(7.5 * s, false), grey, Qt::AlignLeft);
        // Raised by 4 scaled pixels so that the total sits between the name and the quantity line.
        // It adds nothing to y.
        text(y - 4 * s, left + inner * 0.4, inner * 0.6, look.money(total), receiptFont(8.5 * s, true), ink, Qt::AlignRight);
        y += h + 4;
    };
    // The amounts are fixed samples, not calculated: 2000 and 1500 here have to agree with the
    // 3500 in the total bar.
    item(QStringLiteral("Sample Item"), QStringLiteral("2 x "), 1000, 2000);
    item(QStringLiteral("Another Item"), QStringLiteral("1 x "), 1500, 1500);
    y += divider(y, accent, 1.2) + 6;

    // Total bar.
    {
        const QFont labelFont = receiptFont(10 * s, true);
        const QFont amountFont = receiptFont(11 * s, true);
        // The taller of the two fonts plus 10, which leaves 5 px above and below the texts drawn
        // at y + 5.
        const double h = qMax(QFontMetricsF(labelFont).height(), QFontMetricsF(amountFont).height()) + 10;
        m_totalBar = QRectF(left, y, inner, h);
        if (p) {
            p->setPen(Qt::NoPen);
            p->setBrush(primary);
            p->drawRoundedRect(m_totalBar, 6, 6);
        }
        text(y + 5, left + 8, inner / 2, QString(Tx{"TOTAL", "စုစုပေါင်း"}), labelFont, Qt::white, Qt::AlignLeft);
        text(y + 5, left + inner / 2, inner / 2 - 8, look.money(3500), amountFont, accent, Qt::AlignRight);
        y += h + 8;
    }
    if (!look.footer.trimmed().isEmpty()) {
        // A footer of the shop's own replaces both default lines.
        y += text(y, left, inner, look.footer.trimmed(), receiptFont(8 * s, true), ink, Qt::AlignHCenter) + 2;
    } else {
        y += text(y, left, inner, QString(Tx{"Thank you for shopping with us!", "ဝယ်ယူအားပေးမှုအတွက် ကျေးဇူးတင်ပါသည်!"}), receiptFont(8 * s, true), ink, Qt::AlignHCenter);
        y += text(y, left, inner, QString(Tx{"Please come again", "နောက်လည်း လာခဲ့ပါဦး"}), receiptFont(7 * s, false), ink, Qt::AlignHCenter) + 2;
    }
    if (!look.socialLine.trimmed().isEmpty())
        y += text(y, left, inner, look.socialLine.trimmed(), receiptFont(6.5 * s, false), grey, Qt::AlignHCenter) + 2;
    y += kReceiptPad;
    // Rounded up, so a fraction of a pixel never cuts the foot.
    return int(std::ceil(y - paper.top()));
}
