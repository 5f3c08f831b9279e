/*
 * Builds a label as vector bars plus name pictures and hands it to a PDF or to the print dialog.
 * Both ways end in paintLabel, which works in points from the page's corner, so each caller first
 * makes one painter unit a point. encode is the gate for the barcode: the width check, the
 * painting and the PDF all go through it, and it throws on text that Code 128 cannot hold. The
 * name takes a longer path: it is wrapped, drawn to pictures, measured by its ink and shrunk until
 * it fits above the bars.
 */
#include "features/stock/barcode_label_service.h"

#include "documents/myanmar_pdf_text.h"
#include "documents/pdf_fonts.h"
#include "documents/pdf_picture_embed.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "l10n/tx.h"
#include "platform/print_service.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrinter>

#include <zint.h>

#include <memory>
#include <vector>

namespace {

// In points. The line height of this font is taken out of the barcode's box, so a larger value
// makes the bars shorter, not the label taller.
constexpr double kTextSize = 7;

const Tx kTooFine{"This barcode is long: on a 203-dpi label printer its thinnest bars come out under two dots wide, "
                  "and scanners may not read it. A shorter barcode prints more reliably.",
                  "ဒီ barcode က ရှည်နေပါတယ် - 203-dpi label printer မှာ အပါးဆုံးမျဉ်းတွေ dot နှစ်ခုထက် ပါးသွားလို့ "
                  "scanner က ဖတ်မရနိုင်ပါ။ barcode တိုတိုဆိုရင် ပိုသေချာစွာ ပရင့်ထွက်ပါတယ်။"};

// zint allocates the symbol together with its vector, so it has to go back through ZBarcode_Delete
// and not through delete.
struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

// The Code 128 symbol of text laid out as vectors; throws when it cannot be encoded.
std::unique_ptr<zint_symbol, SymbolDeleter> encode(const QString& text)
{
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        throw StateError(QStringLiteral("The barcode could not be made"));
    symbol->symbology = BARCODE_CODE128;
    // The bytes passed below are UTF-8, and this tells zint to read them so.
    symbol->input_mode = UNICODE_MODE;
    // zint's own text stays off because paintBarcode draws the characters itself; otherwise they
    // would be on the symbol twice.
    symbol->show_hrt = 0;
    const QByteArray utf8 = text.toUtf8();
    int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
    // Codes below ZINT_ERROR are warnings and leave a usable symbol, so only real errors skip the
    // layout.
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (rc >= ZINT_ERROR || !symbol->vector)
        throw ArgumentError(QStringLiteral("Code 128 cannot encode \"%1\": %2")
                                .arg(text, QString::fromLatin1(symbol->errtxt).trimmed()));
    return symbol;
}

// Stretches the symbol to fill box in both directions: sx and sy are independent, so the bars'
// proportions follow the box and not zint's units. The text takes its line height at the bottom
// and the bars get what is left, at least one point.
void paintBarcode(QPainter& p, const zint_symbol& symbol, const QString& text, const QRectF& box)
{
    const QFont font = PdfFonts::font(kTextSize, false, p.device());
    // Heights come from the measuring device, not from the painter's, so the split between bars
    // and text is the same in the PDF and on a printer of any resolution.
    const QFontMetricsF fm(PdfFonts::font(kTextSize, false, PdfFonts::measuringDevice()),
                           const_cast<QPaintDevice*>(PdfFonts::measuringDevice()));
    const double textHeight = fm.height();
    const double barsHeight = std::max(1.0, box.height() - textHeight);
    const zint_vector& v = *symbol.vector;
    // The lower limit of 1 keeps an empty symbol from dividing by zero.
    const double sx = box.width() / std::max(1.0f, v.width);
    const double sy = barsHeight / std::max(1.0f, v.height);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const zint_vector_rect* r = v.rectangles; r; r = r->next)
        p.drawRect(QRectF(box.left() + r->x * sx, box.top() + r->y * sy, r->width * sx, r->height * sy));
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRectF(box.left(), box.top() + barsHeight, box.width(), textHeight), Qt::AlignHCenter | Qt::AlignTop,
               text);
    p.restore();
}

