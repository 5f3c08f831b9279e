/*
 * Lays a receipt out on a single page as tall as its content, and writes it as PDF bytes or paints
 * it on a printer. Each text becomes a Piece with a measured size and a paint function, and a Flow
 * places the pieces from top to bottom. layout runs twice over the same steps, first without a
 * painter to learn the height and then with one to draw, so whatever takes up room must do so in
 * both passes. For a printer, preparePrinter sets the page first and paintOn then reads that page
 * back.
 */
#include "features/sale/receipt_pdf.h"

#include "core/ground/f.h"
#include "features/sale/myanmar_pdf_text.h"
#include "features/sale/pdf_fonts.h"
#include "features/sale/pdf_picture_embed.h"
#include "features/sale/receipt_logo.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kGrey = 0xFF6B6B6B;
constexpr QRgb kGreen = 0xFF4CAF50;
constexpr QRgb kRed = 0xFFF44336;
constexpr QRgb kCream = 0xFFFFFBF2;
// Height offered when text is measured, large enough that only the width limits it.
constexpr double kBig = 100000;

// A laid-out element: its size in points and how to paint it with its top left corner at a
// point.
struct Piece {
    // A default Piece has an invalid size, which counts as empty, and no paint function. Calling
    // paint on it would throw, so check isEmpty first.
    QSizeF size;
    std::function<void(QPainter&, QPointF)> paint;
    bool isEmpty() const { return size.isEmpty(); }
};

// PDF text wrapped within maxWidth.
Piece textPiece(const QString& text, double points, bool bold, QRgb color, double maxWidth, double spacing = 0,
                Qt::Alignment align = Qt::AlignLeft)
{
    if (text.isEmpty())
        return {};
    // Measuring happens before any painter exists, so it uses the measuring device; painting makes
    // the font again for the device it really draws on. Letter spacing has to be set on both
    // fonts, or the lines would wrap differently.
    QFont measureFont = PdfFonts::font(points, bold, PdfFonts::measuringDevice());
    if (spacing != 0)
        measureFont.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    const QFontMetricsF fm(measureFont, const_cast<QPaintDevice*>(PdfFonts::measuringDevice()));
    const int flags = int(align) | Qt::TextWordWrap;
    const QRectF box = fm.boundingRect(QRectF(0, 0, maxWidth, kBig), flags, text);
    // Rounded up to a hundredth of a point so that the box is not narrower than its text, but kept
    // within maxWidth: 41.234 becomes 41.24.
    const QSizeF size(std::min(std::ceil(box.width() * 100) / 100, maxWidth), box.height());
    // Captures by value, because the function runs after textPiece has returned.
    return Piece{size, [=](QPainter& p, QPointF at) {
                     QFont font = PdfFonts::font(points, bold, p.device());
                     if (spacing != 0)
                         font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
                     p.setFont(font);
                     p.setPen(QColor::fromRgba(color));
                     // The measured box plus a hair, so that the painter wraps where the measure did.
                     p.drawText(QRectF(at, QSizeF(std::min(size.width() + 0.5, maxWidth), size.height() + 1)), flags,
                                text);
                 }};
}

// A text picture; only its inked part goes into the PDF (pixel for pixel where the whole
// picture would put it), as a viewer's time to draw a page grows with the pictures' pixels.
Piece imagePiece(const PdfTextImage& image)
{
    if (image.isEmpty())
        return {};
    return Piece{image.size, [image](QPainter& p, QPointF at) {
                     const QImage& picture = image.image;
                     const QRect ink = PdfPictureEmbed::inkedPart(picture);
                     // Only the drawing is skipped. The piece keeps its size, so a picture without
                     // ink still takes up its room in the layout.
                     if (ink.isEmpty())
                         return;
                     if (ink == picture.rect()) {
                         p.drawImage(QRectF(at, image.size), picture);
                         return;
                     }
                     // Points per pixel, used to turn the inked pixels into a place on the page. A
                     // picture 400 pixels wide drawn at 100 points gives 0.25, so ink that starts
                     // at pixel 40 is drawn 10 points from the left edge.
                     const double sx = image.size.width() / picture.width();
                     const double sy = image.size.height() / picture.height();
                     p.drawImage(QRectF(at.x() + ink.x() * sx, at.y() + ink.y() * sy, ink.width() * sx,
                                        ink.height() * sy),
                                 picture.copy(ink));
                 }};
}

