#pragma once

#include "data/outbox_op.h"
#include "l10n/tx.h"

#include <QList>

#include <optional>

// Why queued writes have not reached the server, as the offline and sync page says it.
class OutboxReasons {
public:
    // The server refused the write because the signed-in account was not an active member of
    // the shop: a waiting write's mark, or the refusal's own words on a write an older version
    // of the app set aside for it.
    static bool refusedForMembership(const OutboxOp& op);
    // A write's last error in the member's words where the app knows the reason (a refusal for
    // membership, a write waiting for a member's sign-in); none where the stored text is shown as
    // it is.
    static std::optional<Tx> knownError(const OutboxOp& op);
    // The explanation above the failed writes: the reason they share when every one was refused
    // for membership; else the writes' own reasons, each once (a refusal's code in the member's
    // words where the app has them, the code itself where not), and never a cause none of them has.
    static Tx failedNote(const QList<OutboxOp>& failed);
};
