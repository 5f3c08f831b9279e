/*
 * Builds the item form as a fixed title and button row around a scrolling body, and turns what was
 * entered into an ItemFormResult. Typed text stays in the line edits, found by name through
 * m_lines, while category, sub-category, supplier, expiry and photo are held in members and only
 * mirrored on their buttons and fields. The picker coroutines wait for a sheet, then go through
 * the choose methods, which update the member and call refreshChoices. On submit, fields() gathers
 * both kinds of state into one snapshot, ItemFormRules checks it, and the saved callback receives
 * the result. showItemFormDialog wraps this in a modal overlay and hands back a task for the
 * answer.
 */
#include "features/stock/item_form_dialog.h"

#include "core/theme/app_colors.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "shop/catalogue/category_service.h"
#include "shop/catalogue/item_row.h"
#include "widgets/app_fields.h"
#include "widgets/app_scanner.h"
#include "widgets/app_input_decoration.h"
#include "widgets/barcode_scanner_sheet.h"
#include "widgets/custom_field_input.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/modal_overlay.h"
#include "widgets/overlay_answer.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/searchable_select_field.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Holds the one picker shared by every form. Being a function-local static, it is built on first
// use and starts empty, which pickImage reads as "use the system dialog".
ItemFormDialog::ImagePicker& itemFormPicker()
{
    static ItemFormDialog::ImagePicker picker;
    return picker;
}

// Returns an empty string when the user cancels, the same value a custom picker must give for
// "nothing picked".
QString itemFormSystemPicker(QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, Tx{"Choose Photo", "ဓာတ်ပုံ ရွေးရန်"}, QString(),
                                        QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"));
}

