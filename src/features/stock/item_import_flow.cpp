/*
 * Takes a CSV file the user picks through to stored items, and builds the panels and two-language
 * messages shown on the way. run is one coroutine with a fixed order: get the bytes, gather the
 * keys of the existing items, decode and plan in the background, ask for confirmation, write,
 * report. Nothing is written before the preview has been answered with Add. The page can be
 * destroyed while run is suspended, so run watches it through a guarded pointer and tests that
 * before using the page again.
 */
#include "features/stock/item_import_flow.h"

#include "core/theme/app_colors.h"
#include "data/sync_engine.h"
#include "ground/background_run.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "platform/share_service.h"
#include "shop/catalogue/item_import_planner.h"
#include "shop/catalogue/item_import_run.h"
#include "widgets/app_fx.h"
#include "widgets/modal_overlay.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace {

// Holds the override that setFilePicker installs and run reads. The static starts as an empty
// std::function, which run takes as the sign to open the system dialog.
ItemImportFlow::FilePicker& itemImportPicker()
{
    static ItemImportFlow::FilePicker picker;
    return picker;
}

// Gives three kinds of answer: none when the dialog was cancelled, an empty array when the chosen
// file cannot be opened, and otherwise the file's bytes, cut one past the limit. run ends with 0
// on the first two.
std::optional<QByteArray> itemImportSystemPicker(QWidget* parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, Tx{"Import from CSV", "CSV မှ ထည့်မယ်"}, QString(),
                                                      QStringLiteral("CSV (*.csv *.txt)"));
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // A file past the limit is refused: one byte past it is enough to tell, whatever its size.
    return file.read(ItemCsvImport::kMaxFileBytes + 1);
}

// A column that is missing or null becomes an empty string, so callers have one case to test
// instead of three.
QString itemImportText(const Row& row, const char* column)
{
    const QJsonValue v = row.value(QLatin1String(column));
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

// The panel has no parent yet; the dialog builders return it to the overlay code. The style rule
// is tied to the object name, so the background and round corners apply to this frame and not to
// the labels inside it. Colours are read once, when the panel is built.
QFrame* itemImportPanel(const QString& objectName, int maxWidth)
{
    auto* panel = new QFrame;
    panel->setObjectName(objectName);
    panel->setMinimumWidth(300);
    panel->setMaximumWidth(maxWidth);
    panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 20px; }").arg(objectName, cardBg().name()));
    return panel;
}

