#pragma once

#include "features/returns/return_window_reader.h"
#include "ground/row.h"
#include "widgets/card_row.h"
#include "widgets/date_range_picker_dialog.h"
#include "widgets/list_page_loader.h"
#include "widgets/scan_target.h"

#include <QCoroTask>
#include <QHash>
#include <QStringList>
#include <QWidget>

#include <optional>

class CardListModel;
class CardListStack;
class CardListView;
class EmptyState;
class ListPageFrame;
class LoadErrorPanel;
class PageHeaderBar;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class SearchableSelectField;

// Returns and refunds: for a window of days (from the start of the shop's month to today at
// first), the sale lines that can still be returned, searchable and filtered by payment,
// category and sub-category, with a Return button each; and the window's returns with their
// refund total and the five newest. A return goes straight to the backend (online only, never
// queued) and the window is read again. The page reads when it opens, when asked, and again
// when the device's copy of its tables changes (a sale, a return or an item written here or
// brought by a sync).
class ReturnRefundPage : public QWidget, public ScanTarget {
    Q_OBJECT
public:
    explicit ReturnRefundPage(QWidget* parent = nullptr);

    // Reads the window. With placeholder false (a reload the member did not ask for) the lists
    // shown stay until the new ones replace them.
    QCoro::Task<> load(bool placeholder = true);
    QCoro::Task<> loadMeta();
    QCoro::Task<> pickRange();
    QCoro::Task<> pickCategory();
    QCoro::Task<> pickSubCategory();
    void setRange(const DateRange& range);
    void setPaymentFilter(const QString& value);
    void setCategoryFilter(const QString& category, const std::optional<QString>& subCategory = std::nullopt);

    // ScanTarget: a code scanned on this page or in its dialogs becomes the search.
    QWidget* scanPage() override;
    void takeScan(const QString& code) override;

    QCoro::Task<> showReturnDialog(Row sale);
    // The window's shown returns on a page of their own, and their A4 report (the history page's
    // PDF button runs the same). A report failure shows in the bar; the page stays as it was.
    QCoro::Task<> openHistory();
    QCoro::Task<> exportPdf();
    // cashBack: what of the refund of a credit sale is cash to hand back beyond the debt; the
    // success message names it.
    QCoro::Task<> processReturn(Row sale, QString note, qint64 qty, double refund, double cashBack = 0);

    double returnedQtyFor(const QString& saleId) const { return m_window.returnedBySale.value(saleId, 0); }
    Rows filteredSales() const;
    Rows filteredReturns() const;
    qint64 totalRefund() const;
    // The refunds summed in whole kyat; MoneyOutOfRange for one that whole kyat cannot hold.
    static qint64 refundSum(const Rows& returns);
    bool filterActive() const;
    std::optional<QString> filterLabel() const;

    const ReturnWindow& returnWindow() const { return m_window; }
    DateRange range() const { return m_range; }
    bool isLoading() const;
    bool isProcessing() const { return m_processing; }
    const std::optional<QString>& error() const { return m_error; }

    QLineEdit* searchInput() const { return m_search; }
    CardListView* salesList() const { return m_salesList; }
    CardListModel* salesModel() const { return m_salesModel; }
    CardListModel* returnsModel() const { return m_returnsModel; }
    LoadErrorPanel* errorPanel() const { return m_errorPanel; }
    QStackedWidget* stack() const;
    QLabel* salesHeading() const { return m_salesHeading; }
    QComboBox* paymentChoice() const { return m_payment; }
    QToolButton* pdfButton() const { return m_pdf; }
    QPushButton* historyCard() const { return m_historyCard; }

signals:
    void loadFinished();
    void exportFinished();
    void returnFinished();

private:
    bool matchesCategory(const Row& item) const;
    Row itemOf(const Row& sale) const;
    void retranslate();
    void refresh();
    CardRow saleCard(const Row& sale) const;
    QCoro::Task<ListPageLoader::Apply> readWindow();

    bool m_processing = false;
    bool m_metaLoading = false;
    std::optional<QString> m_error;
    DateRange m_range;
    ReturnWindow m_window;
    QStringList m_saleKeys;  // lower-cased search text per sale, built once per load
    QString m_paymentFilter = QStringLiteral("ALL");
    QString m_categoryFilter = QStringLiteral("ALL");
    std::optional<QString> m_subCategoryFilter;
    QStringList m_categories;
    QStringList m_subCategories;
    Rows m_shownSales;
    ListPageLoader* m_loader;

    PageHeaderBar* m_header;
    QToolButton* m_pdf;
    ListPageFrame* m_frame;
    LoadErrorPanel* m_errorPanel;
    QPushButton* m_historyCard;
    QPushButton* m_refundCard;
    QLineEdit* m_search;
    SearchableSelectField* m_categoryField;
    SearchableSelectField* m_subCategoryField;
    QPushButton* m_rangeButton;
    QComboBox* m_payment;
    QLabel* m_salesHeading;
    CardListStack* m_salesStack;
    CardListView* m_salesList;
    CardListModel* m_salesModel;
    EmptyState* m_salesEmpty;
    QLabel* m_returnsHeading;
    CardListStack* m_returnsStack;
    CardListView* m_returnsList;
    CardListModel* m_returnsModel;
    EmptyState* m_returnsEmpty;
};
