#pragma once

#include "core/rules/staff_access.h"
#include "ground/row.h"
#include "shop/dashboard/dashboard_stats.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class CountUpText;
class DashboardLoad;
class DashboardTapCard;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class SkeletonDashboard;

// The Dashboard tab: what the shell's DashboardLoad holds, shown. While loading the placeholder;
// when every load so far failed "Failed to load dashboard" with "Retry"; otherwise, top to
// bottom: the sync pill, the metric cards (4 columns wider than 650, else 2), the 7-day revenue
// bars, the profit line (to those who may see cost prices), the two growth cards, the best
// sellers of the chosen period, the top customers, the dead stock and the low-stock card.
class DashboardView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openLowStock;
        std::function<void()> openSupplierCredit;
        std::function<void(const Row& customer)> openCustomer;  // a row with "id" and "name"
        std::function<StaffAccess()> shellAccess;               // the access the shell holds
        std::function<bool()> canSeeCost;                       // the role service's cost-price rule
    };

    DashboardView(DashboardLoad* load, Actions actions, QWidget* parent = nullptr);

    // What is shown now: "loading", "failed" or "figures".
    QString mode() const;
    // The labels of the metric cards shown, in order.
    QStringList metricLabels() const;
    // What each shown metric counts ("after returns", ...), empty where it is no sales figure.
    QStringList metricBases() const;
    QList<CountUpText*> metricValues() const;
    bool showsProfitChart() const;
    QString pillText() const;
    QWidget* figures() const;
    QPushButton* retryButton() const { return m_retry; }
    QList<QPushButton*> periodButtons() const { return m_periodButtons; }
    QList<DashboardTapCard*> customerRows() const;
    DashboardTapCard* lowStockCard() const { return m_lowStockCard; }
    DashboardTapCard* metricCard(int index) const;
    int metricColumns() const { return m_columns; }
    QScrollArea* scrollArea() const { return m_scroll; }

    // "+12.5%", "0.0%", "-3.2%".
    static QString growthText(double growth);
    // Success above 0, warning at 0, danger below.
    static QColor growthColor(double growth);
    // "07/10 - 08/09": the period's first and last day; empty when it starts on the 1st.
    static QString cycleRangeText(const FiscalPeriod& period);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Metric {
        DashboardTapCard* card = nullptr;
        QLabel* icon = nullptr;
        QLabel* badge = nullptr;
        QLabel* label = nullptr;
        CountUpText* value = nullptr;
        QLabel* basis = nullptr;
        double shownValue = 0;
        QString shownLabel;
        bool money = false;
        bool counted = false;
    };

    void refresh();
    void rebuildFigures(const DashboardStats& stats);
    void updateMetrics(const DashboardStats& stats);
    void placeMetrics();
    void rebuildRanking();
    void updatePill();
    void retranslate();
    void clearLayout(QVBoxLayout* layout);
    QLabel* heading(const QString& text) const;
    QWidget* insightCard(const QString& title, double now, double before, double growth, bool monthIcon,
                         const QString& caption);
    QWidget* emptyCard(const QString& text) const;

    DashboardLoad* m_load;
    Actions m_actions;
    QStackedLayout* m_stack;
    SkeletonDashboard* m_skeleton;
    QWidget* m_failure;
    QLabel* m_failureText;
    QPushButton* m_retry;
    QScrollArea* m_scroll;
    QWidget* m_content;
    // The pill.
    QWidget* m_pill;
    QLabel* m_pillIcon;
    QLabel* m_pillText;
    QProgressBar* m_pillBar;
    QLabel* m_pillPercent;
    // The metric cards.
    QWidget* m_metricHost;
    QGridLayout* m_metricGrid;
    QList<Metric> m_metrics;
    int m_columns = 4;
    bool m_metricsPlaced = false;
    // The sections rebuilt with the figures.
    QVBoxLayout* m_charts;
    QVBoxLayout* m_insights;
    QLabel* m_bestHeading;
    QList<QPushButton*> m_periodButtons;
    QVBoxLayout* m_ranking;
    QLabel* m_customersHeading;
    QVBoxLayout* m_customers;
    QLabel* m_deadHeading;
    QVBoxLayout* m_dead;
    DashboardTapCard* m_lowStockCard;
    QLabel* m_lowStockTitle;
    QLabel* m_lowStockCount;
    QLabel* m_lowStockIcon;
    QLabel* m_lowStockArrow;
    QLabel* m_analyticsHeading;

    std::optional<DashboardStats> m_shown;
    QString m_shownPeriod;
    bool m_showedCost = false;
};