// The preview: how many items will be added, and the first skipped lines with their reasons.
QWidget* itemImportPreview(ModalOverlay& overlay, const ItemImportPlan& plan, const ImportDecoding& decoding)
{
    QFrame* panel = itemImportPanel(QStringLiteral("importPreview"), 480);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(10);
    auto* title = new WrapLabel(panel);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 18px; font-weight: 700; }").arg(primaryText().name()));
    title->setText(Tx{"Import items", "ပစ္စည်းများ ထည့်ရန်"});
    layout->addWidget(title);

    auto* scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("importPreviewBody"));
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto* lines = new QVBoxLayout(body);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    auto* headline = new WrapLabel(body);
    headline->setObjectName(QStringLiteral("importHeadline"));
    headline->setWordWrap(true);
    headline->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 700; }").arg(primaryText().name()));
    headline->setText(ItemImportFlow::willAdd(int(plan.items.size())));
    lines->addWidget(headline);
    if (decoding.namesMayBeGarbled()) {
        auto* warning = new WrapLabel(body);
        warning->setObjectName(QStringLiteral("importGarbledWarning"));
        warning->setWordWrap(true);
        // HexArgb keeps the alpha channel in the colour's name; the plain name() used for the text
        // would drop it and make a translucent fill opaque.
        warning->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 10px; "
                                              "padding: 8px 10px; color: %3; }")
                                   .arg(statusFill(dangerColor()).name(QColor::HexArgb),
                                        statusBorder(dangerColor()).name(QColor::HexArgb), tunedForCard(dangerColor()).name()));
        warning->setText(ItemImportFlow::garbledWarning(decoding));
        lines->addWidget(warning);
        // The names as they will be stored, so the damage is seen before anything is added.
        const qsizetype shownNames = std::min<qsizetype>(plan.items.size(), 5);
        for (qsizetype i = 0; i < shownNames; ++i) {
            auto* name = new WrapLabel(body);
            name->setObjectName(QStringLiteral("importGarbledName"));
            name->setWordWrap(true);
            name->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(primaryText().name()));
            name->setText(QStringLiteral("• ") + plan.items[i].name);
            lines->addWidget(name);
        }
    }
    if (!plan.skips.isEmpty()) {
        auto* caption = new WrapLabel(body);
        caption->setObjectName(QStringLiteral("importSkipCaption"));
        caption->setWordWrap(true);
        caption->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 600; margin-top: 6px; }").arg(warningColor().name()));
        caption->setText(ItemImportFlow::skippedCaption(int(plan.skips.size())));
        lines->addWidget(caption);
        // With 45 skipped lines the loop makes 30 texts and the test below adds an ellipsis, 31
        // labels together. With exactly 30 there is no ellipsis, since nothing was left out.
        const qsizetype shown = std::min<qsizetype>(plan.skips.size(), ItemImportFlow::kPreviewSkipLines);
        QStringList texts;
        for (qsizetype i = 0; i < shown; ++i)
            texts << ItemImportFlow::skipLine(plan.skips[i]).text();
        if (plan.skips.size() > ItemImportFlow::kPreviewSkipLines)
            texts << QStringLiteral("…");
        for (const QString& text : texts) {
            auto* line = new WrapLabel(body);
            line->setObjectName(QStringLiteral("importSkipLine"));
            line->setWordWrap(true);
            line->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(secondaryText().name(QColor::HexArgb)));
            line->setText(text);
            lines->addWidget(line);
        }
    }
    lines->addStretch(1);
    scroll->setWidget(body);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // Grows with the skipped lines up to a cap: none gives 40 + 22 * 2 = 84, ten give 40 + 22 * 12
    // = 304, and from thirteen on it stays at 360. The 31 is the 30 preview lines plus the
    // ellipsis, so it goes with kPreviewSkipLines.
    scroll->setMinimumHeight(std::min(360, 40 + 22 * int(std::min<qsizetype>(plan.skips.size(), 31) + 2)));
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(Tx{"Cancel", "မလုပ်တော့ပါ"}, panel);
    cancel->setObjectName(QStringLiteral("previewCancel"));
    cancel->setProperty("kind", "text");
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    // The value given to close is what run gets back as the answer. The overlay is also the
    // connection's context object, so the captured reference is not used once the overlay has been
    // destroyed.
    QObject::connect(cancel, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(false); });
    const int n = int(plan.items.size());
    // With nothing to add there is no Add button, so a preview that holds just skipped lines
    // cannot be answered with yes and run does not start a write for an empty plan.
    if (n > 0) {
        auto* add = new QPushButton(ItemImportFlow::addButton(n), panel);
        add->setObjectName(QStringLiteral("previewAdd"));
        add->setDefault(true);
        add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px; "
                                          "padding: 8px 18px; font-weight: 700; }")
                               .arg(accentColor().name(), onAccent().name()));
        buttons->addWidget(add);
        QObject::connect(add, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(true); });
    }
    layout->addLayout(buttons);
    return panel;
}

// The reading dialog's panel: a bar and "Reading the file… n%".
QWidget* itemImportReadingPanel()
{
    QFrame* panel = itemImportPanel(QStringLiteral("importReading"), 420);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 24, 24, 22);
    layout->setSpacing(12);
    auto* bar = new QProgressBar(panel);
    bar->setObjectName(QStringLiteral("importReadingBar"));
    bar->setRange(0, 1000);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 4px; }"
                                      "QProgressBar::chunk { background: %2; border-radius: 4px; }")
                           .arg(chipBg().name(QColor::HexArgb), accentColor().name()));
    layout->addWidget(bar);
    auto* label = new WrapLabel(panel);
    label->setObjectName(QStringLiteral("importReadingText"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(primaryText().name()));
    label->setText(ItemImportFlow::readingText(0));
    layout->addWidget(label);
    return panel;
}

// The closing message's counts followed by the failures' reasons, each once.
Tx itemImportWithReasons(const Tx& counts, const QList<Tx>& reasons)
{
    // The reasons are appended after the counts have been filled in, so a percent sign in a reason
    // is not taken for a placeholder. Repeats are not removed here: the caller has to pass a list
    // that names each reason once.
    Tx out = counts;
    for (const Tx& reason : reasons) {
        out.en += QLatin1Char(' ') + reason.en;
        out.my += QLatin1Char(' ') + reason.my;
    }
    return out;
}

