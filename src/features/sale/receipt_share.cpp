/*
 * Turns a receipt into something the user can print or send, and writes its own PNG encoder for
 * the picture form. choose() drives it: a first sheet closes with a short name, and that name
 * selects printing, a picture or a PDF. Printing hands two callbacks to the print service, while
 * the other two render PDF bytes, write a temporary file and open a second sheet to save, copy or
 * locate it. Widgets may vanish during each wait, so they are held in QPointer and tested again
 * afterwards. Failures in rendering, encoding or writing are thrown, and choose() catches them and
 * shows one message.
 */
#include "features/sale/receipt_share.h"

#include "core/ground/failures.h"
#include "core/theme/app_fonts.h"
#include "widgets/ui_guard.h"
#include "data/safe_file_name.h"
#include "features/sale/receipt_logo.h"
#include "features/sale/receipt_pdf.h"
#include "l10n/tx.h"
#include "platform/print_service.h"
#include "platform/share_service.h"
#include "widgets/modal_overlay.h"
#include "widgets/transient_bar.h"
#include "widgets/wrap_label.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QFileInfo>
#include <QLabel>
#include <QPdfDocument>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

#include <QCoroSignal>

namespace {

// Prefixes failures from choose() and from saving a copy, so picture and PDF errors carry it as
// well as printing ones.
const Tx kPrintError{"Print error: ", "ပရင့်ထုတ်ရာတွင် အမှား: "};

// One entry of a sheet: a flat button with a bold title and an optional grey subtitle.
QPushButton* entry(QWidget* parent, const QString& objectName, const Tx& title, const Tx& subtitle)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Only the English text decides whether there is a subtitle, so a subtitle given in the other
    // language alone would not be shown.
    button->setMinimumHeight(subtitle.en.isEmpty() ? 48 : 60);
    auto* layout = new QVBoxLayout(button);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(2);
    auto* t = new QLabel(title.text(), button);
    t->setObjectName(QStringLiteral("title"));
    QFont f = t->font();
    f.setBold(true);
    t->setFont(f);
    // The labels cover the button's face; being transparent to the mouse, they leave hover, press
    // and release to the button.
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(t);
    if (!subtitle.en.isEmpty()) {
        auto* s = new WrapLabel(subtitle.text(), button);
        s->setWordWrap(true);
        s->setStyleSheet(QStringLiteral("color: #6B6B6B;"));
        s->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(s);
    }
    // The button has no text of its own, as its labels carry the words, so a screen reader needs
    // the name set here.
    button->setAccessibleName(title.text());
    return button;
}

// The panel comes back without a parent, for the overlay's builder to return. Its layout must stay
// a QVBoxLayout, because the builders cast it to that type before adding entries. An empty heading
// adds no title row.
QWidget* sheetPanel(const Tx& heading)
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("receiptSheetPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 16, 12, 16);
    layout->setSpacing(4);
    if (!heading.en.isEmpty()) {
        auto* title = new QLabel(heading.text(), panel);
        QFont f = AppFonts::scaled(title->font(), 1.15);
        f.setBold(true);
        title->setFont(f);
        title->setContentsMargins(16, 0, 16, 8);
        layout->addWidget(title);
    }
    return panel;
}

ModalOverlay::Options sheetOptions()
{
    ModalOverlay::Options o;
    o.presentation = ModalOverlay::Presentation::BottomSheet;
    o.sheetHeightFraction = 0.5;
    return o;
}

