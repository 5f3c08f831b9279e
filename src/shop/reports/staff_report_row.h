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

    // Rows without an id or without a name are shown as not recorded.
    bool isRecorded() const { return createdBy.has_value() && !displayName.isEmpty(); }
    bool operator==(const StaffReportRow&) const = default;
};