// Closes the reading dialog however the reading ends.
struct ItemImportReadingClose {
    // Guarded, because the overlay may be destroyed before this object, for example together with
    // its window. As the closing is done by a destructor, it also happens when the background task
    // throws and the coroutine unwinds.
    QPointer<ModalOverlay> overlay;
    ~ItemImportReadingClose()
    {
        if (overlay)
            overlay->close();
    }
};

}  // namespace

void ItemImportFlow::setFilePicker(FilePicker picker) { itemImportPicker() = std::move(picker); }

// The byte-order mark becomes the first three bytes once shareTemplate encodes the text as UTF-8,
// which lets spreadsheet programs recognise the encoding. The sample follows the header's order:
// 550 is the purchase price, 700 the sale price, 48 the opening quantity, 12 the alert level. Its
// closing comma stands for an empty note, so both lines have eleven fields.
QString ItemImportFlow::templateText()
{
    return QString(QChar(0xFEFF)) +
           QStringLiteral("name,category,sub_category,brand,barcode,purchase_price,sale_price,opening_qty,alert_qty,unit,note\n"
                          "Coca-Cola 330ml,Drinks,Soft drinks,Coca-Cola,8851959132012,550,700,48,12,can,\n");
}

Tx ItemImportFlow::reasonText(ImportSkipReason reason)
{
    switch (reason) {
    case ImportSkipReason::missingName: return Tx{"no name", "အမည် မပါ"};
    case ImportSkipReason::missingCategory: return Tx{"no category", "အမျိုးအစား မပါ"};
    case ImportSkipReason::missingSalePrice: return Tx{"no sale price", "ရောင်းဈေး မပါ"};
    case ImportSkipReason::duplicateBarcode: return Tx{"barcode already used", "ဘားကုဒ် ရှိပြီးသား"};
    case ImportSkipReason::alreadyExists: return Tx{"item already exists", "ပစ္စည်း ရှိပြီးသား"};
    case ImportSkipReason::numberOutOfRange:
        return Tx{"%1 %2 is out of range", "%1 %2 သည် လက်ခံနိုင်သော ပမာဏ ကျော်နေသည်"};
    }
    return {};
}

Tx ItemImportFlow::skipLine(const ImportSkip& skip)
{
    const QString name = skip.name.isEmpty() ? QStringLiteral("-") : skip.name;
    Tx reason = reasonText(skip.reason);
    if (skip.reason == ImportSkipReason::numberOutOfRange)
        reason = reason.arg(skip.column, skip.value);
    const QString line = QString::number(skip.line);
    return Tx(QStringLiteral("Line ") + line + QStringLiteral(" (") + name + QStringLiteral("): ") + reason.en,
              QStringLiteral("လိုင်း ") + line + QStringLiteral(" (") + name + QStringLiteral(") - ") + reason.my);
}

Tx ItemImportFlow::willAdd(int n)
{
    return Tx(QString::number(n) + QStringLiteral(" items will be added."),
              QStringLiteral("ပစ္စည်း ") + QString::number(n) + QStringLiteral(" ခု ထည့်ပါမည်။"));
}

Tx ItemImportFlow::skippedCaption(int k)
{
    return Tx(QString::number(k) + QStringLiteral(" lines skipped:"),
              QString::number(k) + QStringLiteral(" ကြောင်း ကျော်လိုက်ပါသည် -"));
}

Tx ItemImportFlow::addButton(int n)
{
    return Tx(QStringLiteral("Add ") + QString::number(n), QString::number(n) + QStringLiteral(" ခု ထည့်မယ်"));
}

// The Myanmar sentence names the total first, so its arguments are swapped: with 3 of 40 done the
// English gets 3 then 40, the Myanmar 40 then 3.
Tx ItemImportFlow::progressText(int done, int total)
{
    return Tx(QStringLiteral("Adding %1 of %2…").arg(done).arg(total),
              QStringLiteral("%1 ခုထဲက %2 ခု ထည့်နေသည်…").arg(total).arg(done));
}

