/*
 * Fills the receipt's captions from one localisation, so that drawing needs only the finished
 * struct. Captions are plain copied strings, while payment tenders are named on demand through a
 * stored function.
 */
#include "shop/sales/receipt_labels.h"

#include "l10n/gen/app_localizations.h"
#include "l10n/tx.h"

ReceiptLabels ReceiptLabels::of(const AppLocalizations& loc)
{
    const auto t = [&loc](const char* en, const char* my) { return loc.pick(Tx(en, my)); };
    ReceiptLabels l;
    l.receiptNo = t("Receipt No.", "ပြေစာအမှတ်");
    l.date = t("Date", "ရက်စွဲ");
    l.payment = t("Payment", "ငွေချေပုံ");
    l.cash = t("Cash", "ငွေသား");
    l.credit = t("Credit", "အကြွေး");
    l.paidBy = t("Paid by", "ပေးချေသည့်နည်း");
    l.customer = t("Customer", "ဝယ်သူ");
    l.soldBy = t("Sold by", "ရောင်းသူ");
    l.subtotal = t("Subtotal", "စုစုပေါင်း");
    l.discount = t("Discount", "လျှော့ဈေး");
    l.total = t("TOTAL", "ကျသင့်ငွေ");
    l.paidNow = t("Paid Now", "ယခုပေးငွေ");
    l.balanceDue = t("Balance Due", "ကျန်ငွေ");
    l.dueDate = t("Due Date", "ပေးရမည့်ရက်");
    // This caption is the same in both languages, so it does not go through the localisation.
    l.taxId = QStringLiteral("Tax ID");
    l.thankYou = t("Thank you for shopping with us!", "ဝယ်ယူအားပေးမှုအတွက် ကျေးဇူးတင်ပါသည်");
    l.comeAgain = t("Please come again", "နောက်လည်း လာရောက်ဝယ်ယူပါဦး");
    const bool myanmar = loc.localeName() == QLatin1String("my");
    // The lambda keeps a copy of the flag, not a reference to loc, so it can be called after loc
    // is gone.
    l.tenderLabel = [myanmar](PaymentTender tender) {
        const Tx label = tender.label();
        return myanmar ? label.my : label.en;
    };
    return l;
}

QString ReceiptLabels::paymentTypeName(const QString& paymentType) const
{
    // The cleaned form serves only the comparison: " cash " becomes "CASH" and gives the cash
    // caption.
    const QString key = paymentType.trimmed().toUpper();
    if (key == QLatin1String("CASH"))
        return cash;
    if (key == QLatin1String("CREDIT"))
        return credit;
    return paymentType;
}
