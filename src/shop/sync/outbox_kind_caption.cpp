/*
 * Maps the kind of a queued write to a fixed pair of captions through one switch. The kind alone
 * decides, so two writes of the same kind read alike whatever they contain.
 */
#include "shop/sync/outbox_kind_caption.h"

Tx OutboxKindCaption::of(OutboxKind kind)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a new kind without a caption. Without that warning, such a kind would quietly show the
    // fallback text.
    switch (kind) {
    // English comes first and Myanmar second. Both are plain strings, so a swapped pair would
    // still compile and show up in the wrong language.
    case OutboxKind::checkout: return Tx{"Sale", "အရောင်း"};
    case OutboxKind::stockIn: return Tx{"Stock in", "ပစ္စည်းအဝင်"};
    case OutboxKind::adjustStock: return Tx{"Stock adjustment", "လက်ကျန် ပြင်ဆင်ချက်"};
    case OutboxKind::expense: return Tx{"Expense", "အသုံးစရိတ်"};
    case OutboxKind::createItem: return Tx{"New item", "ပစ္စည်းအသစ်"};
    case OutboxKind::updateItem: return Tx{"Item edit", "ပစ္စည်း ပြင်ဆင်ချက်"};
    case OutboxKind::createCustomer: return Tx{"New customer", "ဖောက်သည်အသစ်"};
    case OutboxKind::updateCustomer: return Tx{"Customer edit", "ဖောက်သည် ပြင်ဆင်ချက်"};
    case OutboxKind::createSupplier: return Tx{"New supplier", "ပေးသွင်းသူအသစ်"};
    case OutboxKind::updateSupplier: return Tx{"Supplier edit", "ပေးသွင်းသူ ပြင်ဆင်ချက်"};
    case OutboxKind::customerCreditTxn: return Tx{"Customer debt payment", "ဖောက်သည် အကြွေးဆပ်ငွေ"};
    case OutboxKind::supplierCreditTxn: return Tx{"Supplier debt payment", "ပေးသွင်းသူ အကြွေးဆပ်ငွေ"};
    case OutboxKind::addRestockItems: return Tx{"Restock list addition", "ပြန်ဖြည့်စာရင်း ထည့်သွင်းချက်"};
    case OutboxKind::updateRestockItem: return Tx{"Restock item edit", "ပြန်ဖြည့်ပစ္စည်း ပြင်ဆင်ချက်"};
    case OutboxKind::setRestockDone: return Tx{"Restock item received", "ပြန်ဖြည့်ပစ္စည်း ရောက်ရှိပြီး"};
    case OutboxKind::deleteRestockItem: return Tx{"Restock item removed", "ပြန်ဖြည့်ပစ္စည်း ဖယ်ရှားပြီး"};
    case OutboxKind::clearRestockDone: return Tx{"Completed restock lines cleared", "ပြီးဆုံးသော ပြန်ဖြည့်စာကြောင်းများ ရှင်းလင်းပြီး"};
    case OutboxKind::upsertCategory: return Tx{"New category", "အမျိုးအစားအသစ်"};
    case OutboxKind::renameCategory: return Tx{"Category rename", "အမျိုးအစား အမည်ပြောင်းချက်"};
    case OutboxKind::deleteCategory: return Tx{"Category delete", "အမျိုးအစား ဖျက်ချက်"};
    case OutboxKind::upsertSubcategory: return Tx{"New sub-category", "အမျိုးအစားခွဲအသစ်"};
    case OutboxKind::renameSubcategory: return Tx{"Sub-category rename", "အမျိုးအစားခွဲ အမည်ပြောင်းချက်"};
    case OutboxKind::deleteSubcategory: return Tx{"Sub-category delete", "အမျိုးအစားခွဲ ဖျက်ချက်"};
    case OutboxKind::reorderSubcategories: return Tx{"Sub-category order", "အမျိုးအစားခွဲ အစီအစဉ်"};
    case OutboxKind::openShift: return Tx{"Open drawer", "ငွေအံဆွဲ ဖွင့်ခြင်း"};
    case OutboxKind::closeShift: return Tx{"Close drawer", "ငွေအံဆွဲ ပိတ်ခြင်း"};
    case OutboxKind::applyStockTake: return Tx{"Stock take", "လက်ကျန်စစ်ဆေးခြင်း"};
    // Leaves the switch instead of returning its own text, so unknown shares the caption below
    // with any value outside the enumerators, such as one cast from a number.
    case OutboxKind::unknown: break;
    }
    return Tx{"Unrecognised write", "မသိသော ပြောင်းလဲချက်"};
}
