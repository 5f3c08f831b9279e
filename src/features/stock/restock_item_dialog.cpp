/*
 * Edits one restock line in an overlay and turns the fields into values that the owner writes. The
 * item, category, sub-category and supplier live in optional members, which the pick coroutines
 * change and refreshFields() then shows, while name, quantity and note live in their line edits.
 * For an existing row the original item and supplier ids are kept beside "touched" flags, so
 * values() can tell a link that was cleared from one that could not be shown. save() marks the
 * dialog as saving and emits saveRequested; the receiver reads values() or line() and must then
 * close the dialog or call setSaving(false). Each picker checks after waiting that the dialog
 * still exists and is not closing.
 */
#include "features/stock/restock_item_dialog.h"

#include "core/theme/app_colors.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "l10n/zawgyi.h"
#include "widgets/app_fields.h"
#include "widgets/app_fx.h"
#include "widgets/busy_button.h"
#include "widgets/modal_overlay.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/searchable_select_field.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const Tx kRestockNoSupplier{"No Supplier", "ကုန်သည် မသတ်မှတ်ရသေး"};
const Tx kRestockPickItem{"Pick Existing Item (optional)", "ရှိပြီးသားပစ္စည်း ရွေးရန် (မဖြစ်မနေမလို)"};

// Null and missing values both become an empty string, so callers need only one test for "nothing
// there".
QString restockDialogText(const QJsonValue& v) { return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v); }

// Blank text counts as no value: "  " gives nullopt, while " Tea " gives "Tea".
std::optional<QString> restockDialogTrimmed(const QJsonValue& v)
{
    const QString t = restockDialogText(v).trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

}  // namespace

// The builder captures locals by reference, so it may run only during openBlurredDialog, and it
// passes the new dialog out through the local pointer. The constructor takes its arguments by
// value, so the dialog ends up with its own copies of the row, the lists and the loader. Returns
// null when no overlay was opened.
RestockItemDialog* RestockItemDialog::open(QWidget* context, std::optional<Row> existing, Lists lists,
                                           SubcategoryLoader loadSubcategories)
{
    RestockItemDialog* dialog = nullptr;
    const ModalOverlay::Builder builder = [&](ModalOverlay& overlay) -> QWidget* {
        dialog = new RestockItemDialog(overlay, existing, lists, loadSubcategories);
        return dialog;
    };
    ModalOverlay* overlay = openBlurredDialog(context, builder, {});
    if (!overlay)
        return nullptr;
    return dialog;
}

