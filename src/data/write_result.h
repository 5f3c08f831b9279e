#pragma once

#include <QJsonValue>

// What every offline write yields: whether it went to the outbox, and the backend function's
// answer when it was sent online (none when queued or when there was nothing to send).
struct WriteResult {
    bool queued = false;
    QJsonValue result = QJsonValue(QJsonValue::Null);

    // The write went to the outbox.
    static WriteResult queuedResult() { return WriteResult{true, QJsonValue(QJsonValue::Null)}; }
    // The input left nothing to send (an empty patch, no lines).
    static WriteResult nothingToDo() { return WriteResult{false, QJsonValue(QJsonValue::Null)}; }
};
