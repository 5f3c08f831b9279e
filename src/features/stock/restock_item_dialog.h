#pragma once

#include "data/restock_line.h"
#include "ground/row.h"
#include "shop/stock/restock_list.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class BusyButton;
class ModalOverlay;
class QLabel;
class QLineEdit;
class QPushButton;
class SearchableSelectField;

// The add or edit dialog of one restock line: an item taken from the catalogue (which fills the
// name, category, sub-category and supplier), or a typed name; category, sub-category and
// supplier chosen from lists; a quantity and a note. It writes nothing itself: Save (or Enter)
// asks through saveRequested once the name is there, and the page writes, then closes it or, on
// failure, clears saving so the member can try again.
//
// Editing a row whose item or supplier this device has not loaded keeps that link unless the
// member uses that picker: the field shows no item, or "Other Supplier", and saving changes
// nothing of it.
class RestockItemDialog : public QFrame {
    Q_OBJECT
public:
    struct Lists {
        Rows items;         // loaded, not deleted, with current_qty, sorted by name_mm
        Rows suppliers;     // loaded, not deleted, in load order
        QStringList categories;
    };
    using SubcategoryLoader = std::function<QCoro::Task<QStringList>(QString category)>;

    // Opens over the window of context (a blurred dialog; a click outside closes it like Cancel).
    static RestockItemDialog* open(QWidget* context, std::optional<Row> existing, Lists lists,
                                   SubcategoryLoader loadSubcategories);

    bool isEdit() const { return m_existing.has_value(); }
    const std::optional<Row>& existing() const { return m_existing; }
    bool isSaving() const { return m_saving; }
    void setSaving(bool saving);
    // Closes the dialog (once).
    void close();
    ModalOverlay* overlay() const { return m_overlay; }

    // The values to write: the edit's, or the new line's.
    RestockList::EditValues values() const;
    RestockLine line() const;

    QCoro::Task<> pickItem();
    QCoro::Task<> pickCategory();
    QCoro::Task<> pickSubCategory();
    QCoro::Task<> pickSupplier();
    // Checks the name and asks for the write.
    void save();

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* qtyField() const { return m_qty; }
    QLineEdit* noteField() const { return m_note; }
    SearchableSelectField* itemField() const { return m_itemField; }
    SearchableSelectField* categoryField() const { return m_categoryField; }
    SearchableSelectField* subCategoryField() const { return m_subCategoryField; }
    SearchableSelectField* supplierField() const { return m_supplierField; }
    BusyButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void saveRequested();
    // When the dialog starts closing, by any way.
    void closed();

private:
    RestockItemDialog(ModalOverlay& overlay, std::optional<Row> existing, Lists lists, SubcategoryLoader loader);
    void retranslate();
    void refreshFields();
    void fillFromItem(const Row& item);
    std::optional<Row> supplierById(const std::optional<QString>& id) const;

    ModalOverlay* m_overlay;
    std::optional<Row> m_existing;
    Lists m_lists;
    SubcategoryLoader m_loadSubcategories;

    std::optional<int> m_item;  // index into m_lists.items
    std::optional<QString> m_startItemId;
    bool m_itemTouched = false;
    std::optional<QString> m_category;
    std::optional<QString> m_subCategory;
    std::optional<QString> m_startSupplierId;
    std::optional<Row> m_supplier;
    bool m_supplierTouched = false;
    bool m_saving = false;
    bool m_closing = false;

    QLabel* m_title;
    SearchableSelectField* m_itemField;
    QLineEdit* m_name;
    SearchableSelectField* m_categoryField;
    SearchableSelectField* m_subCategoryField;
    SearchableSelectField* m_supplierField;
    QLineEdit* m_qty;
    QLineEdit* m_note;
    QPushButton* m_cancel;
    BusyButton* m_save;
};