// Where a name line's ink starts and ends in each column of its picture, in points from the
// picture's top, the columns centred on the label like the line.
struct LabelInkProfile {
    double top = 0;
    double bottom = 0;
    double pixel = 1;               // points a pixel
    int offset = 0;                 // the first column, pixels left of the centre
    std::vector<int> tops, bottoms;  // -1: no ink in the column
};

LabelInkProfile labelInkProfile(const PdfTextImage& line)
{
    LabelInkProfile p;
    const QImage image = line.image.convertToFormat(QImage::Format_ARGB32);
    // Leaves before the division by the height below. The profile then has no columns and asks for
    // no room beyond the clearance.
    if (image.isNull())
        return p;
    p.pixel = line.size.height() / image.height();
    p.offset = image.width() / 2;
    p.tops.assign(size_t(image.width()), -1);
    p.bottoms.assign(size_t(image.width()), -1);
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Nearly transparent pixels at the edge of a glyph do not count as ink; they would
            // push the lines apart for something hardly visible.
            if (qAlpha(row[x]) < 16)
                continue;
            // Rows are read downwards, so the first hit in a column is its top, while the bottom
            // is overwritten until the last hit.
            if (p.tops[size_t(x)] < 0)
                p.tops[size_t(x)] = y;
            p.bottoms[size_t(x)] = y;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (bottom >= 0) {
        p.top = top * p.pixel;
        // The last inked row is included: ink down to row 19 at 0.25 points a pixel ends at 5
        // points, not at 4.75.
        p.bottom = (bottom + 1) * p.pixel;
    }
    return p;
}

// The least distance between the tops of two pictures, one above the other, that keeps their
// ink `clear` points apart in every column and its neighbours within `clear`.
double labelPitch(const LabelInkProfile& upper, const LabelInkProfile& lower, double clear)
{
    // Rounded up to whole pixels, so that sideways neighbours are never checked over less than the
    // clearance.
    const int reach = int(std::ceil(clear / upper.pixel));
    int need = 0;
    for (int x = 0; x < int(upper.bottoms.size()); ++x) {
        if (upper.bottoms[size_t(x)] < 0)
            continue;
        for (int d = -reach; d <= reach; ++d) {
            // Turns a column of the upper picture into the one below it by way of the centres,
            // since the two pictures may differ in width.
            const int lx = x - upper.offset + lower.offset + d;
            if (lx < 0 || lx >= int(lower.tops.size()) || lower.tops[size_t(lx)] < 0)
                continue;
            // Upper ink ending at row 20 over lower ink starting at row 5 needs 20 + 1 - 5 = 16
            // pixels between the tops. The largest need of any column wins. Rows of both pictures
            // are taken to have the upper one's pixel size.
            need = std::max(need, upper.bottoms[size_t(x)] + 1 - lower.tops[size_t(lx)]);
        }
    }
    return need * upper.pixel + clear;
}

}  // namespace

// Takes the thinnest rectangle's share of the symbol's width and applies it to the box, so zint's
// unit drops out. A bar of 1 in a symbol 140 wide gives 34 / 140, about 0.243 mm.
double BarcodeLabelService::narrowestBarMm(const QString& barcode)
{
    const auto symbol = encode(barcode);
    const zint_vector& v = *symbol->vector;
    float narrowest = v.width;
    for (const zint_vector_rect* r = v.rectangles; r; r = r->next)
        narrowest = std::min(narrowest, r->width);
    return kBarcodeWidthMm * narrowest / std::max(1.0f, v.width);
}

bool BarcodeLabelService::tooFineForLabelPrinters(const QString& barcode)
{
    // Two dots are 2 × 25.4 / 203, about 0.250 mm. A symbol of 120 units with bars of 1 passes at
    // 0.283 mm, one of 140 does not.
    return narrowestBarMm(barcode) < 2 * 25.4 / kLabelPrinterDpi;
}

