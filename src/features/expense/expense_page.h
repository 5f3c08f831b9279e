#pragma once

#include "ground/row.h"
#include "widgets/date_range_picker_dialog.h"
#include "widgets/floating_add_button.h"
#include "widgets/list_page_loader.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>

class CardListModel;
class CardListStack;
class CardListView;
class EmptyState;
class ExpenseDialog;
class FlowLayout;
class ListPageFrame;
class ModalOverlay;
class PageHeaderBar;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The expense book: the expenses of a range of days (from the start of the shop's month to the
// moment the page opened) with their total, count and totals by category; search, a category
// filter and five sort orders. A new expense goes through the offline writes (queued offline);
// an edit and a delete go straight to the backend, online only, and the local copy follows them.
// A row still made on this device has no server row yet, so it offers neither edit nor delete.
// The page reads when it opens and when asked; it follows no notifier.
class ExpensePage : public QWidget {
    Q_OBJECT
public:
    explicit ExpensePage(QWidget* parent = nullptr);

    QCoro::Task<> loadExpenses();
    QCoro::Task<> pickDateRange();
    void setRange(const DateRange& range);
    void setCategoryFilter(const QString& category);
    void setSort(const QString& sort);
    void clearFilters();
    // Opens the add dialog (no row) or the edit dialog; answers it, or nothing when refused.
    ExpenseDialog* openExpenseDialog(const std::optional<Row>& expense = std::nullopt);
    QCoro::Task<> deleteExpense(Row expense);
    // The shown expenses, their category totals and total under the range, as the A4 report
    // through the PDF share. The button stays enabled meanwhile (two presses make two reports);
    // a failure shows in the bar and the page stays as it was.
    QCoro::Task<> exportPdf();

    Rows filtered() const;
    QStringList categories() const;
    const Rows& rows() const { return m_rows; }
    DateRange range() const { return m_range; }
    bool isLoading() const;
    // True while the row's id is device-made and not yet known to the server.
    static bool isQueued(const Row& row);

    QLineEdit* searchInput() const { return m_search; }
    CardListView* list() const { return m_list; }
    CardListModel* model() const { return m_model; }
    QPushButton* addButton() const { return m_add; }
    QToolButton* pdfButton() const { return m_pdf; }
    QLabel* totalLabel() const { return m_total; }
    QLabel* countLabel() const { return m_count; }

signals:
    void loadFinished();
    void saveFinished();
    void deleteFinished();
    void exportFinished();

private:
    QCoro::Task<> saveExpense(QPointer<ModalOverlay> overlay, QPointer<ExpenseDialog> dialog, std::optional<Row> expense);
    void retranslate();
    void refresh();
    QCoro::Task<ListPageLoader::Apply> readExpenses();

    DateRange m_range;
    Rows m_rows;
    Rows m_shown;
    QString m_category = QStringLiteral("ALL");
    QString m_sort = QStringLiteral("DATE_DESC");
    ListPageLoader* m_loader;

    PageHeaderBar* m_header;
    QToolButton* m_pdf;
    ListPageFrame* m_frame;
    QLabel* m_totalCaption;
    QLabel* m_total;
    QLabel* m_countCaption;
    QLabel* m_count;
    QLineEdit* m_search;
    QComboBox* m_categoryChoice;
    QComboBox* m_sortChoice;
    QPushButton* m_rangeButton;
    QPushButton* m_clear;
    QLabel* m_summaryHeading;
    QWidget* m_summaryHost;
    FlowLayout* m_summary;
    QLabel* m_listHeading;
    CardListStack* m_listStack;
    CardListView* m_list;
    CardListModel* m_model;
    EmptyState* m_empty;
    FloatingAddButton* m_add;
};
