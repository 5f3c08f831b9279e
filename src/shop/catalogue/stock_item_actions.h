#pragma once

#include "core/rules/custom_field_def.h"
#include "data/new_item.h"
#include "data/write_result.h"
#include "ground/row.h"
#include "l10n/tx.h"
#include "shop/catalogue/item_form_result.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

// The Stock tab's writes on items, apart from its widgets: adding an item from the item form
// (the item, then its pack, then its photo), editing one (only the columns that changed),
// deleting, changing the photo, adjusting the stock and putting an item on the restock list.
// Each answers what happened in words the page shows; a failure the page words itself reaches
// the caller.
//
// A replaced cloud photo is removed only once the item's new photo_path has been accepted by the
// backend: while that write is queued, or when it failed, the item still names the old object on
// every device, so it stays.
class StockItemActions {
public:
    // ---- pure rules ----
    static NewItem newItemOf(const ItemFormResult& r);
    // The pack's second write: exactly pack_unit, pack_size, pack_sale_price and pack_barcode.
    static QJsonObject packPatch(const ItemFormResult& r);
    // The row put into the list at once after an add.
    static Row localRowOf(const QString& id, const ItemFormResult& r, const std::optional<QString>& photoPath);
    // The item's custom values after an edit: the row's values, minus every key the shop defines,
    // plus the form's values (values of keys no longer defined stay).
    static QJsonObject mergedCustomFields(const Row& row, const QList<CustomFieldDef>& defs, const QJsonObject& formFields);
    // The columns of an edit that differ from the row; a member who is not the admin never
    // changes purchase_price.
    static QJsonObject editPatch(const Row& row, const ItemFormResult& r, const QJsonValue& photoPath, bool canSeeCost,
                                 const QJsonObject& customFields);
    static bool _sameOptionalNum(const std::optional<double>& next, const QJsonValue& old);
    static bool _sameJson(const QJsonObject& a, const QJsonObject& b);
    // The backend's refusal of a barcode another item has (unique violation naming the barcode).
    static bool isDuplicateBarcode(const std::exception_ptr& error);
    static Tx duplicateBarcodeText();

    // ---- add ----
    struct Added {
        QString id;
        bool queued = false;
        Row row;                    // the new row for the list
        std::optional<Tx> warning;  // the item exists, but its pack or its photo did not get saved
    };
    // Creates the item; a failure of the create reaches the caller (nothing was made). A failure
    // of the pack or the photo step after it is answered as a warning: the item stays.
    static QCoro::Task<Added> addItem(ItemFormResult r);

    // ---- edit ----
    struct Edited {
        WriteResult result;
        QJsonObject patch;
        bool oldPhotoRemoved = false;
    };
    static QCoro::Task<Edited> editItem(Row row, ItemFormResult r, bool canSeeCost, QList<CustomFieldDef> defs);

    // ---- photo change ----
    struct PhotoChanged {
        bool nothing = false;  // no path and nothing kept on the device: no message
        Tx message;
    };
    static QCoro::Task<PhotoChanged> changePhoto(Row row, QString file);

    // ---- stock adjustment ----
    // What a save of the adjust dialog does: nothing (unchanged or cancelled), tell that the
    // rounded target is the stock already, or write target against the unrounded current stock.
    struct AdjustPlan {
        enum class Kind { none, unchanged, write, invalid } kind = Kind::none;
        double current = 0;
        int target = 0;
    };
    static AdjustPlan planAdjust(double current, double typed);
    static Tx nothingChangedText(double current);

    // ---- after an accepted add or edit ----
    // Rebuilds the category tables from the items; a failure is only reported under site.
    static QCoro::Task<> rebuildCategories(QString site);
};
