#pragma once

#include "ground/row.h"
#include "shop/catalogue/item_catalogue.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QString>

#include <optional>

// The reads and the one direct write of the sale screen. Each list is read whole, in pages, so
// none is cut at the backend's row cap. Failures reach the caller unless a read says otherwise.
class SaleScreenData {
public:
    static inline const QString kItemColumns = QStringLiteral(
        "id,name_mm,brand,category,sub_category,purchase_price,sale_price,wholesale_price,wholesale_percent,note,"
        "photo_path,alert_qty,is_deleted,supplier_id,barcode,pack_unit,pack_size,pack_sale_price,pack_barcode");

    struct Items {
        Rows rows;                     // SaleCatalogue::prepare'd
        QHash<QString, double> sold;   // pieces sold by item id
        ItemCatalogue::Stamp stamp;    // of the app's one copy of the items, when read from it
    };
    // What items read from the app's copy at a stamp lack to be as the copy is now, when only
    // the stock of some items changed: their pieces on hand and sold, by item id.
    struct StockUpdate {
        QHash<QString, double> qty;
        QHash<QString, double> sold;
        ItemCatalogue::Stamp stamp;
    };

    // Whether the items are read from the device's copy: once a sync of it has completed, the
    // screen sells what this device holds, its writes that wait to be sent included (an item
    // imported offline sells at once, also while the push still runs).
    static bool readsDeviceCopy();
    // The active items with their pieces on hand, and the pieces sold. refreshPhotos first
    // refreshes the local index of item photos.
    static QCoro::Task<Items> loadItems(bool preferLocal, bool refreshPhotos);
    // The update of items loaded at since (a sale, a pull that brought the server's copy of its
    // movements); none when more than stock changed, or the items are not read from the app's
    // copy: then they are loaded whole again.
    static QCoro::Task<std::optional<StockUpdate>> stockUpdateSince(ItemCatalogue::Stamp since, bool preferLocal);
    // Every customer that is not deleted, by name then id ascending.
    static QCoro::Task<Rows> loadCustomers();
    // Every supplier (id, name) that is not deleted, by name then id.
    static QCoro::Task<Rows> loadSuppliers();
    // The totals of the receipts made since local midnight of today.
    static QCoro::Task<Rows> loadTodayReceipts(QDate today);
    // The customer's newest receipt (receipt_no, total, lines, created_at), or none.
    static QCoro::Task<std::optional<Row>> lastReceiptOf(QString customerId);
    // Inserts a customer straight into the backend (this needs the network) and answers the stored
    // row (id, name, debt, phone, customer_type). An insert whose answer never came may have made
    // the customer all the same: it fails with UnsettledWrite, and the next add of the same name
    // and phone first reads the server's customers of that exact name and phone, and answers the
    // newest of them instead of making another.
    static QCoro::Task<Row> addCustomer(QString name, QString phone, bool wholesale);

    // Rows without the soft-deleted ones (is_deleted true; missing or null is not deleted).
    static Rows dropDeleted(const Rows& rows);
};
