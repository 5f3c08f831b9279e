#pragma once

#include "ground/row.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

class ReportDocument;

// The movement history's two exports of the rows it shows, built without widgets: the CSV
// (15 columns for the admin, 13 for staff) and the A4 report with its band, summary boxes and
// table ("Page n/N" on every page). Cost and profit are the admin's only.
class MovementExport {
public:
    MovementExport() = delete;

    struct Input {
        Rows rows;            // the shown rows, newest first
        QStringList parties;  // the party name of each row, empty when it has none
        QHash<QString, QString> receiptBySale;  // a return's sale movement id -> receipt number
        bool isAdmin = false;
        QString shopName;
        QString rangeText;                          // "All Time" or "yyyy-MM-dd ~ yyyy-MM-dd"
        QString direction = QStringLiteral("ALL");  // filter codes
        QString reason = QStringLiteral("ALL");
        QString category = QStringLiteral("ALL");
        QDateTime printedAt = QDateTime::currentDateTime();
    };

    static QStringList csvHeader(bool isAdmin);
    static QByteArray csv(const Input& input);
    static ReportDocument document(const Input& input);
    static QByteArray pdf(const Input& input);

    static QString csvFileName(const QDateTime& at);
    static QString pdfFileName(const QDateTime& at);

    // "Yes" when is_reversed is true (or its text is "true"), else "No".
    static QString reversedText(const Row& row);
};
