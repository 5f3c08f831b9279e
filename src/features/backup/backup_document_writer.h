#pragma once

#include "features/backup/backup_document.h"

#include <QByteArray>

// Writes a backup document's text piece by piece (a few rows at a time), so that an archive
// entry can be filled without the whole text in memory a second time.
class BackupDocumentWriter {
public:
    // The document must outlive the writer.
    explicit BackupDocumentWriter(const BackupDocument& document);
    // Lets go of each row of the document once it has been written, so that the text grows as
    // the rows go (the document keeps its tables, emptied).
    static BackupDocumentWriter consuming(BackupDocument& document);

    // The next piece of text, at most about chunkBytes long unless one row is longer; empty once
    // the whole document has been given.
    QByteArray next(qsizetype chunkBytes = 64 * 1024);
    bool atEnd() const { return m_stage == Stage::done; }

private:
    enum class Stage { head, tables, skipped, done };
    const BackupDocument& m_doc;
    BackupDocument* m_consumed = nullptr;
    Stage m_stage = Stage::head;
    int m_table = 0;
    qsizetype m_row = 0;
};