// Gives an empty string for no item, a missing column and a null column alike, so the constructor
// can fill the text fields with the same calls when adding and when editing.
QString itemFormColumnText(const std::optional<Row>& item, const char* column)
{
    if (!item)
        return QString();
    const QJsonValue v = item->value(QLatin1String(column));
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

// Blankness is judged on the trimmed text, but the text is returned untrimmed: "  " gives none,
// while " Tea " keeps its spaces.
std::optional<QString> itemFormBlankToNone(const QString& text)
{
    return text.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Creates a caption without text; the caller's label is filled later by retranslate or
// refreshPreview. Small gives the secondary 12px style, otherwise the bold accent style of a
// heading.
QLabel* itemFormCaption(QWidget* parent, bool small)
{
    auto* label = new WrapLabel(parent);
    label->setWordWrap(true);
    // HexArgb writes the alpha channel into the style sheet too; plain name() would drop it and a
    // translucent theme colour would turn opaque.
    label->setStyleSheet(small ? QStringLiteral("color: %1; font-size: 12px;").arg(secondaryText().name(QColor::HexArgb))
                               : QStringLiteral("color: %1; font-weight: 700;").arg(accentColor().name(QColor::HexArgb)));
    return label;
}

}  // namespace

// Replaces the picker for all forms at once. Passing an empty function brings the system dialog
// back.
void ItemFormDialog::setImagePicker(ImagePicker picker) { itemFormPicker() = std::move(picker); }

QString ItemFormDialog::pickImage(QWidget* parent)
{
    const ImagePicker& picker = itemFormPicker();
    return picker ? picker(parent) : itemFormSystemPicker(parent);
}

// Works in a fixed order: create the widgets, fill in the starting values, connect the signals,
// then bind the translations. Later steps look widgets up without null checks, so a new field has
// to be created before the values are set.
ItemFormDialog::ItemFormDialog(Options options, std::function<void(const ItemFormResult&)> onSaved,
                               std::function<void()> onCancel)
    : m_options(std::move(options)), m_onSaved(std::move(onSaved)), m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("itemForm"));
    setAttribute(Qt::WA_StyledBackground);
    // The object-name selectors keep the card background and the round corners on the form itself;
    // a bare rule would be inherited by the child widgets.
    setStyleSheet(QStringLiteral("#itemForm { background: %1; border-radius: 20px; } #itemFormBody { background: transparent; }")
                      .arg(cardBg().name()));
    setMinimumWidth(340);
    setMaximumWidth(560);

    // Read from m_options, not from options, which was moved from in the initializer list and no
    // longer holds the item.
    const std::optional<Row>& item = m_options.item;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 14);
    outer->setSpacing(10);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("formTitle"));
    m_title->setStyleSheet(QStringLiteral("color: %1; font-size: 19px; font-weight: 700;").arg(accentColor().name()));
    outer->addWidget(m_title);

    m_scroll = new QScrollArea(this);
    // The body takes the width of the viewport and grows only downwards, which is why the
    // horizontal bar can be switched off. Title and buttons sit outside the scroll area and stay
    // in view on a long form.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("itemFormBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(10);
    // The scroll area takes ownership of body here. The column layout is already installed on it,
    // as QScrollArea expects; the fields added below still resize it.
    m_scroll->setWidget(body);
    outer->addWidget(m_scroll, 1);

    // addLine parents the field to the dialog; this helper moves it under the scrolled body at
    // once. It captures locals by reference, so it may only be used inside the constructor.
    const auto line = [&](const char* name, const Tx& label, bool numeric, const Tx& hint = {}) {
        QLineEdit* edit = addLine(name, label, numeric, hint);
        edit->setParent(body);
        return edit;
    };
    column->addWidget(line("name", Tx{"Name", "အမည်"}, false));
    column->addWidget(line("brand", Tx{"Brand (optional)", "အမှတ်တံဆိပ် (မဖြစ်မနေမလို)"}, false));
    auto* barcodeRow = new QHBoxLayout;
    QLineEdit* barcode = line("barcode", Tx{"Barcode (optional)", "Barcode (မဖြစ်မနေမလို)"}, false);
    AppScanner::takesCodes(barcode);  // a new item's code is scanned into its field
    barcodeRow->addWidget(barcode, 1);
    m_scan = new QToolButton(body);
    m_scan->setObjectName(QStringLiteral("scanBarcode"));
    m_scan->setIcon(LineIcons::icon(LineIcons::Icon::Search));
    m_scan->setAutoRaise(true);
    barcodeRow->addWidget(m_scan);
    column->addLayout(barcodeRow);

    m_category = new SearchableSelectField(Tx{"Category", "အမျိုးအစား"}, QString(), {}, body);
    m_category->setObjectName(QStringLiteral("category"));
    m_subCategory = new SearchableSelectField(Tx{"Sub Category (optional)", "အမျိုးအစားခွဲ (မဖြစ်မနေမလို)"}, QString(), {}, body);
    m_subCategory->setObjectName(QStringLiteral("subCategory"));
    m_supplier = new SearchableSelectField(Tx{"Supplier (optional)", "ကုန်ပို့သူ (မဖြစ်မနေမလို)"}, QString(), {}, body);
    m_supplier->setObjectName(QStringLiteral("supplier"));
    column->addWidget(m_category);
    column->addWidget(m_subCategory);
    column->addWidget(m_supplier);

    QLineEdit* buy = line("buy", Tx{"Buy Price", "ဝယ်ဈေး"}, true);
    column->addWidget(buy);
    // The field is hidden but still created, because fields() reads "buy" by name in every mode.
    // The snapshot's showBuyPrice flag tells the rules whether the member could see it.
    buy->setVisible(showBuyPrice());
    column->addWidget(line("sell", Tx{"Sell Price", "ရောင်းဈေး"}, true));
    // The wholesale labels are longer than a field's own label line: they wrap above their fields.
    const auto captioned = [&](const char* name, const Tx& label) {
        // The pair is stored with its label so that retranslate can set the caption's text, which
        // is not set here. The field itself gets an empty Tx, since the caption stands in for its
        // own label.
        auto* pair = new QVBoxLayout;
        pair->setSpacing(3);
        auto* caption = new WrapLabel(body);
        caption->setObjectName(QLatin1String(name) + QStringLiteral("Caption"));
        caption->setWordWrap(true);
        caption->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 600;")
                                   .arg(accentColor().name())
                                   .arg(AppInputDecoration::kLabelPixelSize));
        m_fieldCaptions.append({caption, label});
        pair->addWidget(caption);
        pair->addWidget(line(name, Tx{}, true));
        column->addLayout(pair);
    };
    captioned("wholesalePrice", Tx{"Wholesale Price (optional, overrides % default)",
                                   "လက်ကားစျေးနှုန်း (မဖြစ်မနေမလို၊ % မူလတန်ဖိုးကို ကျော်လွှားမည်)"});
    captioned("wholesalePercent", Tx{"Wholesale Discount % (optional, overrides the shop default)",
                                     "လက်ကားလျှော့စျေး % (မဖြစ်မနေမလို၊ ဆိုင်၏မူလတန်ဖိုးကို ကျော်လွှားမည်)"});
    m_preview = itemFormCaption(body, false);
    m_preview->setObjectName(QStringLiteral("wholesalePreview"));
    m_previewDefault = itemFormCaption(body, true);
    m_previewDefault->setObjectName(QStringLiteral("wholesaleDefault"));
    column->addWidget(m_preview);
    column->addWidget(m_previewDefault);
    QLineEdit* stock = line("stock", Tx{"Opening Stock Qty", "အစပစ္စည်းအရေအတွက်"}, true);
    column->addWidget(stock);
    // An edited item never shows the opening stock, yet the field exists and holds "0", so
    // fields() can read it without a special case.
    stock->setVisible(!isEdit());
    column->addWidget(line("alert", Tx{"Alert Qty", "သတိပေးအရေအတွက်"}, true));
    column->addWidget(line("unit", Tx{"Unit (optional)", "ယူနစ် (ဖြည့်လိုမှ)"}, false, Tx::same("pc, box, kg, bag...")));

    m_packHeading = itemFormCaption(body, false);
    m_packHelp = itemFormCaption(body, true);
    column->addWidget(m_packHeading);
    column->addWidget(m_packHelp);
    auto* packRow = new QHBoxLayout;
    packRow->addWidget(line("packUnit", Tx{"Pack name", "ဘူး/ကတ် အမည်"}, false, Tx{"box, carton, dozen", "ဘူး၊ ကတ်၊ ဒါဇင်"}), 1);
    packRow->addWidget(line("packSize", Tx{"Pieces per pack", "တစ်ဘူးမှာ အခု"}, true), 1);
    column->addLayout(packRow);
    column->addWidget(line("packPrice", Tx{"Pack price (optional)", "တစ်ဘူး ရောင်းဈေး (မဖြစ်မနေ မဟုတ်)"}, true,
                           Tx{"Blank = pieces × piece price", "မထည့်ရင် အခုရေ × တစ်ခုဈေး"}));
    QLineEdit* packBarcode = line("packBarcode", Tx{"Pack barcode (optional)", "ဘူး ဘားကုဒ် (မဖြစ်မနေ မဟုတ်)"}, false);
    AppScanner::takesCodes(packBarcode);
    column->addWidget(packBarcode);

    m_expiryLabel = itemFormCaption(body, true);
    column->addWidget(m_expiryLabel);
    auto* expiryRow = new QHBoxLayout;
    m_expiry = new QPushButton(body);
    m_expiry->setObjectName(QStringLiteral("expiry"));
    m_expiry->setIcon(LineIcons::icon(LineIcons::Icon::Calendar));
    m_expiry->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 10px;"));
    expiryRow->addWidget(m_expiry, 1);
    m_expiryClear = new QToolButton(body);
    m_expiryClear->setObjectName(QStringLiteral("expiryClear"));
    m_expiryClear->setText(QStringLiteral("✕"));
    m_expiryClear->setAutoRaise(true);
    expiryRow->addWidget(m_expiryClear);
    column->addLayout(expiryRow);

    // Without custom field definitions the heading stays null, which retranslate checks before
    // using it.
    if (!m_options.customDefs.isEmpty()) {
        m_customHeading = itemFormCaption(body, false);
        column->addWidget(m_customHeading);
        const QJsonObject stored = item ? ItemRow::customFields(*item) : QJsonObject{};
        // Starts from all the stored values, including keys that no current definition covers;
        // those have no input here and travel through fields() unchanged.
        m_customValues = stored;
        for (const CustomFieldDef& def : m_options.customDefs) {
            const QJsonValue v = stored.value(def.fieldKey);
            const QString text = v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
            QLineEdit* controller = nullptr;
            // Date and select fields get no line edit: their value reaches the form through the
            // callback below. Other types get one in m_customLines, and fields() reads its text
            // directly, so it takes precedence over m_customValues for the same key.
            if (def.fieldType != QLatin1String("date") && def.fieldType != QLatin1String("select")) {
                controller = new QLineEdit;
                controller->setText(text);
                m_customLines.insert(def.fieldKey, controller);
            }
            // Copied so that the callback owns its key; it runs long after this loop has ended.
            const QString key = def.fieldKey;
            auto* input = new CustomFieldInput(
                def, text.isEmpty() ? QVariant() : QVariant(text),
                [this, key](const std::optional<QString>& value) {
                    // No value removes the key altogether instead of storing an empty string, so a
                    // cleared date or choice is absent from the snapshot.
                    if (value)
                        m_customValues.insert(key, *value);
                    else
                        m_customValues.remove(key);
                },
                [](QLineEdit* edit, const Tx& label) { appDialogInput(edit, label); }, controller, body);
            input->setObjectName(QStringLiteral("custom_") + key);
            m_customInputs.insert(key, input);
            column->addWidget(input);
        }
    }

    m_note = new QPlainTextEdit(body);
    m_note->setObjectName(QStringLiteral("note"));
    // Four text lines plus 16 pixels for the frame and margins: with a line spacing of 18 the note
    // is 18 × 4 + 16 = 88 pixels high.
    m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 4 + 16);
    m_note->setPlainText(itemFormColumnText(item, "note"));
    column->addWidget(m_note);
    m_photo = new QPushButton(body);
    m_photo->setObjectName(QStringLiteral("photo"));
    m_photo->setIcon(LineIcons::icon(LineIcons::Icon::PhotoLibrary));
    column->addWidget(m_photo);
    column->addStretch(1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setFlat(true);
    m_submit = new QPushButton(this);
    m_submit->setObjectName(QStringLiteral("submit"));
    m_submit->setDefault(true);
    m_submit->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 10px; padding: 8px 18px; font-weight: 700; }")
                                .arg(accentColor().name(), onAccent().name()));
    actions->addWidget(m_cancel);
    actions->addWidget(m_submit);
    outer->addLayout(actions);

    // Starting values.
    const auto set = [this](const char* name, const QString& text) { m_lines.value(QLatin1String(name))->setText(text); };
    set("name", itemFormColumnText(item, "name_mm"));
    set("brand", itemFormColumnText(item, "brand"));
    set("barcode", itemFormColumnText(item, "barcode"));
    set("unit", itemFormColumnText(item, "unit"));
    set("packUnit", itemFormColumnText(item, "pack_unit"));
    set("packBarcode", itemFormColumnText(item, "pack_barcode"));
    set("stock", QStringLiteral("0"));
    // The text columns above work for both modes; numbers, choices and the expiry differ. When
    // adding, the prices and pack numbers are left blank and only the alert quantity and the
    // category choices have a starting value.
    if (item) {
        set("buy", ItemFormRules::plainNumber(item->value(QLatin1String("purchase_price"))));
        set("sell", ItemFormRules::plainNumber(item->value(QLatin1String("sale_price"))));
        // Each pair is the form's field name and the item's column. A null column leaves the field
        // blank instead of showing 0, so "no override" stays distinct from an override of zero.
        for (const auto& [name, column] : {std::pair{"wholesalePrice", "wholesale_price"}, std::pair{"wholesalePercent", "wholesale_percent"}}) {
            const QJsonValue v = item->value(QLatin1String(column));
            set(name, v.isNull() || v.isUndefined() ? QString() : F::editableNum(v));
        }
        // An item without its own alert quantity shows the default, 5 unless the caller set
        // another, and the number then counts as input like any typed one.
        const QJsonValue alert = item->value(QLatin1String("alert_qty"));
        set("alert", alert.isNull() || alert.isUndefined() ? QString::number(m_options.defaultAlertQty)
                                                           : ItemFormRules::plainNumber(alert));
        set("packSize", ItemFormRules::packSizeText(item->value(QLatin1String("pack_size"))));
        // A pack price of zero or less is shown as blank, which the field's hint explains as
        // pieces × piece price.
        const QJsonValue packPrice = item->value(QLatin1String("pack_sale_price"));
        set("packPrice", F::asDouble(packPrice) > 0 ? F::editableNum(packPrice) : QString());
        // Only the first ten characters are parsed, so a value with a time part, such as
        // yyyy-MM-ddThh:mm:ss, still yields its date. Text that does not parse leaves the form
        // without an expiry date.
        const QDate expiry = QDate::fromString(itemFormColumnText(item, "expiry_date").left(10), Qt::ISODate);
        if (expiry.isValid())
            m_expiryDate = expiry;
        // Blank names count as no choice, so the fields show their placeholder instead of an empty
        // line.
        m_categoryValue = itemFormBlankToNone(itemFormColumnText(item, "category"));
        m_subCategoryValue = itemFormBlankToNone(itemFormColumnText(item, "sub_category"));
        m_supplierId = item->value(QLatin1String("supplier_id"));
        // A missing column is stored as null, leaving one form of "no supplier" in the member.
        if (m_supplierId.isUndefined())
            m_supplierId = QJsonValue(QJsonValue::Null);
    } else {
        set("alert", QString::number(m_options.defaultAlertQty));
        m_categoryValue = m_options.initialCategory;
        // A sub-category means nothing without its category, so the initial one is dropped when no
        // initial category is given.
        m_subCategoryValue = m_options.initialCategory ? m_options.initialSubCategory : std::nullopt;
    }

    // Each picker is a coroutine that returns to the event loop while its sheet is open;
    // UiGuard::launch starts it from the tap. The photo and the clear button need no such call, as
    // they finish within the click.
    m_category->setOnTap([this] { UiGuard::launch(this, QString(), [this] { return pickCategory(); }); });
    m_subCategory->setOnTap([this] { UiGuard::launch(this, QString(), [this] { return pickSubCategory(); }); });
    m_supplier->setOnTap([this] { UiGuard::launch(this, QString(), [this] { return pickSupplier(); }); });
    connect(m_expiry, &QPushButton::clicked, this, [this] { UiGuard::launch(this, QString(), [this] { return pickExpiry(); }); });
    connect(m_expiryClear, &QToolButton::clicked, this, [this] { chooseExpiry(std::nullopt); });
    connect(m_scan, &QToolButton::clicked, this, [this] { UiGuard::launch(this, QString(), [this] { return scanBarcode(); }); });
    connect(m_photo, &QPushButton::clicked, this, [this] { pickPhoto(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    // These three fields, together with the shop's percentage, are the whole input of the preview.
    // They are connected after the starting values are set, so filling the form does not recompute
    // it field by field.
    for (const char* name : {"sell", "wholesalePrice", "wholesalePercent"})
        connect(m_lines.value(QLatin1String(name)), &QLineEdit::textChanged, this, [this] { refreshPreview(); });
    // Bound last because retranslate touches nearly every widget of the form, and through
    // refreshPreview also the fields in m_lines.
    Retranslatable::bind(this, [this] { retranslate(); });
}

// Creates a field and registers it under its name, which is also its object name; the caller
// places it in a layout. Names must be unique, since a second insert would replace the first field
// in m_lines. The numeric validator filters characters as they are typed, not the shape of the
// number, and setText bypasses it.
QLineEdit* ItemFormDialog::addLine(const char* name, const Tx& label, bool numeric, const Tx& hint)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    appDialogInput(edit, label, {.hint = hint});
    if (numeric) {
        // ASCII digits and the point only: no signs, separators or Myanmar digits.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edit));
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    }
    m_lines.insert(QLatin1String(name), edit);
    return edit;
}

// Returns null for an unknown name. The callers in this class use the result directly, so a
// renamed field must be renamed in the constructor, fields(), refreshPreview() and scanBarcode()
// together.
QLineEdit* ItemFormDialog::field(const QString& name) const { return m_lines.value(name); }

void ItemFormDialog::retranslate()
{
    m_title->setText(isEdit() ? Tx{"Edit Item", "ပစ္စည်း ပြင်ရန်"} : Tx{"Add Item", "ပစ္စည်းအသစ် ထည့်ရန်"});
    m_scan->setToolTip(Tx{"Scan Barcode", "Barcode စကင်ဖတ်ရန်"});
    m_packHeading->setText(Tx{"Sold by the pack (optional)", "ဘူး/ကတ် လိုက် ရောင်းခြင်း (မဖြစ်မနေ မဟုတ်)"});
    m_packHelp->setText(Tx{"Stock is counted in pieces. A pack lets you sell or receive a whole box at once.",
                           "Stock ကို အခုလိုက် ရေတွက်ပါတယ်။ ဘူး/ကတ် ထည့်ထားရင် တစ်ဘူးလုံး ရောင်း/ဝယ် လို့ရမယ်။"});
    m_expiryLabel->setText(Tx{"Expiry date (optional)", "သက်တမ်းကုန်ရက် (ဖြည့်လိုမှ)"});
    // as_const keeps the loop from detaching the shared list, which would copy it.
    for (const auto& [caption, text] : std::as_const(m_fieldCaptions))
        caption->setText(text);
    if (m_customHeading)
        m_customHeading->setText(Tx{"ADDITIONAL DETAILS", "ထပ်ဆောင်း အချက်အလက်များ"});
    m_note->setPlaceholderText(Tx{"Note (optional)", "မှတ်ချက် (မဖြစ်မနေမလို)"});
    m_cancel->setText(Tx{"Cancel", "မလုပ်တော့ပါ"});
    m_submit->setText(isEdit() ? Tx{"Update", "အပ်ဒိတ်လုပ်ရန်"} : Tx{"Create", "ဖန်တီးရန်"});
    // Both refreshes are needed on a language change: the choices have translated placeholders and
    // the preview has translated lines. What the user typed or chose is not touched.
    refreshChoices();
    refreshPreview();
}

// Redraws the choice widgets from the members and never writes back to them. Every change of such
// a member must be followed by this call, or the form would show the old choice while submitting
// the new one.
void ItemFormDialog::refreshChoices()
{
    // Names chosen by the user are shown as they are; only the placeholder is translated. text()
    // turns the Tx into a QString so both branches have one type.
    m_category->setValue(m_categoryValue ? *m_categoryValue : Tx{"Select Category", "အမျိုးအစား ရွေးပါ"}.text());
    m_subCategory->setValue(m_subCategoryValue ? *m_subCategoryValue : Tx{"No Sub Category", "အမျိုးအစားခွဲ မရှိပါ"}.text());
    // The id is looked up by its text form in supplierNames. An id missing there shows "-", but
    // the member keeps it and fields() still passes it on.
    if (m_supplierId.isNull() || m_supplierId.isUndefined())
        m_supplier->setValue(Tx{"No Supplier", "ကုန်ပို့သူ မရှိပါ"});
    else
        m_supplier->setValue(m_options.supplierNames.value(RowValue::text(m_supplierId), QStringLiteral("-")));
    m_expiry->setText(m_expiryDate ? F::date(*m_expiryDate) : Tx{"No expiry date", "သက်တမ်းကုန်ရက် မရှိ"}.text());
    m_expiryClear->setVisible(m_expiryDate.has_value());
    if (m_pickedPhoto)
        m_photo->setText(Tx{"Photo Selected", "ဓာတ်ပုံ ရွေးပြီးပါပြီ"});
    else
        m_photo->setText(isEdit() ? Tx{"Change Photo", "ဓာတ်ပုံ ပြောင်းရန်"} : Tx{"Add Photo", "ဓာတ်ပုံ ထည့်ရန်"});
}

void ItemFormDialog::refreshPreview()
{
    const ItemFormRules::Preview p = ItemFormRules::wholesalePreview(
        field(QStringLiteral("sell"))->text(), field(QStringLiteral("wholesalePrice"))->text(),
        field(QStringLiteral("wholesalePercent"))->text(), m_options.shopWholesalePercent);
    // The two lines are hidden, not just emptied, so they take no space in the column while there
    // is nothing to show. The default line appears only along with the main one.
    m_preview->setVisible(p.shown);
    m_preview->setText(p.line);
    // The colour is set on each refresh because the same label switches between warning and accent
    // as the prices are typed.
    m_preview->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;")
                                 .arg((p.warning ? warningColor() : accentColor()).name(QColor::HexArgb)));
    m_previewDefault->setVisible(p.shown && p.defaultLine.has_value());
    m_previewDefault->setText(p.defaultLine ? p.defaultLine->text() : QString());
}

