#pragma once

#include "core/rules/custom_field_def.h"
#include "ground/row.h"
#include "l10n/tx.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// What an item's card shows, worked out from its row: the stock status and its colour, the
// stock, pack and category lines, the sell pill, the expiry pill, and the unfolded part's
// price, supplier, profit, note and custom-field lines. Pure: the card delegate and the
// unfolded panel only lay these out.
class StockItemCard {
public:
    enum class Status { ok, low, out };

    static double qty(const Row& item);
    // The row's alert_qty, or the shop default when it has none.
    static double alertLevel(const Row& item, int defaultAlertQty);
    static Status status(const Row& item, int defaultAlertQty);
    static Tx statusText(Status status);
    static QColor qtyColor(Status status);

    // Whole calendar days from today (the device's, when none is given) to expiry_date; none when
    // empty or unreadable. Today is read only for an item with a date: reading the clock's day
    // costs a look at the time zone file, once per card of a list laid out whole.
    static std::optional<qint64> daysToExpiry(const Row& item, std::optional<QDate> today = std::nullopt);
    // "Expired" / "N d left" when the days are known and at most 30; none otherwise.
    static std::optional<Tx> expiryPill(const Row& item, std::optional<QDate> today = std::nullopt);

    static QString title(const Row& item);
    // "Stock: " and the quantity with its unit.
    static Tx stockLine(const Row& item);
    // Only for a pack item holding at least one full pack: the stock in packs and pieces.
    static std::optional<Tx> packLine(const Row& item);
    // "Category: " and the category, with " • Sub: " and the sub-category when it has one.
    static Tx categoryLine(const Row& item);
    // The card's lines under the name, each label beside its value: the stock, then its packs
    // right under it, then the category.
    static QList<Tx> subtitleLines(const Row& item);
    static Tx sellPill(const Row& item);
    static QString brand(const Row& item);  // upper case, empty when blank

    // Unfolded part.
    static Tx buyText(const Row& item);
    static Tx sellText(const Row& item);
    static std::optional<Tx> supplierText(const Row& item, const QHash<QString, QString>& supplierNames);
    static Tx profitText(const Row& item);
    static std::optional<Tx> noteText(const Row& item);
    // "label: value" per definition with a value that is not blank, in definition order.
    static QStringList customLines(const Row& item, const QList<CustomFieldDef>& defs);
};
