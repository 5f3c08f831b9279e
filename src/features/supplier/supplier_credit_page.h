#pragma once

#include "ground/row.h"
#include "widgets/floating_add_button.h"
#include "widgets/list_page_loader.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class CardListModel;
class CardListStack;
class CardListView;
class EmptyState;
class FilterChipRow;
class ListPageFrame;
class ModalOverlay;
class PageHeaderBar;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SupplierFormDialog;

// The suppliers' credit book: every supplier with what the shop owes it, found by search, a
// debt filter and a sort. From a card a member records a purchase on credit or a payment (both
// through the offline writes, so they work offline), edits or deletes the supplier (a supplier
// still owed money is deleted after a warning), or opens its detail page. The page reads when
// it opens, on refresh and after its own writes.
class SupplierCreditPage : public QWidget {
    Q_OBJECT
public:
    explicit SupplierCreditPage(bool isAdmin, QWidget* parent = nullptr);

    QCoro::Task<> loadSuppliers();
    Rows filtered() const;
    void setFilter(const QString& filter);
    void setSort(const QString& sort);
    void clearFilters();
    QCoro::Task<> openSupplier(Row supplier);
    QCoro::Task<> deleteSupplier(Row supplier);
    QCoro::Task<> updateDebt(Row supplier, bool isAdd);
    // Opens the supplier form (a new supplier without a row); answers it.
    SupplierFormDialog* addOrEditSupplier(const std::optional<Row>& supplier = std::nullopt);

    const Rows& suppliers() const { return m_suppliers; }
    bool isLoading() const;
    QLineEdit* searchInput() const { return m_search; }
    FilterChipRow* filterTools() const { return m_tools; }
    CardListView* list() const { return m_list; }
    CardListModel* model() const { return m_model; }
    QPushButton* addButton() const { return m_add; }
    EmptyState* emptyState() const { return m_empty; }

signals:
    void loadFinished();
    void writeFinished();

private:
    QCoro::Task<> saveSupplier(QPointer<ModalOverlay> overlay, QPointer<SupplierFormDialog> dialog, std::optional<Row> supplier);
    void retranslate();
    void refresh();
    QCoro::Task<ListPageLoader::Apply> readSuppliers();

    bool m_isAdmin;
    Rows m_suppliers;
    Rows m_shown;
    QString m_filter = QStringLiteral("ALL");
    QString m_sort = QStringLiteral("NAME_ASC");
    ListPageLoader* m_loader;

    PageHeaderBar* m_header;
    ListPageFrame* m_frame;
    QLineEdit* m_search;
    FilterChipRow* m_tools;
    CardListStack* m_listStack;
    CardListView* m_list;
    CardListModel* m_model;
    EmptyState* m_empty;
    FloatingAddButton* m_add;
};
