#pragma once

#include "data/checkout_line.h"
#include "data/created_write.h"
#include "data/deleted_write.h"
#include "data/local_row_ref.h"
#include "data/new_item.h"
#include "data/outbox_kind.h"
#include "data/restock_added.h"
#include "data/restock_cleared.h"
#include "data/restock_line.h"
#include "data/stock_take_line.h"
#include "data/write_result.h"
#include "ground/row.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

// The one door through which screens make the everyday business writes. Every write takes a
// fresh client operation id; online (and not forced into the queue) it calls its backend
// function with that id and then mirrors the confirmed effect into the local copy; offline, or
// when the call fails for lack of network, it writes the optimistic effect marked pending and
// queues the operation in the outbox under the same id. The caller learns which in the
// WriteResult. A backend refusal reaches the caller with nothing written locally.
//
// The local step of a write (its rows, its patches and its outbox entry) is one SQLite
// transaction: after a crash a queued write is either wholly on the device or not at all.
//
// Static service, all on the UI event loop.
class OfflineWrites {
public:
    // ---- the frame ----

    // A write's local step: writes its rows and patches and ends with Outbox::enqueue. Runs
    // synchronously inside the frame's transaction; applied is true after the backend accepted.
    using LocalStep = std::function<void(bool applied)>;
    // A write's online call; answers the backend function's decoded answer.
    using RemoteCall = std::function<QCoro::Task<QJsonValue>()>;

    struct ResolvedRef {
        std::optional<QString> id;  // none when no identifier was given
        bool stillLocal = false;    // a device-made identifier the server has not replaced yet
    };

    // A failure of the server with no word of the database's (5xx, no code): the write may or
    // may not have been taken, so it is queued under its operation as after a lost answer.
    static bool _serverFaultWithoutWord(const std::exception_ptr& failure);
    static QCoro::Task<WriteResult> _dispatch(LocalStep local, RemoteCall remote, bool forceQueue = false);
    // A copy of row with shop_id, _op_id, updated_at (now) and, when pending, _pending true.
    static Row _stamp(const Row& row, const QString& opId, bool pending);
    // The identifier as text, put through the id map. Nothing (null, absent, empty text) gives
    // (none, false).
    static ResolvedRef _resolveRef(const QJsonValue& id);
    // Merges patch into one local row (the patch wins); the row keeps its stamps. An empty
    // patch or a missing row changes nothing.
    static void _patchLocalRow(const QString& table, const QString& id, const QJsonObject& patch);
    static QCoro::Task<CreatedWrite> _createIdentityRow(OutboxKind kind, Row localRow, QJsonObject params,
                                                        QString functionName, QString table, bool forceQueue);
    static QCoro::Task<WriteResult> _updateIdentityRow(QJsonValue id, OutboxKind kind, QJsonObject patch,
                                                       QString functionName, QString table);
    // The current shop's id (see setShopIdSource).
    static QString _shopId();
    // The backend function call: "p_client_op_id" = opId beside params.
    static QCoro::Task<QJsonValue> _call(QString functionName, QString opId, QJsonObject params);

    // Where _shopId reads the current shop: by default the "shop_id" meta value of the local
    // database (the shop the outbox is scoped to). Start-up points it at the shop profile.
    static void setShopIdSource(std::function<QString()> source);
    // What an online write refused for want of a shop (the copy names none) calls, so that the
    // member's shop is read again (start-up points it at the membership watch); nothing until set.
    static void setNoShopListener(std::function<void()> listener);
    // Where the local receipt row of a sale reads the seller's display name (start-up points it at
    // the member's access: the profile's full name, else the e-mail); none until set.
    static void setSellerNameSource(std::function<std::optional<QString>()> source);
    static std::optional<QString> _sellerName();
    // What an accepted online write calls to ask for a sync (the sync engine's throttled
    // request, wired at start-up); nothing until set.
    static void setSyncRequester(std::function<void()> requester);
    // Asks for a sync through that requester (a direct backend write that the local copy should
    // follow); never fails.
    static void requestSync() { _requestSync(); }

    // ---- parties, credit, expenses, shifts ----