// PNG chunks end with the CRC-32 of their type and data.
quint32 pngCrc32(quint32 crc, QByteArrayView bytes)
{
    // Built once, on first use. Entry n is what eight shift steps make of the byte n: 128 is
    // shifted seven times down to 1, and the eighth step gives 0xEDB88320, so table[128] holds
    // that value.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Inverting at the start and at the end lets a caller begin with 0, or pass an earlier result
    // to carry on over more bytes.
    crc = ~crc;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Writes the most significant byte first, as PNG requires, whatever the machine's own order: 300
// becomes 00 00 01 2C.
void pngAppendUint(QByteArray& out, quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

// The length field counts the data alone, not the type or the CRC. The array reference of five
// accepts only a four-letter literal with its end mark, and the mark is not written.
void pngAppendChunk(QByteArray& out, const char (&type)[5], QByteArrayView data)
{
    pngAppendUint(out, quint32(data.size()));
    // Taken after the length is written, so the CRC below starts at the type and leaves the length
    // out.
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    pngAppendUint(out, pngCrc32(0, QByteArrayView(out).sliced(start)));
}

// The page picture as an 8-bit PNG, written here rather than by the image plugin: every row
// but the first is stored as its difference from the row above ("Up" filter) and deflated at
// zlib's fastest level, several times quicker than the plugin's per-row filter search for a
// file of much the same size. The alpha channel is dropped (the page is opaque); a page whose
// every pixel is grey (the printer form) is stored as greyscale, a third of the data.
QByteArray pagePng(const QImage& page)
{
    // The loops below read each pixel as a 32-bit QRgb with plain colour values, so other formats,
    // premultiplied ones included, are converted first.
    const QImage image = page.format() == QImage::Format_RGB32 || page.format() == QImage::Format_ARGB32
                             ? page
                             : page.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    // Greyscale needs equal red, green and blue in every pixel. The first coloured one ends both
    // loops: the break leaves the row and the loop condition stops the rows.
    bool grey = true;
    for (int y = 0; y < h && grey; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb c = line[x];
            if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)) {
                grey = false;
                break;
            }
        }
    }
    const int channels = grey ? 1 : 3;
    const qsizetype rowBytes = qsizetype(w) * channels;
    // Each row takes one byte more than its pixels, for its filter number: a colour page 3 wide
    // and 2 high needs (9 + 1) * 2 = 20 bytes.
    QByteArray raw(qsizetype(rowBytes + 1) * h, Qt::Uninitialized);
    QByteArray previous(rowBytes, '\0');
    QByteArray current(rowBytes, Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(raw.data());
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        auto* row = reinterpret_cast<uchar*>(current.data());
        if (grey) {
            for (int x = 0; x < w; ++x)
                row[x] = uchar(qRed(line[x]));
        } else {
            for (int x = 0; x < w; ++x) {
                row[3 * x] = uchar(qRed(line[x]));
                row[3 * x + 1] = uchar(qGreen(line[x]));
                row[3 * x + 2] = uchar(qBlue(line[x]));
            }
        }
        // Differences are taken from the row above as it was before filtering, which is why plain
        // rows are kept in buffers apart from the output.
        const auto* above = reinterpret_cast<const uchar*>(previous.constData());
        *out++ = y == 0 ? 0 : 2;
        // The difference wraps at 256 and the reader's addition wraps back: 10 under 200 is stored
        // as 66, and 200 + 66 = 266 gives 10 again.
        for (qsizetype i = 0; i < rowBytes; ++i)
            out[i] = uchar(row[i] - (y == 0 ? 0 : above[i]));
        out += rowBytes;
        // This row becomes the one above for the next turn, and the older buffer is overwritten.
        // The swap moves the storage, so the row pointers are fetched anew each time round.
        current.swap(previous);
    }
    // qCompress puts the plain length (4 bytes, big-endian) before the zlib stream PNG stores.
    const QByteArray packed = qCompress(raw, 1);
    // A page without pixels or a failed compression gives an empty result, which pngFromPdf()
    // turns into an error. It also ensures there is something after the four bytes cut off below.
    if (w < 1 || h < 1 || packed.size() <= 4)
        return {};

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    pngAppendUint(header, quint32(w));
    pngAppendUint(header, quint32(h));
    header.append(char(8));                // bits per sample
    header.append(char(grey ? 0 : 2));     // greyscale or RGB
    header.append(3, '\0');                // deflate, adaptive filtering, not interlaced
    pngAppendChunk(png, "IHDR", header);
    // The density is written only when the image has one in both directions, and it has to stand
    // before the pixel data.
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        QByteArray density;
        pngAppendUint(density, quint32(image.dotsPerMeterX()));
        pngAppendUint(density, quint32(image.dotsPerMeterY()));
        density.append(char(1));  // per metre
        pngAppendChunk(png, "pHYs", density);
    }
    pngAppendChunk(png, "IDAT", QByteArrayView(packed).sliced(4));
    pngAppendChunk(png, "IEND", QByteArrayView());
    return png;
}

}  // namespace

