#pragma once

#include "core/rules/custom_field_def.h"
#include "ground/row.h"
#include "l10n/tx.h"
#include "shop/catalogue/item_form_result.h"
#include "shop/catalogue/item_form_rules.h"

#include <QCoroTask>
#include <QFrame>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CustomFieldInput;
class ModalOverlay;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QScrollArea;
class SearchableSelectField;

// The modal form in which a member adds an item or edits one: name, brand, barcode (typed or
// scanned), category, sub-category, supplier, prices with a live wholesale preview, the opening
// stock (adding only), alert quantity, unit, the pack block, expiry date, the custom fields of the
// shop's business type, note and photo. It writes nothing: Save closes it with the checked
// input; a failed check shows its message and keeps everything typed. A click outside does not
// close it; Esc and Cancel close it without a result.
class ItemFormDialog : public QFrame {
    Q_OBJECT
public:
    struct Options {
        std::optional<Row> item;  // the item to edit; none adds one
        QStringList categories;
        Rows suppliers;  // {id, name}, in the order given
        QHash<QString, QString> supplierNames;
        int defaultAlertQty = 5;
        std::optional<QString> initialCategory;
        std::optional<QString> initialSubCategory;
        bool canSeeCost = false;  // the member may see cost prices
        QList<CustomFieldDef> customDefs;
        double shopWholesalePercent = 10;
    };
    // Where a picked photo comes from: a file path, or empty when nothing was picked. The system
    // file dialog unless a test sets its own.
    using ImagePicker = std::function<QString(QWidget* parent)>;
    static void setImagePicker(ImagePicker picker);
    // Asks for a photo file as the form does (the Stock tab's photo change uses it too).
    static QString pickImage(QWidget* parent);

    ItemFormDialog(Options options, std::function<void(const ItemFormResult&)> onSaved, std::function<void()> onCancel);

    bool isEdit() const { return m_options.item.has_value(); }
    bool showBuyPrice() const { return !isEdit() || m_options.canSeeCost; }
    // The form's input as it stands.
    ItemFormRules::Fields fields() const;
    // Runs the checks; closes with the result when they pass.
    void submit();

    QLineEdit* field(const QString& name) const;
    QPlainTextEdit* noteEdit() const { return m_note; }
    SearchableSelectField* categoryField() const { return m_category; }
    SearchableSelectField* subCategoryField() const { return m_subCategory; }
    SearchableSelectField* supplierField() const { return m_supplier; }
    QLabel* previewLabel() const { return m_preview; }
    QLabel* previewDefaultLabel() const { return m_previewDefault; }
    QPushButton* photoButton() const { return m_photo; }
    QPushButton* submitButton() const { return m_submit; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* expiryButton() const { return m_expiry; }
    CustomFieldInput* customInput(const QString& key) const { return m_customInputs.value(key); }
    QScrollArea* scrollArea() const { return m_scroll; }

    // Choices as the pickers would make them (tests and the pickers share these).
    void chooseCategory(const QString& name);
    void chooseSubCategory(const std::optional<QString>& name);
    void chooseSupplier(const QJsonValue& id);
    void chooseExpiry(const std::optional<QDate>& date);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* addLine(const char* name, const Tx& label, bool numeric, const Tx& hint = {});
    void retranslate();
    void refreshChoices();
    void refreshPreview();
    QCoro::Task<> pickCategory();
    QCoro::Task<> pickSubCategory();
    QCoro::Task<> pickSupplier();
    QCoro::Task<> pickExpiry();
    QCoro::Task<> scanBarcode();
    void pickPhoto();

    Options m_options;
    std::function<void(const ItemFormResult&)> m_onSaved;
    std::function<void()> m_onCancel;
    std::optional<QString> m_categoryValue;
    std::optional<QString> m_subCategoryValue;
    QJsonValue m_supplierId = QJsonValue(QJsonValue::Null);
    std::optional<QDate> m_expiryDate;
    std::optional<QString> m_pickedPhoto;
    QJsonObject m_customValues;
    QHash<QString, QLineEdit*> m_lines;
    QHash<QString, QLineEdit*> m_customLines;
    QHash<QString, CustomFieldInput*> m_customInputs;
    QList<QPair<QLabel*, Tx>> m_fieldCaptions;  // labels shown above their fields

    QLabel* m_title = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPlainTextEdit* m_note = nullptr;
    SearchableSelectField* m_category = nullptr;
    SearchableSelectField* m_subCategory = nullptr;
    SearchableSelectField* m_supplier = nullptr;
    QLabel* m_preview = nullptr;
    QLabel* m_previewDefault = nullptr;
    QLabel* m_packHeading = nullptr;
    QLabel* m_packHelp = nullptr;
    QLabel* m_customHeading = nullptr;
    QLabel* m_expiryLabel = nullptr;
    QPushButton* m_expiry = nullptr;
    QToolButton* m_expiryClear = nullptr;
    QToolButton* m_scan = nullptr;
    QPushButton* m_photo = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submit = nullptr;
};

// Opens the form over the window of context; the result, or none when cancelled.
QCoro::Task<std::optional<ItemFormResult>> showItemFormDialog(QWidget* context, ItemFormDialog::Options options);
