/*
 * Decides whether a failure means the database lacks objects the program needs, and words failures
 * for the user. An error is judged by its backend code first and by its text second, against the
 * fixed lists below. When it matches, the user is told which scripts to run; otherwise
 * FailureWords supplies the text. Nothing here reaches the failure hook until install has been
 * called.
 */
#include "data/offline_setup.h"

#include "data/error_text.h"
#include "data/failure_words.h"
#include "ground/failure_hook.h"
#include "ground/failures.h"

#include <algorithm>

// PostgREST's codes for a function or column it cannot find, then PostgreSQL's for an undefined
// function, column and table.
const QStringList& OfflineSetup::missingObjectCodes()
{
    static const QStringList codes{
        QStringLiteral("PGRST202"), QStringLiteral("PGRST204"), QStringLiteral("42883"),
        QStringLiteral("42703"),    QStringLiteral("42P01"),
    };
    return codes;
}

// Searched for in lower-cased error text, so a name written here with a capital letter would never
// match.
const QStringList& OfflineSetup::requiredObjectNames()
{
    static const QStringList names{
        QStringLiteral("checkout_v1"),
        QStringLiteral("stock_in_v2"),
        QStringLiteral("adjust_stock_v2"),
        QStringLiteral("insert_expense_v1"),
        QStringLiteral("create_item_v2"),
        QStringLiteral("update_item_v1"),
        QStringLiteral("create_customer_v1"),
        QStringLiteral("update_customer_v1"),
        QStringLiteral("create_supplier_v1"),
        QStringLiteral("update_supplier_v1"),
        QStringLiteral("record_customer_credit_txn"),
        QStringLiteral("record_supplier_credit_txn_v2"),
        QStringLiteral("add_restock_items_v1"),
        QStringLiteral("update_restock_item_v1"),
        QStringLiteral("set_restock_done_v1"),
        QStringLiteral("delete_restock_item_v1"),
        QStringLiteral("clear_restock_done_v1"),
        QStringLiteral("restock_prune_done"),
        QStringLiteral("sync_claim_op"),
        QStringLiteral("sync_applied_ops"),
        QStringLiteral("client_uuid"),
        QStringLiteral("updated_at"),
        QStringLiteral("is_unavailable"),
    };
    return names;
}

// Shown to the user in this order, joined by "and".
const QStringList& OfflineSetup::migrationScripts()
{
    static const QStringList scripts{
        QStringLiteral("sql/0035_offline_sync.sql"),     QStringLiteral("sql/0037_offline_creates.sql"),
        QStringLiteral("sql/0040_customer_credit_txn.sql"), QStringLiteral("sql/0041_restock_offline.sql"),
        QStringLiteral("sql/0056_restock_unavailable.sql"), QStringLiteral("sql/0058_sync_op_hardening.sql"),
    };
    return scripts;
}

bool OfflineSetup::isMissingSchema(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const BackendRefusal& refusal) {
        // A listed code settles it whatever object the error names. Any other code, like any other
        // exception type, goes on to the text check.
        if (missingObjectCodes().contains(refusal.code()))
            return true;
    } catch (...) {
    }
    const QString text = errorText(error).toLower();
    const bool saysMissing = text.contains(QLatin1String("could not find")) ||
                             text.contains(QLatin1String("does not exist")) ||
                             text.contains(QLatin1String("schema cache"));
    if (!saysMissing)
        return false;
    // The phrase alone is not enough: "does not exist" counts only if the text also contains a
    // required name, such as "updated_at".
    const auto& names = requiredObjectNames();
    return std::any_of(names.begin(), names.end(), [&](const QString& n) { return text.contains(n); });
}

// The schema check has to come first, since a refusal would otherwise be worded by its own
// message, with no hint of the scripts.
QString OfflineSetup::readableError(const std::exception_ptr& error)
{
    if (isMissingSchema(error)) {
        return QStringLiteral("Database setup is incomplete. Run ") + migrationScripts().join(QStringLiteral(" and ")) +
               QStringLiteral(" in the Supabase SQL Editor, then try again.");
    }
    // An unreachable server and a missing password store in the user's words; a backend refusal
    // or an auth failure words itself by its message; anything else by its text.
    return FailureWords::text(error);
}

void OfflineSetup::install() { FailureHook::setWording(&OfflineSetup::readableError); }
