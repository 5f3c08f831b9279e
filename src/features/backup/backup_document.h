#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The rows of one table of a backup, each as the compact JSON text the backend answered, so that
// its members stay in the backend's order.
struct BackupTableRows {
    QString key;  // the document key ("items", "movements", ...)
    QList<QByteArray> rows;
};

// The backup document (version 3) as exported: its members in the format's order. text() is the
// document as it is written to a file: two spaces per level, "[]" for an empty table, no line
// break after the closing brace; BackupDocumentWriter gives the same text piece by piece.
class BackupDocument {
public:
    static inline const QString kApp = QStringLiteral("Tolvane");
    static constexpr int kVersion = 3;
    // The document keys of the twelve tables, in member order; the first five are required.
    static const QStringList& tableKeys();
    static constexpr int kRequiredCount = 5;
    // The backend table a document key is written back to ("movements" -> "stock_movements").
    static QString tableOf(const QString& documentKey);

    QString exportedAt;
    QList<BackupTableRows> tables;
    QStringList skipped;

    // The rows under a document key; empty for a key the document lacks.
    QList<QByteArray> rowsOf(const QString& key) const;
    QByteArray text() const;
    // The same text appended to out, letting go of each row once written (the tables are left
    // empty), so the text and the rows are not held whole side by side.
    void takeTextInto(QByteArray& out);
    // The local time as exported_at writes it: milliseconds, and microseconds when not zero.
    static QString timeText(const QDateTime& local, int microsOfMilli = 0);
};
