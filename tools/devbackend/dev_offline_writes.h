#pragma once

#include <QString>

class DevBackend;
class RpcContext;

// The backend functions behind the app's offline writes of sales, parties, credit entries,
// expenses and shifts: checkout_v1, create_customer_v1, update_customer_v1, create_supplier_v1,
// update_supplier_v1, record_customer_credit_txn_v2, record_supplier_credit_txn_v3,
// insert_expense_v2, open_shift_v1 and close_shift_v1. Each runs inside the idempotency frame
// (a repeated "p_client_op_id" answers the first answer) and one transaction, and writes the
// rows the hosted functions write, in the shape the app's optimistic rows have.
//
// Refusals carry a marker at the start of their message: "DEBT_EXCEEDED" (a payment larger than
// the party's debt), "SHIFT_ALREADY_OPEN", "SHIFT_NOT_OPEN", "CUSTOMER_NOT_FOUND",
// "SUPPLIER_NOT_FOUND", "ITEM_NOT_FOUND", "INVALID_AMOUNT".
void registerOfflineWriteRpcs(DevBackend& backend);

// A write dated at (time text) that reached the backend after the shift holding that time was
// closed, or a change to such a row (an expense edited or deleted through REST): works that
// closed shift's breakdown, expected cash and variance out again. Nothing for an unreadable time.
void refreshClosedShiftsAt(RpcContext& ctx, const QString& at);
// The same for every closed shift that holds any of the times, each shift worked out once
// however many of the times it holds (a batch of rows a restore wrote back).
void refreshClosedShiftsHolding(RpcContext& ctx, const QStringList& times);
