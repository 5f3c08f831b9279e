#pragma once

#include <QString>

#include <optional>

// One member's totals in the staff report.
struct StaffReportRow {
    std::optional<QString> createdBy;  // none when the rows carried no created_by
    QString displayName;               // the first non-blank created_by_name met; empty without one
    int receipts = 0;
    double revenue = 0;
    double discounts = 0;
    std::optional<double> profit;  // only for the admin
    int returns = 0;
    double refunds = 0;
    // The receipts that still stand: those with a sale line that is not reversed (a receipt and
    // the lines of its checkout are written at the same moment). The revenue counts the same
    // lines, so the average receipt is taken over these.
    int standingReceipts = 0;

    // The revenue over the receipts that stand; 0 without one.
    double averageReceipt() const { return standingReceipts > 0 ? revenue / standingReceipts : 0.0; }

    // Rows without an id or without a name are shown as not recorded.
    bool isRecorded() const { return createdBy.has_value() && !displayName.isEmpty(); }
    bool operator==(const StaffReportRow&) const = default;
};
