#pragma once

#include "ground/row.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

class ReportDocument;

// The expense report: an A4 document of the expenses the book shows (after its search and
// category filter), their category totals and their total, under the book's date range.
class ExpenseReport {
public:
    ExpenseReport() = delete;

    struct Input {
        QString shopName;
        Rows rows;                                   // in the book's order
        QList<QPair<QString, qint64>> categoryTotals;  // in the book's order
        QDate start;
        QDate end;
        qint64 total = 0;
    };

    static ReportDocument document(const Input& input);
    static QByteArray pdf(const Input& input);
    static QString fileName(const QDateTime& at);
};