// Limits the form to its window, less 40 pixels, but never below 320: a window 700 high allows
// 660, one 300 high still allows 320. This waits for the show event because window() is the real
// top-level window only once the form has been placed in it.
void ItemFormDialog::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (QWidget* w = window())
        setMaximumHeight(std::max(320, w->height() - 40));
}

// Copies the input unchecked, with numbers still as the text typed. Every field is read, hidden
// ones too; isEdit and showBuyPrice tell the rules which of them were on offer.
ItemFormRules::Fields ItemFormDialog::fields() const
{
    ItemFormRules::Fields f;
    f.isEdit = isEdit();
    f.showBuyPrice = showBuyPrice();
    const auto t = [this](const char* name) { return field(QLatin1String(name))->text(); };
    f.name = t("name");
    f.brand = t("brand");
    f.barcode = t("barcode");
    f.buy = t("buy");
    f.sell = t("sell");
    f.wholesalePrice = t("wholesalePrice");
    f.wholesalePercent = t("wholesalePercent");
    f.stock = t("stock");
    f.alert = t("alert");
    f.unit = t("unit");
    f.packUnit = t("packUnit");
    f.packSize = t("packSize");
    f.packPrice = t("packPrice");
    f.packBarcode = t("packBarcode");
    f.note = m_note->toPlainText();
    f.category = m_categoryValue;
    f.subCategory = m_subCategoryValue;
    f.supplierId = m_supplierId;
    f.expiryDate = m_expiryDate;
    f.photo = m_pickedPhoto;
    f.customDefs = m_options.customDefs;
    // Works on a copy, as the method is const, and lays the typed custom texts over it. An emptied
    // line is therefore present as an empty string, unlike a cleared date or choice, whose key is
    // missing.
    QJsonObject values = m_customValues;
    for (auto it = m_customLines.cbegin(); it != m_customLines.cend(); ++it)
        values.insert(it.key(), it.value()->text());
    f.customValues = values;
    return f;
}