// Tries sizes from 8 down to 5 in half points and returns the first block that fits. A blank name
// gives a block without lines, which paintLabel takes as no name at all.
BarcodeLabelService::NameBlock BarcodeLabelService::nameBlock(const QString& name)
{
    NameBlock block;
    if (name.trimmed().isEmpty())
        return block;
    // What the barcode leaves over: (30 - 4 - 16.5) mm is 26.9 points, less the gap of 2, so about
    // 24.9 points for the ink of all lines.
    const double room = (kPageHeightMm - 2 * kMarginMm - kBarcodeHeightMm) * kPointsPerMm - kGap;
    const double width = (kPageWidthMm - 2 * kMarginMm) * kPointsPerMm;
    for (double size = kNameSize;; size -= 0.5) {
        // True at 5 only: 5.5 - 0.5 is still allowed, 5 - 0.5 is not.
        const bool last = size - 0.5 < kMinNameSize;
        const QFont font = PdfFonts::font(size, true, PdfFonts::measuringDevice());
        const QFontMetricsF fm(font, const_cast<QPaintDevice*>(PdfFonts::measuringDevice()));
        const QStringList lines = MyanmarPdfText::prepareForLayout(name, font, width).split(QChar::LineSeparator);
        const int most = int(std::min<qsizetype>(lines.size(), MyanmarPdfText::kMaxLines));
        for (int allowed = most; allowed >= 1; --allowed) {
            QStringList shown = lines.mid(0, allowed);
            if (lines.size() > allowed)  // the last line shown takes the rest, cut with "…"
                shown.last() = fm.elidedText(MyanmarPdfText::rejoinLines(lines.mid(allowed - 1).join(QChar::LineSeparator)),
                                             Qt::ElideRight, width);
            NameBlock candidate;
            candidate.fontSize = size;
            for (const QString& line : shown)
                candidate.lines.append(MyanmarPdfText::cached(line, size, width, true, 0xFF000000, 1));
            // Lines stand one pitch apart: the least that keeps every inked pixel of a line a
            // tenth of the size clear of the next line's ink, column by column (marks below one
            // line and marks above the next seldom meet, so the lines come closer than the
            // font's line height, which leaves room for both everywhere). The block runs from
            // the first line's ink to the last's.
            QList<LabelInkProfile> ink;
            for (const PdfTextImage& image : candidate.lines)
                ink.append(labelInkProfile(image));
            const double clear = 0.1 * size;
            candidate.pitch = 0;
            // The tightest pair sets the pitch for the whole block, so three lines stand evenly
            // apart even when one pair could come closer.
            for (qsizetype i = 0; i + 1 < ink.size(); ++i)
                candidate.pitch = std::max(candidate.pitch, labelPitch(ink[i], ink[i + 1], clear));
            candidate.inkTop = ink.first().top;
            candidate.height = (ink.size() - 1) * candidate.pitch + ink.last().bottom - candidate.inkTop;
            // One line at the smallest size is taken even when it is too tall. This is what ends
            // the outer loop, which has no condition of its own.
            if (candidate.height <= room || (last && allowed == 1))
                return candidate;
            if (!last)
                break;  // a smaller size first, fewer lines only at the smallest
        }
    }
}

void BarcodeLabelService::paintLabel(QPainter& p, const QString& barcode, const QString& name)
{
    // Encoded before the first stroke, so a barcode that cannot be encoded throws with the page
    // still untouched.
    const auto symbol = encode(barcode);
    const double pageW = kPageWidthMm * kPointsPerMm;
    const double pageH = kPageHeightMm * kPointsPerMm;
    const double margin = kMarginMm * kPointsPerMm;
    const QRectF content(margin, margin, pageW - 2 * margin, pageH - 2 * margin);
    const NameBlock nameLines = nameBlock(name);
    const QSizeF box(kBarcodeWidthMm * kPointsPerMm, kBarcodeHeightMm * kPointsPerMm);
    const double nameHeight = nameLines.lines.isEmpty() ? 0 : nameLines.height + kGap;
    // Centres name and barcode together within the margins. Without a name the 46.8 point box has
    // 73.7 points to stand in, so it starts 13.5 points below the margin.
    double y = content.top() + (content.height() - nameHeight - box.height()) / 2;
    p.fillRect(QRectF(0, 0, pageW, pageH), Qt::white);
    for (qsizetype i = 0; i < nameLines.lines.size(); ++i) {
        const PdfTextImage& line = nameLines.lines[i];
        // y is where the first line's ink should start, so the blank strip above the ink in its
        // picture is taken off. That strip may reach above y without covering anything drawn
        // before it.
        const double top = y - nameLines.inkTop + i * nameLines.pitch;
        p.drawImage(QRectF(QPointF(content.center().x() - line.size.width() / 2, top), line.size), line.image);
    }
    y += nameHeight;
    paintBarcode(p, *symbol, barcode, QRectF(QPointF(content.center().x() - box.width() / 2, y), box));
}

