#pragma once

#include "ground/row.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

class ReportDocument;

// The return and refund report: an A4 document of the return screen's returns (never narrowed
// by the history page's search), with the window, the category filter and the refund total.
class ReturnReport {
public:
    ReturnReport() = delete;

    struct Input {
        QString shopName;
        Rows returns;                  // newest first
        QHash<QString, Row> itemsById; // id text -> item row
        QDate start;
        QDate end;
        std::optional<QString> filterLabel;  // category (and sub-category), none without a filter
        QDateTime printedAt = QDateTime::currentDateTime();
    };

    static ReportDocument document(const Input& input);
    static QByteArray pdf(const Input& input);
    static QString fileName(const QDateTime& at);
};