    // customerType: "RETAIL" or "WHOLESALE". A missing phone, address or note is sent and stored
    // as null, never as empty text.
    static QCoro::Task<CreatedWrite> createCustomer(QString name, std::optional<QString> phone,
                                                    std::optional<QString> address, QString customerType);
    static QCoro::Task<CreatedWrite> createSupplier(QString name, std::optional<QString> phone,
                                                    std::optional<QString> note);
    // A soft deletion is the patch {"is_deleted": true}. An empty patch sends nothing.
    static QCoro::Task<WriteResult> updateCustomer(QJsonValue id, QJsonObject patch);
    static QCoro::Task<WriteResult> updateSupplier(QJsonValue id, QJsonObject patch);
    // add: a debt added ("ADD"); else a payment ("PAY"), optionally against one sale movement.
    static QCoro::Task<WriteResult> recordCustomerCreditTxn(bool add, QJsonValue customerId, QString note, double amount,
                                                            std::optional<QString> stockMovementId = std::nullopt);
    // A missing note is sent and kept as null.
    static QCoro::Task<WriteResult> recordSupplierCreditTxn(bool add, QJsonValue supplierId, std::optional<QString> note,
                                                            double amount);
    // True when the failure is the backend's refusal of a credit entry that the party's balance
    // does not allow (its text holds "DEBT_EXCEEDED").
    static bool isDebtExceeded(const std::exception_ptr& error);
    // A missing note is null. The tender is trimmed and upper-cased; missing or blank is null.
    static QCoro::Task<WriteResult> addExpense(QString title, double amount, QString category,
                                               std::optional<QString> note, QDateTime date,
                                               std::optional<QString> tender = std::nullopt);
    static QCoro::Task<WriteResult> openShift(QString shiftId, double openingFloat, QString note);
    // expectedCash and breakdown are the day close's own figures, kept locally until the backend
    // answers its own (they are not sent).
    static QCoro::Task<WriteResult> closeShift(QString shiftId, double countedCash, double expectedCash,
                                               QJsonObject breakdown, QString note);

    // Raises a party's local "debt" by delta ("customers" or "suppliers"); no row, no change.
    static void _bumpLocalDebt(const QString& table, const QString& id, double delta);
    static QCoro::Task<WriteResult> _recordCreditTxn(bool customer, bool add, QJsonValue partyId, std::optional<QString> note,
                                                     double amount, std::optional<QString> stockMovementId);

    // ---- checkout ----

    // One sale as the sale screen hands it over, priced and numbered.
    struct CheckoutInput {
        QString receiptNo;
        QString paymentType;  // "CREDIT" makes a credit sale
        QString tender;       // wire code; may be empty
        QString tenderRef;    // may be empty
        std::optional<QDate> dueDate;
        QJsonValue customerId = QJsonValue(QJsonValue::Null);  // possibly device-made
        std::optional<QString> customerName;
        double subtotal = 0;
        double discount = 0;
        double total = 0;
        double amountPaid = 0;
        QDateTime createdAt;
        QList<CheckoutLine> lines;
        // The sale's client operation id, when the caller took one for it (a sale sent again is
        // sent under its first operation, which the server runs once); empty takes a new one.
        QString opId;
    };

    static QCoro::Task<WriteResult> checkout(CheckoutInput sale);
    // What this device holds of the sale written under opId: its write queued (waiting or set
    // aside) in the outbox, its receipt as an accepted online write left it in the local copy, or
    // nothing (never written here, or already replaced by the server's rows).
    enum class CheckoutHeld { nothing, queued, mirrored };
    static CheckoutHeld checkoutHeld(const QString& opId);
    // The sale payload ("p_payload") for the resolved customer.
    static QJsonObject _checkoutPayload(const CheckoutInput& sale, const std::optional<QString>& customerId);
    // The checkout's local step: movements, the debt raise and paid-now rows of a credit sale,
    // the receipt, then the outbox entry.
    static void _queueCheckout(const QString& opId, const QJsonObject& payload, const CheckoutInput& sale,
                               const std::optional<QString>& customerId, bool applied);

    // ---- stock and items ----