void ItemFormDialog::submit()
{
    // One snapshot serves both the check and the result, so what is saved is exactly what was
    // checked.
    const ItemFormRules::Fields f = fields();
    if (const std::optional<Tx> problem = ItemFormRules::check(f)) {
        TransientBar::show(this, *problem, TransientBar::Kind::Failure);
        return;
    }
    // The callback is the last step and no member is used after it, so it may close the form.
    if (m_onSaved)
        m_onSaved(ItemFormRules::result(f));
}

void ItemFormDialog::chooseCategory(const QString& name)
{
    // Picking the same category again must keep the sub-category. With Drinks and Tea chosen,
    // Drinks changes nothing, while Snacks clears Tea, which belonged to the old category.
    if (m_categoryValue && *m_categoryValue == name)
        return;
    m_categoryValue = name;
    m_subCategoryValue.reset();
    refreshChoices();
}

void ItemFormDialog::chooseSubCategory(const std::optional<QString>& name)
{
    m_subCategoryValue = name;
    refreshChoices();
}

void ItemFormDialog::chooseSupplier(const QJsonValue& id)
{
    // Keeps the rule that "no supplier" is stored as null, never as undefined.
    m_supplierId = id.isUndefined() ? QJsonValue(QJsonValue::Null) : id;
    refreshChoices();
}

