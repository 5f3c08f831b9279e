#pragma once

#include "documents/pdf_text_image.h"
#include "ground/row.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

class QPainter;
class QWidget;

// A sticker label of an item: its name on top and a Code 128 barcode of its piece barcode below,
// the barcode's characters under the bars. The page is 40 × 30 mm with 2 mm margins.
//
// The name wraps within 36 mm to at most three lines, only the last cut with "…". Three lines at
// 8 points with the Myanmar font's own line height would not fit above the 16.5 mm barcode box,
// so the lines stand as close as their ink allows and the size comes down (to 5 points at the
// least) until the name fits; only a name that fits at no size loses lines.
//
// A long barcode squeezed into the fixed 34 mm box gets bars too thin for a label printer: when
// the narrowest bar is under two dots of a 203-dpi printer, printLabel says so on the page.
class BarcodeLabelService {
public:
    BarcodeLabelService() = delete;

    static constexpr double kPointsPerMm = 72.0 / 25.4;
    static constexpr double kPageWidthMm = 40;
    static constexpr double kPageHeightMm = 30;
    static constexpr double kMarginMm = 2;
    static constexpr double kBarcodeWidthMm = 34;
    static constexpr double kBarcodeHeightMm = 16.5;
    static constexpr double kGap = 2;  // points between the name and the barcode
    static constexpr double kNameSize = 8;
    static constexpr double kMinNameSize = 5;
    static constexpr int kLabelPrinterDpi = 203;

    // The one-page label PDF. Throws when Code 128 cannot encode the barcode.
    static QByteArray buildBarcodeLabelPdf(const QString& barcode, const QString& name);
    // Paints the label on a page of 40 × 30 mm in painter units of one point.
    static void paintLabel(QPainter& painter, const QString& barcode, const QString& name);

    // The name as it stands on the label: its lines' pictures (each line its own, one line
    // each), one pitch apart; inkTop is where the first line's ink starts in its picture and
    // height the block's height from the first line's ink to the last's.
    struct NameBlock {
        double fontSize = kNameSize;
        QList<PdfTextImage> lines;
        double pitch = 0;
        double inkTop = 0;
        double height = 0;
    };
    static NameBlock nameBlock(const QString& name);

    // The width of the narrowest bar of the barcode in its 34 mm box, in millimetres. Throws
    // when Code 128 cannot encode it.
    static double narrowestBarMm(const QString& barcode);
    // Whether that bar is under two dots of a 203-dpi label printer.
    static bool tooFineForLabelPrinters(const QString& barcode);

    // The Stock tab's "Print Label": the trimmed barcode (none: a bar saying so, no dialog), a
    // bar warning of a barcode too fine for label printers, the label built, the print dialog at
    // 40 × 30 mm without margins. Failures show "Print label error: " on the page; it never
    // throws.
    static QCoro::Task<> printLabel(QWidget* page, Row itemRow);
};
