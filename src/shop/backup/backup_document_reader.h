#pragma once

#include "ground/row.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// A backup document's text checked and taken apart in one pass, without decoding it whole: the
// text is walked once and every row is checked as it shows (BackupRowCheck), so a document of
// the wrong shape, a row of the wrong types, a row too large for any real row or a table past
// its ceiling is refused at once, at the cost of that one row. What stays is the text and where
// each row lies in it; rows are decoded again when they are written.
//
// The document must be a JSON object; a table key holds an array of objects or null (an empty
// table), and the document must say it is a Tolvane backup (app "Tolvane", version 1 to 3).
// Every failure is an AppFailure in the user's words, thrown before anything was written.
class BackupDocumentReader {
public:
    static constexpr qsizetype kMaxRowBytes = 4LL * 1024 * 1024;
    static constexpr int kMaxDepth = 64;

    // shopId: the shop being restored; every row must be one of its rows.
    BackupDocumentReader(QByteArray text, const QString& shopId);

    // The rows under a document key ("movements" for the stock movements).
    qsizetype rowCount(const QString& key) const;
    Row row(const QString& key, qsizetype index) const;
    Rows rows(const QString& key) const;

    // The raw text of the member name of a JSON object's text; empty when there is none or the
    // text is no object. Walks the text with the same bounds.
    static QByteArray memberText(const QByteArray& objectText, const QByteArray& name);

    static QString notBackupMessage();

private:
    struct Span {
        qsizetype from = 0;
        qsizetype size = 0;
    };
    QByteArray m_text;
    QHash<QString, QList<Span>> m_rows;
};
