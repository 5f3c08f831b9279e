#pragma once

#include "ground/row.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVector>

#include <optional>

// One movement of the history with what the filters and the cards read of it, taken once per
// load (lower-cased search keys included) so that a keystroke only compares.
struct MovementEntry {
    // The whole row as compact JSON: 20,000 rows held as objects cost several times more, and
    // only the cards on screen, a detail, a reversal or an export read the row itself.
    QByteArray json;
    Row row() const;
    QString id;
    QString name;  // the item's name_mm, empty when missing
    QString category;
    QString subCategory;
    QString direction;
    QString reason;
    QString note;
    QString searchKeys;  // name, category, sub-category, reason code and note, lower case, joined by \n
    bool reversed = false;
    bool opposite = false;  // added by a reversal (reversed_of set)
    double returnedQty = 0;  // a sale line's pieces taken back through returns
    double qty = 0;
    double profit = 0;  // as stored: the totals add first and round once
    bool isIn() const { return direction == QLatin1String("IN"); }
};

// The filters of the history: search text, direction, reason, status, category, sub-category.
struct MovementFilterState {
    QString query;
    QString direction = QStringLiteral("ALL");
    QString reason = QStringLiteral("ALL");
    QString status = QStringLiteral("ALL");
    QString category = QStringLiteral("ALL");
    std::optional<QString> subCategory;
};

struct MovementTotals {
    double inQty = 0;
    double outQty = 0;
    double profit = 0;  // the exact sum; shown as money, so rounded once
    double net() const { return inQty - outQty; }
};

class MovementFilter {
public:
    // With a pool, texts many rows repeat (the item's name and categories, direction, reason,
    // search keys) are held once for all the entries made with it.
    static MovementEntry entryOf(const Row& row, QSet<QString>* pool = nullptr);
    // The positions of the entries that pass, in their order.
    static QVector<int> apply(const QVector<MovementEntry>& entries, const MovementFilterState& state);
    // Sums over the shown entries: reversed rows and the rows reversals added count alike.
    static MovementTotals totals(const QVector<MovementEntry>& entries, const QVector<int>& shown);
    // "SALE", "PURCHASE" and "ADJUSTMENT" as their Myanmar labels (in both languages); any other
    // value unchanged.
    static QString reasonLabel(const QString& reason);
    // Whether a row's unit price and amount tell what the shop paid: a purchase (stock in or
    // opening stock, reason "PURCHASE" in any case) and the reversal of one. Whoever may not
    // see cost prices sees these blank, on screen and in every export.
    static bool carriesCost(const Row& row);
    // The unit price a row shows: its unit_price; for a purchase written without one (or with
    // 0, as stock received used to be), the unit buy price it carries as cost_price.
    static QJsonValue unitPriceOf(const Row& row);
    // Whether a reason marks the stock a customer's return put back (reason "RETURN" in any
    // case). Such a row is never reversed: the return is more than its stock (its record, its
    // refund, the customer's debt), which a reversal of the movement would leave as they are.
    static bool isReturn(const QString& reason);
};