Piece myanmarPiece(const QString& text, double points, double maxWidth, bool bold, QRgb color)
{
    return imagePiece(MyanmarPdfText::cached(text, points, maxWidth, bold, color));
}

// The cursor of the layout: where the next element goes, and the painter when painting.
struct Flow {
    // Null in the measuring pass. The methods below move y in the same way with or without it,
    // which is what makes the measured height fit the painted page.
    QPainter* painter = nullptr;
    double left = 0;
    double width = 0;
    double y = 0;

    void space(double h) { y += h; }
    void atLeft(const Piece& piece)
    {
        if (piece.isEmpty())
            return;
        if (painter)
            piece.paint(*painter, QPointF(left, y));
        y += piece.size.height();
    }
    // An empty piece neither draws nor moves y. A piece 60 wide in a space of 200 that starts at
    // 10 is drawn at 10 + 140 / 2 = 80.
    void centred(const Piece& piece, double inLeft, double inWidth)
    {
        if (piece.isEmpty())
            return;
        if (painter)
            piece.paint(*painter, QPointF(inLeft + (inWidth - piece.size.width()) / 2, y));
        y += piece.size.height();
    }
    void centred(const Piece& piece) { centred(piece, left, width); }
    // Two pieces on a row, at the left and right edges of [l, l + w], centred vertically.
    void row(const Piece& a, const Piece& b, double l, double w)
    {
        // The taller piece sets the height of the row. With heights 10 and 16 the row takes 16 and
        // the shorter piece starts 3 lower.
        const double h = std::max(a.size.height(), b.size.height());
        if (painter) {
            if (!a.isEmpty())
                a.paint(*painter, QPointF(l, y + (h - a.size.height()) / 2));
            if (!b.isEmpty())
                b.paint(*painter, QPointF(l + w - b.size.width(), y + (h - b.size.height()) / 2));
        }
        y += h;
    }
    void row(const Piece& a, const Piece& b) { row(a, b, left, width); }
    void rule(double height, double thickness, QRgb color)
    {
        if (painter) {
            painter->save();
            painter->setPen(QPen(QColor::fromRgba(color), thickness));
            painter->drawLine(QPointF(left, y + height / 2), QPointF(left + width, y + height / 2));
            painter->restore();
        }
        y += height;
    }
    // Does not move y, since the band is a background. It must be called before the pieces that
    // lie on it, or it would cover them.
    void band(double top, double height, double radius, QRgb color)
    {
        if (!painter)
            return;
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgba(color));
        painter->drawRoundedRect(QRectF(left, top, width, height), radius, radius);
        painter->restore();
    }
};

bool notBlank(const std::optional<QString>& s)
{
    return s && !s->trimmed().isEmpty();
}

}  // namespace

double ReceiptPdf::pageWidth(int paperWidthMm)
{
    return paperWidthMm * kPointsPerMm;
}

QRectF ReceiptPdf::contentArea(double width, double height)
{
    return QRectF(kMargin, kMargin, width - 2 * kMargin, height - 2 * kMargin);
}

// The first '#' is dropped and exactly six characters must remain that read as a hex number; the
// colour is then made opaque. "#1A2B3C" gives 0xFF1A2B3C, while "#FFF" or an empty text gives the
// fallback.
QRgb ReceiptPdf::hexToArgb(const QString& text, QRgb fallback)
{
    QString rest = text.trimmed();
    const int hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.remove(hash, 1);
    bool ok = false;
    const uint value = rest.toUInt(&ok, 16);
    if (!ok || rest.size() != 6)
        return fallback;
    return QRgb(value | 0xFF000000u);
}

// Plain means that each code point is below U+0250, where the extended Latin letters end; Myanmar
// script starts at U+1000. Going through UCS-4 tests a surrogate pair as one character. Empty text
// is plain.
bool ReceiptPdf::isPlainPdfText(const QString& text)
{
    for (const char32_t c : text.toUcs4())
        if (c >= 0x250)
            return false;
    return true;
}

// A setting that is neither of the two names, an empty one included, gives the normal size.
double ReceiptPdf::fontScale(const QString& setting)
{
    if (setting == QLatin1String("compact"))
        return 0.85;
    if (setting == QLatin1String("large"))
        return 1.15;
    return 1.0;
}

