#pragma once

#include "data/restock_line.h"
#include "ground/row.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class StockBalances;

// The restock list's rules without widgets: which rows each filter shows, the supplier groups,
// the low-stock lines to add, and the patch an edit makes.
class RestockList {
public:
    RestockList() = delete;

    enum class Filter { pending, done, all };

    // One supplier group: the supplier id (none for the rows without one), the loaded supplier's
    // name (none when no loaded supplier has the id), and the rows in load order.
    struct Group {
        std::optional<QString> id;
        std::optional<QString> name;
        Rows rows;
    };

    // The text of a value, none when missing, null or empty.
    static std::optional<QString> idOf(const QJsonValue& value);
    static QString nameOf(const Row& row);  // "-" when missing

    static Rows filtered(const Rows& rows, Filter filter);
    static Rows unavailableRows(const Rows& filtered);
    static Rows availableRows(const Rows& filtered);
    static int doneCount(const Rows& rows);
    // The name of the first loaded supplier with the id ("" when it has none), none when no
    // loaded supplier has it.
    static std::optional<QString> supplierNameOf(const Rows& suppliers, const QString& id);
    // The available rows by supplier: named groups by lower-cased name, then the unmatched ids
    // each on its own, then the rows without a supplier.
    static QList<Group> groups(const Rows& available, const Rows& suppliers);
    // Whether any row, done or not, names a supplier (the first view's grouping).
    static bool anySupplier(const Rows& rows);

    // The items that are not deleted, each with "current_qty" from the balances, sorted by
    // name_mm in code-unit order.
    static Rows prepareItems(const Rows& items, const StockBalances& balances);
    // The suppliers that are not deleted, in the order read.
    static Rows prepareSuppliers(const Rows& suppliers);

    // The low items (current_qty at most alert_qty, a missing alert_qty counting 5) that no row
    // still waiting (done not set; set-aside rows count) stands for, in item order: one line each
    // with the item's name_mm and id.
    static QList<RestockLine> lowStockLines(const Rows& rows, const Rows& items);

    // What the dialog holds when it saves an edit.
    struct EditValues {
        QString name;  // trimmed
        std::optional<double> qty;
        std::optional<QString> note;  // trimmed, none when empty
        std::optional<QString> itemId;
        std::optional<QString> category;
        std::optional<QString> subCategory;
        std::optional<QString> supplierId;
    };
    // The typed quantity: none when blank, else read leniently ("." is 0).
    static std::optional<double> qtyOf(const QString& typed);
    // The columns whose new value differs from the row; a cleared value goes in as null. The
    // dialog hands in the row's own item and supplier links unless the member used that picker,
    // so a link to an item or supplier this device has not loaded survives any other edit.
    static QJsonObject editPatch(const Row& row, const EditValues& values);
};
