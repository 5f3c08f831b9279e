#pragma once

#include "ground/row.h"
#include "l10n/tx.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>

#include <functional>

class QWidget;

// The three ways a customer's balance changes outside a sale, each through the credit-entry
// dialog and OfflineWrites::recordCustomerCreditTxn:
// - updateDebt (credit book): add debt, or take a payment bounded by the debt as listed;
// - payDebt (profile): a general payment bounded by the customer's debt as last read;
// - payCreditItem (profile): a payment against one credit sale, bounded by what remains on it
//   and by the debt cut to whole kyat.
// A queued write shows the queued message; a "DEBT_EXCEEDED" refusal shows that the debt changed
// and reloads the page behind the dialog, which stays open; other failures show "Save error: ".
class CreditEntryFlows {
public:
    using Reload = std::function<void()>;

    // current: the customer as the book last read it (empty when gone); the dialog's debt
    // follows it when the book calls CreditEntryDialog::refreshFigures.
    static QCoro::Task<> updateDebt(QWidget* page, Row customer, bool add, Reload reload, std::function<Row()> current = {});
    // current: the profile's customer as last read; id: the id the profile was opened with.
    static QCoro::Task<> payDebt(QWidget* page, QJsonValue id, std::function<Row()> current, Reload reload);
    // remaining, paid and refunded: the sale's figures on the profile; debt: the customer's debt now.
    static QCoro::Task<> payCreditItem(QWidget* page, QJsonValue id, Row sale, qint64 remaining, double paid,
                                       double refunded, double debt, Reload reload);
    // The figure lines of the pay-one-sale dialog: the item total, what its returns refunded
    // (only when they refunded something), what was paid and what remains, so that the total
    // less the refund and the paid amount is the remaining.
    static QList<Tx> payItemFigures(const Row& sale, double refunded, double paid, qint64 remaining);

    // The most a sale payment may be: the smaller of the remaining and the debt cut to whole kyat.
    static qint64 payableFor(qint64 remaining, double debt);
    // The note written: the typed note (Zawgyi made Unicode), or the fallback when it is blank.
    static QString noteOf(const QString& typed, const QString& fallback);
};