void ItemFormDialog::chooseExpiry(const std::optional<QDate>& date)
{
    m_expiryDate = date;
    refreshChoices();
}

QCoro::Task<> ItemFormDialog::pickCategory()
{
    // The form can be destroyed while the sheet is open, and the coroutine would then resume with
    // a dangling this. QPointer turns null in that case, so self is tested before any member is
    // used after a co_await.
    QPointer<ItemFormDialog> self(this);
    QVariantList options;
    for (const QString& c : m_options.categories)
        options << c;
    const QVariant current = m_categoryValue ? QVariant(*m_categoryValue) : QVariant();
    SearchableChoiceSheet::LabelOf label = [](const QVariant& v) { return v.toString(); };
    QCoro::Task<QVariant> sheet = showSearchableChoiceSheet(this, current, options, label,
                                                            Tx{"Choose Category", "အမျိုးအစား ရွေးပါ"});
    const QVariant picked = co_await std::move(sheet);
    // An invalid answer leaves the category as it is; this sheet offers no "none" entry.
    if (!self || !picked.isValid())
        co_return;
    chooseCategory(picked.toString());
}

QCoro::Task<> ItemFormDialog::pickSubCategory()
{
    QPointer<ItemFormDialog> self(this);
    // The category name is what the sub-categories are loaded by, so without one there is no list
    // to offer. The trim also catches a blank initial category, which the constructor takes over
    // unfiltered.
    if (!m_categoryValue || m_categoryValue->trimmed().isEmpty()) {
        TransientBar::show(this, Tx{"Choose category first", "အမျိုးအစားကို အရင်ရွေးပါ"});
        co_return;
    }
    QStringList names;
    try {
        // A local of the coroutine, so the service stays alive in its frame while the load is
        // awaited.
        const CategoryService service;
        QCoro::Task<QStringList> load = service.loadSubcategories(QJsonValue(*m_categoryValue));
        names = co_await std::move(load);
    } catch (...) {
        co_return;  // the choice stays as it was
    }
    // The load is a first point where the form may vanish; the sheet below is a second, hence a
    // check after each.
    if (!self)
        co_return;
    QVariantList options;
    for (const QString& n : names)
        options << n;
    const QVariant current = m_subCategoryValue ? QVariant(*m_subCategoryValue) : QVariant();
    SearchableChoiceSheet::LabelOf label = [](const QVariant& v) { return v.toString(); };
    QCoro::Task<QVariant> sheet = showSearchableChoiceSheet(this, current, options, label,
                                                            Tx{"Choose Sub Category", "အမျိုးအစားခွဲ ရွေးပါ"}, true,
                                                            Tx{"No Sub Category", "အမျိုးအစားခွဲ မရှိပါ"});
    const QVariant picked = co_await std::move(sheet);
    if (!self)
        co_return;
    // Here an invalid answer stands for "No Sub Category" and clears the choice, unlike in
    // pickCategory, where it changes nothing.
    chooseSubCategory(picked.isValid() ? std::optional<QString>(picked.toString()) : std::nullopt);
}

