#pragma once

#include "data/load_generation.h"
#include "ground/row.h"
#include "shop/reports/advanced_report_export.h"
#include "shop/reports/advanced_report_figures.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// What the advanced report shows, apart from its widgets: the range of days, the category and
// sub-category filter and their choices, the breakdown's order, the figures of the newest load
// with what follows from them (best sellers, daily points, the rows the search lets through),
// the busy state and the generations of the loads and of the sub-category reads.
class AdvancedReportState {
public:
    using ItemSort = AdvancedReportFigures::ItemSort;
    using DailyPoint = AdvancedReportFigures::DailyPoint;
    using BestSeller = AdvancedReportFigures::BestSeller;
    using TopCustomer = AdvancedReportFigures::TopCustomer;

    // The line under the breakdown's search: its text, and whether it stands alone as a card
    // (nothing to list) or is a small count above the list.
    struct ClosingLine {
        QString text;
        bool card = false;
    };

    // The same time of day seven calendar days ago, up to now.
    AdvancedReportState();

    QDateTime from() const { return m_from; }
    QDateTime to() const { return m_to; }
    void setRange(const QDateTime& from, const QDateTime& to);
    // A day picked for one end of the range; the other end moves along when it would pass it.
    void pickDay(bool from, QDate day);

    // "ALL" when no category is chosen.
    QString category() const { return m_category; }
    std::optional<QString> subCategory() const { return m_subCategory; }
    // A new category clears the sub-category.
    void setCategory(const QString& category);
    void setSubCategory(std::optional<QString> sub);
    bool filterActive() const;
    QString filterLabel() const;
    QStringList categories() const { return m_categories; }
    QStringList subCategories() const { return m_subCategories; }
    void setCategories(const QStringList& names) { m_categories = names; }
    void setSubCategories(const QStringList& names) { m_subCategories = names; }

    ItemSort sort() const { return m_sort; }
    void setSort(ItemSort sort) { m_sort = sort; }

    LoadGeneration& loads() { return m_loads; }
    LoadGeneration& subLoads() { return m_subLoads; }
    bool isLoading() const { return m_loading; }
    // The skeleton stands in for the report while a load runs and until one has ended.
    bool showsSkeleton() const { return m_loading || !m_loadedOnce; }
    void startLoad() { m_loading = true; }
    // A failed load keeps the earlier figures.
    void loadFailed();
    void setLoaded(AdvancedReportFigures::Loaded loaded);

    // The best sellers, the daily points and the breakdown's keys from the rows, then the rows
    // the search lets through.
    void recomputeDerived(const QString& search);
    // The rows the search lets through, in the order of the sort.
    void recomputeVisible(const QString& search);
    ClosingLine closingLine(const QString& search) const;

    // What the PDF of what is loaded shows.
    AdvancedReportExport::PdfInput pdfInput(const QString& shopName, const QDateTime& generatedAt, bool admin) const;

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

private:
    LoadGeneration m_loads;
    LoadGeneration m_subLoads;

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
};
