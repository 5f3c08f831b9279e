#pragma once

#include <QCoroTask>
#include <QStringList>

// Stand-ins for the sync engine's push and pull in tests of the offline writes: send every
// pending outbox operation in queue order with its own operation id (replacing device-made ids
// once a creation is accepted, and marking the operation's optimistic rows to be dropped), and
// pull whole tables from the backend into the local copy.
class OutboxDrain {
public:
    // Answers the number of operations sent; a refusal propagates.
    static QCoro::Task<int> push();
    // Reads each table whole (the caller's shop) and applies it with the pending drops.
    static QCoro::Task<> pull(QStringList tables);
};
