/*
 * Puts together the texts of the two dialogs in both languages and shows them through
 * ConfirmDialog. question() and refusal() only build values and need no window; confirm() and
 * refuse() hand those values to the dialog and wait for it to end. Hiding the party is left to the
 * caller, which acts on the answer.
 */
#include "widgets/party_delete.h"

PartyDelete::Texts PartyDelete::customerTexts()
{
    // The hiding text starts with a space because the name is put directly before it, and the text
    // before the balance ends with one for the same reason.
    return Texts{Tx{"Delete Customer?", "ဖောက်သည် ဖျက်မလား?"},
                 Tx{" will be hidden from the customer list. Purchase and debt history stays in the database - "
                    "nothing is hard-deleted.",
                    " ကို ဖောက်သည်စာရင်းမှ ဖျောက်ပါမည်။ ဝယ်ယူမှု/ကြွေးမှတ်တမ်းများကို database မှ "
                    "အပြီးဖျက်မည်မဟုတ်ဘဲ hidden လုပ်ထားမည်။"},
                 Tx{"This customer still owes ", "ဤဖောက်သည်တွင် ကြွေး "}, Tx{".", " ကျန်ရှိနေပါသေးသည်။"}};
}

PartyDelete::Texts PartyDelete::supplierTexts()
{
    // Here the balance is money owed to the supplier, so the wording turns round; the joining
    // spaces follow the same rule as for customers.
    return Texts{Tx{"Delete Supplier?", "ကုန်သွင်းသူ ဖျက်မလား?"},
                 Tx{" will be hidden from the supplier list. Purchase and debt history stays in the database - "
                    "nothing is hard-deleted.",
                    " ကို ကုန်သွင်းသူစာရင်းမှ ဖျောက်ပါမည်။ ဝယ်ယူမှု/ကြွေးမှတ်တမ်းများကို database မှ "
                    "အပြီးဖျက်မည်မဟုတ်ဘဲ hidden လုပ်ထားမည်။"},
                 Tx{"This supplier is still owed ", "ဤကုန်သွင်းသူအား ပေးရန် ကြွေး "}, Tx{".", " ကျန်ရှိနေပါသေးသည်။"}};
}

ConfirmDialog::Question PartyDelete::question(const Texts& texts, const QString& name,
                                              const std::optional<QString>& owedMoney)
{
    Tx message(name + texts.hidden.en, name + texts.hidden.my);
    // Only the presence of a value counts, not the amount: a balance passed as "0" would still add
    // the line, so a settled party needs std::nullopt.
    if (owedMoney) {
        message.en += QStringLiteral("\n\n") + texts.owedBefore.en + *owedMoney + texts.owedAfter.en;
        message.my += QStringLiteral("\n\n") + texts.owedBefore.my + *owedMoney + texts.owedAfter.my;
    }
    ConfirmDialog::Question q;
    q.title = texts.title;
    q.message = message;
    q.confirm = Tx{"Delete", "ဖျက်ရန်"};
    q.destructive = true;
    q.confirmIcon = LineIcons::Icon::Delete;
    q.accentTitle = true;
    return q;
}

QCoro::Task<bool> PartyDelete::confirm(QWidget* context, Texts texts, QString name, std::optional<QString> owedMoney)
{
    // The parameters are taken by value and the question is a local, so all of them stay in the
    // coroutine's frame while the dialog is open.
    const ConfirmDialog::Question asked = question(texts, name, owedMoney);
    const bool yes = co_await ConfirmDialog::ask(context, asked);
    co_return yes;
}

ConfirmDialog::Question PartyDelete::refusal(const QString& name, const QString& debtMoney)
{
    ConfirmDialog::Question q;
    q.title = Tx{"Debt still outstanding", "ကြွေးကျန် ရှိနေသေးသည်"};
    q.message = Tx(name + QStringLiteral(" still owes ") + debtMoney +
                       QStringLiteral(". Collect or write off the debt first - a hidden customer drops out of the "
                                      "outstanding total."),
                   name + QStringLiteral(" တွင် ကြွေးကျန် ") + debtMoney +
                       QStringLiteral(" ရှိနေသေးသည်။ ဖျောက်လိုက်ပါက စုစုပေါင်း ကြွေးကျန်ထဲမှ ထွက်သွားမည်ဖြစ်၍ အရင် ရှင်းပါ။"));
    q.confirm = Tx::same("OK");
    q.destructive = false;
    // With a single button there is nothing to choose, which is why refuse() drops the answer.
    q.showCancel = false;
    q.accentTitle = true;
    return q;
}

QCoro::Task<> PartyDelete::refuse(QWidget* context, QString name, QString debtMoney)
{
    const ConfirmDialog::Question asked = refusal(name, debtMoney);
    co_await ConfirmDialog::ask(context, asked);
}
