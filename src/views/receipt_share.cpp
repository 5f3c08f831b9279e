/*
 * Takes a receipt from the choice of output to the finished result. choose opens the first sheet,
 * waits for its result string and either prints or renders a PDF, which is written to a file as it
 * is or as one PNG a page. The share sheet then works on those files and on their bytes held in
 * memory. Widgets may vanish while a coroutine is suspended, so the context and overlays are held
 * in QPointer and tested again after a wait. The result strings of the first sheet's entries must
 * match the comparisons in choose.
 */
#include "views/receipt_share.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "data/safe_file_name.h"
#include "ground/failures.h"
#include "l10n/tx.h"
#include "platform/print_service.h"
#include "platform/share_service.h"
#include "shop/sales/receipt_logo.h"
#include "shop/sales/receipt_pdf.h"
#include "shop/sales/receipt_picture.h"
#include "widgets/modal_overlay.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>


namespace {

// Put before the error text both by choose and by the saving started from the share sheet, so the
// two kinds of failure read alike.
const Tx kPrintError{"Print error: ", "ပရင့်ထုတ်ရာတွင် အမှား: "};

// One entry of a sheet: a flat button with a bold title and an optional grey subtitle.
QPushButton* entry(QWidget* parent, const QString& objectName, const Tx& title, const Tx& subtitle)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // The entry's own border shows the keyboard; the style's focus box would lie over its text.
    button->setStyleSheet(QStringLiteral("QPushButton { outline: none; }"));
    // As high as its texts need (a button's own size hint knows nothing of them; Myanmar lines
    // stand taller), and no lower than 48 pixels, 60 with a subtitle: a strut beside the texts.
    auto* row = new QHBoxLayout(button);
    // Makes the layout's minimum size the button's minimum size, which is what lets the texts and
    // the strut set the height.
    row->setSizeConstraint(QLayout::SetMinimumSize);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(0);
    // The 16 taken off are the top and bottom margins of 8: 32 + 16 gives 48, and 44 + 16 gives
    // 60.
    row->addSpacerItem(new QSpacerItem(0, (subtitle.en.isEmpty() ? 48 : 60) - 16, QSizePolicy::Fixed, QSizePolicy::Fixed));
    auto* layout = new QVBoxLayout;
    layout->setSpacing(2);
    row->addLayout(layout, 1);
    auto* t = new QLabel(title.text(), button);
    t->setObjectName(QStringLiteral("title"));
    QFont f = t->font();
    f.setBold(true);
    t->setFont(f);
    // The labels cover the button, so they let the mouse through for hover and clicks to reach it.
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(t);
    if (!subtitle.en.isEmpty()) {
        auto* s = new WrapLabel(subtitle.text(), button);
        s->setWordWrap(true);
        s->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryText().name(QColor::HexArgb)));
        s->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(s);
    }
    // The button has no text of its own, so a screen reader needs the title given here.
    button->setAccessibleName(title.text());
    return button;
}

// Makes the panel without a parent and with a QVBoxLayout, which the callers rely on when they
// cast layout(). An empty heading adds no label.
QWidget* sheetPanel(const Tx& heading)
{
    // The sheet itself: the card colour with rounded top corners, so its entries stand on it
    // rather than on the dimmed page.
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("receiptSheetPanel"));
    // The selector names the panel because QLabel is a QFrame as well; a bare QFrame rule would
    // also give the labels in it a background and rounded corners.
    panel->setStyleSheet(QStringLiteral("QFrame#receiptSheetPanel { background: %1; border-top-left-radius: 20px;"
                                        " border-top-right-radius: 20px; }")
                             .arg(cardBg().name()));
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

// A sheet of more entries (a copy entry for each page of a long receipt) rises higher.
ModalOverlay::Options sheetOptions(int extraEntries = 0)
{
    ModalOverlay::Options o;
    o.presentation = ModalOverlay::Presentation::BottomSheet;
    // Half the height to begin with and a tenth more for each extra entry, up to 0.9: three
    // pictures give two extra entries and 0.7, and from five pictures on it stays at 0.9.
    o.sheetHeightFraction = std::min(0.9, 0.5 + 0.1 * extraEntries);
    return o;
}

}  // namespace

