#pragma once

#include "ground/row.h"
#include "shop/stock/movement_filter.h"
#include "widgets/date_range_picker_dialog.h"
#include "widgets/list_page_loader.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <optional>

class CardListStack;
class CardListView;
class CountUpText;
class EmptyState;
class ListPageFrame;
class MovementHistoryModel;
class PageHeaderBar;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SearchableSelectField;

// The ledger view of the shop's stock: the movements of a range of days (at most the newest
// 20,000), narrowed by search, direction, reason, status, category and sub-category, with
// quantity and profit totals of what is shown. A card opens the movement's detail; its Reverse
// button reverses it on the backend (online only, never queued) and the list is read again. A
// sale line with returns has no Reverse button: its detail says why and sends the member to the
// return page.
// The page does not follow the sync engine: the list changes on a reload, a range choice or a
// reversal.
class MovementHistoryPage : public QWidget {
    Q_OBJECT
public:
    explicit MovementHistoryPage(bool isAdmin, QWidget* parent = nullptr);

    QCoro::Task<> init();
    QCoro::Task<> loadMeta();
    QCoro::Task<> loadRows();
    void setRange(const std::optional<DateRange>& range);
    void setToday();
    void setLast7Days();
    void setThisMonth();
    void setAllTime();
    QCoro::Task<> pickRange();
    QCoro::Task<> pickCategory();
    QCoro::Task<> pickSubCategory();
    void setDirection(const QString& value);
    void setReason(const QString& value);
    void setStatus(const QString& value);

    void showMovementDetail(const Row& row);
    // The quantity returned against the row's sale line (0 for any other row).
    double returnedQty(const Row& row) const;

    // The shown rows as a CSV through the share service, and as the A4 report through the PDF
    // share; a failure shows in the transient bar and leaves the page as it was.
    QCoro::Task<> exportCsv();
    QCoro::Task<> exportPdf();
    QCoro::Task<> reverseMovement(Row row);

    // The filtered rows, in order.
    Rows filteredRows() const;
    MovementTotals totals() const;
    // Label and name of the row's party, or none.
    std::optional<QPair<QString, QString>> party(const Row& row) const;
    QString rangeText() const;

    // The loaded rows, in order (rebuilt from the held entries).
    Rows rows() const;
    bool isLoading() const;
    bool isTruncated() const { return m_truncated; }
    std::optional<DateRange> range() const { return m_range; }
    const QSet<QString>& reversingIds() const { return m_reversingIds; }
    const MovementFilterState& filterState() const { return m_filter; }

    QLineEdit* searchInput() const { return m_search; }
    CardListView* list() const { return m_list; }
    MovementHistoryModel* model() const { return m_model; }
    QLabel* banner() const { return m_banner; }
    QToolButton* refreshButton() const;
    QToolButton* csvButton() const { return m_csv; }
    QToolButton* pdfButton() const { return m_pdf; }
    QPushButton* rangeButton() const { return m_rangeButton; }

signals:
    void loadFinished();
    void exportFinished();
    void reverseFinished();

private:
    void retranslate();
    // The colours of the theme now: run at construction and on every theme change.
    void recolour();
    void refilter();
    void showState();
    QCoro::Task<ListPageLoader::Apply> readRows();
    // After a load: the receipts of the returns whose sale is not yet known, so that their
    // notes name the receipt rather than the sale's id. The list shows first; notes follow.
    QCoro::Task<> nameReturnReceipts();

    bool m_isAdmin;
    QVector<MovementEntry> m_entries;
    bool m_truncated = false;
    std::optional<DateRange> m_range;
    QStringList m_categories;
    QStringList m_subCategories;
    QHash<QString, QString> m_customerNames;
    QHash<QString, QString> m_supplierNames;
    MovementFilterState m_filter;
    QSet<QString> m_reversingIds;
    ListPageLoader* m_loader;

    PageHeaderBar* m_header;
    QToolButton* m_csv;
    QToolButton* m_pdf;
    QLineEdit* m_search;
    QPushButton* m_rangeButton;
    QList<QPushButton*> m_quick;
    QComboBox* m_direction;
    QComboBox* m_reason;
    QComboBox* m_status;
    QLabel* m_directionLabel;
    QLabel* m_reasonLabel;
    QLabel* m_statusLabel;
    SearchableSelectField* m_categoryField;
    SearchableSelectField* m_subCategoryField;
    ListPageFrame* m_frame;
    QLabel* m_banner;
    QWidget* m_summary;
    QList<QWidget*> m_summaryCards;
    QList<QLabel*> m_summaryTitles;
    QList<CountUpText*> m_summaryValues;
    QWidget* m_profitCard;
    CardListStack* m_listStack;
    CardListView* m_list;
    MovementHistoryModel* m_model;
    EmptyState* m_empty;
};
