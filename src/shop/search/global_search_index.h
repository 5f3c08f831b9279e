#pragma once

#include "ground/row.h"

#include <QList>
#include <QString>
#include <QStringList>

// The rows global search looks through, with their search keys made once per load: for each
// row its searched fields, each lower-cased, joined into one text by a separator no typed query
// holds. Items are searched by name, brand, barcode, category, sub-category and note; customers
// by name and phone; receipts by number and customer name.
class GlobalSearchIndex {
public:
    enum class Kind { items, customers, receipts };

    static constexpr int kShownPerSection = 20;

    // The matches of one section: the first rows (at most kShownPerSection) in the order read,
    // and how many matched in all.
    struct Section {
        QList<qsizetype> shown;
        qsizetype found = 0;

        qsizetype hidden() const { return found - shown.size(); }
    };

    // Keeps the rows as read: items and customers without the soft-deleted ones, in id order;
    // receipts newest first (as ReceiptRows reads them).
    void setItems(const Rows& rows);
    void setCustomers(const Rows& rows);
    void setReceipts(const Rows& rows);

    const Rows& rows(Kind kind) const { return m_rows[int(kind)]; }

    // The matches of a query (trimmed and lower-cased by the caller; empty matches nothing).
    Section match(Kind kind, const QString& query) const;

    // The typed text as the index holds its keys: trimmed, Zawgyi typing read as Unicode (stored
    // names were converted when written), lower-cased.
    static QString queryOf(const QString& text);
    // Rows not soft-deleted (is_deleted true, or the text "true"), sorted by id.
    static Rows liveById(const Rows& rows);

private:
    void keep(Kind kind, const Rows& rows, const QStringList& fields);

    Rows m_rows[3];
    QStringList m_keys[3];
};
