#pragma once

#include "l10n/tx.h"
#include "widgets/confirm_dialog.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The two dialogs before a customer or a supplier is hidden (deleted softly):
//
// - the confirmation "Delete Customer?" / "Delete Supplier?": the party's name followed by the
//   hiding text, and, when a balance other than 0 is left, a blank line and the line naming it;
//   "Cancel" (and Esc, and a click outside) answers no, "Delete" in the danger colour with a bin
//   answers yes;
// - the refusal "Debt still outstanding", for pages that do not let a customer who owes anything
//   go: the name, " still owes ", the amount and the advice, with one "OK" button.
//
//   if (debt > 0) { co_await PartyDelete::refuse(this, name, F::mmk(debt)); co_return; }
//   if (!co_await PartyDelete::confirm(this, PartyDelete::customerTexts(), name, std::nullopt)) co_return;
//   // a page that warns instead of refusing passes the balance: ..., F::mmk(debt)) when debt != 0
class PartyDelete {
public:
    struct Texts {
        Tx title;       // "Delete Customer?"
        Tx hidden;      // follows the name
        Tx owedBefore;  // before the balance: "This customer still owes "
        Tx owedAfter;   // after it: "."
    };
    static Texts customerTexts();
    static Texts supplierTexts();

    // The confirmation's question; owedMoney (the balance as money) adds its line.
    static ConfirmDialog::Question question(const Texts& texts, const QString& name,
                                            const std::optional<QString>& owedMoney);
    static QCoro::Task<bool> confirm(QWidget* context, Texts texts, QString name, std::optional<QString> owedMoney);

    // The refusal's notice (its one button is the confirming button).
    static ConfirmDialog::Question refusal(const QString& name, const QString& debtMoney);
    // Shows the refusal; completes when it is closed.
    static QCoro::Task<> refuse(QWidget* context, QString name, QString debtMoney);
};
