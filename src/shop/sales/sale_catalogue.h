#pragma once

#include "ground/row.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class StockBalances;

// The items the sale screen sells from, as one load gave them, with what the counter looks up on
// every keystroke and every scan built once per load: the lower-cased search key of each item and
// hash maps from id, barcode and pack barcode to the item's place. Holds no widgets; a new load
// makes a new catalogue.
class SaleCatalogue {
public:
    SaleCatalogue() = default;
    // items: rows as prepare() made them. soldQty: pieces sold by item id as text.
    explicit SaleCatalogue(Rows items, QHash<QString, double> soldQty = {});

    // The rows a load hands the screen: deleted items dropped, each with "current_qty" from
    // the balances (0 for an item without movements), sorted by name_mm in code-unit order (a
    // missing name as ""), ties kept in their read order.
    static Rows prepare(Rows fetched, const StockBalances& balances);
    // The rows sorted by name_mm as prepare sorts them.
    static Rows sortedByName(Rows rows);

    const Rows& items() const { return m_items; }
    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const Row& at(qsizetype index) const { return m_items.at(index); }
    const QHash<QString, double>& soldQty() const { return m_sold; }

    // The place of the first item whose id, as text, is id; -1 when there is none.
    int indexOfId(const QString& id) const;
    // The first item (in list order) whose barcode, as text and untrimmed, equals code exactly.
    int indexOfBarcode(const QString& code) const;
    // The first item with a pack whose pack barcode (trimmed) equals code exactly.
    int indexOfPackBarcode(const QString& code) const;

    // The places of the items that pass the search and the filters, in list order. The query is
    // trimmed and lower-cased and compared as typed (no Zawgyi conversion): it must be a
    // substring of the lower-cased name_mm, brand, category or sub_category. category "ALL" (or
    // empty) passes every category; an empty subcategory every sub-category; both compare
    // exactly, with case. A query that extends the last one (same filters) looks only at what the
    // last one kept when that is a small part of the list, so a search typed key by key narrows
    // rather than starts over.
    QList<int> filter(const QString& query, const QString& category, const QString& subcategory) const;

    // A sale just recorded, as pieces by item id: its items' stock goes down and their pieces sold
    // up by as much, so that what the counter adds before the next load counts it.
    void takeSold(const QHash<QString, double>& pieces);
    // The stock of these items as it stands now, pieces on hand and pieces sold by item id (read
    // again after a sale, or after the pull that brought the server's copy of one): the rows and
    // the best sellers follow; an item not listed is passed over.
    void updateStock(const QHash<QString, double>& qty, const QHash<QString, double>& sold);

    // The best sellers: items with pieces sold above 0, most sold first (ties in list order), at
    // most max of them.
    QList<int> frequent(int max = 8) const;

private:
    Rows m_items;
    QHash<QString, double> m_sold;
    // The pieces sold of each place's item, at the first place of its id (0 elsewhere): the best
    // sellers are picked in one pass over them, on the UI thread after every load, without a
    // look-up per item sold.
    QList<double> m_soldAt;
    QStringList m_keys;  // name_mm, brand, category, sub_category lower-cased, joined by \x1f
    // Every key in one text, each followed by \x1e, and where each key starts: a fresh search runs
    // one matcher over the whole text rather than one search per item.
    QString m_allKeys;
    QList<qsizetype> m_keyStarts;
    QStringList m_category;
    QStringList m_subcategory;
    QHash<QString, int> m_byId;
    QHash<QString, int> m_byBarcode;
    QHash<QString, int> m_byPackBarcode;
    struct LastFilter {
        QString query;
        QString category;
        QString subcategory;
        QList<int> result;
        bool valid = false;
    };
    mutable LastFilter m_last;
};
