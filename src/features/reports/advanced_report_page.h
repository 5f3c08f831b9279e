#pragma once

#include "ground/row.h"
#include "data/load_generation.h"
#include "shop/reports/advanced_report_figures.h"
#include "shop/reports/report_service.h"
#include "widgets/pushed_page_frame.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include <optional>

class AdvancedReportRowModel;
class CardListView;
class QFrame;
class ChoiceChip;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;
class SearchableSelectField;
class SkeletonDashboard;
class _AdvancedReportChart;

// The advanced report: the sales of a chosen range of days (optionally of one category and
// sub-category) after returns, with revenue, quantity and, for the admin, profit and margin;
// this fiscal month against the last; a daily chart; the five best sellers and top customers;
// and the item breakdown per day and item, searchable and sortable. Exports the breakdown as an
// A4 PDF and as CSV. Reads when opened and on the member's own actions; when loads overlap, only
// the newest one sets the figures.
class AdvancedReportPage : public PushedPageFrame {
    Q_OBJECT
public:
    using ItemSort = AdvancedReportFigures::ItemSort;
    using DailyPoint = AdvancedReportFigures::DailyPoint;
    using BestSeller = AdvancedReportFigures::BestSeller;
    using TopCustomer = AdvancedReportFigures::TopCustomer;

    explicit AdvancedReportPage(QWidget* parent = nullptr);
    ~AdvancedReportPage() override;

    // Reloads every figure of the range, the filter and the two fiscal periods.
    QCoro::Task<> load();
    // The category and sub-category choices.
    QCoro::Task<> loadMeta();
    // The quick ranges; each starts a load without waiting for it.
    void setToday();
    void setLast7Days();
    void setThisMonth();
    // Sets the range and starts a load without waiting for it.
    void setRange(const QDateTime& from, const QDateTime& to);
    QCoro::Task<> pickDate(bool from);
    QCoro::Task<> pickCategory();
    QCoro::Task<> pickSubCategory();
    // What the two pickers do once a choice is made: set the filter (a new category clears the
    // sub-category and loads its sub-categories), then load.
    QCoro::Task<> applyCategory(QString category);
    QCoro::Task<> applySubCategory(std::optional<QString> sub);
    void setSort(ItemSort sort);

    // The exports of what is loaded now: all rows, whatever the search and the sort.
    QCoro::Task<> exportCsv();
    QCoro::Task<> exportPdf();

    // ---- state, for the exports and the tests ----
    bool isAdmin() const;
    bool isLoading() const { return m_loading; }
    bool filterActive() const;
    QString filterLabel() const;
    QDateTime from() const { return m_from; }
    QDateTime to() const { return m_to; }
    QString category() const { return m_category; }
    std::optional<QString> subCategory() const { return m_subCategory; }
    QStringList categories() const { return m_categories; }
    QStringList subCategories() const { return m_subCategories; }
    ItemSort sort() const { return m_sort; }
    const Rows& rows() const { return m_rows; }
    QVector<int> visibleRows() const { return m_visible; }
    const QList<BestSeller>& bestSellers() const { return m_bestSellers; }
    const QList<TopCustomer>& topCustomers() const { return m_topCustomers; }
    const QList<DailyPoint>& dailyPoints() const { return m_dailyPoints; }
    double revenue() const { return m_revenue; }
    double profit() const { return m_profit; }
    double qty() const { return m_qty; }
    double periodRevenue() const { return m_periodRevenue; }
    double periodProfit() const { return m_periodProfit; }
    double previousRevenue() const { return m_previousRevenue; }
    double previousProfit() const { return m_previousProfit; }

    // ---- widgets, for the tests ----
    QLineEdit* searchBox() const { return m_search; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* csvButton() const { return m_csv; }
    QToolButton* pdfButton() const { return m_pdf; }
    QPushButton* fromBox() const { return m_fromBox; }
    QPushButton* toBox() const { return m_toBox; }
    QList<ChoiceChip*> rangeChips() const { return m_rangeChips; }
    QList<ChoiceChip*> sortChips() const { return m_sortChips; }
    CardListView* itemList() const { return m_list; }
    AdvancedReportRowModel* itemModel() const { return m_model; }
    _AdvancedReportChart* chart() const;
    QWidget* figures() const { return m_figures; }
    QLabel* closingLine() const { return m_closing; }

signals:
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate();
    void showState();
    void rebuildFigures();
    void recomputeDerived();
    void recomputeVisible();
    void updateClosingLine();
    void updateRangeTexts();
    void fitList();
    void launchLoad();

    ReportService m_service;
    LoadGeneration m_loads;
    LoadGeneration m_subLoads;
    bool m_started = false;

    QDateTime m_from;
    QDateTime m_to;
    QStringList m_categories;
    QStringList m_subCategories;
    QString m_category = QStringLiteral("ALL");
    std::optional<QString> m_subCategory;
    ItemSort m_sort = ItemSort::revenueDesc;
    Rows m_rows;
    QVector<AdvancedReportFigures::RowKeys> m_keys;
    QVector<int> m_visible;
    QList<TopCustomer> m_topCustomers;
    QList<BestSeller> m_bestSellers;
    QList<DailyPoint> m_dailyPoints;
    bool m_loading = false;
    bool m_loadedOnce = false;
    double m_revenue = 0, m_profit = 0, m_qty = 0;
    double m_periodRevenue = 0, m_periodProfit = 0;
    double m_previousRevenue = 0, m_previousProfit = 0;

    QToolButton* m_refresh = nullptr;
    QToolButton* m_csv = nullptr;
    QToolButton* m_pdf = nullptr;
    QStackedWidget* m_stack = nullptr;
    SkeletonDashboard* m_skeleton = nullptr;
    QWidget* m_report = nullptr;
    QPushButton* m_fromBox = nullptr;
    QPushButton* m_toBox = nullptr;
    QList<ChoiceChip*> m_rangeChips;
    SearchableSelectField* m_categoryField = nullptr;
    SearchableSelectField* m_subCategoryField = nullptr;
    QWidget* m_figures = nullptr;
    QVBoxLayout* m_figuresLayout = nullptr;
    QFrame* m_chartCard = nullptr;
    QLabel* m_chartTitle = nullptr;
    QLabel* m_chartNote = nullptr;
    QLabel* m_noChart = nullptr;
    _AdvancedReportChart* m_chart = nullptr;
    QLabel* m_breakdownTitle = nullptr;
    QLabel* m_breakdownNote = nullptr;
    QLineEdit* m_search = nullptr;
    QTimer* m_searchDebounce = nullptr;
    QList<ChoiceChip*> m_sortChips;
    QLabel* m_closing = nullptr;
    CardListView* m_list = nullptr;
    AdvancedReportRowModel* m_model = nullptr;
};