// Shows at most three decimals, without trailing zeros. 2.5 has the fraction "500", which is cut
// to "5" and gives "2.5"; 1.9996 rounds to 2 and is written as a whole number.
QString ReceiptPdf::quantityText(double qty)
{
    const double rounded = std::round(qty * 1000) / 1000;
    if (rounded == std::trunc(rounded))
        return F::numOnly(rounded);
    // Formatted as "0.500", of which mid(2) keeps the digits after the point. The rounded value is
    // not whole here, so a digit other than zero remains and the loop below stops at it.
    QString frac = QString::number(std::abs(rounded - std::trunc(rounded)), 'f', 3).mid(2);
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    // QString::number writes Latin digits, so each one is moved to the Myanmar digits that start
    // at U+1040: '5' becomes U+1045.
    if (F::burmeseDigits())
        for (QChar& c : frac)
            c = QChar(0x1040 + (c.unicode() - '0'));
    // For -0.25 the whole part is zero and has no sign of its own to show, so the minus is written
    // here.
    const QString whole = (rounded < 0 && std::trunc(rounded) == 0) ? QStringLiteral("-0")
                                                                    : F::numOnly(std::trunc(rounded));
    return whole + QLatin1Char('.') + frac;
}

// Returns the height of the receipt with its bottom margin. pageH serves only the background, the
// watermark and the border, and does not change the result, so the measuring pass can do without
// it. Sizes must not depend on whether there is a painter, or the page would not fit what is
// painted on it.
double ReceiptPdf::layout(QPainter* painter, const ReceiptPdfInput& in, const QImage& logo, double pageW,
                          double pageH)
{
    const ShopProfile& profile = in.profile;
    const bool printer = in.forPrinter;
    // A printer gets black on white whatever colours the shop has set. The bands are then white,
    // so the text on them has to be black too.
    const QRgb primary = printer ? kWhite : hexToArgb(profile.receiptPrimaryColor, 0xFF001F3F);
    const QRgb accent = printer ? kBlack : hexToArgb(profile.receiptAccentColor, 0xFFD4AF37);
    const QRgb onBand = printer ? kBlack : kWhite;
    const QRgb paidColor = printer ? kBlack : kGreen;
    const QRgb redColor = printer ? kBlack : kRed;
    const QRgb background = printer ? kWhite : kCream;
    const double scale = fontScale(profile.receiptFontScale);
    const auto fs = [scale](double base) { return base * scale; };
    // Without a page height the larger value leaves an area 1 point high instead of a negative
    // one. Only the left, top and width are used below.
    const QRectF content = contentArea(pageW, std::max(pageH, 2 * kMargin + 1));
    const double textWidth = content.width();

    // Writes plain text as PDF text and all other text as a picture. A maxWidth of zero or less
    // means the full content width. The letter spacing reaches PDF text only.
    const auto word = [&](const QString& text, double points, bool bold = false, QRgb color = kBlack,
                          double spacing = 0, double maxWidth = -1) {
        const double w = maxWidth > 0 ? maxWidth : textWidth;
        if (isPlainPdfText(text))
            return textPiece(text, points, bold, color, w, spacing);
        return myanmarPiece(text, points, w, bold, color);
    };

    // The page background, under everything.
    if (painter) {
        painter->fillRect(QRectF(0, 0, pageW, pageH), QColor::fromRgba(background));
        // The logo is fitted into a square of 200 points with its proportions kept, so one of 400
        // by 100 is drawn at 200 by 50. Restoring the painter ends the low opacity before the text
        // is drawn.
        if (profile.receiptShowWatermark && !printer && !logo.isNull()) {
            const QSizeF size = QSizeF(logo.size()).scaled(200, 200, Qt::KeepAspectRatio);
            painter->save();
            painter->setOpacity(0.07);
            painter->drawImage(QRectF(QPointF((pageW - size.width()) / 2, (pageH - size.height()) / 2), size), logo);
            painter->restore();
        }
        if (profile.receiptShowBorder && !printer) {
            painter->save();
            painter->setPen(QPen(QColor::fromRgba(accent), 1.1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRectF(6, 6, pageW - 12, pageH - 12));
            painter->restore();
        }
    }

    Flow flow{painter, content.left(), content.width(), content.top()};

    // 1. The header band.
    {
        // Leaves 8 points on each side between the text and the edge of the band.
        const double inner = content.width() - 16;
        const Piece shopName = myanmarPiece(profile.shopName, fs(16), inner, true, accent);
        const bool tagline = profile.receiptShowTagline && !profile.tagline.trimmed().isEmpty();
        const Piece tag = tagline ? textPiece(profile.tagline, fs(7.5), false, onBand, inner, 1.2, Qt::AlignHCenter)
                                  : Piece{};
        const Piece phone = notBlank(profile.phone)
                                ? textPiece(*profile.phone, fs(7), false, onBand, inner, 0, Qt::AlignHCenter)
                                : Piece{};
        // The band is painted before its content, so its height has to be known first. The 24 is
        // the 12 points above and below. With texts 20, 9 and 8 high and the logo's 52 points, the
        // band is 24 + 37 + 52 = 113 high.
        double h = 24 + shopName.size.height() + tag.size.height() + phone.size.height();
        if (!printer)
            h += 46 + 6;
        flow.band(flow.y, h, 6, primary);
        flow.space(12);
        // The logo's slot must be left out here under the same condition as in h above, or the
        // text would not sit inside the band.
        if (!printer) {
            if (painter) {
                // The slot is 46 points high whatever the shape of the logo. One twice as wide as
                // high becomes 46 by 23 and is drawn 11.5 points below the top of the slot.
                const QSizeF size = QSizeF(logo.size()).scaled(46, 46, Qt::KeepAspectRatio);
                painter->drawImage(QRectF(QPointF(content.left() + (content.width() - size.width()) / 2,
                                                  flow.y + (46 - size.height()) / 2),
                                          size),
                                   logo);
            }
            flow.space(46 + 6);
        }
        flow.centred(shopName);
        flow.centred(tag);
        flow.centred(phone);
        flow.space(12);
    }
    // 2.-4. Address, tax line, space.
    if (notBlank(profile.address)) {
        flow.space(4);
        flow.centred(myanmarPiece(*profile.address, fs(7), textWidth, false, kGrey));
    }
    if (notBlank(profile.taxId)) {
        flow.space(2);
        flow.centred(word(in.labels.taxId + QStringLiteral(": ") + *profile.taxId, fs(7), false, kGrey));
    }
    flow.space(10);
    flow.rule(14, 1, accent);

    // 6. The receipt rows: the value gets the width left beside its caption.
    const auto metaRow = [&](const Piece& caption, const std::function<Piece(double)>& value) {
        // The value is a function because its width is known only once the caption is measured.
        // With a content width of 200 and a caption of 60, the value gets 200 - 60 - 8 = 132. The
        // minimum of 20 keeps the width positive beside a very long caption.
        const double left = std::max(20.0, content.width() - caption.size.width() - 8);
        flow.row(caption, value(left));
        flow.space(2);
    };
    const std::optional<PaymentTender> tender =
        in.tender ? std::optional<PaymentTender>(PaymentTender::fromWire(*in.tender)) : std::nullopt;
    // A receipt without a tender, or one paid in cash, has no row for how it was paid.
    const bool paidByRow = tender && tender->value() != PaymentTender::cash;
    // Without a paid amount the whole total counts as open.
    const double balance = in.amountPaid ? in.total - *in.amountPaid : in.total;
    // Needs a due date, the type CREDIT in any letter case, and something still owed. With a total
    // of 5000 and 5000 paid, the date is left out.
    const bool dueRow = in.dueDate && in.paymentType.trimmed().toUpper() == QLatin1String("CREDIT") && balance > 0;

    metaRow(word(in.labels.receiptNo, fs(8), false, kGrey),
            [&](double w) { return textPiece(in.receiptNo, fs(8), true, kBlack, w); });
    metaRow(word(in.labels.date, fs(8), false, kGrey),
            [&](double w) { return textPiece(F::dateTime(in.createdAt), fs(8), false, kBlack, w); });
    metaRow(word(in.labels.payment, fs(8), false, kGrey), [&](double w) {
        return word(in.labels.paymentTypeName(in.paymentType), fs(8), true, kBlack, 0, w);
    });
    if (paidByRow) {
        // tenderLabel is a function that may be unset; the wire name is printed then.
        QString value = in.labels.tenderLabel ? in.labels.tenderLabel(*tender) : tender->wire();
        const QString ref = in.tenderRef.value_or(QString()).trimmed();
        // The middle dot is below U+0250, so adding the reference does not by itself turn the
        // value into a picture.
        if (!ref.isEmpty())
            value += QStringLiteral(" \u00B7 ") + ref;
        metaRow(word(in.labels.paidBy, fs(8), false, kGrey),
                [&](double w) { return word(value, fs(8), true, kBlack, 0, w); });
    }
    if (notBlank(in.customerName))
        metaRow(word(in.labels.customer, fs(8), false, kGrey),
                [&](double w) { return myanmarPiece(*in.customerName, fs(8), w, false, kBlack); });
    if (notBlank(in.soldBy))
        metaRow(word(in.labels.soldBy, fs(8), false, kGrey),
                [&](double w) { return myanmarPiece(*in.soldBy, fs(8), w, false, kBlack); });
    flow.rule(14, 0.6, kGrey);

    // 8. The lines.
    for (const ReceiptLine& line : in.lines) {
        flow.atLeft(myanmarPiece(line.displayName(), fs(11), textWidth, true, kBlack));
        flow.space(2);
        // Measured before the detail, because the amount goes first and the detail wraps in what
        // is left. With a text width of 200 and an amount of 50, the detail gets 200 - 50 - 6 =
        // 144.
        const Piece amount = textPiece(F::mmk(line.qty * line.price), fs(9), true, kBlack, textWidth);
        const Piece detail = textPiece(quantityText(line.qty) + QStringLiteral(" x ") + F::mmk(line.price), fs(8),
                                       false, kGrey, std::max(20.0, textWidth - amount.size.width() - 6));
        flow.row(detail, amount);
        flow.space(6);
    }
    flow.rule(14, 1, accent);

    // 10. Subtotal and discount.
    if (in.discount > 0) {
        // Without a discount the subtotal is not printed either, and the total band follows the
        // rule directly.
        metaRow(word(in.labels.subtotal, fs(9), false, kGrey),
                [&](double w) { return textPiece(F::mmk(in.subtotal), fs(9), false, kBlack, w); });
        metaRow(word(in.labels.discount, fs(9), false, kGrey), [&](double w) {
            return textPiece(QStringLiteral("-") + F::mmk(in.discount), fs(9), true, redColor, w);
        });
        flow.space(4);
    }
    // 11. The total band.
    {
        // The caption is measured first and the amount gets the rest of the band's inner width,
        // less a gap of 8.
        const Piece caption = word(in.labels.total, fs(11), true, onBand, 0, content.width() - 16);
        const Piece amount = textPiece(F::mmk(in.total), fs(13), true, accent,
                                       std::max(20.0, content.width() - 16 - caption.size.width() - 8));
        // Must match the steps below, 8 points above the row and 8 under it. With heights 13 and
        // 16 the band is 32 high, and y moves by 8 + 16 + 8.
        const double h = 16 + std::max(caption.size.height(), amount.size.height());
        flow.band(flow.y, h, 4, primary);
        flow.space(8);
        flow.row(caption, amount, content.left() + 8, content.width() - 16);
        flow.space(8);
    }
    // 12. Paid now and balance.
    const bool paidRows = in.amountPaid && *in.amountPaid > 0;
    // A paid amount of zero prints neither row; the due date can still follow, as the balance is
    // then the whole total.
    if (paidRows) {
        flow.space(6);
        metaRow(word(in.labels.paidNow, fs(9), false, kGrey),
                [&](double w) { return textPiece(F::mmk(*in.amountPaid), fs(9), true, paidColor, w); });
        metaRow(word(in.labels.balanceDue, fs(9), false, kGrey),
                [&](double w) { return textPiece(F::mmk(in.total - *in.amountPaid), fs(9), true, redColor, w); });
    }
    if (dueRow) {
        // The paid rows have already put this gap under the band, so it is added only when they
        // are absent.
        if (!paidRows)
            flow.space(6);
        metaRow(word(in.labels.dueDate, fs(9), false, kGrey),
                [&](double w) { return textPiece(F::date(*in.dueDate), fs(9), true, kBlack, w); });
    }
    flow.space(18);
    // 15. The footer.
    if (notBlank(profile.receiptFooterMessage)) {
        // The shop's own message replaces both standard closing lines.
        flow.centred(myanmarPiece(*profile.receiptFooterMessage, fs(9), textWidth, true, kBlack));
    } else {
        flow.centred(word(in.labels.thankYou, fs(9), true, kBlack));
        flow.space(2);
        flow.centred(word(in.labels.comeAgain, fs(7.5), false, kGrey));
    }
    if (notBlank(profile.socialLine)) {
        flow.space(4);
        flow.centred(myanmarPiece(*profile.socialLine, fs(7.5), textWidth, false, kGrey));
    }
    return flow.y + kMargin;
}

// Produces the finished PDF in memory. A null logo is replaced by the built-in one, so layout has
// a picture to draw in the header.
QByteArray ReceiptPdf::render(const ReceiptPdfInput& input, const QImage& givenLogo)
{
    const QImage logo = givenLogo.isNull() ? ReceiptLogo::fallback() : givenLogo;
    // Qt keeps page sizes in whole points: lay out at the width the page really gets.
    const double width = QPageSize(QSizeF(pageWidth(input.profile.receiptPaperWidth), 100), QPageSize::Point,
                                   QString(), QPageSize::ExactMatch)
                             .sizePoints()
                             .width();
    // Measure first, then paint on a page exactly as tall (in whole points, as Qt keeps them).
    const double height = std::ceil(layout(nullptr, input, logo, width));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and then the writer before bytes is returned. The end
        // of a PDF is written only when painting ends, so returning from inside the block could
        // hand over an incomplete document.
        QPdfWriter writer(&buffer);
        // At 72 dots an inch one painter unit is one point, so the layout's coordinates need no
        // scaling.
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Tolvane"));
        writer.setTitle(input.receiptNo);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(width, height), QPageSize::Point, QString(),
                                                   QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF()));
        // Read back from the writer, so that painting uses the size it really kept. The page
        // layout has to be set before the painter starts, because that opens the first page.
        const QSizeF page = writer.pageLayout().fullRectPoints().size();
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        layout(&painter, input, logo, page.width(), page.height());
    }
    return bytes;
}

