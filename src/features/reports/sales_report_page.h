#pragma once

#include "data/load_generation.h"
#include "ground/row.h"
#include "shop/reports/sales_report_figures.h"
#include "shop/shifts/tender_total.h"
#include "widgets/date_range_picker_dialog.h"
#include "widgets/list_page_loader.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <QWidget>

class CardListStack;
class CardListView;
class CountUpText;
class EmptyState;
class ListPageFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SalesLineModel;
class SearchableSelectField;

// The shop's sold lines of a range of calendar days with their totals after returns: narrowed
// by category, sub-category and a search text, with the takings by payment tender and an A4 PDF
// of the same figures. Opens on today. Reads when opened and on the member's own actions
// (refresh or F5, the search text, the range, the filters); never follows data changes.
//
// Every change starts a full load at once, without waiting for an earlier one: only the newest
// load sets the lines, the figures, the tender totals and the loading flag.
class SalesReportPage : public QWidget {
    Q_OBJECT
public:
    explicit SalesReportPage(bool isAdmin, QWidget* parent = nullptr);
    ~SalesReportPage() override;

    QCoro::Task<> init();
    QCoro::Task<> loadMeta();
    QCoro::Task<> loadSales();
    void setRange(const DateRange& range);
    void setToday();
    void setLast7Days();
    void setThisMonth();
    QCoro::Task<> pickRange();
    QCoro::Task<> pickCategory();
    QCoro::Task<> pickSubCategory();
    QCoro::Task<> exportPdf();
    QString rangeText() const;

    bool isAdmin() const { return m_isAdmin; }
    bool isLoading() const;
    DateRange range() const { return m_range; }
    const SalesReportFilter& filter() const { return m_filter; }
    const SalesReportFigures& figures() const { return m_figures; }
    const QList<TenderTotal>& tenders() const { return m_tenders; }
    const QStringList& categories() const { return m_categories; }
    const QStringList& subCategories() const { return m_subCategories; }

    QLineEdit* searchField() const { return m_search; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* pdfButton() const { return m_pdf; }
    QPushButton* rangeButton() const { return m_rangeButton; }
    SearchableSelectField* categoryField() const { return m_categoryField; }
    SearchableSelectField* subCategoryField() const { return m_subCategoryField; }
    CardListView* list() const { return m_list; }
    SalesLineModel* lineModel() const { return m_model; }
    EmptyState* emptyState() const { return m_empty; }
    QWidget* tenderSection() const { return m_tenderSection; }
    QWidget* profitCard() const { return m_profitCard; }
    QLabel* returnsNote() const { return m_returnsNote; }
    // The summary values: quantity, revenue, profit, transactions.
    const QList<CountUpText*>& summaryValues() const { return m_values; }

signals:
    void backRequested();
    void loadFinished();
    void metaLoaded();
    void pdfExported();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void restyle();
    void showState();
    void showFigures();
    void rebuildTenders();
    void showReturnsNote();
    QCoro::Task<ListPageLoader::Apply> readSales();
    QCoro::Task<> reloadSubCategories();

    bool m_isAdmin;
    bool m_started = false;
    bool m_exporting = false;
    DateRange m_range;
    SalesReportFilter m_filter;
    SalesReportFigures m_figures;
    QList<TenderTotal> m_tenders;
    QStringList m_categories;
    QStringList m_subCategories;
    ListPageLoader* m_loader = nullptr;
    LoadGeneration m_subLoads;

    QLabel* m_title = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_pdf = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_rangeButton = nullptr;
    SearchableSelectField* m_categoryField = nullptr;
    SearchableSelectField* m_subCategoryField = nullptr;
    QList<QPushButton*> m_quick;
    ListPageFrame* m_frame = nullptr;
    QList<QWidget*> m_summaryCards;
    QList<QLabel*> m_summaryTitles;
    QList<CountUpText*> m_values;
    QWidget* m_profitCard = nullptr;
    QLabel* m_returnsNote = nullptr;
    QWidget* m_tenderSection = nullptr;
    QLabel* m_tenderHeading = nullptr;
    QVBoxLayout* m_tenderRows = nullptr;
    QLabel* m_historyHeading = nullptr;
    CardListStack* m_listStack = nullptr;
    CardListView* m_list = nullptr;
    SalesLineModel* m_model = nullptr;
    EmptyState* m_empty = nullptr;
};