QByteArray BarcodeLabelService::buildBarcodeLabelPdf(const QString& barcode, const QString& name)
{
    encode(barcode);  // fails before a document is started
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and then the writer before bytes is returned; the
        // document is complete only once they have finished.
        QPdfWriter writer(&buffer);
        // At 72 dots an inch a painter unit is one point, as paintLabel expects.
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Tolvane"));
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(kPageWidthMm, kPageHeightMm), QPageSize::Millimeter,
                                                   QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        paintLabel(painter, barcode, name);
    }
    return bytes;
}

QCoro::Task<> BarcodeLabelService::printLabel(QWidget* page, Row itemRow)
{
    // The page can be closed while the print dialog is open, so it is held weakly and tested
    // before each message. The row is a copy in the coroutine's frame and outlives the wait.
    QPointer<QWidget> anchor(page);
    const QJsonValue raw = itemRow.value(QLatin1String("barcode"));
    const QString barcode = (raw.isNull() || raw.isUndefined()) ? QString() : RowValue::text(raw).trimmed();
    if (barcode.isEmpty()) {
        if (anchor)
            TransientBar::show(anchor,
                               Tx{"This item has no barcode yet - add one from Edit first.",
                                  "ဒီပစ္စည်းမှာ barcode မရှိသေးပါ - Edit ထဲက ထည့်ပါ။"}
                                   .text());
        co_return;
    }
    const QJsonValue rawName = itemRow.value(QLatin1String("name_mm"));
    const QString name = (rawName.isNull() || rawName.isUndefined()) ? QString() : RowValue::text(rawName);
    try {
        // The bytes are not used: building them once brings a barcode that cannot be encoded to
        // the catch below before the dialog opens.
        buildBarcodeLabelPdf(barcode, name);
        if (tooFineForLabelPrinters(barcode) && anchor)
            TransientBar::show(anchor, kTooFine.text(), TransientBar::Kind::Info, 10000);
        PrintService::Prepare prepare = [](QPrinter& printer) {
            // Puts the origin at the paper's corner, so the label's own 2 mm margins are not added
            // to the printer's.
            printer.setFullPage(true);
            printer.setPageLayout(QPageLayout(QPageSize(QSizeF(kPageWidthMm, kPageHeightMm), QPageSize::Millimeter,
                                                        QString(), QPageSize::ExactMatch),
                                              QPageLayout::Portrait, QMarginsF()));
        };
        // Captures copies of the two strings, so painting does not depend on the locals of this
        // coroutine.
        PrintService::Paint paint = [barcode, name](QPrinter& printer) {
            QPainter painter(&printer);
            painter.setRenderHint(QPainter::Antialiasing);
            // Brings the printer's units to points: at 203 dpi one point becomes about 2.82 units.
            painter.scale(printer.logicalDpiX() / 72.0, printer.logicalDpiY() / 72.0);
            paintLabel(painter, barcode, name);
        };
        QCoro::Task<bool> printing = PrintService::shared().print(anchor, QStringLiteral("label_") + barcode, prepare, paint);
        co_await std::move(printing);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (anchor)
            UiGuard::showFailure(anchor, Tx{"Print label error: ", "Label ပရင့်ထုတ် ချို့ယွင်းချက်: "}.text(), failure);
    }
}