// Takes the input by value, since the coroutine may be suspended during the fetch and outlive the
// caller's object. For a printer the fetch is skipped, as layout then draws neither the header
// logo nor the watermark.
QCoro::Task<QByteArray> ReceiptPdf::buildReceiptPdf(ReceiptPdfInput input)
{
    QImage logo = ReceiptLogo::fallback();
    if (!input.forPrinter) {
        QCoro::Task<QImage> fetch = ReceiptLogo::logoFor(input.profile);
        logo = co_await std::move(fetch);
    }
    co_return render(input, logo);
}

// Must run before a painter is opened on the printer, because the page size cannot be changed for
// a page already begun. The logo can be null here: measuring does not draw it, and its slot has a
// fixed height.
void ReceiptPdf::preparePrinter(QPrinter& printer, const ReceiptPdfInput& input, const QImage& logo, double widthMm)
{
    const double width = widthMm * kPointsPerMm;
    const double height = std::ceil(layout(nullptr, input, logo, width));
    // Full page puts the origin at the corner of the paper instead of the printable area; the
    // layout brings its own margins.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QSizeF(width, height), QPageSize::Point, QString(),
                                                QPageSize::ExactMatch),
                                      QPageLayout::Portrait, QMarginsF()));
}

void ReceiptPdf::paintOn(QPrinter& printer, const ReceiptPdfInput& input, const QImage& givenLogo)
{
    const QImage logo = givenLogo.isNull() ? ReceiptLogo::fallback() : givenLogo;
    // The printer may have kept another size than it was asked for, so the receipt is measured
    // again at the width found here.
    const QSizeF page = printer.pageLayout().fullRectPoints().size();
    const double height = std::ceil(layout(nullptr, input, logo, page.width()));
    QPainter painter(&printer);
    painter.setRenderHint(QPainter::Antialiasing);
    // One painter unit is one point whatever the printer's resolution.
    const double sx = printer.logicalDpiX() / 72.0;
    // Kept apart from sx, as a printer's two resolutions can differ. At 360 dots an inch the
    // factor is 5, so a position of 20 points lands on dot 100.
    const double sy = printer.logicalDpiY() / 72.0;
    painter.scale(sx, sy);
    // The larger height lets the background reach the end of a page that is longer than the
    // receipt.
    layout(&painter, input, logo, page.width(), std::max(height, page.height()));
}
