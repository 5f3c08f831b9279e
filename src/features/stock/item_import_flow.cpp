#include "features/stock/item_import_flow.h"

#include "core/ground/row_value.h"
#include "core/theme/app_colors.h"
#include "data/new_item.h"
#include "data/offline_writes.h"
#include "features/stock/category_service.h"
#include "l10n/retranslatable.h"
#include "platform/share_service.h"
#include "widgets/app_fx.h"
#include "widgets/modal_overlay.h"
#include "widgets/transient_bar.h"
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
#include <QVBoxLayout>

#include <QCoroTimer>

#include <chrono>

namespace {

ItemImportFlow::FilePicker& itemImportPicker()
{
    static ItemImportFlow::FilePicker picker;
    return picker;
}

std::optional<QByteArray> itemImportSystemPicker(QWidget* parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, Tx{"Import from CSV", "CSV မှ ထည့်မယ်"}, QString(),
                                                      QStringLiteral("CSV (*.csv *.txt)"));
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString itemImportText(const Row& row, const char* column)
{
    const QJsonValue v = row.value(QLatin1String(column));
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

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
QWidget* itemImportPreview(ModalOverlay& overlay, const ItemImportPlan& plan)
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
    if (!plan.skips.isEmpty()) {
        auto* caption = new WrapLabel(body);
        caption->setObjectName(QStringLiteral("importSkipCaption"));
        caption->setWordWrap(true);
        caption->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 600; margin-top: 6px; }").arg(warningColor().name()));
        caption->setText(ItemImportFlow::skippedCaption(int(plan.skips.size())));
        lines->addWidget(caption);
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
    scroll->setMinimumHeight(std::min(360, 40 + 22 * int(std::min<qsizetype>(plan.skips.size(), 31) + 2)));
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(Tx{"Cancel", "မလုပ်တော့ပါ"}, panel);
    cancel->setObjectName(QStringLiteral("previewCancel"));
    cancel->setProperty("kind", "text");
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(false); });
    const int n = int(plan.items.size());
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

// The progress dialog's panel: a bar and "Adding done of total…".
QWidget* itemImportProgressPanel(int total)
{
    QFrame* panel = itemImportPanel(QStringLiteral("importProgress"), 420);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 24, 24, 22);
    layout->setSpacing(12);
    auto* bar = new QProgressBar(panel);
    bar->setObjectName(QStringLiteral("importProgressBar"));
    bar->setRange(0, std::max(1, total));
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 4px; }"
                                      "QProgressBar::chunk { background: %2; border-radius: 4px; }")
                           .arg(chipBg().name(QColor::HexArgb), accentColor().name()));
    layout->addWidget(bar);
    auto* label = new WrapLabel(panel);
    label->setObjectName(QStringLiteral("importProgressText"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(primaryText().name()));
    label->setText(ItemImportFlow::progressText(0, total));
    layout->addWidget(label);
    return panel;
}

// Closes the progress dialog however the writes end.
struct ItemImportProgressClose {
    QPointer<ModalOverlay> overlay;
    ~ItemImportProgressClose()
    {
        if (overlay)
            overlay->close();
    }
};

}  // namespace

void ItemImportFlow::setFilePicker(FilePicker picker) { itemImportPicker() = std::move(picker); }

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
    }
    return {};
}

