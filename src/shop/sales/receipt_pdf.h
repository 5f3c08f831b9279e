#pragma once

#include "shop/sales/receipt_pdf_input.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QPageLayout>
#include <QRgb>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

class QPainter;
class QPaintDevice;
class QPagedPaintDevice;

// The receipt on roll paper: one layout routine paints it on a PDF writer (first measured,
// then on pages exactly as tall as their content) and on a printer at the roll's width, whatever
// paper the printer holds. Every text stays inside the content area (the page less 5 mm on each
// side): names, address, footer and social line wrap at the content width, the customer and the
// seller at the width left beside their captions.
//
// A receipt taller than common PDF readers take (14,400 points, about 5 m) goes on as many roll
// pages as it needs, each at most that tall, cut between two lines of the sale; every page has
// the background, the watermark and the border, and the pages after the first their own top
// margin. Each page of such a receipt starts with its mark: the receipt number, the page as
// "2/3", and a thin divider, so that a page shared on its own still says what it belongs to.
// Every text picture goes into the file once (PdfPictureEmbed).
//
// Qt keeps page sizes in whole points: a 58 mm roll is a page 164 points wide (not 164.41), and
// the height is the content's height rounded up to a whole point.
class ReceiptPdf {
public:
    ReceiptPdf() = delete;

    static constexpr double kPointsPerMm = 72.0 / 25.4;
    static constexpr double kMargin = 5 * kPointsPerMm;
    static constexpr double kMaxPageHeight = 14400;

    // The receipt as PDF bytes; the logo is fetched (cached, skipped offline) unless forPrinter.
    static QCoro::Task<QByteArray> buildReceiptPdf(ReceiptPdfInput input);
    // The same with the logo given (the built-in one when null).
    static QByteArray render(const ReceiptPdfInput& input, const QImage& logo);

    // Sets the printer's page to the roll's width and the height of the receipt's first page (the
    // caller sets the printer to its full page first).
    static void preparePrinter(QPagedPaintDevice& printer, const ReceiptPdfInput& input, const QImage& logo);
    // Paints the receipt on a printer set up by preparePrinter, at the roll's width, a page after
    // another as the PDF has them.
    static void paintOn(QPagedPaintDevice& printer, const ReceiptPdfInput& input, const QImage& logo);

    // The page width in points for the profile's paper (and as Qt keeps it, in whole points),
    // and the content area of a page.
    static double pageWidth(int paperWidthMm);
    static double roundedPageWidth(int paperWidthMm);
    static QRectF contentArea(double pageWidth, double pageHeight);

    // One roll page: the elements whose top lies in [from, to) of the laid-out receipt, moved
    // down by shift, on a page `height` points tall.
    struct RollPage {
        double from = 0;
        double to = 0;
        double height = 0;
        double shift = 0;
    };
    // The pages of a receipt laid out `total` points tall that may be cut at breaks: one page
    // when it fits maxHeight, else pages of at most maxHeight cut at the last break that fits,
    // each with `mark` points kept at its top (below the top margin) for the page mark.
    static std::vector<RollPage> rollPages(const std::vector<double>& breaks, double total,
                                           double maxHeight = kMaxPageHeight, double mark = 0);
    // The page mark of page `index` (from 0) of `count`, painted at the top of the content area
    // when painter is given; answers its height, the same for every page of the receipt.
    static double pageMark(QPainter* painter, const ReceiptPdfInput& input, double pageWidth, int index, int count);

    // Laid out at pageWidth points: the height the whole receipt needs. Paints, when painter is
    // given, the elements whose top lies in [from, to); collects the heights at which a page may
    // end into breaks when given.
    static double layout(QPainter* painter, const ReceiptPdfInput& input, const QImage& logo, double pageWidth,
                         std::vector<double>* breaks = nullptr, double from = -1e9, double to = 1e9);

    static QRgb hexToArgb(const QString& text, QRgb fallback);
    static bool isPlainPdfText(const QString& text);
    static double fontScale(const QString& setting);
    // A quantity: whole numbers as "#,##0", others with up to three decimals.
    static QString quantityText(double qty);

private:
    static std::vector<RollPage> pagesAt(const ReceiptPdfInput& input, const QImage& logo, double width);
    static void paintBackground(QPainter& painter, const ReceiptPdfInput& input, const QImage& logo, QSizeF page);
    static void paintPage(QPainter& painter, const ReceiptPdfInput& input, const QImage& logo, double width,
                          const std::vector<RollPage>& pages, size_t index);
    static QPageLayout pageLayout(double width, double height);
    // The file; with splice, black pictures go in through PdfMaskSplice (empty when the
    // writer's file could not take them).
    static QByteArray writePdf(const ReceiptPdfInput& input, const QImage& logo, double width,
                               const std::vector<RollPage>& pages, bool splice);
};
