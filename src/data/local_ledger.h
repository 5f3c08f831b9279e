#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

class LocalDb;

// Sums over the local copy's stock movement ledger, worked out in one pass of SQL over the
// promoted columns and the quantity field, without decoding every movement's whole row.
class LocalLedger {
public:
    struct Sums {
        QHash<QString, double> qty;   // item id to pieces on hand: "in" adds, "out" takes away
        QHash<QString, double> sold;  // item id to pieces that went "out"
    };

    // Every movement with an item id counts; the direction is read in any letter case and any
    // other direction is ignored; the quantity is read leniently (text with grouping commas or
    // Myanmar digits counts as its number, anything unreadable as 0).
    static Sums stockSums(LocalDb& db);
    // The same sums over the movements of these items only, every one of them present (0 for
    // an item without movements).
    static Sums stockSumsOf(LocalDb& db, const QSet<QString>& itemIds);
    // The items the movements name; none when one of them is no longer there (a deleted row
    // names no item any more) and is not among dropped, the deleted ones whose items the caller
    // knows from the change that deleted them.
    static std::optional<QSet<QString>> itemsOfMovements(LocalDb& db, const QSet<QString>& movementIds,
                                                         const QSet<QString>& dropped = {});

    // Sums over the whole ledger so far (stockSums; tests and benches watch it).
    static int wholeSums();
};