// The sheet works with ids as text, while the form keeps the id as the JSON value of the
// supplier's row. The ids are therefore converted on the way in and matched back to a row on the
// way out.
QCoro::Task<> ItemFormDialog::pickSupplier()
{
    QPointer<ItemFormDialog> self(this);
    QVariantList options;
    QVariant current;
    const QString chosen = RowValue::text(m_supplierId);
    for (const Row& row : m_options.suppliers) {
        const QString id = RowValue::text(row.value(QLatin1String("id")));
        options << id;
        // The null test leaves current invalid when no supplier is chosen, so no row can be marked
        // by a chance match of texts.
        if (!m_supplierId.isNull() && id == chosen)
            current = id;
    }
    // The sheet's labels come from the supplier rows, but the field shows the chosen name from
    // supplierNames. A caller has to fill both consistently.
    QHash<QString, QString> names;
    for (const Row& row : m_options.suppliers) {
        const QJsonValue n = row.value(QLatin1String("name"));
        names.insert(RowValue::text(row.value(QLatin1String("id"))),
                     n.isNull() || n.isUndefined() ? QStringLiteral("-") : RowValue::text(n));
    }
    // Captures the map by value, so the label function does not depend on the coroutine's locals.
    SearchableChoiceSheet::LabelOf label = [names](const QVariant& v) { return names.value(v.toString(), QStringLiteral("-")); };
    QCoro::Task<QVariant> sheet = showSearchableChoiceSheet(this, current, options, label,
                                                            Tx{"Choose Supplier", "ကုန်ပို့သူ ရွေးပါ"}, true,
                                                            Tx{"No Supplier", "ကုန်ပို့သူ မရှိပါ"});
    const QVariant picked = co_await std::move(sheet);
    if (!self)
        co_return;
    if (!picked.isValid()) {
        chooseSupplier(QJsonValue(QJsonValue::Null));
        co_return;
    }
    // Finds the row again to store its id in the original type: an id of 7 is listed as "7" but
    // kept as the number 7. The first match wins, and without a match the supplier stays
    // unchanged.
    for (const Row& row : m_options.suppliers)
        if (RowValue::text(row.value(QLatin1String("id"))) == picked.toString()) {
            chooseSupplier(row.value(QLatin1String("id")));
            break;
        }
}

