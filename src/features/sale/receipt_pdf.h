#pragma once

#include "features/sale/receipt_pdf_input.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QRgb>
#include <QRectF>
#include <QString>

class QPainter;
class QPaintDevice;
class QPrinter;

// The receipt on roll paper: one layout routine paints it on a PDF writer (first measured,
// then on a page exactly as tall as its content) and on a printer at the printer's paper width.
// Every text stays inside the content area (the page less 5 mm on each side): names, address,
// footer and social line wrap at the content width, the customer and the seller at the width
// left beside their captions.
//
// Qt keeps page sizes in whole points: a 58 mm roll is a page 164 points wide (not 164.41), and
// the height is the content's height rounded up to a whole point.
class ReceiptPdf {
public:
    ReceiptPdf() = delete;

    static constexpr double kPointsPerMm = 72.0 / 25.4;
    static constexpr double kMargin = 5 * kPointsPerMm;

    // The receipt as PDF bytes; the logo is fetched (cached, skipped offline) unless forPrinter.
    static QCoro::Task<QByteArray> buildReceiptPdf(ReceiptPdfInput input);
    // The same with the logo given (the built-in one when null).
    static QByteArray render(const ReceiptPdfInput& input, const QImage& logo);

    // Paints the receipt on a printer the caller has set up (the print dialog's choice): the
    // page width is the printer's paper width; the printer's page is first set to that width
    // and the content's height.
    static void paintOn(QPrinter& printer, const ReceiptPdfInput& input, const QImage& logo);
    // Sets the printer's page to widthMm and the height the receipt needs at that width.
    static void preparePrinter(QPrinter& printer, const ReceiptPdfInput& input, const QImage& logo, double widthMm);

    // The page width in points for the profile's paper, and the content area of a page.
    static double pageWidth(int paperWidthMm);
    static QRectF contentArea(double pageWidth, double pageHeight);

    // Laid out at pageWidth points: the height the page needs. Paints when painter is given.
    static double layout(QPainter* painter, const ReceiptPdfInput& input, const QImage& logo, double pageWidth,
                         double pageHeight = 0);

    static QRgb hexToArgb(const QString& text, QRgb fallback);
    static bool isPlainPdfText(const QString& text);
    static double fontScale(const QString& setting);
    // A quantity: whole numbers as "#,##0", others with up to three decimals.
    static QString quantityText(double qty);
};