RestockItemDialog::RestockItemDialog(ModalOverlay& overlay, std::optional<Row> existing, Lists lists,
                                     SubcategoryLoader loader)
    : m_overlay(&overlay), m_existing(std::move(existing)), m_lists(std::move(lists)),
      m_loadSubcategories(std::move(loader))
{
    setObjectName(QStringLiteral("restockItemDialog"));
    setProperty("dialog", true);
    setMinimumWidth(300);
    setMaximumWidth(480);
    setStyleSheet(QStringLiteral("QFrame#restockItemDialog { background: %1; border-radius: 20px; }").arg(cardBg().name()));

    if (m_existing) {
        const Row& row = *m_existing;
        // The id is kept apart from the index found below. With item_id "12" and no such item in
        // the list, m_item stays empty but m_startItemId still holds "12", and values() writes
        // that back unless the item picker is used. Without an id the loop does not run at all.
        m_startItemId = RestockList::idOf(row.value(QLatin1String("item_id")));
        for (qsizetype i = 0; m_startItemId && i < m_lists.items.size(); ++i)
            if (restockDialogText(m_lists.items[i].value(QLatin1String("id"))) == *m_startItemId) {
                m_item = int(i);
                break;
            }
        m_category = restockDialogTrimmed(row.value(QLatin1String("category")));
        m_subCategory = restockDialogTrimmed(row.value(QLatin1String("sub_category")));
        m_startSupplierId = RestockList::idOf(row.value(QLatin1String("supplier_id")));
        // Empty when the supplier is not in the list; m_startSupplierId then remembers the link,
        // and refreshFields() shows it as "Other Supplier".
        m_supplier = supplierById(m_startSupplierId);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(12);
    m_title = new WrapLabel(this);
    m_title->setObjectName(QStringLiteral("restockDialogTitle"));
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 18px; font-weight: 700; }").arg(accentColor().name()));
    layout->addWidget(m_title);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* fields = new QWidget;
    auto* form = new QVBoxLayout(fields);
    form->setContentsMargins(0, 0, 4, 0);
    form->setSpacing(10);
    m_itemField = new SearchableSelectField(kRestockPickItem, QString(), {}, fields);
    m_itemField->setObjectName(QStringLiteral("itemField"));
    m_name = new QLineEdit(fields);
    m_name->setObjectName(QStringLiteral("name"));
    appDialogInput(m_name, Tx{"Item Name", "ပစ္စည်းအမည်"});
    m_categoryField = new SearchableSelectField(Tx{"Category", "အမျိုးအစား"}, QString(), {}, fields);
    m_categoryField->setObjectName(QStringLiteral("categoryField"));
    m_subCategoryField = new SearchableSelectField(Tx{"Sub Category", "အမျိုးအစားခွဲ"}, QString(), {}, fields);
    m_subCategoryField->setObjectName(QStringLiteral("subCategoryField"));
    m_supplierField = new SearchableSelectField(Tx{"Supplier", "ကုန်ပို့သူ"}, QString(), {}, fields);
    m_supplierField->setObjectName(QStringLiteral("supplierField"));
    m_qty = new QLineEdit(fields);
    m_qty->setObjectName(QStringLiteral("qty"));
    m_qty->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Only the digits 0 to 9 and the point can be typed.
    m_qty->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), m_qty));
    appDialogInput(m_qty, Tx{"Quantity (optional)", "အရေအတွက် (မဖြစ်မနေမလို)"});
    m_note = new QLineEdit(fields);
    m_note->setObjectName(QStringLiteral("note"));
    appDialogInput(m_note, Tx{"Note (optional)", "မှတ်ချက် (မဖြစ်မနေမလို)"});
    // The order of this list is the order of the fields on screen.
    for (QWidget* w : {static_cast<QWidget*>(m_itemField), static_cast<QWidget*>(m_name),
                       static_cast<QWidget*>(m_categoryField), static_cast<QWidget*>(m_subCategoryField),
                       static_cast<QWidget*>(m_supplierField), static_cast<QWidget*>(m_qty), static_cast<QWidget*>(m_note)})
        form->addWidget(w);
    form->addStretch(1);
    scroll->setWidget(fields);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setProperty("kind", "text");
    m_cancel->setAutoDefault(false);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_save = new BusyButton(this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setProperty("kind", "primary");
    m_save->setMinimumWidth(96);
    m_save->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    if (m_existing) {
        const Row& row = *m_existing;
        m_name->setText(restockDialogText(row.value(QLatin1String("name"))));
        // A row without a quantity leaves the field blank, so nothing is shown as if it had been
        // entered.
        const QJsonValue qty = row.value(QLatin1String("qty"));
        if (!qty.isNull() && !qty.isUndefined())
            m_qty->setText(F::editableNum(qty));
        m_note->setText(restockDialogText(row.value(QLatin1String("note"))));
    }

    // Takes a pointer to a member coroutine so that all four fields start their picker through the
    // same guard, which reports a failure with the "Error: " prefix.
    const auto launch = [this](QCoro::Task<> (RestockItemDialog::*pick)()) {
        UiGuard::launch(this, Tx{"Error: ", "အမှား: "}, [this, pick] { return (this->*pick)(); });
    };
    m_itemField->setOnTap([launch] { launch(&RestockItemDialog::pickItem); });
    m_categoryField->setOnTap([launch] { launch(&RestockItemDialog::pickCategory); });
    m_subCategoryField->setOnTap([launch] { launch(&RestockItemDialog::pickSubCategory); });
    m_supplierField->setOnTap([launch] { launch(&RestockItemDialog::pickSupplier); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { close(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    // Enter in any text field does the same as the button. save() ignores a second request while
    // one is running, so repeated presses are harmless.
    for (QLineEdit* edit : {m_name, m_qty, m_note})
        connect(edit, &QLineEdit::returnPressed, this, [this] { save(); });
    // This covers every way the overlay can finish, not just close(). The flag is set before
    // closed() is emitted, so that a listener, or a picker that resumes later, already sees the
    // dialog as closing.
    connect(&overlay, &ModalOverlay::finished, this, [this] {
        m_closing = true;
        emit closed();
    });
    // The title and both buttons were created without text; retranslate() is the only place that
    // sets it, so a new translated label belongs there too.
    Retranslatable::bind(this, [this] { retranslate(); });
}

void RestockItemDialog::retranslate()
{
    m_title->setText(isEdit() ? Tx{"Edit Restock Item", "မှာယူစာရင်း ပြင်ဆင်ရန်"}
                              : Tx{"Add Restock Item", "မှာယူစာရင်းသို့ ပစ္စည်းထည့်ရန်"});
    m_cancel->setText(Tx{"Cancel", "မလုပ်တော့ပါ"});
    m_save->setLiteralText(isEdit() ? Tx{"Save", "သိမ်းရန်"} : Tx{"Add", "ထည့်ရန်"});
    // The picker fields show translated placeholders such as "No Category", so they have to be
    // filled again along with the fixed labels.
    refreshFields();
}

// Copies the chosen values into the four picker fields and changes no choice itself. Code that
// changes m_item, m_category, m_subCategory or m_supplier must call this afterwards, or the screen
// keeps showing the old choice.
void RestockItemDialog::refreshFields()
{
    if (m_item) {
        // An item without a name shows "-", which keeps it distinct from the prompt shown when no
        // item is linked.
        const QString name = restockDialogText(m_lists.items[*m_item].value(QLatin1String("name_mm")));
        m_itemField->setValue(name.isEmpty() ? QStringLiteral("-") : name);
    } else {
        m_itemField->setValue(kRestockPickItem);
    }
    m_categoryField->setValue(m_category ? *m_category : QString(Tx{"No Category", "အမျိုးအစား မရှိ"}));
    m_subCategoryField->setValue(m_subCategory ? *m_subCategory : QString(Tx{"No Sub Category", "အမျိုးအစားခွဲ မရှိပါ"}));
    // Three cases: a known supplier shows its name; an untouched link to an unknown one shows
    // "Other Supplier"; anything else leaves the text empty and falls back to "No Supplier". For a
    // row with supplier_id "7" that is not in the list, the field reads "Other Supplier" until the
    // picker clears it, then "No Supplier".
    QString supplier;
    if (m_supplier)
        supplier = restockDialogText(m_supplier->value(QLatin1String("name")));
    else if (!m_supplierTouched && m_startSupplierId)
        supplier = Tx{"Other Supplier", "အခြားကုန်သည်"};  // a supplier this device has not loaded; kept
    m_supplierField->setValue(supplier.isEmpty() ? QString(kRestockNoSupplier) : supplier);
}

// Compares ids as text, so an id stored as a number and the same id stored as a string can match.
// Returns a copy of the first match, or nullopt when there is no id or no such supplier.
std::optional<Row> RestockItemDialog::supplierById(const std::optional<QString>& id) const
{
    if (!id)
        return std::nullopt;
    for (const Row& s : m_lists.suppliers)
        if (restockDialogText(s.value(QLatin1String("id"))) == *id)
            return s;
    return std::nullopt;
}

// Replaces name, category, sub-category and supplier with the item's own, including empty ones,
// and leaves quantity and note alone. The supplier counts as touched from here on, so values()
// writes the item's supplier, or none, instead of the row's earlier one. The name shows at once,
// but the picker fields need refreshFields() from the caller.
void RestockItemDialog::fillFromItem(const Row& item)
{
    m_name->setText(restockDialogText(item.value(QLatin1String("name_mm"))));
    m_category = restockDialogTrimmed(item.value(QLatin1String("category")));
    m_subCategory = restockDialogTrimmed(item.value(QLatin1String("sub_category")));
    m_supplier = supplierById(RestockList::idOf(item.value(QLatin1String("supplier_id"))));
    m_supplierTouched = true;
}

// save() switches this on; whoever handles saveRequested must switch it off again after a failure,
// or the dialog stays locked.
void RestockItemDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_name->setEnabled(!saving);
    m_qty->setEnabled(!saving);
    m_note->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_save->setBusy(saving);
    if (!saving)
        m_save->setEnabled(true);
}

// Only asks the overlay to close; m_closing is set when the overlay reports that it has finished.
// After that a further call does nothing.
void RestockItemDialog::close()
{
    if (!m_closing && m_overlay)
        m_overlay->close();
}

QCoro::Task<> RestockItemDialog::pickItem()
{
    // The dialog can be destroyed while the sheet is open, so after the wait this pointer has to
    // be tested before any member is used.
    QPointer<RestockItemDialog> self(this);
    // The options are positions in m_lists.items, not names, so two items with the same name stay
    // distinct and the picked value can go straight into m_item.
    QVariantList options;
    for (int i = 0; i < m_lists.items.size(); ++i)
        options << i;
    // The label function works on its own copy of the items, so it does not depend on the dialog
    // staying alive while the sheet uses it.
    const Rows items = m_lists.items;
    SearchableChoiceSheet::LabelOf labelOf = [items](const QVariant& v) {
        const Row& item = items[v.toInt()];
        const QString name = restockDialogText(item.value(QLatin1String("name_mm")));
        const QString category = restockDialogText(item.value(QLatin1String("category")));
        // Name, quantity in brackets, then category. An item "Tea" in "Drinks" reads "Tea (", its
        // quantity, ") • Drinks"; a missing name or category is shown as "-".
        return (name.isEmpty() ? QStringLiteral("-") : name) + QStringLiteral(" (") +
               F::numOnly(item.value(QLatin1String("current_qty"))) + QStringLiteral(") • ") +
               (category.isEmpty() ? QStringLiteral("-") : category);
    };
    const QVariant current = m_item ? QVariant(*m_item) : QVariant();
    QCoro::Task<SearchableChoice> choosing =
        chooseInSearchableSheet(this, current, options, labelOf, kRestockPickItem, true,
                                Tx{"Type name instead", "အမည်ကို ကိုယ်တိုင်ရိုက်ထည့်ရန်"});
    const SearchableChoice choice = co_await std::move(choosing);
    if (!self || m_closing)
        co_return;
    switch (choice.kind) {
    case SearchableChoice::Kind::picked:
        m_item = choice.value.toInt();
        m_itemTouched = true;
        fillFromItem(m_lists.items[*m_item]);
        break;
    case SearchableChoice::Kind::cleared:
        // Only the link goes: what was typed or chosen stays.
        m_item.reset();
        // Marking the item as touched makes values() write no item at all; without it the row's
        // original id would come back on save.
        m_itemTouched = true;
        break;
    case SearchableChoice::Kind::dismissed:
        // A dismissal gives back the selected item, which fills the fields again.
        if (m_item)
            fillFromItem(m_lists.items[*m_item]);
        break;
    }
    refreshFields();
}

QCoro::Task<> RestockItemDialog::pickCategory()
{
    // setSaving() does not disable the picker fields, so a tap can still arrive during a save.
    // Returning here keeps the shown category in step with the values already sent.
    if (m_saving)
        co_return;
    QPointer<RestockItemDialog> self(this);
    QVariantList options;
    for (const QString& c : m_lists.categories)
        options << c;
    SearchableChoiceSheet::LabelOf labelOf = [](const QVariant& v) { return v.toString(); };
    const QVariant current = m_category ? QVariant(*m_category) : QVariant();
    QCoro::Task<QVariant> choosing = showSearchableChoiceSheet(this, current, options, labelOf,
                                                               Tx{"Choose Category", "အမျိုးအစား ရွေးပါ"}, true,
                                                               Tx{"No Category", "အမျိုးအစား မရှိ"});
    const QVariant result = co_await std::move(choosing);
    if (!self || m_closing)
        co_return;
    // An invalid result stands for no category.
    const std::optional<QString> chosen = result.isValid() ? std::optional<QString>(result.toString()) : std::nullopt;
    // A sub-category belongs to its category, so it is dropped only when the category really
    // changes. With "Drinks" and "Tea" set, choosing "Drinks" again keeps "Tea", while choosing
    // "Snacks" clears it.
    if (chosen != m_category) {
        m_category = chosen;
        m_subCategory.reset();
    }
    refreshFields();
}

QCoro::Task<> RestockItemDialog::pickSubCategory()
{
    if (m_saving)
        co_return;
    // The loader needs a category to look under, so without one the user gets a message and no
    // sheet opens.
    if (!m_category || m_category->isEmpty()) {
        TransientBar::show(this, Tx{"Choose category first", "အမျိုးအစားကို အရင်ရွေးပါ"});
        co_return;
    }
    QPointer<RestockItemDialog> self(this);
    QStringList names;
    try {
        QCoro::Task<QStringList> reading = m_loadSubcategories(*m_category);
        names = co_await std::move(reading);
    } catch (...) {
        names.clear();  // an unreadable list gives an empty sheet
    }
    // This coroutine waits twice, once for the names and once for the choice, and the dialog may
    // go away during either. Without this check the sheet could be opened on a dialog that no
    // longer exists.
    if (!self || m_closing)
        co_return;
    QVariantList options;
    for (const QString& n : names)
        options << n;
    SearchableChoiceSheet::LabelOf labelOf = [](const QVariant& v) { return v.toString(); };
    const QVariant current = m_subCategory ? QVariant(*m_subCategory) : QVariant();
    QCoro::Task<QVariant> choosing = showSearchableChoiceSheet(this, current, options, labelOf,
                                                               Tx{"Choose Sub Category", "အမျိုးအစားခွဲ ရွေးပါ"}, true,
                                                               Tx{"No Sub Category", "အမျိုးအစားခွဲ မရှိပါ"});
    const QVariant result = co_await std::move(choosing);
    if (!self || m_closing)
        co_return;
    // Sub-category has no "touched" flag: whatever is held here is what gets saved, and an invalid
    // result means none.
    m_subCategory = result.isValid() ? std::optional<QString>(result.toString()) : std::nullopt;
    refreshFields();
}

QCoro::Task<> RestockItemDialog::pickSupplier()
{
    if (m_saving)
        co_return;
    QPointer<RestockItemDialog> self(this);
    QVariantList options;
    for (int i = 0; i < m_lists.suppliers.size(); ++i)
        options << i;
    const Rows suppliers = m_lists.suppliers;
    SearchableChoiceSheet::LabelOf labelOf = [suppliers](const QVariant& v) {
        const QString name = restockDialogText(suppliers[v.toInt()].value(QLatin1String("name")));
        return name.isEmpty() ? QStringLiteral("-") : name;
    };
    QVariant current;
    // m_supplier is always a copy of a row from this same list, so the raw ids can be compared
    // without turning them into text. With no supplier set the loop does not run, and current
    // stays invalid, meaning nothing is preselected.
    for (int i = 0; m_supplier && i < suppliers.size(); ++i)
        if (suppliers[i].value(QLatin1String("id")) == m_supplier->value(QLatin1String("id")))
            current = i;
    QCoro::Task<SearchableChoice> choosing = chooseInSearchableSheet(
        this, current, options, labelOf, Tx{"Choose Supplier", "ကုန်ပို့သူ ရွေးပါ"}, true, kRestockNoSupplier);
    const SearchableChoice choice = co_await std::move(choosing);
    // A save may have started while the sheet was open. The choice is then dropped, because the
    // values were already handed over and the field would show something that was not saved.
    if (!self || m_closing || m_saving)
        co_return;
    // A dismissed sheet matches neither branch, so the supplier and its flag stay as they were and
    // an "Other Supplier" link survives a look at the list.
    if (choice.kind == SearchableChoice::Kind::picked) {
        m_supplier = m_lists.suppliers[choice.value.toInt()];
        m_supplierTouched = true;
    } else if (choice.kind == SearchableChoice::Kind::cleared) {
        m_supplier.reset();
        m_supplierTouched = true;
    }
    refreshFields();
}

// Reads the current state without changing it. The two links follow their flags: for a row with
// supplier_id "7" that is not loaded, an untouched picker gives "7", clearing it gives none, and
// picking another gives that one's id.
RestockList::EditValues RestockItemDialog::values() const
{
    RestockList::EditValues v;
    // The name and note are trimmed and then passed through Zawgyi::normalise, so what is saved
    // can differ from the characters typed. A note that ends up empty becomes nullopt.
    v.name = Zawgyi::normalise(m_name->text().trimmed());
    v.qty = RestockList::qtyOf(m_qty->text());
    const QString note = Zawgyi::normalise(m_note->text().trimmed());
    v.note = note.isEmpty() ? std::nullopt : std::optional<QString>(note);
    // A link the member left alone stays as the row had it, loaded on this device or not.
    if (m_itemTouched)
        v.itemId = m_item ? RestockList::idOf(m_lists.items[*m_item].value(QLatin1String("id"))) : std::nullopt;
    else
        v.itemId = m_item ? RestockList::idOf(m_lists.items[*m_item].value(QLatin1String("id"))) : m_startItemId;
    // Category and sub-category are plain text on the row and could always be read in full, so
    // they need no remembered start value as the links do. An empty string is saved as none.
    v.category = m_category && !m_category->isEmpty() ? m_category : std::nullopt;
    v.subCategory = m_subCategory && !m_subCategory->isEmpty() ? m_subCategory : std::nullopt;
    if (m_supplierTouched)
        v.supplierId = m_supplier ? RestockList::idOf(m_supplier->value(QLatin1String("id"))) : std::nullopt;
    else
        v.supplierId = m_startSupplierId;
    return v;
}

// Built from values(), so a new line and an edit follow the same rules for trimming and links.
// Only the supplier changes form: a missing one becomes an explicit JSON null.
RestockLine RestockItemDialog::line() const
{
    const RestockList::EditValues v = values();
    RestockLine line;
    line.name = v.name;
    line.itemId = v.itemId;
    line.qty = v.qty;
    line.note = v.note;
    line.category = v.category;
    line.subCategory = v.subCategory;
    line.supplierId = v.supplierId ? QJsonValue(*v.supplierId) : QJsonValue(QJsonValue::Null);
    return line;
}

// The name is the only required field, and one made of spaces counts as missing. Saving is
// switched on before the signal goes out, so a second Enter finds m_saving set and a receiver that
// fails at once can switch it off again. Emitting first would leave the dialog locked in that
// case.
void RestockItemDialog::save()
{
    if (m_saving || m_closing)
        return;
    if (m_name->text().trimmed().isEmpty()) {
        TransientBar::show(this, Tx{"Please enter or pick an item name", "ပစ္စည်းအမည် ထည့်ပါ သို့မဟုတ် ရွေးချယ်ပါ"},
                           TransientBar::Kind::Failure);
        return;
    }
    setSaving(true);
    emit saveRequested();
}
