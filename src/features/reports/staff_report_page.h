#pragma once

#include "data/load_generation.h"
#include "shop/reports/staff_report_row.h"
#include "shop/reports/staff_report_service.h"
#include "widgets/admin_page_frame.h"

#include <QCoroTask>
#include <QDate>
#include <QList>

class EmptyState;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SkeletonListPage;

// What each member sold in a range of calendar days: revenue, receipts, average receipt,
// discounts, returns and refunds, and for the admin the profit. Opens on today and the seven
// days before it. Reads when opened and on the member's own actions.
class StaffReportPage : public AdminPageFrame {
    Q_OBJECT
public:
    explicit StaffReportPage(QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> pickDate(bool from);
    // Sets the days and starts a load without waiting for it.
    void setRange(QDate from, QDate to);
    void setToday();
    void setLast7Days();
    void setThisMonth();
    double totalRevenue() const;

    QDate fromDay() const { return m_from; }
    QDate toDay() const { return m_to; }
    bool isLoading() const { return m_loading; }
    const QList<StaffReportRow>& rows() const { return m_rows; }
    QWidget* cardAt(int index) const;
    EmptyState* emptyState() const { return m_empty; }
    QPushButton* fromButton() const { return m_fromButton; }
    QPushButton* toButton() const { return m_toButton; }

signals:
    void loadFinished();

protected:
    void startLoads() override;
    void dropLoads() override;

private:
    void retranslate();
    // The colours of the theme now: run at construction and on every theme change.
    void recolour();
    void rebuild();
    QWidget* staffCard(const StaffReportRow& row, int index);

    StaffReportService m_service;
    QDate m_from;
    QDate m_to;
    bool m_loading = true;
    QList<StaffReportRow> m_rows;
    LoadGeneration m_loads;

    SkeletonListPage* m_skeleton = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_cards = nullptr;
    EmptyState* m_empty = nullptr;
    QFrame* m_rangeCard = nullptr;
    QPushButton* m_fromButton = nullptr;
    QPushButton* m_toButton = nullptr;
    QPushButton* m_today = nullptr;
    QPushButton* m_last7 = nullptr;
    QPushButton* m_month = nullptr;
    QToolButton* m_refresh = nullptr;
};
