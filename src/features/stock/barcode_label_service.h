#pragma once

#include "core/ground/row.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

class QPainter;
class QWidget;

// A sticker label of an item: its name on top and a Code 128 barcode of its piece barcode below,
// the barcode's characters under the bars. The page is 40 × 30 mm with 2 mm margins; the name
// is fitted to the height the 16.5 mm barcode box leaves (fewer lines first, then a smaller
// size), so nothing is clipped.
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

    // The one-page label PDF. Throws when Code 128 cannot encode the barcode.
    static QByteArray buildBarcodeLabelPdf(const QString& barcode, const QString& name);
    // Paints the label on a page of 40 × 30 mm in painter units of one point.
    static void paintLabel(QPainter& painter, const QString& barcode, const QString& name);

    // The name's font size and line bound that fit above the barcode.
    struct NameFit {
        double fontSize = 8;
        int maxLines = 3;
    };
    static NameFit fitName(const QString& name);

    // The Stock tab's "Print Label": the trimmed barcode (none: a bar saying so, no dialog),
    // the label built, the print dialog at 40 × 30 mm without margins. Failures show
    // "Print label error: " on the page; it never throws.
    static QCoro::Task<> printLabel(QWidget* page, Row itemRow);
};
