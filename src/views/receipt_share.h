#pragma once

#include "shop/sales/receipt_pdf_input.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;
class ModalOverlay;

// The one way a receipt leaves the system. choose() opens the receipt output sheet over the
// window of its context with three entries (print on the receipt printer, share as picture,
// share as PDF) and carries out the chosen one:
// - print: the printer form, painted through the print service at the printer's paper width;
// - picture: the coloured form at 200 dpi, written as a PNG into the app's own temporary folder
//   under a cleaned file name, then offered through the share sheet; a receipt over several
//   roll pages gives one picture a page ("<name>_1of2.png", "<name>_2of2.png"), each page
//   marked with the receipt number and "1/2", so that every line and the total reach the
//   customer;
// - PDF: the coloured form, written likewise and offered through the share sheet.
// The share sheet saves a copy where the user says, copies the picture to the clipboard, or
// opens the folder holding the file (ShareService).
//
// A failure of the chosen output shows "Print error: " and its text over the context, and
// choose() answers false; it never throws.
class ReceiptShare {
public:
    ReceiptShare() = delete;

    enum class Output { None, System, Image, Pdf };

    // Answers the output carried out (None when dismissed or when it failed).
    static QCoro::Task<Output> choose(QWidget* context, QString baseName, ReceiptPdfInput input);

    // The output sheet alone, opened over the window of context (null without a context).
    static ModalOverlay* openSheet(QWidget* context);
    // The share sheet for a file written in the app's temporary folder. A PNG gets a copy entry,
    // which decodes the picture only when pressed: a long receipt's page is 100 MB decoded.
    static ModalOverlay* openShareSheet(QWidget* context, QString path, QString mimeType, QByteArray bytes);
    // The same for the pictures of a receipt's pages (paths and their bytes, in page order):
    // one entry saves every picture in turn, a copy entry for each page ("Copy picture 2/2").
    static ModalOverlay* openShareSheet(QWidget* context, QStringList paths, QString mimeType, QList<QByteArray> files);

    // A picture of a page as written in the app's temporary folder.
    struct Picture {
        QString path;
        QByteArray png;
    };
    // Writes the picture of every page of the PDF under baseName (cleaned) + ".png", or
    // + "_1of2.png", "_2of2.png"... when it has several, in the app's temporary folder,
    // replacing older ones; one page is rasterised at a time.
    static QList<Picture> writeImages(const QByteArray& pdf, const QString& baseName);
    static QString writePdf(const QByteArray& pdf, const QString& baseName);
    // A page (page 1 unless told) at 200 dpi as PNG bytes; throws StateError "The receipt PDF
    // has no pages".
    static QByteArray pngFromPdf(const QByteArray& pdf, int page = 0);
    static QImage imageFromPdf(const QByteArray& pdf, int dpi = 200, int page = 0);
};
