/*
 * Lays out a sales receipt as one continuous strip and turns it into a PDF or paints it on a
 * printer. One layout routine does both the measuring and the painting: without a painter it
 * yields the strip's height and the heights where it may be cut, with one it paints the band that
 * belongs to a page. The page list from the measuring run drives the painting run, so both need
 * the same input, logo and width. Lengths are in points. For a printer, the first page's size is
 * set by a separate call that comes before the painting call.
 */
#include "shop/sales/receipt_pdf.h"

#include "documents/myanmar_pdf_text.h"
#include "documents/pdf_fonts.h"
#include "documents/pdf_picture_embed.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "shop/sales/receipt_logo.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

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
// Height offered to the text measure, large enough that wrapped text is limited by its width
// alone.
constexpr double kBig = 100000;
// Above and below any receipt: the range of a page that holds the whole receipt.
constexpr double kEverything = 1e9;

// A laid-out element: its size in points and how to paint it with its top left corner at a
// point.
struct Piece {
    // paint is unset in a default-made Piece, so callers test isEmpty() before they call it.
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
    // Measured with a font made for the measuring device. The paint function makes its own font
    // for the device it draws on, so one Piece can be measured first and painted elsewhere.
    QFont measureFont = PdfFonts::font(points, bold, PdfFonts::measuringDevice());
    if (spacing != 0)
        measureFont.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    const QFontMetricsF fm(measureFont, const_cast<QPaintDevice*>(PdfFonts::measuringDevice()));
    const int flags = int(align) | Qt::TextWordWrap;
    const QRectF box = fm.boundingRect(QRectF(0, 0, maxWidth, kBig), flags, text);
    // The width is rounded up to a hundredth of a point, so 41.231 becomes 41.24, and is then held
    // to maxWidth. Rounding down could make the last word wrap when painted.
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

// A text picture. PdfPictureEmbed hands the writer only its inked part, and while a document's
// scope lives, the same picture drawn again as the same image, which the file holds once.
Piece imagePiece(const PdfTextImage& image)
{
    if (image.isEmpty())
        return {};
    return Piece{image.size, [image](QPainter& p, QPointF at) {
                     PdfPictureEmbed::draw(p, QRectF(at, image.size), image.image);
                 }};
}

// Text drawn as a picture instead of as PDF text. It takes no letter spacing or alignment.
Piece myanmarPiece(const QString& text, double points, double maxWidth, bool bold, QRgb color)
{
    return imagePiece(MyanmarPdfText::cached(text, points, maxWidth, bold, color));
}

// The cursor of the layout: where the next element goes, and the painter when painting. Only
// the elements whose top lies in [from, to) are painted: the band of the receipt on the page
// being painted. breaks, when given, collects the heights at which a page may end.
struct Flow {
    // Null while measuring; y moves just the same.
    QPainter* painter = nullptr;
    double left = 0;
    double width = 0;
    // Height on the whole receipt, not on the page; paintPage shifts the painter to bring the two
    // together.
    double y = 0;
    double from = -kEverything;
    double to = kEverything;
    std::vector<double>* breaks = nullptr;