ModalOverlay* ReceiptShare::openSheet(QWidget* context)
{
    return ModalOverlay::open(context, sheetOptions(), [](ModalOverlay& overlay) {
        QWidget* panel = sheetPanel(Tx());
        // Holds because sheetPanel installs a QVBoxLayout; another layout type there would break
        // this cast.
        auto* layout = static_cast<QVBoxLayout*>(panel->layout());
        // The name does double duty: it ends the button's object name, as in "receiptShare.pdf",
        // and is the result the sheet closes with.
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
        // Copied into each handler, so a click after the overlay has gone is ignored.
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

ModalOverlay* ReceiptShare::openShareSheet(QWidget* context, QString path, QString mimeType, QByteArray bytes)
{
    // Wraps the single file in lists of one, which the overload below treats as a receipt of one
    // page, without numbers in its titles.
    return openShareSheet(context, QStringList{path}, mimeType, QList<QByteArray>{bytes});
}

ModalOverlay* ReceiptShare::openShareSheet(QWidget* context, QStringList paths, QString mimeType, QList<QByteArray> files)
{
    // The handlers outlive this call and may run after the context is destroyed, so they share
    // this guarded pointer.
    QPointer<QWidget> anchor(context);
    // Paths and bytes are matched by index, so the shorter list sets the limit. With neither or
    // just one of them filled there is nothing to share and no sheet opens.
    const qsizetype count = std::min(paths.size(), files.size());
    if (count < 1)
        return nullptr;
    // Copy entries are made for PNG files alone; a PDF gets just the save and folder entries.
    const bool pictures = mimeType == QLatin1String("image/png");
    // Captured by value since the handlers use the lists long after this call returns. QByteArray
    // shares its data, so the copies don't duplicate the picture bytes.
    return ModalOverlay::open(context, sheetOptions(pictures ? int(count - 1) : 0), [=](ModalOverlay& overlay) {
        QWidget* panel = sheetPanel(Tx{"Share receipt", "ပြေစာ ပို့မယ်"});
        auto* layout = static_cast<QVBoxLayout*>(panel->layout());
        QPointer<ModalOverlay> self(&overlay);
        const QString fileName = QFileInfo(paths.first()).fileName();
        const Tx saveTitle = count > 1 ? Tx{"Save copies…", "မိတ္တူများ သိမ်းမယ်…"} : Tx{"Save a copy…", "မိတ္တူ သိမ်းမယ်…"};
        const Tx saveSubtitle = count > 1 ? Tx{"Choose where to keep each page's picture",
                                               "စာမျက်နှာ တစ်ခုစီရဲ့ ပုံကို သိမ်းမယ့်နေရာ ရွေးပါ"}
                                          : Tx{"Choose a folder and keep the file there",
                                               "folder ရွေးပြီး ဖိုင်ကို သိမ်းထားမယ်"};
        QPushButton* save = entry(panel, QStringLiteral("share.saveAs"), saveTitle, saveSubtitle);
        QObject::connect(save, &QPushButton::clicked, panel, [=] {
            // The sheet closes before the saving starts, so what follows rests on the anchor and
            // the copied lists, not on the panel.
            if (self)
                self->close(QStringLiteral("save"));
            UiGuard::launch(anchor, kPrintError.text(), [=]() -> QCoro::Task<> {
                // One file after another; a cancelled one ends the round.
                QString saved;
                for (qsizetype i = 0; i < count; ++i) {
                    QCoro::Task<QString> saving =
                        ShareService::shared().saveAs(anchor, files[i], QFileInfo(paths[i]).fileName(), mimeType);
                    saved = co_await std::move(saving);
                    // An empty answer ends the round. If the second of three files is cancelled,
                    // the first stays saved, the third isn't offered and no message appears. The
                    // anchor is tested too, as it may have gone during the wait.
                    if (saved.isEmpty() || !anchor)
                        co_return;
                }
                // With several files, saved holds the answer for the last one, so that is the
                // place the message names.
                TransientBar::show(anchor, Tx{"Saved to %1", "%1 တွင် သိမ်းပြီးပါပြီ"}.arg(saved).text(),
                                   TransientBar::Kind::Success);
            });
        });
        layout->addWidget(save);
        if (pictures) {
            for (qsizetype i = 0; i < count; ++i) {
                // People count from 1, the index from 0: the second of three pictures has i = 1
                // and reads "2/3".
                const QString page = QStringLiteral("%1/%2").arg(i + 1).arg(count);
                const Tx title = count > 1 ? Tx{"Copy picture %1", "ပုံ %1 ကို ကူးယူမယ်"}.arg(page)
                                           : Tx{"Copy picture", "ပုံကို ကူးယူမယ်"};
                const QString name = count > 1 ? QStringLiteral("share.copyPicture.%1").arg(i + 1)
                                               : QStringLiteral("share.copyPicture");
                QPushButton* copy = entry(panel, name, title, Tx{"Paste it into a chat", "chat ထဲကို paste လုပ်ပြီး ပို့နိုင်ပါတယ်"});
                const QByteArray bytes = files[i];
                QObject::connect(copy, &QPushButton::clicked, panel, [=] {
                    ShareService::shared().copyPicture(QImage::fromData(bytes, "PNG"));
                    if (self)
                        self->close(QStringLiteral("copy"));
                    // The message goes over the anchor, because the sheet has just been told to
                    // close.
                    if (anchor)
                        TransientBar::show(anchor, Tx{"Picture copied", "ပုံ ကူးယူပြီးပါပြီ"}.text(),
                                           TransientBar::Kind::Success);
                });
                layout->addWidget(copy);
            }
        }
        // The file name stands as the subtitle in both languages. With several pictures the first
        // one's name and path are used.
        QPushButton* open = entry(panel, QStringLiteral("share.openFolder"), Tx{"Open folder", "ဖိုင်ရှိရာ folder ဖွင့်မယ်"},
                                  Tx(fileName, fileName));
        const QString first = paths.first();
        QObject::connect(open, &QPushButton::clicked, panel, [=] {
            ShareService::shared().openContainingFolder(first);
            if (self)
                self->close(QStringLiteral("open"));
        });
        layout->addWidget(open);
        layout->addStretch();
        return panel;
    });
}

QImage ReceiptShare::imageFromPdf(const QByteArray& pdf, int dpi, int page)
{
    return ReceiptPicture::image(pdf, dpi, page);
}

// Fixes the resolution at ReceiptPicture::kDpi, whereas imageFromPdf takes it from the caller.
// Pages count from 0 in both.
QByteArray ReceiptShare::pngFromPdf(const QByteArray& pdf, int page)
{
    return ReceiptPicture::png(pdf, ReceiptPicture::kDpi, page);
}

QList<ReceiptShare::Picture> ReceiptShare::writeImages(const QByteArray& pdf, const QString& baseName)
{
    // No pages: the first picture throws "The receipt PDF has no pages".
    const int count = std::max(1, ReceiptPicture::pageCount(pdf));
    QList<Picture> out;
    for (int page = 0; page < count; ++page) {
        const QString name = count > 1 ? baseName + QStringLiteral("_%1of%2").arg(page + 1).arg(count) : baseName;
        Picture picture{SafeFileName::tempPath(name, QStringLiteral("png"), QStringLiteral("receipt")), pngFromPdf(pdf, page)};
        // A page is written before the next is rendered. If a later page fails, the exception
        // leaves this method without a list, while the files written so far remain.
        SafeFileName::writeOwnFile(picture.path, picture.png);
        out.append(std::move(picture));
    }
    return out;
}

QString ReceiptShare::writePdf(const QByteArray& pdf, const QString& baseName)
{
    const QString path = SafeFileName::tempPath(baseName, QStringLiteral("pdf"), QStringLiteral("receipt"));
    SafeFileName::writeOwnFile(path, pdf);
    return path;
}

// baseName and input are taken by value because the coroutine goes on after the caller's
// expression has ended. Output::Image and Output::Pdf mean that the files were written; the share
// sheet isn't waited for, so they don't tell whether anything was saved or copied.
QCoro::Task<ReceiptShare::Output> ReceiptShare::choose(QWidget* context, QString baseName, ReceiptPdfInput input)
{
    QPointer<QWidget> anchor(context);
    if (!anchor || !anchor->isVisible())
        co_return Output::None;
    QPointer<ModalOverlay> sheet = openSheet(anchor);
    if (!sheet)
        co_return Output::None;
    const QVariant picked = co_await ModalOverlay::untilClosed(sheet);
    // The page may have been closed or left while the sheet was open, in which case the choice is
    // dropped.
    if (!anchor || !anchor->isVisible())
        co_return Output::None;
    // A sheet dismissed without a result gives an empty string, which matches no branch and falls
    // through to Output::None at the end.
    const QString result = picked.toString();
    try {
        if (result == QLatin1String("system")) {
            // input is this coroutine's own copy, so switching the form doesn't touch the
            // caller's.
            input.forPrinter = true;
            const QImage logo = ReceiptLogo::fallback();
            // Both callbacks capture the same input and logo by value, so the page is prepared for
            // exactly the receipt that gets painted, even if they run later.
            PrintService::Prepare prepare = [input, logo](QPrinter& printer) {
                printer.setFullPage(true);
                ReceiptPdf::preparePrinter(printer, input, logo);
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
                QStringList paths;
                QList<QByteArray> pngs;
                for (const Picture& picture : writeImages(pdf, baseName)) {
                    paths << picture.path;
                    pngs << picture.png;
                }
                // The files are written even when the anchor went away during rendering; just the
                // share sheet is left out then.
                if (anchor)
                    openShareSheet(anchor, paths, QStringLiteral("image/png"), pngs);
                co_return Output::Image;
            }
            const QString path = writePdf(pdf, baseName);
            if (anchor)
                openShareSheet(anchor, path, QStringLiteral("application/pdf"), pdf);
            co_return Output::Pdf;
        }
    } catch (...) {
        // Covers printing, rendering, writing and opening the share sheet. A failure while saving
        // from that sheet comes after this coroutine has moved on and is reported through
        // UiGuard::launch instead.
        const std::exception_ptr error = std::current_exception();
        if (anchor)
            UiGuard::showFailure(anchor, kPrintError.text(), error);
    }
    co_return Output::None;
}
