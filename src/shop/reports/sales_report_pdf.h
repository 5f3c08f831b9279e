#pragma once

#include "ground/row.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What the sales report's PDF shows: the listed lines in their order, the totals as the screen
// shows them (after returns), the range and filters, the shop's name and the member's role.
struct SalesReportPdfInput {
    Rows lines;
    qint64 revenue = 0;
    qint64 profit = 0;
    double quantity = 0;
    // What the returns of the range took back from the lines' revenue and profit; when either is
    // not 0 the report shows the lines' totals before returns and the returns beside the totals.
    qint64 revenueReturned = 0;
    qint64 profitReturned = 0;
    QString rangeText;
    QString category;                   // "ALL" for every category
    std::optional<QString> subCategory; // none (or empty) for every sub-category
    bool isAdmin = false;
    QString shopName;
    QDateTime printedAt;
};

// The sales report as an A4 portrait PDF (English; the title and the names as Myanmar text
// pictures): a header band, the summary boxes, the five best sellers with their bars and the
// table of lines, over as many pages as it needs, "Page n/N" at the foot of each.
class SalesReportPdf {
public:
    SalesReportPdf() = delete;

    static inline const QString kFileName = QStringLiteral("varnhedge_sales_report.pdf");
    static constexpr int kBestSellers = 5;

    // One best seller: the item name (lines of the same name join), its quantity and revenue.
    struct BestSeller {
        QString name;
        double quantity = 0;
        double revenue = 0;
    };
    // The lines grouped by name, largest quantity first (ties in the order first met), at most five.
    static QList<BestSeller> bestSellers(const Rows& lines);
    // A bar's filled weight out of 1000: quantity / scale * 1000, within 30 and 1000, rounded;
    // 30 when the scale is not above 0.
    static int barWeight(double quantity, double scale);

    // The font the document is set in; a file that cannot be loaded fails the export.
    static QString fontAsset();
    static void setFontAsset(const QString& path);

    // The PDF bytes. Throws when the font cannot be loaded or the document cannot be written.
    static QByteArray build(const SalesReportPdfInput& input);
};
