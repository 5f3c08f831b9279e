#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The backup document (version 3): its tables and how its times are written. The document is a
// JSON object with exported_at, app, version, the twelve tables as arrays of the backend's rows
// and skipped, in that order, laid out with two spaces per level, "[]" for an empty table and no
// line break after the closing brace (BackupExportStream writes it).
class BackupDocument {
public:
    static inline const QString kApp = QStringLiteral("Tolvane");
    static constexpr int kVersion = 3;
    // The document keys of the twelve tables, in member order; the first five are required.
    static const QStringList& tableKeys();
    static constexpr int kRequiredCount = 5;
    // The backend table a document key is written back to ("movements" -> "stock_movements").
    static QString tableOf(const QString& documentKey);

    // The local time as exported_at writes it: milliseconds, and microseconds when not zero.
    static QString timeText(const QDateTime& local, int microsOfMilli = 0);
};