    // The range is half open, so an element whose top lies exactly on a cut goes to the later page
    // alone. With pages [0, 900) and [900, 1500), a top of 900 is painted on the second.
    QPainter* at(double top) const { return painter && top >= from && top < to ? painter : nullptr; }
    void mayBreak()
    {
        if (breaks)
            breaks->push_back(y);
    }
    void space(double h) { y += h; }
    void atLeft(const Piece& piece)
    {
        // An empty piece leaves y alone, so an absent text takes no room.
        if (piece.isEmpty())
            return;
        if (QPainter* p = at(y))
            piece.paint(*p, QPointF(left, y));
        // y moves on even when the piece belongs to another page or there is no painter. The
        // positions would otherwise differ between measuring and painting.
        y += piece.size.height();
    }
    void centred(const Piece& piece, double inLeft, double inWidth)
    {
        if (piece.isEmpty())
            return;
        if (QPainter* p = at(y))
            piece.paint(*p, QPointF(inLeft + (inWidth - piece.size.width()) / 2, y));
        y += piece.size.height();
    }
    void centred(const Piece& piece) { centred(piece, left, width); }
    // Two pieces on a row, at the left and right edges of [l, l + w], centred vertically.
    void row(const Piece& a, const Piece& b, double l, double w)
    {
        // The taller piece sets the row's height and the other is centred in it: beside a piece 14
        // high, one 10 high starts 2 lower.
        const double h = std::max(a.size.height(), b.size.height());
        if (QPainter* p = at(y)) {
            if (!a.isEmpty())
                a.paint(*p, QPointF(l, y + (h - a.size.height()) / 2));
            if (!b.isEmpty())
                b.paint(*p, QPointF(l + w - b.size.width(), y + (h - b.size.height()) / 2));
        }
        y += h;
    }
    void row(const Piece& a, const Piece& b) { row(a, b, left, width); }
    void rule(double height, double thickness, QRgb color)
    {
        if (QPainter* p = at(y)) {
            // Saved and restored so that the pen does not carry over into what is painted next.
            p->save();
            p->setPen(QPen(QColor::fromRgba(color), thickness));
            // The line runs through the middle of its height, leaving equal space above and below.
            p->drawLine(QPointF(left, y + height / 2), QPointF(left + width, y + height / 2));
            p->restore();
        }
        y += height;
    }
    // Paints a filled background without moving y. It has to be called before the elements that
    // lie on it, with a height worked out from their measured pieces, or it would cover them.
    void band(double top, double height, double radius, QRgb color)
    {
        QPainter* p = at(top);
        if (!p)
            return;
        p->save();
        p->setPen(Qt::NoPen);
        p->setBrush(QColor::fromRgba(color));
        p->drawRoundedRect(QRectF(left, top, width, height), radius, radius);
        p->restore();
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

// Reads six hex digits, with or without a hash, as an opaque colour: "#D4AF37" gives 0xFFD4AF37.
// "#FFF" parses as a number but fails the length test, so it gives the fallback, as does empty
// text.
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

// Decides between PDF text and a text picture: a single character from U+0250 up, Burmese letters
// among them, sends the whole string to the picture. Empty text counts as plain.
bool ReceiptPdf::isPlainPdfText(const QString& text)
{
    for (const char32_t c : text.toUcs4())
        if (c >= 0x250)
            return false;
    return true;
}

// Any setting other than the two named here gives the normal size. With "compact", a base of 8
// points becomes 6.8.
double ReceiptPdf::fontScale(const QString& setting)
{
    if (setting == QLatin1String("compact"))
        return 0.85;
    if (setting == QLatin1String("large"))
        return 1.15;
    return 1.0;
}

QString ReceiptPdf::quantityText(double qty)
{
    // Rounded to three decimals first, so that 1.9996 is shown as the whole number 2 and not as a
    // fraction.
    const double rounded = std::round(qty * 1000) / 1000;
    if (rounded == std::trunc(rounded))
        return F::numOnly(rounded);
    // Takes the digits after the point: 1.25 gives "0.250", then "250", and the loop below leaves
    // "25".
    QString frac = QString::number(std::abs(rounded - std::trunc(rounded)), 'f', 3).mid(2);
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    // Shifts each ASCII digit into the Burmese digits that start at U+1040, so '5' becomes U+1045.
    if (F::burmeseDigits())
        for (QChar& c : frac)
            c = QChar(0x1040 + (c.unicode() - '0'));
    // A value between -1 and 0 truncates to zero, which would lose its sign, so "-0" is written
    // out: -0.5 gives "-0.5".
    const QString whole = (rounded < 0 && std::trunc(rounded) == 0) ? QStringLiteral("-0")
                                                                    : F::numOnly(std::trunc(rounded));
    return whole + QLatin1Char('.') + frac;
}

// Fills the whole page, so it must be painted before anything else on it. The watermark and the
// border are centred or placed on this page, not on the whole receipt.
void ReceiptPdf::paintBackground(QPainter& painter, const ReceiptPdfInput& in, const QImage& logo, QSizeF page)
{
    const ShopProfile& profile = in.profile;
    const bool printer = in.forPrinter;
    painter.fillRect(QRectF(QPointF(0, 0), page), QColor::fromRgba(printer ? kWhite : kCream));
    if (profile.receiptShowWatermark && !printer && !logo.isNull()) {
        // Fitted into 200 by 200 points with its proportions kept: a logo of 400 by 200 pixels is
        // drawn 200 by 100.
        const QSizeF size = QSizeF(logo.size()).scaled(200, 200, Qt::KeepAspectRatio);
        const QRectF box(QPointF((page.width() - size.width()) / 2, (page.height() - size.height()) / 2), size);
        // Without the save and restore, the low opacity would also fade the receipt painted
        // afterwards.
        painter.save();
        painter.setOpacity(0.07);
        // The built-in logo's lines of print would read as blacked-out words between captions
        // and values: its watermark is the badge and the paper alone.
        if (ReceiptLogo::isFallback(logo))
            ReceiptLogo::paintFallback(painter, box, false);
        else
            painter.drawImage(box, logo);
        painter.restore();
    }
    if (profile.receiptShowBorder && !printer) {
        painter.save();
        painter.setPen(QPen(QColor::fromRgba(hexToArgb(profile.receiptAccentColor, 0xFFD4AF37)), 1.1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(6, 6, page.width() - 12, page.height() - 12));
        painter.restore();
    }
}

// Runs through the same steps whether painter is null or not, and returns the height with the
// bottom margin included. Nothing that changes a height may depend on painter, from or to: the
// cuts collected in the measuring run are compared with the positions of the painting run.
double ReceiptPdf::layout(QPainter* painter, const ReceiptPdfInput& in, const QImage& logo, double pageW,
                          std::vector<double>* breaks, double from, double to)
{
    const ShopProfile& profile = in.profile;
    const bool printer = in.forPrinter;
    // On a printer the bands become white and the texts on them black, so no large dark area is
    // printed; the shop's own colours are not used.
    const QRgb primary = printer ? kWhite : hexToArgb(profile.receiptPrimaryColor, 0xFF001F3F);
    const QRgb accent = printer ? kBlack : hexToArgb(profile.receiptAccentColor, 0xFFD4AF37);
    const QRgb onBand = printer ? kBlack : kWhite;
    const QRgb paidColor = printer ? kBlack : kGreen;
    const QRgb redColor = printer ? kBlack : kRed;
    const double scale = fontScale(profile.receiptFontScale);
    const auto fs = [scale](double base) { return base * scale; };
    // Only the left, top and width of this area are used. The height passed in merely keeps the
    // rectangle one point high.
    const QRectF content = contentArea(pageW, 2 * kMargin + 1);
    const double textWidth = content.width();

    // Picks the kind of piece from the text itself, so a label can be in either script. The
    // spacing reaches PDF text only.
    const auto word = [&](const QString& text, double points, bool bold = false, QRgb color = kBlack,
                          double spacing = 0, double maxWidth = -1) {
        // The default of -1 stands for the full text width.
        const double w = maxWidth > 0 ? maxWidth : textWidth;
        if (isPlainPdfText(text))
            return textPiece(text, points, bold, color, w, spacing);
        return myanmarPiece(text, points, w, bold, color);
    };

    Flow flow{painter, content.left(), content.width(), content.top(), from, to, breaks};

    // 1. The header band.
    {
        // Leaves 8 points free at each side inside the band.
        const double inner = content.width() - 16;
        const Piece shopName = myanmarPiece(profile.shopName, fs(16), inner, true, accent);
        const bool tagline = profile.receiptShowTagline && !profile.tagline.trimmed().isEmpty();
        const Piece tag = tagline ? textPiece(profile.tagline, fs(7.5), false, onBand, inner, 1.2, Qt::AlignHCenter)
                                  : Piece{};
        const Piece phone = notBlank(profile.phone)
                                ? textPiece(*profile.phone, fs(7), false, onBand, inner, 0, Qt::AlignHCenter)
                                : Piece{};
        // The band is painted before its contents, so its height is added up beforehand. The 24 is
        // the space of 12 above and 12 below; the logo's 46 and the gap of 6 come on top when
        // there is a logo. A change to the spaces below needs the same change here.
        double h = 24 + shopName.size.height() + tag.size.height() + phone.size.height();
        if (!printer)
            h += 46 + 6;
        flow.band(flow.y, h, 6, primary);
        flow.space(12);
        if (!printer) {
            if (QPainter* p = flow.at(flow.y)) {
                // Fitted into a 46 point square and centred in it: a logo of 200 by 100 pixels
                // becomes 46 by 23 and starts 11.5 below the top. The full 46 is used up in any
                // case, so the logo's shape does not change the layout.
                const QSizeF size = QSizeF(logo.size()).scaled(46, 46, Qt::KeepAspectRatio);
                const QRectF box(QPointF(content.left() + (content.width() - size.width()) / 2,
                                         flow.y + (46 - size.height()) / 2),
                                 size);
                if (ReceiptLogo::isFallback(logo))
                    ReceiptLogo::paintFallback(*p, box, true);
                else
                    p->drawImage(box, logo);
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
        const double left = std::max(20.0, content.width() - caption.size.width() - 8);
        flow.row(caption, value(left));
        flow.space(2);
    };
    const std::optional<PaymentTender> tender =
        in.tender ? std::optional<PaymentTender>(PaymentTender::fromWire(*in.tender)) : std::nullopt;
    // A cash sale, or one without a tender, gets no "paid by" row.
    const bool paidByRow = tender && tender->value() != PaymentTender::cash;
    // Without an amount paid, the whole total counts as open.
    const double balance = in.amountPaid ? in.total - *in.amountPaid : in.total;
    // The due date is shown only on a credit sale with something left to pay: with a total of 5000
    // and 5000 paid, the row is left out. The payment type is compared without regard to case or
    // surrounding spaces.
    const bool dueRow = in.dueDate && in.paymentType.trimmed().toUpper() == QLatin1String("CREDIT") && balance > 0;

    metaRow(word(in.labels.receiptNo, fs(8), false, kGrey),
            [&](double w) { return textPiece(in.receiptNo, fs(8), true, kBlack, w); });
    metaRow(word(in.labels.date, fs(8), false, kGrey),
            [&](double w) { return textPiece(F::dateTime(in.createdAt), fs(8), false, kBlack, w); });
    metaRow(word(in.labels.payment, fs(8), false, kGrey), [&](double w) {
        return word(in.labels.paymentTypeName(in.paymentType), fs(8), true, kBlack, 0, w);
    });
    if (paidByRow) {
        // Without a label function, the tender's wire text is printed.
        QString value = in.labels.tenderLabel ? in.labels.tenderLabel(*tender) : tender->wire();
        const QString ref = in.tenderRef.value_or(QString()).trimmed();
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
        // A page may end before a line's name but not between the name and its amounts, so a sold
        // item stays together.
        flow.mayBreak();
        flow.atLeft(myanmarPiece(line.displayName(), fs(11), textWidth, true, kBlack));
        flow.space(2);
        // The amount is measured first and the quantity text gets what is left of the row, less a
        // gap of 6, so a long quantity wraps instead of running into the amount.
        const Piece amount = textPiece(F::mmk(line.qty * line.price), fs(9), true, kBlack, textWidth);
        const Piece detail = textPiece(quantityText(line.qty) + QStringLiteral(" x ") + F::mmk(line.price), fs(8),
                                       false, kGrey, std::max(20.0, textWidth - amount.size.width() - 6));
        flow.row(detail, amount);
        flow.space(6);
    }
    // The last place where a page may end. From here on, the totals and the footer go onto one
    // page unless they are too tall for it.
    flow.mayBreak();
    flow.rule(14, 1, accent);

    // 10. Subtotal and discount.
    if (in.discount > 0) {
        // Without a discount, the subtotal is not shown either.
        metaRow(word(in.labels.subtotal, fs(9), false, kGrey),
                [&](double w) { return textPiece(F::mmk(in.subtotal), fs(9), false, kBlack, w); });
        metaRow(word(in.labels.discount, fs(9), false, kGrey), [&](double w) {
            return textPiece(QStringLiteral("-") + F::mmk(in.discount), fs(9), true, redColor, w);
        });
        flow.space(4);
    }
    // 11. The total band.
    {
        const Piece caption = word(in.labels.total, fs(11), true, onBand, 0, content.width() - 16);
        const Piece amount = textPiece(F::mmk(in.total), fs(13), true, accent,
                                       std::max(20.0, content.width() - 16 - caption.size.width() - 8));
        // 8 points above and 8 below the taller of the two pieces; the spaces around the row below
        // must add up to the same 16.
        const double h = 16 + std::max(caption.size.height(), amount.size.height());
        flow.band(flow.y, h, 4, primary);
        flow.space(8);
        flow.row(caption, amount, content.left() + 8, content.width() - 16);
        flow.space(8);
    }
    // 12. Paid now and balance.
    const bool paidRows = in.amountPaid && *in.amountPaid > 0;
    // An amount paid of zero prints neither row. A sale paid in full prints both, with a balance
    // of zero; a total of 10000 with 4000 paid shows 6000.
    if (paidRows) {
        flow.space(6);
        metaRow(word(in.labels.paidNow, fs(9), false, kGrey),
                [&](double w) { return textPiece(F::mmk(*in.amountPaid), fs(9), true, paidColor, w); });
        metaRow(word(in.labels.balanceDue, fs(9), false, kGrey),
                [&](double w) { return textPiece(F::mmk(in.total - *in.amountPaid), fs(9), true, redColor, w); });
    }
    if (dueRow) {
        // The gap above this group is added once, by whichever of its rows comes first.
        if (!paidRows)
            flow.space(6);
        metaRow(word(in.labels.dueDate, fs(9), false, kGrey),
                [&](double w) { return textPiece(F::date(*in.dueDate), fs(9), true, kBlack, w); });
    }
    flow.space(18);
    // 15. The footer.
    if (notBlank(profile.receiptFooterMessage)) {
        // The shop's own message replaces both standard footer texts.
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

// Paints the head row of a page when the receipt takes several, and returns its height without the
// top margin. With a null painter it only measures. It is placed on the page itself, so it has to
// be painted before the painter is shifted.
double ReceiptPdf::pageMark(QPainter* painter, const ReceiptPdfInput& in, double pageW, int index, int count)
{
    const double points = 8 * fontScale(in.profile.receiptFontScale);
    const QRectF content = contentArea(pageW, 2 * kMargin + 1);
    // The page ("2/3") has a fixed share of the row: the receipt number wraps alike and the mark
    // is as tall on every page.
    const double pageShare = std::min(40.0, content.width() / 3);
    Flow flow{painter, content.left(), content.width(), content.top()};
    const Piece number = textPiece(in.receiptNo, points, true, kBlack, content.width() - pageShare);
    const Piece page = textPiece(F::numOnly(index + 1) + QLatin1Char('/') + F::numOnly(count), points, false, kGrey,
                                 pageShare, 0, Qt::AlignRight);
    flow.row(number, page);
    flow.rule(14, 0.6, kGrey);
    return flow.y - content.top();
}

// Cuts the receipt into pages no taller than maxHeight. The breaks must be in rising order, and
// maxHeight must exceed the mark and both margins, or a forced cut would not move forward and the
// loop would not end. Say kMargin is 10, maxHeight 1000, mark 30, total 1500 and the breaks 400,
// 900 and 1300: the first page ends at 900 and is 940 high, and the second holds the remaining 600
// and is 640 high.
std::vector<ReceiptPdf::RollPage> ReceiptPdf::rollPages(const std::vector<double>& breaks, double total,
                                                        double maxHeight, double mark)
{
    // A receipt that fits on one page carries no page mark and is not shifted.
    if (total <= maxHeight)
        return {RollPage{-kEverything, kEverything, std::ceil(total), 0}};
    std::vector<RollPage> pages;
    double start = 0;
    for (;;) {
        const bool first = pages.empty();
        // A page after the first starts with its own top margin; every page keeps room for its
        // mark below that margin (the first page's margin is part of the layout).
        const double top = (first ? 0 : kMargin) + mark;
        // The rest fits, and total already holds the bottom margin, so none is added here. The
        // shift puts receipt height start at page height top: with a start of 900 and a top of 40
        // it is -860.
        if (!first && top + (total - start) <= maxHeight) {
            pages.push_back(RollPage{start, kEverything, std::ceil(top + total - start), top - start});
            return pages;
        }
        double end = -1;
        // Keeps the last break that fits, so a page is filled as far as possible. The test against
        // start passes over breaks used by earlier pages.
        for (const double b : breaks)
            if (b > start && top + (b - start) + kMargin <= maxHeight)
                end = b;
        // The forced cut makes the page exactly maxHeight high: with a maxHeight of 1000, a mark
        // of 30 and a margin of 10, the first page takes 960 of the receipt.
        if (end < 0)  // one element taller than a page: cut through it
            end = start + maxHeight - top - kMargin;
        // The first page's range is open at the top, and each later one begins where the page
        // before it ended, so no element is dropped or painted twice.
        pages.push_back(RollPage{first ? -kEverything : start, end, std::ceil(top + (end - start) + kMargin), top - start});
        start = end;
    }
}

std::vector<ReceiptPdf::RollPage> ReceiptPdf::pagesAt(const ReceiptPdfInput& input, const QImage& logo, double width)
{
    std::vector<double> breaks;
    const double total = layout(nullptr, input, logo, width, &breaks);
    // The mark is measured as page 1 of 2 before the real count is known; its height is then used
    // for all pages.
    return rollPages(breaks, total, kMaxPageHeight, pageMark(nullptr, input, width, 0, 2));
}

void ReceiptPdf::paintPage(QPainter& painter, const ReceiptPdfInput& input, const QImage& logo, double width,
                           const std::vector<RollPage>& pages, size_t index)
{
    const RollPage& page = pages[index];
    paintBackground(painter, input, logo, QSizeF(width, page.height));
    if (pages.size() > 1)
        pageMark(&painter, input, width, int(index), int(pages.size()));
    painter.save();
    // Moves the receipt so that this page's band falls below the margin and the mark. The from and
    // to passed on are receipt heights and are not affected by the shift.
    painter.translate(0, page.shift);
    layout(&painter, input, logo, width, nullptr, page.from, page.to);
    painter.restore();
}

double ReceiptPdf::roundedPageWidth(int paperWidthMm)
{
    // Qt keeps page sizes in whole points: lay out at the width the page really gets.
    return QPageSize(QSizeF(pageWidth(paperWidthMm), 100), QPageSize::Point, QString(), QPageSize::ExactMatch)
        .sizePoints()
        .width();
}

// The exact match keeps Qt from swapping the size for a standard paper of nearly the same measure.
// The margins are zero because the layout adds its own.
QPageLayout ReceiptPdf::pageLayout(double width, double height)
{
    return QPageLayout(QPageSize(QSizeF(width, height), QPageSize::Point, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF());
}

// Writes the pages into memory. With splice set, an empty result means that the splicing did not
// succeed and the caller should write again without it; failures of the writer itself are thrown.
QByteArray ReceiptPdf::writePdf(const ReceiptPdfInput& input, const QImage& logo, double width,
                                const std::vector<RollPage>& pages, bool splice)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A picture drawn several times goes into the file once; black text pictures go in from
    // streams compressed beforehand (PdfMaskSplice).
    PdfPictureEmbed::Scope pictures(splice ? &bytes : nullptr);
    {
        // The inner block ends the painter and the writer before the buffer is closed and the
        // bytes are finished, since they write to the buffer until then.
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point, the unit of the layout.
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Tolvane"));
        writer.setTitle(input.receiptNo);
        writer.setPageLayout(pageLayout(width, pages.front().height));
        QPainter painter;
        if (!painter.begin(&writer))
            throw StateError(QStringLiteral("The PDF could not be started"));
        painter.setRenderHint(QPainter::Antialiasing);
        for (size_t i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                // The size has to be set before newPage(), which starts the page with the layout
                // in force.
                writer.setPageLayout(pageLayout(width, pages[i].height));
                if (!writer.newPage()) {
                    painter.end();
                    throw StateError(QStringLiteral("The PDF page could not be added"));
                }
            }
            paintPage(painter, input, logo, width, pages, i);
        }
        if (!painter.end())
            throw StateError(QStringLiteral("The PDF could not be finished"));
    }
    buffer.close();
    if (splice && !pictures.finish(bytes))
        return {};
    return bytes;
}

QByteArray ReceiptPdf::render(const ReceiptPdfInput& input, const QImage& givenLogo)
{
    const QImage logo = givenLogo.isNull() ? ReceiptLogo::fallback() : givenLogo;
    const double width = roundedPageWidth(input.profile.receiptPaperWidth);
    // Measure first, then paint on pages exactly as tall (in whole points, as Qt keeps them).
    const std::vector<RollPage> pages = pagesAt(input, logo, width);
    // First tries with the spliced pictures, then falls back to the plain way if that gives
    // nothing.
    QByteArray bytes = writePdf(input, logo, width, pages, true);
    if (bytes.isEmpty())
        bytes = writePdf(input, logo, width, pages, false);
    if (bytes.isEmpty())
        throw StateError(QStringLiteral("The PDF is empty"));
    return bytes;
}

// Takes the input by value, so that it stays alive while the coroutine waits for the logo. For a
// printer no logo is fetched: the printed layout shows none.
QCoro::Task<QByteArray> ReceiptPdf::buildReceiptPdf(ReceiptPdfInput input)
{
    QImage logo = ReceiptLogo::fallback();
    if (!input.forPrinter) {
        QCoro::Task<QImage> fetch = ReceiptLogo::logoFor(input.profile);
        logo = co_await std::move(fetch);
    }
    co_return render(input, logo);
}

// Sets the size of the first page only, and must be called before paintOn, which sets the size
// from the second page on. Both work out the pages afresh, so they need the same input and logo.
void ReceiptPdf::preparePrinter(QPagedPaintDevice& printer, const ReceiptPdfInput& input, const QImage& givenLogo)
{
    const QImage logo = givenLogo.isNull() ? ReceiptLogo::fallback() : givenLogo;
    const double width = roundedPageWidth(input.profile.receiptPaperWidth);
    printer.setPageLayout(pageLayout(width, pagesAt(input, logo, width).front().height));
}

void ReceiptPdf::paintOn(QPagedPaintDevice& printer, const ReceiptPdfInput& input, const QImage& givenLogo)
{
    const QImage logo = givenLogo.isNull() ? ReceiptLogo::fallback() : givenLogo;
    // Laid out at the roll's width whatever paper the printer holds.
    const double width = roundedPageWidth(input.profile.receiptPaperWidth);
    const std::vector<RollPage> pages = pagesAt(input, logo, width);
    PdfPictureEmbed::Scope pictures;
    QPainter painter;
    if (!painter.begin(&printer))
        throw StateError(QStringLiteral("The printer could not be started"));
    painter.setRenderHint(QPainter::Antialiasing);
    // One painter unit is one point whatever the printer's resolution.
    const QTransform points = QTransform::fromScale(printer.logicalDpiX() / 72.0, printer.logicalDpiY() / 72.0);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            // A printer that cannot change its page while printing keeps the first page's size.
            printer.setPageLayout(pageLayout(width, pages[i].height));
            if (!printer.newPage()) {
                painter.end();
                throw StateError(QStringLiteral("The printer could not start a new page"));
            }
        }
        // Set again for each page and replaces what was there. On a device of 144 dots per inch
        // the scale is 2, so 72 points cover 144 dots, one inch.
        painter.setTransform(points);
        paintPage(painter, input, logo, width, pages, i);
    }
    painter.end();
}