// The overlay closes with the name of the entry clicked, and choose() compares that same text, so
// a name changed here must be changed there too.
ModalOverlay* ReceiptShare::openSheet(QWidget* context)
{
    return ModalOverlay::open(context, sheetOptions(), [](ModalOverlay& overlay) {
        QWidget* panel = sheetPanel(Tx());
        auto* layout = static_cast<QVBoxLayout*>(panel->layout());
        const struct {
            const char* name;
            Tx title;
            Tx subtitle;
        } entries[] = {
            {"system", Tx{"Print on receipt printer", "ပြေစာ printer နဲ့ ထုတ်မယ်"},
             Tx{"Opens the print dialog for any installed printer",
                "ထည့်ထားတဲ့ printer မှာ ထုတ်ရန် print dialog ဖွင့်မယ်"}},
            {"image", Tx{"Share as picture", "ပုံအဖြစ် ပို့မယ်"},
             Tx{"Shows straight in Viber, Telegram or Messenger", "Viber၊ Telegram၊ Messenger ထဲမှာ တန်းမြင်ရမယ်"}},
            {"pdf", Tx{"Share as PDF", "PDF အဖြစ် ပို့မယ်"}, Tx()},
        };
        // The handlers keep a guarded pointer, so a click arriving after the overlay is gone does
        // nothing.
        QPointer<ModalOverlay> self(&overlay);
        for (const auto& e : entries) {
            QPushButton* b = entry(panel, QStringLiteral("receiptShare.") + QLatin1String(e.name), e.title, e.subtitle);
            const QString result = QLatin1String(e.name);
            QObject::connect(b, &QPushButton::clicked, panel, [self, result] {
                if (self)
                    self->close(result);
            });
            layout->addWidget(b);
        }
        layout->addStretch();
        return panel;
    });
}

// Everything is taken by value because the handlers outlive this call. A saved copy is written
// from bytes, not read back from path, which serves for the file's name and its folder.
ModalOverlay* ReceiptShare::openShareSheet(QWidget* context, QString path, QString mimeType, QByteArray bytes,
                                           QImage image)
{
    QPointer<QWidget> anchor(context);
    return ModalOverlay::open(context, sheetOptions(), [=](ModalOverlay& overlay) {
        QWidget* panel = sheetPanel(Tx{"Share receipt", "ပြေစာ ပို့မယ်"});
        auto* layout = static_cast<QVBoxLayout*>(panel->layout());
        QPointer<ModalOverlay> self(&overlay);
        const QString fileName = QFileInfo(path).fileName();
        QPushButton* save = entry(panel, QStringLiteral("share.saveAs"), Tx{"Save a copy…", "မိတ္တူ သိမ်းမယ်…"},
                                  Tx{"Choose a folder and keep the file there", "folder ရွေးပြီး ဖိုင်ကို သိမ်းထားမယ်"});
        // The sheet closes before the save dialog opens, so the saving is tied to the anchor
        // widget rather than to this panel.
        QObject::connect(save, &QPushButton::clicked, panel, [=] {
            if (self)
                self->close(QStringLiteral("save"));
            UiGuard::launch(anchor, kPrintError.text(), [=]() -> QCoro::Task<> {
                QCoro::Task<QString> saving = ShareService::shared().saveAs(anchor, bytes, fileName, mimeType);
                const QString saved = co_await std::move(saving);
                // An empty result means no copy was saved and shows no message. The anchor is
                // tested after the wait, since its screen may have closed meanwhile.
                if (!saved.isEmpty() && anchor)
                    TransientBar::show(anchor, Tx{"Saved to %1", "%1 တွင် သိမ်းပြီးပါပြီ"}.arg(saved).text(),
                                       TransientBar::Kind::Success);
            });
        });
        layout->addWidget(save);
        // choose() passes a null image for a PDF, so this entry appears for pictures only.
        if (!image.isNull()) {
            QPushButton* copy = entry(panel, QStringLiteral("share.copyPicture"), Tx{"Copy picture", "ပုံကို ကူးယူမယ်"},
                                      Tx{"Paste it into a chat", "chat ထဲကို paste လုပ်ပြီး ပို့နိုင်ပါတယ်"});
            QObject::connect(copy, &QPushButton::clicked, panel, [=] {
                ShareService::shared().copyPicture(image);
                if (self)
                    self->close(QStringLiteral("copy"));
                if (anchor)
                    TransientBar::show(anchor, Tx{"Picture copied", "ပုံ ကူးယူပြီးပါပြီ"}.text(),
                                       TransientBar::Kind::Success);
            });
            layout->addWidget(copy);
        }
        QPushButton* open = entry(panel, QStringLiteral("share.openFolder"), Tx{"Open folder", "ဖိုင်ရှိရာ folder ဖွင့်မယ်"},
                                  Tx(fileName, fileName));
        QObject::connect(open, &QPushButton::clicked, panel, [=] {
            ShareService::shared().openContainingFolder(path);
            if (self)
                self->close(QStringLiteral("open"));
        });
        layout->addWidget(open);
        layout->addStretch();
        return panel;
    });
}

