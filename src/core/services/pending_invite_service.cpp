/*
 * Keeps one invitation code under a single preferences key, so a later save replaces the earlier
 * code. Nothing here suspends: the work is done by the time each call returns.
 */
#include "core/services/pending_invite_service.h"

#include "platform/preferences.h"

namespace {
const QString kKey = QStringLiteral("pending_invite_code");
}

QCoro::Task<> PendingInviteService::save(const QString& code)
{
    Preferences::store().setValue(kKey, code);
    Preferences::store().sync();
    co_return;
}

QCoro::Task<std::optional<QString>> PendingInviteService::get()
{
    const QVariant value = Preferences::store().value(kKey);
    // An invalid value means the key is absent; a stored empty text still comes back as a value.
    if (!value.isValid())
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<> PendingInviteService::clear()
{
    Preferences::store().remove(kKey);
    Preferences::store().sync();
    co_return;
}