    // Receives qty pieces of an item at unitCost each; paymentType "CREDIT" with a supplier
    // raises that supplier's debt. Queued while the item or the supplier is device-made.
    static QCoro::Task<WriteResult> stockIn(QJsonValue itemId, int qty, double unitCost, QString paymentType,
                                            QJsonValue supplierId, QString note, bool updateSellPrice,
                                            double newSellPrice);
    // Sets an item's stock to targetQty. Online the backend gets the target; a queued write
    // carries the difference from currentQty, which is the unrounded stock on hand (a fractional
    // stock then still ends at the target). Nothing to change offline yields nothingToDo.
    static QCoro::Task<WriteResult> adjustStock(double currentQty, QString itemId, QString note, int targetQty);
    // Applies a finished count: a movement per line whose difference moves whole pieces, a
    // line row per line and the stock take's row. No lines: nothing to do.
    static QCoro::Task<WriteResult> applyStockTake(QList<StockTakeLine> lines, QString note, QDateTime startedAt,
                                                   QString stockTakeId);
    // Creates an item under an identifier chosen here, which the server keeps. With queued the
    // write goes into the queue even online, for the sync engine to send with the rest (an
    // import of many items: none of them waits for the server).
    static QCoro::Task<CreatedWrite> createItem(NewItem item, bool queued = false);
    // Patches an item (a deletion is {"is_deleted": true}); an empty patch sends nothing.
    static QCoro::Task<WriteResult> updateItem(QString id, QJsonObject patch);

    // ---- restock list ----

    static QCoro::Task<RestockAdded> addRestockItems(QList<RestockLine> lines);
    static QCoro::Task<WriteResult> updateRestockItem(QString id, QJsonObject patch);
    // doneAt: when the row was done (now when none); ignored when done is false.
    static QCoro::Task<WriteResult> setRestockDone(QString id, bool done, std::optional<QDateTime> doneAt = std::nullopt);
    static QCoro::Task<WriteResult> deleteRestockItem(QString id);
    static QCoro::Task<RestockCleared> clearRestockDone();

    // ---- categories and sub-categories ----

    static QCoro::Task<CreatedWrite> createCategory(QString name);
    // oldName (may be empty) names the items whose "category" follows the rename locally.
    static QCoro::Task<WriteResult> renameCategory(QJsonValue id, QString newName, QString oldName);
    // Deactivates the category and its sub-categories. When the backend answers that items
    // still use it (inUse above 0), it kept the row, and so does the local copy.
    static QCoro::Task<DeletedWrite> deleteCategory(QJsonValue id);
    static QCoro::Task<CreatedWrite> createSubcategory(QJsonValue categoryId, QString name, int sortOrder);
    // The items of categoryName whose "sub_category" is oldName follow the rename locally.
    static QCoro::Task<WriteResult> renameSubcategory(QString categoryName, QJsonValue id, QString newName,
                                                      QString oldName);
    static QCoro::Task<DeletedWrite> deleteSubcategory(QJsonValue id);
    // Sets the sub-categories' order to their position in ids.
    static QCoro::Task<WriteResult> reorderSubcategories(QList<QJsonValue> ids);
    // True when the failure is the backend's refusal of a category or sub-category name that is
    // already used (its text holds "CATEGORY_NAME_TAKEN").
    static bool isNameTaken(const std::exception_ptr& error);

    // The answer's key as a whole number: 0 when the answer is no map, lacks the key, holds null
    // there or its text does not parse.
    static int _answeredCount(const QJsonValue& answer, const QString& key);
    // A plain random UUID (no prefix) for rows whose identifier the server keeps.
    static QString _newUuid();
    // Deactivates a category (with its sub-categories) or a sub-category.
    static QCoro::Task<DeletedWrite> _deactivateCategoryRow(bool category, QJsonValue id);

private:
    // Runs a local step inside one transaction of the local database; with sentShop (the shop its
    // online call named), the step's write and rows are filed under that shop.
    static void _runLocal(const LocalStep& local, bool applied, const std::optional<QString>& sentShop = std::nullopt);
    // The shop an online write names: the local copy's, else the member's (see _shopId).
    static QString _sendShop();
    static void _requestSync();
};
