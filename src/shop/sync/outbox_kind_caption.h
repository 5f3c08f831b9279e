#pragma once

#include "data/outbox_kind.h"
#include "l10n/tx.h"

// What the offline and sync page calls each kind of queued write.
class OutboxKindCaption {
public:
    static Tx of(OutboxKind kind);
};
