#pragma once

#include "data/outbox_op.h"
#include "l10n/tx.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVector>

// The queued writes of the offline and sync page as one list for CardListView: the refused ones
// under the heading "Needs your attention" (with its explanation), then the waiting ones under
// "Waiting to sync", each group in queue order. A heading is an entry of its own, drawn by
// SyncWritesDelegate and not selectable; a write is a card built on demand from its op (caption,
// time, failed attempts, last error; "Retry" and "Discard" on a refused one), so a queue of tens
// of thousands costs a few numbers per write and no widget.
class SyncWritesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Section { none, failed, waiting };
    enum Role {
        SectionRole = Qt::UserRole + 500,  // int(Section) of a heading; Section::none for a write
        ExplanationRole,                   // the text under a heading, or empty
        OpIdRole,                          // a write's op id
    };
    // The keys of a refused write's row buttons (CardListView::buttonClicked).
    static inline const QString kRetry = QStringLiteral("retry");
    static inline const QString kDiscard = QStringLiteral("discard");

    // The last error as a write's card words it: "No internet connection" for a connection
    // failure (warning colour), otherwise the error text itself (danger colour).
    struct ErrorLine {
        QString text;
        bool network = false;
    };
    static ErrorLine errorLine(const QString& lastError);

    using QAbstractListModel::QAbstractListModel;

    // Takes the writes as the outbox listed them. An unchanged list changes nothing (a sync that
    // ends with the queue as it was keeps the view where it stood); writes that changed in place
    // (attempts, error, status kept) are told row by row; anything else resets the list.
    void setWrites(const QList<OutboxOp>& writes);
    const QList<OutboxOp>& writes() const { return m_writes; }
    int failedCount() const { return m_failed; }
    int waitingCount() const { return int(m_writes.size()) - m_failed; }

    // The write a row shows, or nullptr for a heading.
    const OutboxOp* writeAt(int row) const;
    // The row of the write with that op id, or -1.
    int rowOfId(const QString& opId) const;
    // The texts (language) or colours (theme) changed: every row is measured and drawn again,
    // the rows themselves stay.
    void restyle();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // A row: the index of its write in m_writes, or a heading (kFailedHeading, kWaitingHeading).
    static constexpr int kFailedHeading = -1;
    static constexpr int kWaitingHeading = -2;
    QVariant writeData(int write, int role) const;
    static Tx failedNoteOf(const QList<OutboxOp>& writes);
    // The last error line of a write that has one, as its card shows it.
    QString shownError(int write) const;
    bool networkError(int write) const;

    QList<OutboxOp> m_writes;
    QVector<int> m_rows;
    int m_failed = 0;
    // The explanation under "Needs your attention", from the reasons the refused writes share.
    Tx m_failedNote;
    // Per write: 0 not yet known, 1 its last error is a connection failure, 2 it is not. Known on
    // first use: the test reads the error text, which a long queue need not do for every write.
    mutable QVector<qint8> m_network;
};