Tx ItemImportFlow::doneMessage(int added, int failed, const QList<Tx>& reasons)
{
    if (failed > 0)
        return itemImportWithReasons(Tx(QStringLiteral("%1 items added, %2 could not be added.").arg(added).arg(failed),
                                        QStringLiteral("ပစ္စည်း %1 ခု ထည့်ပြီး၊ %2 ခု မထည့်နိုင်ပါ။").arg(added).arg(failed)),
                                     reasons);
    return Tx(QStringLiteral("%1 items added.").arg(added), QStringLiteral("ပစ္စည်း %1 ခု ထည့်ပြီးပါပြီ။").arg(added));
}

// The counts add up to the plan: of 20 items, 12 added and 2 failed leave 6 not tried. With no
// failure the middle count is dropped from the sentence and the reasons are ignored.
Tx ItemImportFlow::stoppedMessage(int added, int failed, int left, const QList<Tx>& reasons)
{
    if (failed > 0)
        return itemImportWithReasons(
            Tx(QStringLiteral("Import stopped: %1 items added, %2 could not be added, %3 not tried.").arg(added).arg(failed).arg(left),
               QStringLiteral("ထည့်ခြင်းကို ရပ်လိုက်ပါသည် - ပစ္စည်း %1 ခု ထည့်ပြီး၊ %2 ခု မထည့်နိုင်ပါ၊ %3 ခု မထည့်ရသေးပါ။")
                   .arg(added)
                   .arg(failed)
                   .arg(left)),
            reasons);
    return Tx(QStringLiteral("Import stopped: %1 items added, %2 not tried.").arg(added).arg(left),
              QStringLiteral("ထည့်ခြင်းကို ရပ်လိုက်ပါသည် - ပစ္စည်း %1 ခု ထည့်ပြီး၊ %2 ခု မထည့်ရသေးပါ။").arg(added).arg(left));
}

// Bytes are shown in units of 1024 * 1024 with one decimal: 11010048 becomes 10.5. The limits of
// 10 MB and 50,000 lines are written out in both languages here and in tooManyLinesText, so these
// texts have to be changed by hand when the enforced limits change.
Tx ItemImportFlow::tooLargeText(qsizetype bytes)
{
    const QString size = QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
    return Tx(QStringLiteral("That file is too large to import (%1 MB). A CSV file can hold at most 10 MB and 50,000 lines: "
                             "split the list into smaller files.")
                  .arg(size),
              QStringLiteral("ဒီ file က ထည့်ရန် ကြီးလွန်းပါသည် (%1 MB)။ CSV file တစ်ခုတွင် 10 MB နှင့် စာကြောင်း 50,000 အထိသာ "
                             "ထည့်နိုင်ပါသည် - စာရင်းကို file အသေးများအဖြစ် ခွဲပါ။")
                  .arg(size));
}

Tx ItemImportFlow::tooManyLinesText(qsizetype lines)
{
    return Tx(QStringLiteral("That file has too many lines to import (%1). A CSV file can hold at most 10 MB and 50,000 lines: "
                             "split the list into smaller files.")
                  .arg(lines),
              QStringLiteral("ဒီ file တွင် စာကြောင်း များလွန်းပါသည် (%1)။ CSV file တစ်ခုတွင် 10 MB နှင့် စာကြောင်း 50,000 အထိသာ "
                             "ထည့်နိုင်ပါသည် - စာရင်းကို file အသေးများအဖြစ် ခွဲပါ။")
                  .arg(lines));
}

// Whole-number division cuts the tenths off: 457 gives 45%, and 999 still gives 99%, so 100% does
// not appear before 1000.
Tx ItemImportFlow::readingText(int perMille)
{
    const QString percent = QString::number(perMille / 10);
    return Tx(QStringLiteral("Reading the file… %1%").arg(percent), QStringLiteral("file ကို ဖတ်နေသည်… %1%").arg(percent));
}

