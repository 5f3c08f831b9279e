#include "features/stock/barcode_label_service.h"

#include "core/ground/failures.h"
#include "core/ground/row_value.h"
#include "widgets/ui_guard.h"
#include "features/sale/myanmar_pdf_text.h"
#include "features/sale/pdf_fonts.h"
#include "l10n/tx.h"
#include "platform/print_service.h"
#include "widgets/transient_bar.h"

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

namespace {

constexpr double kTextSize = 7;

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
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    const QByteArray utf8 = text.toUtf8();
    int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (rc >= ZINT_ERROR || !symbol->vector)
        throw ArgumentError(QStringLiteral("Code 128 cannot encode \"%1\": %2")
                                .arg(text, QString::fromLatin1(symbol->errtxt).trimmed()));
    return symbol;
}

void paintBarcode(QPainter& p, const zint_symbol& symbol, const QString& text, const QRectF& box)
{
    const QFont font = PdfFonts::font(kTextSize, false, p.device());
    const QFontMetricsF fm(PdfFonts::font(kTextSize, false, PdfFonts::measuringDevice()),
                           const_cast<QPaintDevice*>(PdfFonts::measuringDevice()));
    const double textHeight = fm.height();
    const double barsHeight = std::max(1.0, box.height() - textHeight);
    const zint_vector& v = *symbol.vector;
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

}  // namespace

BarcodeLabelService::NameFit BarcodeLabelService::fitName(const QString& name)
{
    const double contentHeight = (kPageHeightMm - 2 * kMarginMm) * kPointsPerMm;
    const double left = contentHeight - kBarcodeHeightMm * kPointsPerMm - kGap;
    const double width = (kPageWidthMm - 2 * kMarginMm) * kPointsPerMm;
    for (double size = 8; size >= 4; size -= 0.5) {
        const double line = MyanmarPdfText::lineHeight(size, true);
        const int fits = int(left / line);
        if (fits < 1)
            continue;
        // The lines this name needs at this size (at most three), bounded by what fits.
        const int needed = std::max(1, int(std::round(MyanmarPdfText::measure(name, size, width, true).height() / line)));
        return NameFit{size, std::min({fits, needed, MyanmarPdfText::kMaxLines})};
    }
    return NameFit{4, 1};
}

void BarcodeLabelService::paintLabel(QPainter& p, const QString& barcode, const QString& name)
{
    const auto symbol = encode(barcode);
    const double pageW = kPageWidthMm * kPointsPerMm;
    const double pageH = kPageHeightMm * kPointsPerMm;
    const double margin = kMarginMm * kPointsPerMm;
    const QRectF content(margin, margin, pageW - 2 * margin, pageH - 2 * margin);
    PdfTextImage nameImage;
    if (!name.trimmed().isEmpty()) {
        const NameFit fit = fitName(name);
        nameImage = MyanmarPdfText::cached(name, fit.fontSize, content.width(), true, 0xFF000000, fit.maxLines);
    }
    const QSizeF box(kBarcodeWidthMm * kPointsPerMm, kBarcodeHeightMm * kPointsPerMm);
    const double nameHeight = nameImage.isEmpty() ? 0 : nameImage.size.height() + kGap;
    double y = content.top() + (content.height() - nameHeight - box.height()) / 2;
    p.fillRect(QRectF(0, 0, pageW, pageH), Qt::white);
    if (!nameImage.isEmpty()) {
        p.drawImage(QRectF(QPointF(content.center().x() - nameImage.size.width() / 2, y), nameImage.size),
                    nameImage.image);
        y += nameHeight;
    }
    paintBarcode(p, *symbol, barcode, QRectF(QPointF(content.center().x() - box.width() / 2, y), box));
}

QByteArray BarcodeLabelService::buildBarcodeLabelPdf(const QString& barcode, const QString& name)
{
    encode(barcode);  // fails before a document is started
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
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
        buildBarcodeLabelPdf(barcode, name);
        PrintService::Prepare prepare = [](QPrinter& printer) {
            printer.setFullPage(true);
            printer.setPageLayout(QPageLayout(QPageSize(QSizeF(kPageWidthMm, kPageHeightMm), QPageSize::Millimeter,
                                                        QString(), QPageSize::ExactMatch),
                                              QPageLayout::Portrait, QMarginsF()));
        };
        PrintService::Paint paint = [barcode, name](QPrinter& printer) {
            QPainter painter(&printer);
            painter.setRenderHint(QPainter::Antialiasing);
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
