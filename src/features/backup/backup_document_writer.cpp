/*
 * Produces the document's indented JSON in pieces, as a state machine going from head through the
 * tables and the skipped list to done. m_stage, m_table and m_row hold the place between calls, so
 * each next() goes on where the last one stopped.
 */
#include "features/backup/backup_document_writer.h"

#include "features/backup/backup_json_text.h"

BackupDocumentWriter::BackupDocumentWriter(const BackupDocument& document) : m_doc(document) {}

BackupDocumentWriter BackupDocumentWriter::consuming(BackupDocument& document)
{
    // m_doc and m_consumed then refer to the same document, so what is emptied through one is seen
    // through the other.
    BackupDocumentWriter writer(document);
    writer.m_consumed = &document;
    return writer;
}

QByteArray BackupDocumentWriter::next(qsizetype chunkBytes)
{
    QByteArray out;
    // The size is checked only between steps, so a piece can exceed chunkBytes by the last step.
    // chunkBytes must be above zero, or nothing is written and the stage does not advance.
    while (m_stage != Stage::done && out.size() < chunkBytes) {
        switch (m_stage) {
        case Stage::head:
            out += "{\n  \"exported_at\": " + BackupJsonText::quoted(m_doc.exportedAt) + ",\n  \"app\": "
                   + BackupJsonText::quoted(BackupDocument::kApp) + ",\n  \"version\": "
                   + QByteArray::number(BackupDocument::kVersion);
            m_stage = m_doc.tables.isEmpty() ? Stage::skipped : Stage::tables;
            break;
        // One row per step. A table of two rows takes two: the first writes the key, "[" and row
        // 0, the second writes row 1 and the closing bracket. An empty table is opened and closed
        // in a single step.
        case Stage::tables: {
            const BackupTableRows& table = m_doc.tables[m_table];
            if (m_row == 0) {
                out += ",\n  " + BackupJsonText::quoted(table.key) + ": [";
                if (table.rows.isEmpty())
                    out += ']';
            }
            if (m_row < table.rows.size()) {
                out += m_row == 0 ? "\n    " : ",\n    ";
                BackupJsonText::appendIndented(out, table.rows[m_row], 2);
                // The row is blanked rather than removed, because m_row and rows.size() must go on
                // counting the same list until the table ends.
                if (m_consumed)
                    m_consumed->tables[m_table].rows[m_row] = QByteArray();
                ++m_row;
                if (m_row < table.rows.size())
                    break;
                out += "\n  ]";
            }
            if (m_consumed)
                m_consumed->tables[m_table].rows.clear();
            m_row = 0;
            if (++m_table >= m_doc.tables.size())
                m_stage = Stage::skipped;
            break;
        }
        case Stage::skipped:
            out += ",\n  \"skipped\": [";
            for (qsizetype i = 0; i < m_doc.skipped.size(); ++i)
                out += (i == 0 ? "\n    " : ",\n    ") + BackupJsonText::quoted(m_doc.skipped[i]);
            out += m_doc.skipped.isEmpty() ? "]" : "\n  ]";
            out += "\n}";
            m_stage = Stage::done;
            break;
        case Stage::done:
            break;
        }
    }
    return out;
}