Tx ItemImportFlow::garbledWarning(const ImportDecoding& decoding)
{
    QStringList lines;
    for (const int line : decoding.badLines)
        lines << QString::number(line);
    if (decoding.badSequences > decoding.badLines.size())
        lines << QStringLiteral("…");
    const QString where = lines.join(QStringLiteral(", "));
    return Tx(QStringLiteral("Names may be garbled: this file holds Myanmar text in UTF-8, but %1 of its bytes are not UTF-8 "
                             "(%2 %3), so the whole file was read as Latin-1. Save it as \"CSV UTF-8\" and import it again.")
                  .arg(decoding.badSequences)
                  .arg(lines.size() == 1 ? QStringLiteral("line") : QStringLiteral("lines"), where),
              QStringLiteral("အမည်များ ပျက်နေနိုင်ပါသည် - ဒီ file တွင် UTF-8 မြန်မာစာ ပါသော်လည်း byte %1 ခုသည် UTF-8 မဟုတ်ပါ "
                             "(စာကြောင်း %2)၊ ထို့ကြောင့် file တစ်ခုလုံးကို Latin-1 အဖြစ် ဖတ်ထားပါသည်။ \"CSV UTF-8\" အဖြစ် "
                             "သိမ်းပြီး ပြန်ထည့်ပါ။")
                  .arg(decoding.badSequences)
                  .arg(where));
}

Tx ItemImportFlow::stillRunningText()
{
    return Tx{"An import is still adding items. Wait until it has ended, then import the next file.",
              "ပစ္စည်းများ ထည့်နေဆဲ ဖြစ်ပါသည်။ ပြီးဆုံးသည်အထိ စောင့်ပြီးမှ နောက် file ကို ထည့်ပါ။"};
}

Tx ItemImportFlow::noNameColumnText()
{
    return Tx{"That file has no item name column. Use the template's headers (name, category, sale_price…).",
              "ဒီ file မှာ ပစ္စည်းအမည် column မပါပါ။ နမူနာ file ရဲ့ ခေါင်းစဉ်တွေ (name, category, sale_price…) ကို သုံးပါ။"};
}