// Draws the first page only, and throws rather than return a null image.
QImage ReceiptShare::imageFromPdf(const QByteArray& pdf, int dpi)
{
    // QBuffer needs an array it may write to, hence the local copy. The document reads through the
    // buffer, so it is declared last and destroyed first.
    QByteArray data = pdf;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    // A document that failed to load also reports no pages, so this covers unreadable bytes as
    // well as an empty file.
    if (doc.pageCount() < 1)
        throw StateError(QStringLiteral("The receipt PDF has no pages"));
    const QSizeF points = doc.pagePointSize(0);
    // PDF sizes are in points, 72 to the inch. A page 164 points wide at 200 dpi is 164 * 200 / 72
    // = 455.6, rounded to 456 pixels.
    const QSize pixels = (points * dpi / 72.0).toSize();
    QImage image = doc.render(0, pixels);
    if (image.isNull())
        throw StateError(QStringLiteral("The receipt picture could not be made"));
    return image;
}

QByteArray ReceiptShare::pngFromPdf(const QByteArray& pdf)
{
    const QByteArray png = pagePng(imageFromPdf(pdf, 200));
    if (png.isEmpty())
        throw StateError(QStringLiteral("The receipt picture could not be made"));
    return png;
}

// The picture is made before writeFile() is entered, so a failed conversion writes no file.
QString ReceiptShare::writeImage(const QByteArray& pdf, const QString& baseName)
{
    const QString path = SafeFileName::tempPath(baseName, QStringLiteral("png"), QStringLiteral("receipt"));
    DesktopShareService::writeFile(path, pngFromPdf(pdf));
    return path;
}

QString ReceiptShare::writePdf(const QByteArray& pdf, const QString& baseName)
{
    const QString path = SafeFileName::tempPath(baseName, QStringLiteral("pdf"), QStringLiteral("receipt"));
    DesktopShareService::writeFile(path, pdf);
    return path;
}

// Returns System only when the print service reports success. Image and Pdf mean that the file was
// written, not that the user sent it, as the second sheet is opened without waiting for it. A
// dismissed sheet, a vanished screen or a failure gives None.
QCoro::Task<ReceiptShare::Output> ReceiptShare::choose(QWidget* context, QString baseName, ReceiptPdfInput input)
{
    QPointer<QWidget> anchor(context);
    if (!anchor || !anchor->isVisible())
        co_return Output::None;
    QPointer<ModalOverlay> sheet = openSheet(anchor);
    if (!sheet)
        co_return Output::None;
    const QVariant picked = co_await qCoro(sheet.data(), &ModalOverlay::finished);
    // The user may have left the screen while the sheet was open, so the first test is repeated.
    if (!anchor || !anchor->isVisible())
        co_return Output::None;
    const QString result = picked.toString();
    try {
        if (result == QLatin1String("system")) {
            // Must be set before the lambdas below copy input, or they would lay out the other
            // form of the receipt.
            input.forPrinter = true;
            const QImage logo = ReceiptLogo::fallback();
            const double widthMm = input.profile.receiptPaperWidth;
            // Both callbacks own copies of the input and the logo, so they depend on nothing in
            // this function.
            PrintService::Prepare prepare = [input, logo, widthMm](QPrinter& printer) {
                ReceiptPdf::preparePrinter(printer, input, logo, widthMm);
            };
            PrintService::Paint paint = [input, logo](QPrinter& printer) { ReceiptPdf::paintOn(printer, input, logo); };
            QCoro::Task<bool> printing = PrintService::shared().print(anchor, baseName, prepare, paint);
            const bool printed = co_await std::move(printing);
            co_return printed ? Output::System : Output::None;
        }
        if (result == QLatin1String("image") || result == QLatin1String("pdf")) {
            input.forPrinter = false;
            QCoro::Task<QByteArray> rendering = ReceiptPdf::buildReceiptPdf(input);
            const QByteArray pdf = co_await std::move(rendering);
            if (result == QLatin1String("image")) {
                // The bytes are made once and serve the file, the saved copy and, decoded again,
                // the picture for the clipboard, so all of them agree. writeImage() would return
                // only the path.
                const QByteArray png = pngFromPdf(pdf);
                const QString path = SafeFileName::tempPath(baseName, QStringLiteral("png"), QStringLiteral("receipt"));
                DesktopShareService::writeFile(path, png);
                if (anchor)
                    openShareSheet(anchor, path, QStringLiteral("image/png"), png, QImage::fromData(png, "PNG"));
                co_return Output::Image;
            }
            const QString path = writePdf(pdf, baseName);
            if (anchor)
                openShareSheet(anchor, path, QStringLiteral("application/pdf"), pdf, QImage());
            co_return Output::Pdf;
        }
    } catch (...) {
        // Taken inside the handler, where the current exception is still available. With the
        // screen gone the failure is not shown, and the result is None either way.
        const std::exception_ptr error = std::current_exception();
        if (anchor)
            UiGuard::showFailure(anchor, kPrintError.text(), error);
    }
    co_return Output::None;
}
