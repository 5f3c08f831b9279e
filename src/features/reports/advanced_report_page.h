#pragma once

#include "features/reports/advanced_report_state.h"
#include "ground/row.h"
#include "shop/reports/advanced_report_figures.h"
#include "shop/reports/report_service.h"
#include "widgets/pushed_page_frame.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QVector>

#include <optional>

class AdvancedReportBreakdownPane;
class AdvancedReportFiguresPane;
class AdvancedReportFilterBar;
class AdvancedReportRowModel;
class CardListView;
class ChoiceChip;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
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
    bool isLoading() const { return m_state.isLoading(); }
    bool filterActive() const { return m_state.filterActive(); }
    QString filterLabel() const { return m_state.filterLabel(); }
    QDateTime from() const { return m_state.from(); }
    QDateTime to() const { return m_state.to(); }
    QString category() const { return m_state.category(); }
    std::optional<QString> subCategory() const { return m_state.subCategory(); }
    QStringList categories() const { return m_state.categories(); }
    QStringList subCategories() const { return m_state.subCategories(); }
    ItemSort sort() const { return m_state.sort(); }
    const Rows& rows() const { return m_state.rows(); }
    QVector<int> visibleRows() const { return m_state.visibleRows(); }
    const QList<BestSeller>& bestSellers() const { return m_state.bestSellers(); }
    const QList<TopCustomer>& topCustomers() const { return m_state.topCustomers(); }
    const QList<DailyPoint>& dailyPoints() const { return m_state.dailyPoints(); }
    double revenue() const { return m_state.revenue(); }
    double profit() const { return m_state.profit(); }
    double qty() const { return m_state.qty(); }
    double periodRevenue() const { return m_state.periodRevenue(); }
    double periodProfit() const { return m_state.periodProfit(); }
    double previousRevenue() const { return m_state.previousRevenue(); }
    double previousProfit() const { return m_state.previousProfit(); }

    // ---- widgets, for the tests ----
    QLineEdit* searchBox() const;
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* csvButton() const { return m_csv; }
    QToolButton* pdfButton() const { return m_pdf; }
    QPushButton* fromBox() const;
    QPushButton* toBox() const;
    QList<ChoiceChip*> rangeChips() const;
    QList<ChoiceChip*> sortChips() const;
    CardListView* itemList() const;
    AdvancedReportRowModel* itemModel() const;
    _AdvancedReportChart* chart() const;
    QWidget* figures() const;
    QLabel* closingLine() const;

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
    AdvancedReportState m_state;
    bool m_started = false;

    QToolButton* m_refresh = nullptr;
    QToolButton* m_csv = nullptr;
    QToolButton* m_pdf = nullptr;
    QStackedWidget* m_stack = nullptr;
    SkeletonDashboard* m_skeleton = nullptr;
    QWidget* m_report = nullptr;
    AdvancedReportFilterBar* m_filterBar = nullptr;
    AdvancedReportFiguresPane* m_figures = nullptr;
    AdvancedReportBreakdownPane* m_breakdown = nullptr;
};