// page is a plain pointer copied into the coroutine, which may outlive the widget; self is the
// guarded copy to test once something has been awaited. The early exits return 0, and an exception
// from a background task passes through to the caller.
QCoro::Task<int> ItemImportFlow::run(QWidget* page, qint64 defaultAlertQty, Rows existingItems)
{
    const QPointer<QWidget> self(page);
    // The bar is shown over the window, so that it outlives the dialogs.
    if (ItemImportRun::running()) {
        TransientBar::show(page, stillRunningText(), TransientBar::Kind::Failure);
        co_return 0;
    }
    // The picker returns its bytes directly, so its dialog has come and gone by the next line. The
    // page may have been destroyed meanwhile, which is why self is tested here although nothing
    // was awaited.
    const FilePicker& installed = itemImportPicker();
    const std::optional<QByteArray> bytes = installed ? installed(page) : itemImportSystemPicker(page);
    if (!bytes || bytes->isEmpty() || !self)
        co_return 0;
    if (bytes->size() > ItemCsvImport::kMaxFileBytes) {
        TransientBar::show(page, tooLargeText(bytes->size()), TransientBar::Kind::Failure);
        co_return 0;
    }
    // The shop's items may be tens of thousands: their keys and barcodes are gathered off the UI
    // thread.
    QCoro::Task<std::pair<QSet<QString>, QSet<QString>>> gathering = BackgroundRun::of([items = std::move(existingItems)] {
        // first holds the name-and-brand keys, second the barcodes. The rows were moved into the
        // task, so the worker reads its own list whatever happens to the page meanwhile.
        std::pair<QSet<QString>, QSet<QString>> found;
        for (const Row& row : items) {
            found.first.insert(ItemCsvImport::identityKey(itemImportText(row, "name_mm"), itemImportText(row, "brand")));
            // Items without a barcode are left out; an empty string in the set would stand as a
            // barcode already taken.
            const QString barcode = itemImportText(row, "barcode").trimmed();
            if (!barcode.isEmpty())
                found.second.insert(barcode);
        }
        return found;
    });
    const std::pair<QSet<QString>, QSet<QString>> existing = co_await std::move(gathering);
    if (!self)
        co_return 0;
    const QSet<QString>& keys = existing.first;
    const QSet<QString>& barcodes = existing.second;

    // The reading dialog has no button and ignores both Escape and a click outside it, so it stays
    // until the guard below closes it.
    ModalOverlay::Options options;
    options.barrierDismissible = false;
    options.escapeDismisses = false;

    // Reading and planning run off the UI thread; the dialog shows how far they are.
    const ItemImportPlanner::Progress read = std::make_shared<std::atomic<int>>(0);
    // The bar and the label belong to the dialog and can vanish before the timer's last tick, so
    // they are held through guarded pointers. These stand outside the block below because the
    // timer's callback refers to them.
    QPointer<QProgressBar> readBar;
    QPointer<QLabel> readLabel;
    const ModalOverlay::Builder readingBuilder = [&readBar, &readLabel](ModalOverlay&) -> QWidget* {
        QWidget* panel = itemImportReadingPanel();
        readBar = panel->findChild<QProgressBar*>();
        readLabel = panel->findChild<QLabel*>(QStringLiteral("importReadingText"));
        return panel;
    };
    // Declared outside the block so that the result outlives the dialog: plan and the preview
    // builder refer into it later on.
    PreparedImport prepared;
    {
        // The order of declaration matters: on leaving the block the timer is destroyed first and
        // the guard closes the dialog after that, so no tick follows the closing.
        ItemImportReadingClose reading{ModalOverlay::open(page, options, readingBuilder)};
        QTimer ticker;
        ticker.setInterval(50);
        // The callback and the planner share the counter through a shared pointer. A relaxed read
        // is enough, because the number is just displayed; the finished plan comes through the
        // awaited task.
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&readBar, &readLabel, read] {
            const int perMille = read->load(std::memory_order_relaxed);
            if (readBar)
                readBar->setValue(perMille);
            if (readLabel)
                readLabel->setText(readingText(perMille));
        });
        ticker.start();
        QCoro::Task<PreparedImport> preparing = ItemImportPlanner::prepareInBackground(*bytes, barcodes, keys, read);
        prepared = co_await std::move(preparing);
    }
    if (!self)
        co_return 0;
    if (prepared.refusal == PreparedImport::Refusal::tooLarge) {
        TransientBar::show(page, tooLargeText(prepared.bytes), TransientBar::Kind::Failure);
        co_return 0;
    }
    if (prepared.refusal == PreparedImport::Refusal::tooManyLines) {
        TransientBar::show(page, tooManyLinesText(prepared.lines), TransientBar::Kind::Failure);
        co_return 0;
    }
    const ItemImportPlan& plan = prepared.plan;
    if (plan.noNameColumn) {
        TransientBar::show(page, noNameColumnText(), TransientBar::Kind::Failure);
        co_return 0;
    }
    const ImportDecoding decoding = prepared.decoding;
    const ModalOverlay::Builder preview = [&plan, decoding](ModalOverlay& overlay) -> QWidget* {
        return itemImportPreview(overlay, plan, decoding);
    };
    // An invalid answer means that the dialog went away without a choice; it counts as a no, like
    // Cancel.
    const QVariant answer = co_await showBlurredDialog(page, preview, true);
    if (!self || !answer.isValid() || !answer.toBool())
        co_return 0;

    // The writes run beside the counter: the stock page shows how far they are (and can stop
    // them), and the member may go and sell meanwhile.
    QCoro::Task<ItemImportRun::Outcome> writing = ItemImportRun::write(plan.items, defaultAlertQty);
    const ItemImportRun::Outcome outcome = co_await std::move(writing);
    // Comes before the page test and names no owner widget, so that queued items are sent even
    // when the page has gone.
    if (outcome.queued)
        UiGuard::launch(nullptr, QString(), [] { return SyncEngine::syncNow(); });
    if (self) {
        // A count left over means that the writes were stopped early. The bar's kind depends on
        // failures alone, so a stopped import without failures is shown as information.
        const Tx message = outcome.left > 0 ? stoppedMessage(outcome.added, outcome.failed, outcome.left, outcome.reasons)
                                            : doneMessage(outcome.added, outcome.failed, outcome.reasons);
        TransientBar::show(page, message, outcome.failed > 0 ? TransientBar::Kind::Failure : TransientBar::Kind::Info);
    }
    co_return outcome.added;
}

QCoro::Task<> ItemImportFlow::shareTemplate(QWidget* parent)
{
    const QByteArray bytes = templateText().toUtf8();
    QCoro::Task<QString> save = ShareService::shared().saveAs(parent, bytes, QStringLiteral("items_template.csv"), QStringLiteral("text/csv"));
    co_await std::move(save);
}
