#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <vector>

template <typename T>
class QPromise;

// The backup document's text, written in member order while its twelve tables are read at once
// (tables by their index in BackupDocument::tableKeys()). The table whose turn it is writes each
// page answer into the text as it arrives and lets go of it; a table further on keeps at most
// kHeldPages answers and then waits for its turn. So beside the text only a few pages are held,
// whatever the sizes of the tables. Rows keep the members and the order the backend gave them.
//
// The item rows carry their purchase price only when it is data: while every item row so far has
// a null purchase_price the pages are kept back, and when the whole table is like that (a cost
// masked from this member) the key is left out of every item row.
class BackupExportStream {
public:
    static constexpr int kHeldPages = 2;
    static constexpr int kHeadRoom = 512;

    BackupExportStream();
    BackupExportStream(const BackupExportStream&) = delete;
    BackupExportStream& operator=(const BackupExportStream&) = delete;

    // One page answer of a table; answers its number of rows (0 ends the table's read, as does
    // any page once the export has failed). A page that is not an array of row objects throws.
    qsizetype addPage(int table, QByteArray page);
    // Whether the table may read its next page now; when not, await turn(table) first.
    bool mayRead(int table) const;
    // Completes once the table's turn has come.
    QCoro::Task<> turn(int table);
    // The table was read whole.
    void finish(int table);
    // The table's read failed: it stands as an empty array. A required table's failure fails the
    // export (take() throws it); another table's name joins skipped().
    void fail(int table, std::exception_ptr failure);

    // The backend names of the optional tables whose read failed, in the order the failures came.
    QStringList skipped() const { return m_skipped; }
    // Once every table has ended: lead followed by the document with exportedAt, or the first
    // required table's failure thrown. The head goes into room kept free before the tables, so
    // the text is not copied to put it first.
    QByteArray take(const QString& exportedAt, const QByteArray& lead = {});

private:
    struct Table {
        QString key;
        QList<QByteArray> held;
        bool ended = false;
        std::shared_ptr<QPromise<void>> turn;
    };

    void write(const QByteArray& page, bool dropCost);
    void writeRow(const QByteArray& row);
    void advance();
    void openSection();
    void closeSection();

    QByteArray m_out;
    qsizetype m_sectionStart = 0;
    qsizetype m_sectionRows = 0;
    std::vector<Table> m_tables;
    int m_front = 0;
    bool m_costUndecided = true;
    QStringList m_skipped;
    std::exception_ptr m_failure;
};
