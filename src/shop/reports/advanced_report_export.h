#pragma once

#include "ground/row.h"
#include "shop/reports/advanced_report_figures.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The advanced report's two exports of what is loaded: the item sales detail as an A4 PDF and
// the item breakdown as CSV. Both take every row, whatever the search and the sort on screen.
class AdvancedReportExport {
public:
    // What the PDF shows.
    struct PdfInput {
        QString shopName;
        QDateTime from;
        QDateTime to;
        bool filterActive = false;
        QString filterLabel;
        QDateTime generatedAt;
        bool admin = false;
        double revenue = 0, profit = 0, qty = 0;
        QList<AdvancedReportFigures::BestSeller> bestSellers;
        QList<AdvancedReportFigures::TopCustomer> topCustomers;
        Rows rows;
    };

    // UTF-8 without a byte-order mark, LF line ends: "Day,Item,Category,Sub Category,Qty,Revenue"
    // (",Profit" for the admin), then one line per row in load order. Texts are quoted with
    // inner quotes doubled and the spreadsheet formula guard; numbers are bare, always with a
    // point (2.0, 1500.0).
    static QByteArray csv(const Rows& rows, bool admin);
    // The PDF bytes: the title block, the ranked sections and the item table sorted by day and
    // then name, a running header from page 2 and "Page n / N" on every page.
    static QByteArray pdf(const PdfInput& input);
    // The rows as the PDF lists them: by day, then name (missing values as empty text).
    static Rows pdfOrder(const Rows& rows);
    // The filled share of a ranked line's bar, out of 1000: round(value / max * 1000) clamped to
    // 30..1000; 30 when max <= 0.
    static int barWeight(double value, double max);

    // "advanced_report_yyyyMMdd_HHmm.csv" and "varnhedge_item_detail_report_yyyyMMdd_HHmm.pdf".
    static QString csvFileName(const QDateTime& now);
    static QString pdfFileName(const QDateTime& now);
};