QCoro::Task<> ItemFormDialog::pickExpiry()
{
    QPointer<ItemFormDialog> self(this);
    const QDate today = QDate::currentDate();
    // The range runs from 1 January of last year, so stock that has already expired can be
    // entered, to 1 January fifteen years ahead: in 2030 that is 2029 to 2045.
    const QDate first(today.year() - 1, 1, 1);
    const QDate last(today.year() + 15, 1, 1);
    QCoro::Task<std::optional<QDate>> picker = showDatePicker(this, m_expiryDate.value_or(today), first, last);
    const std::optional<QDate> picked = co_await std::move(picker);
    // Closing the picker without a date keeps the current one; removing it is left to the clear
    // button.
    if (self && picked)
        chooseExpiry(picked);
}

QCoro::Task<> ItemFormDialog::scanBarcode()
{
    QPointer<ItemFormDialog> self(this);
    QCoro::Task<std::optional<QString>> scan = showBarcodeScannerSheet(this);
    const std::optional<QString> code = co_await std::move(scan);
    // A scan replaces the whole barcode text, while an empty or absent code keeps what was typed.
    // It fills only the item's barcode, not the pack's.
    if (self && code && !code->isEmpty())
        field(QStringLiteral("barcode"))->setText(*code);
}

void ItemFormDialog::pickPhoto()
{
    const QString path = pickImage(this);
    // Cancelling keeps a photo picked earlier. Only the path is stored; the file is not opened or
    // copied here.
    if (path.isEmpty())
        return;
    m_pickedPhoto = path;
    refreshChoices();
}

QCoro::Task<std::optional<ItemFormResult>> showItemFormDialog(QWidget* context, ItemFormDialog::Options options)
{
    ModalOverlay::Options o;
    o.presentation = ModalOverlay::Presentation::Dialog;
    o.barrierDismissible = false;
    // Escape stays enabled although a click on the barrier is ignored, so typed input is not lost
    // to a stray click.
    o.escapeDismisses = true;
    o.blur = true;
    o.scaleFrom = 0.96;
    o.barrierLabel = QStringLiteral("dialog");
    // The two callbacks become the form's saved and cancel handlers, and whichever runs settles
    // the answer. The factory is mutable because it moves options into the form, so it can build a
    // complete form only once.
    return OverlayAnswer<ItemFormResult>::ask(context, o, [options = std::move(options)](auto saved, auto cancelled) mutable {
        return new ItemFormDialog(std::move(options), std::move(saved), std::move(cancelled));
    });
}
