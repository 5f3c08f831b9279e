/*
 * Carries out what the stock screens do to an item: add it, edit it, change its photo, plan a
 * stock adjustment and rebuild the categories. Form results become a NewItem, a patch or a local
 * row through pure helpers, and the writes go through OfflineWrites, which either reach the
 * backend or are queued. Photos are saved before the item is pointed at them, and an old cloud
 * photo is removed only after a write that was not queued. Adding turns late failures into a
 * warning, while editing and photo changes let them reach the caller.
 */
#include "shop/catalogue/stock_item_actions.h"

#include "core/services/error_reporting.h"
#include "core/services/item_photo_service.h"
#include "data/connectivity_service.h"
#include "data/failure_words.h"
#include "data/offline_setup.h"
#include "data/offline_writes.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "shop/catalogue/category_service.h"
#include "shop/catalogue/item_row.h"

#include <QJsonDocument>

#include <climits>
#include <cmath>

namespace {

// None becomes an explicit JSON null rather than a missing key, so a patch can clear a column.
QJsonValue itemActionsText(const std::optional<QString>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue itemActionsNum(const std::optional<double>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// The text of a row value; null and missing stay none.
std::optional<QString> itemActionsRowText(const Row& row, const QString& column)
{
    const QJsonValue v = row.value(column);
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return RowValue::text(v);
}

std::optional<QString> itemActionsValueText(const QJsonValue& v)
{
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return RowValue::text(v);
}

}  // namespace

// The pack is not part of a NewItem; addItem() writes it in a second step with packPatch().
NewItem StockItemActions::newItemOf(const ItemFormResult& r)
{
    NewItem item;
    item.name = r.nameMm;
    item.brand = r.brand;
    item.barcode = r.barcode;
    item.category = r.category;
    item.subCategory = r.subCategory;
    item.unit = r.unit;
    item.note = r.note;
    item.purchasePrice = r.purchasePrice;
    item.salePrice = r.salePrice;
    // Rounded to a whole number with halves away from zero, then held within int before the cast:
    // 2.5 gives 3, and an infinite or NaN value gives 0.
    const double alert = std::isfinite(r.alertQty) ? std::clamp<double>(std::llround(r.alertQty), INT_MIN, INT_MAX) : 0;
    item.alertQty = int(alert);
    item.openingQty = r.currentQty;
    item.supplierId = r.supplierId;
    item.wholesalePrice = r.wholesalePrice;
    item.wholesalePercent = r.wholesalePercent;
    item.expiryDate = r.expiryDate;
    item.customFields = r.customFields;
    return item;
}

// All four keys are present each time, null where the form has no value, so the same patch sets a
// pack or clears what is left of an old one.
QJsonObject StockItemActions::packPatch(const ItemFormResult& r)
{
    return QJsonObject{{"pack_unit", itemActionsText(r.packUnit)},
                       {"pack_size", r.packSize ? QJsonValue(*r.packSize) : QJsonValue(QJsonValue::Null)},
                       {"pack_sale_price", itemActionsNum(r.packSalePrice)},
                       {"pack_barcode", itemActionsText(r.packBarcode)}};
}

// Builds the row a list can show at once without reading the item back. It carries current_qty,
// which is not a column, so it has to pass through ItemRow::forWrite() before it is used in a
// write.
Row StockItemActions::localRowOf(const QString& id, const ItemFormResult& r, const std::optional<QString>& photoPath)
{
    Row row{{"id", id},
            {"name_mm", r.nameMm},
            {"brand", itemActionsText(r.brand)},
            {"barcode", itemActionsText(r.barcode)},
            {"category", r.category},
            {"sub_category", itemActionsText(r.subCategory)},
            {"supplier_id", r.supplierId},
            {"purchase_price", r.purchasePrice},
            {"sale_price", r.salePrice},
            {"alert_qty", r.alertQty},
            {"wholesale_price", itemActionsNum(r.wholesalePrice)},
            {"wholesale_percent", itemActionsNum(r.wholesalePercent)},
            {"unit", itemActionsText(r.unit)},
            {"expiry_date", r.expiryDate ? QJsonValue(F::date(*r.expiryDate)) : QJsonValue(QJsonValue::Null)},
            {ItemRow::kCurrentQty, r.currentQty},
            {"note", itemActionsText(r.note)},
            {"custom_fields", r.customFields},
            {"photo_path", itemActionsText(photoPath)},
            {"is_deleted", false}};
    const QJsonObject pack = packPatch(r);
    for (auto it = pack.begin(); it != pack.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// Each defined field is taken out before the form's values go in, so a field emptied in the form
// disappears, while values without a current definition survive. A row with a=1, b=2, z=9,
// definitions a and b, and a form with a=5 gives a=5, z=9.
QJsonObject StockItemActions::mergedCustomFields(const Row& row, const QList<CustomFieldDef>& defs,
                                                 const QJsonObject& formFields)
{
    QJsonObject merged = ItemRow::customFields(row);
    for (const CustomFieldDef& def : defs)
        merged.remove(def.fieldKey);
    for (auto it = formFields.begin(); it != formFields.end(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}

// None matches null and missing alike, but not 0: emptying a price that was 0 is a change.
bool StockItemActions::_sameOptionalNum(const std::optional<double>& next, const QJsonValue& old)
{
    const bool oldNull = old.isNull() || old.isUndefined();
    if (!next && oldNull)
        return true;
    if (!next || oldNull)
        return false;
    return *next == F::asDouble(old);
}

// QJsonObject keeps its keys sorted, so two objects with equal content give the same text whatever
// order they were filled in.
bool StockItemActions::_sameJson(const QJsonObject& a, const QJsonObject& b)
{
    return QJsonDocument(a).toJson(QJsonDocument::Compact) == QJsonDocument(b).toJson(QJsonDocument::Compact);
}

// Holds only the columns whose value differs from the row, so an untouched column is not sent and
// cannot overwrite a change made elsewhere. An unchanged form gives an empty patch.
QJsonObject StockItemActions::editPatch(const Row& row, const ItemFormResult& r, const QJsonValue& photoPath,
                                        bool canSeeCost, const QJsonObject& customFields)
{
    QJsonObject patch;
    // Both sides are compared as optional text, so a missing or null column equals an empty form
    // field and adds nothing.
    const auto text = [&](const char* column, const std::optional<QString>& value) {
        const QString key = QLatin1String(column);
        if (itemActionsRowText(row, key) != value)
            patch.insert(key, itemActionsText(value));
    };
    const auto optionalNum = [&](const char* column, const std::optional<double>& value) {
        const QString key = QLatin1String(column);
        if (!_sameOptionalNum(value, row.value(key)))
            patch.insert(key, itemActionsNum(value));
    };
    text("name_mm", r.nameMm);
    text("brand", r.brand);
    if (!_sameJson(customFields, ItemRow::customFields(row)))
        patch.insert(QStringLiteral("custom_fields"), customFields);
    text("barcode", r.barcode);
    text("category", r.category);
    text("sub_category", r.subCategory);
    // Without the right to see costs the form's purchase price is ignored altogether, so it cannot
    // replace the stored one.
    if (canSeeCost && r.purchasePrice != F::asDouble(row.value(QStringLiteral("purchase_price"))))
        patch.insert(QStringLiteral("purchase_price"), r.purchasePrice);
    if (!(r.salePrice == F::asDouble(row.value(QStringLiteral("sale_price")))))
        patch.insert(QStringLiteral("sale_price"), r.salePrice);
    optionalNum("wholesale_price", r.wholesalePrice);
    optionalNum("wholesale_percent", r.wholesalePercent);
    text("unit", r.unit);
    text("expiry_date", r.expiryDate ? std::optional<QString>(F::date(*r.expiryDate)) : std::nullopt);
    text("pack_unit", r.packUnit);
    // Widened to double so the pack size goes through the same comparison as the prices.
    optionalNum("pack_size", r.packSize ? std::optional<double>(*r.packSize) : std::nullopt);
    optionalNum("pack_sale_price", r.packSalePrice);
    text("pack_barcode", r.packBarcode);
    // The typed number is compared before rounding, the rounded one is written: with 5 stored,
    // typing 5.2 still puts alert_qty 5 into the patch.
    if (r.alertQty != F::asDouble(row.value(QStringLiteral("alert_qty")))) {
        const double rounded = std::isfinite(r.alertQty) ? std::clamp<double>(std::llround(r.alertQty), INT_MIN, INT_MAX) : 0;
        patch.insert(QStringLiteral("alert_qty"), int(rounded));
    }
    text("note", r.note);
    // editItem() hands over null for a blank path, so a row that stored only spaces has its
    // photo_path set to null here.
    text("photo_path", itemActionsValueText(photoPath));
    text("supplier_id", itemActionsValueText(r.supplierId));
    return patch;
}

// Rethrowing is the way to learn the type behind an exception_ptr; the pointer must hold an
// exception, as rethrowing a null one is undefined.
bool StockItemActions::isDuplicateBarcode(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendRefusal& refusal) {
        // 23505 is PostgreSQL's unique violation and covers every unique constraint, so the
        // message has to mention the barcode too. A message naming pack_barcode matches as well.
        return refusal.code() == QLatin1String("23505") && refusal.message().contains(QLatin1String("barcode"));
    } catch (...) {
        return false;
    }
}

Tx StockItemActions::duplicateBarcodeText()
{
    return Tx{"This barcode is already used by another item.", "ဒီ barcode ကို အခြားပစ္စည်းတစ်ခုက အသုံးပြုနေပါပြီ။"};
}

// Only a failure to create the item reaches the caller. Once it exists, a failed pack or photo
// step becomes a warning, since throwing then would look as if nothing had been added and invite a
// second try.
QCoro::Task<StockItemActions::Added> StockItemActions::addItem(ItemFormResult r)
{
    const NewItem item = newItemOf(r);
    QCoro::Task<CreatedWrite> create = OfflineWrites::createItem(item);
    const CreatedWrite created = co_await std::move(create);
    Added out;
    out.id = created.id;
    out.queued = created.result.queued;
    bool packSaved = true;
    if (r.packSize) {
        try {
            QCoro::Task<WriteResult> pack = OfflineWrites::updateItem(created.id, packPatch(r));
            co_await std::move(pack);
        } catch (...) {
            // Remembered so that the returned row leaves out the pack that was not stored.
            packSaved = false;
            out.warning = FailureWords::line(Tx{"Item created, but its pack was not saved: ",
                                                "ပစ္စည်းဖန်တီးပြီးပါပြီ၊ သို့သော် ဘူး/ကတ် အချက်အလက် မသိမ်းရသေးပါ: "},
                                             std::current_exception());
        }
    }
    std::optional<QString> photoPath;
    if (r.photo) {
        try {
            // Passes on whether the create is still queued, because the item may not be on the
            // server yet.
            QCoro::Task<ItemPhotoSaveResult> save = ItemPhotoService::savePicked(*r.photo, created.id, out.queued);
            const ItemPhotoSaveResult saved = co_await std::move(save);
            if (saved.photoPath) {
                QCoro::Task<WriteResult> write =
                    OfflineWrites::updateItem(created.id, QJsonObject{{"photo_path", *saved.photoPath}});
                co_await std::move(write);
                // Set after the write has returned, so a failed write leaves the returned row
                // without a photo.
                photoPath = saved.photoPath;
            }
        } catch (...) {
            // There is room for one warning, and the pack's, which came first, is kept.
            if (!out.warning)
                out.warning = FailureWords::line(Tx{"Item created, but photo upload failed: ",
                                                    "ပစ္စည်းဖန်တီးပြီးပါပြီ၊ သို့သော် ဓာတ်ပုံတင်၍ မရပါ: "},
                                                 std::current_exception());
        }
    }
    // A copy for display: it drops the pack fields when their write failed, so the list shows what
    // was stored and not what was typed.
    ItemFormResult shown = r;
    if (!packSaved) {
        shown.packUnit.reset();
        shown.packSize.reset();
        shown.packSalePrice.reset();
        shown.packBarcode.reset();
    }
    out.row = localRowOf(created.id, shown, photoPath);
    co_return out;
}

// The photo is saved first because its path belongs in the patch. If that throws, the item has not
// been changed yet.
QCoro::Task<StockItemActions::Edited> StockItemActions::editItem(Row row, ItemFormResult r, bool canSeeCost,
                                                                 QList<CustomFieldDef> defs)
{
    const QString id = ItemRow::id(row);
    const std::optional<QString> oldPath = itemActionsRowText(row, QStringLiteral("photo_path"));
    QJsonValue photoPath = oldPath && !oldPath->trimmed().isEmpty() ? QJsonValue(*oldPath) : QJsonValue(QJsonValue::Null);
    std::optional<QString> replaced;
    if (r.photo) {
        QCoro::Task<ItemPhotoSaveResult> save = ItemPhotoService::savePicked(*r.photo, id, !ConnectivityService::isOnline());
        const ItemPhotoSaveResult saved = co_await std::move(save);
        // Without a new path, photoPath keeps the old value, so the patch leaves the column as it
        // was and nothing is marked as replaced.
        if (saved.photoPath) {
            if (photoPath.isString() && photoPath.toString() != *saved.photoPath)
                replaced = photoPath.toString();
            photoPath = *saved.photoPath;
        }
    }
    const QJsonObject custom = mergedCustomFields(row, defs, r.customFields);
    Edited out;
    out.patch = editPatch(row, r, photoPath, canSeeCost, custom);
    QCoro::Task<WriteResult> write = OfflineWrites::updateItem(id, out.patch);
    out.result = co_await std::move(write);
    // While the change waits in the queue the server's item still points at the old photo, so it
    // must stay. The patch is checked too, so the removal follows only an edit that moved the item
    // to another path.
    if (!out.result.queued && replaced && out.patch.contains(QStringLiteral("photo_path"))) {
        QCoro::Task<bool> removal = ItemPhotoService::removeCloudPhoto(*replaced);
        out.oldPhotoRemoved = co_await std::move(removal);
    }
    co_return out;
}

// Saves the file, points the item at it if it got a cloud path, then picks the message for the
// member. A failed save or write reaches the caller.
QCoro::Task<StockItemActions::PhotoChanged> StockItemActions::changePhoto(Row row, QString file)
{
    const QString id = ItemRow::id(row);
    QCoro::Task<ItemPhotoSaveResult> save = ItemPhotoService::savePicked(file, id, false);
    const ItemPhotoSaveResult saved = co_await std::move(save);
    PhotoChanged out;
    // Neither a cloud path nor a local copy means no photo was kept, so the item is not written
    // and no message is set.
    if (!saved.photoPath && !saved.savedLocally) {
        out.nothing = true;
        co_return out;
    }
    if (saved.photoPath) {
        QCoro::Task<WriteResult> write = OfflineWrites::updateItem(id, QJsonObject{{"photo_path", *saved.photoPath}});
        const WriteResult result = co_await std::move(write);
        // The row is this coroutine's own copy from before the write, so it still names the old
        // photo.
        const std::optional<QString> old = itemActionsRowText(row, QStringLiteral("photo_path"));
        if (!result.queued && old && !old->trimmed().isEmpty() && old->trimmed() != *saved.photoPath) {
            QCoro::Task<bool> removal = ItemPhotoService::removeCloudPhoto(old->trimmed());
            co_await std::move(removal);
        }
    }
    // Checked first, so a photo still waiting for its upload is announced that way whether or not
    // a path came back.
    if (saved.uploadPending)
        out.message = Tx{"Photo saved on this device — it will be uploaded to the cloud when there is a connection",
                         "ဤ device ပေါ်တွင် ပုံ သိမ်းဆည်းပြီးပါပြီ — အင်တာနက် ရသည့်အခါ cloud ပေါ်သို့ တင်ပါမည်"};
    else if (!saved.photoPath)
        out.message = Tx{"Photo saved on this device", "ဤ device ပေါ်တွင် ပုံ သိမ်းဆည်းပြီးပါပြီ"};
    else
        out.message = Tx{"Photo updated", "ဓာတ်ပုံ အပ်ဒိတ်လုပ်ပြီးပါပြီ"};
    co_return out;
}

StockItemActions::AdjustPlan StockItemActions::planAdjust(double current, double typed)
{
    AdjustPlan plan;
    plan.current = current;
    // Compared before the range check, so leaving the current figure untouched is not called
    // invalid, even when that figure lies outside the int range.
    if (typed == current)
        return plan;
    // Keeps the cast below within int; NaN and infinity are caught here as well.
    if (!std::isfinite(typed) || std::abs(typed) > double(INT_MAX)) {
        plan.kind = AdjustPlan::Kind::invalid;
        return plan;
    }
    plan.target = int(std::llround(typed));
    // Decided on the rounded target. With 10 in stock, typing 10.4 gives target 10 and is
    // unchanged, while 12.5 gives 13 and is written. With 2.5 in stock, 2.6 gives 3 and is
    // written.
    plan.kind = double(plan.target) == current ? AdjustPlan::Kind::unchanged : AdjustPlan::Kind::write;
    return plan;
}

Tx StockItemActions::nothingChangedText(double current)
{
    const QString n = F::numOnly(current);
    return Tx(QStringLiteral("Nothing changed - the stock is already ") + n,
              QStringLiteral("ပြောင်းလဲမှု မရှိပါ - လက်ရှိပစ္စည်း ") + n + QStringLiteral(" ဖြစ်နေပြီးသားပါ"));
}

// A failure is reported under the caller's site name and goes no further, so a failed rebuild does
// not make the caller's own work look failed.
QCoro::Task<> StockItemActions::rebuildCategories(QString site)
{
    try {
        // Lives in this coroutine's frame, so it outlasts the rebuild awaited below.
        const CategoryService service;
        QCoro::Task<CategoryRebuild> rebuild = service.rebuildCategoryTablesFromItems();
        co_await std::move(rebuild);
    } catch (...) {
        ErrorReporting::report(site, std::current_exception());
    }
}
