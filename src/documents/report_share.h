#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>


class QWidget;

// How a report leaves the app: a PDF is written into the app's own temporary folder under its
// file name and offered through the share service (save a copy where the user says); a CSV goes
// to the share service as in-memory data with its name and type "text/csv".
//
//   const QString name = QStringLiteral("movement_history_") + ReportShare::stamp() + ".csv";
//   co_await ReportShare::shareCsv(this, csv.toUtf8(), name);
//   co_await ReportShare::sharePdf(this, doc.toPdf(),
//                                  "customer_profile_" + ReportShare::namePart(name) + ".pdf");
class ReportShare {
public:
    ReportShare() = delete;

    // The local time as "yyyyMMdd_HHmm" (two exports in one minute share a name).
    static QString stamp(const QDateTime& at = QDateTime::currentDateTime());
    // A party's name inside a file name: characters a file name cannot safely hold become "_",
    // letters of any script with their marks, digits, "-", "_" and spaces stay; "-" when blank.
    static QString namePart(const QString& name);

    // Both answer the path the user saved to, or an empty text when the user cancelled; they
    // throw when the file cannot be written or shared. fileName must be a plain file name.
    static QCoro::Task<QString> sharePdf(QWidget* context, QByteArray pdf, QString fileName);
    static QCoro::Task<QString> shareCsv(QWidget* context, QByteArray csv, QString fileName);

    // Where sharePdf writes fileName: always directly inside the app's temporary folder.
    static QString tempPathFor(const QString& fileName);
};