Tx ItemImportFlow::skipLine(const ImportSkip& skip)
{
    const QString name = skip.name.isEmpty() ? QStringLiteral("-") : skip.name;
    const Tx reason = reasonText(skip.reason);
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

Tx ItemImportFlow::progressText(int done, int total)
{
    return Tx(QStringLiteral("Adding %1 of %2…").arg(done).arg(total),
              QStringLiteral("%1 ခုထဲက %2 ခု ထည့်နေသည်…").arg(total).arg(done));
}

Tx ItemImportFlow::doneMessage(int added, int failed)
{
    if (failed > 0)
        return Tx(QStringLiteral("%1 items added, %2 could not be added.").arg(added).arg(failed),
                  QStringLiteral("ပစ္စည်း %1 ခု ထည့်ပြီး၊ %2 ခု မထည့်နိုင်ပါ။").arg(added).arg(failed));
    return Tx(QStringLiteral("%1 items added.").arg(added), QStringLiteral("ပစ္စည်း %1 ခု ထည့်ပြီးပါပြီ။").arg(added));
}

Tx ItemImportFlow::noNameColumnText()
{
    return Tx{"That file has no item name column. Use the template's headers (name, category, sale_price…).",
              "ဒီ file မှာ ပစ္စည်းအမည် column မပါပါ။ နမူနာ file ရဲ့ ခေါင်းစဉ်တွေ (name, category, sale_price…) ကို သုံးပါ။"};
}

QCoro::Task<int> ItemImportFlow::run(QWidget* page, qint64 defaultAlertQty, Rows existingItems)
{
    const QPointer<QWidget> self(page);
    // The bar is shown over the window, so that it outlives the dialogs.
    const FilePicker& installed = itemImportPicker();
    const std::optional<QByteArray> bytes = installed ? installed(page) : itemImportSystemPicker(page);
    if (!bytes || bytes->isEmpty() || !self)
        co_return 0;
    const QString text = ItemCsvImport::decode(*bytes);
    QSet<QString> keys;
    QSet<QString> barcodes;
    for (const Row& row : existingItems) {
        keys.insert(ItemCsvImport::identityKey(itemImportText(row, "name_mm"), itemImportText(row, "brand")));
        const QString barcode = itemImportText(row, "barcode").trimmed();
        if (!barcode.isEmpty())
            barcodes.insert(barcode);
    }
    const ItemImportPlan plan = ItemCsvImport::plan(text, barcodes, keys);
    if (plan.noNameColumn) {
        TransientBar::show(page, noNameColumnText(), TransientBar::Kind::Failure);
        co_return 0;
    }
    const ModalOverlay::Builder preview = [plan](ModalOverlay& overlay) -> QWidget* { return itemImportPreview(overlay, plan); };
    const QVariant answer = co_await showBlurredDialog(page, preview, true);
    if (!self || !answer.isValid() || !answer.toBool())
        co_return 0;

    const int total = int(plan.items.size());
    ModalOverlay::Options options;
    options.barrierDismissible = false;
    options.escapeDismisses = false;
    QPointer<QProgressBar> bar;
    QPointer<QLabel> label;
    const ModalOverlay::Builder progressBuilder = [&bar, &label, total](ModalOverlay&) -> QWidget* {
        QWidget* panel = itemImportProgressPanel(total);
        bar = panel->findChild<QProgressBar*>();
        label = panel->findChild<QLabel*>(QStringLiteral("importProgressText"));
        return panel;
    };
    ItemImportProgressClose closer{ModalOverlay::open(page, options, progressBuilder)};
    int added = 0;
    int failed = 0;
    const auto advance = [&] {
        const int done = added + failed;
        if (bar)
            bar->setValue(done);
        if (label)
            label->setText(progressText(done, total));
    };

    // The categories first, each distinct text once in order of first appearance.
    QStringList categories;
    for (const ImportedItem& item : plan.items)
        if (!categories.contains(item.category))
            categories << item.category;
    const CategoryService categoryService;
    for (const QString& category : categories) {
        try {
            QCoro::Task<QString> ensure = categoryService.ensureCategory(QJsonValue(category));
            co_await std::move(ensure);
        } catch (...) {
            // Its items are still created with the category text.
        }
    }
    for (const ImportedItem& planned : plan.items) {
        NewItem item;
        item.name = planned.name;
        item.brand = planned.brand;
        item.barcode = planned.barcode;
        item.category = planned.category;
        item.subCategory = planned.subCategory;
        item.note = planned.note;
        item.unit = planned.unit;
        item.purchasePrice = planned.purchasePrice;
        item.salePrice = planned.salePrice;
        item.alertQty = planned.alertQty.value_or(defaultAlertQty);
        item.openingQty = planned.openingQty;
        try {
            QCoro::Task<CreatedWrite> write = OfflineWrites::createItem(item);
            co_await std::move(write);
            ++added;
        } catch (...) {
            ++failed;  // refused by the backend: counted, the next one follows
        }
        advance();
        // Local writes end without waiting: let the dialog paint between them.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    if (closer.overlay)
        closer.overlay->close();
    if (self)
        TransientBar::show(page, doneMessage(added, failed), failed > 0 ? TransientBar::Kind::Failure : TransientBar::Kind::Info);
    co_return added;
}

QCoro::Task<> ItemImportFlow::shareTemplate(QWidget* parent)
{
    const QByteArray bytes = templateText().toUtf8();
    QCoro::Task<QString> save = ShareService::shared().saveAs(parent, bytes, QStringLiteral("items_template.csv"), QStringLiteral("text/csv"));
    co_await std::move(save);
}
