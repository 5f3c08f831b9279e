#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>

// One HTTP request as the backend client sends it: method, full address (query already
// percent-encoded), headers in order and the body (empty for none).
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The whole exchange, answer body included, must end within this time; 0: no limit beyond
    // the transport's inactivity time-out.
    std::chrono::milliseconds deadline{0};
    // With a deadline: once the answer's declared length is known, the deadline grows by the
    // time that length takes at this many bytes a second (large storage objects); 0: never.
    qint64 minBytesPerSecond = 0;
    // Added to the transport's inactivity time-out: the time the server may take to take in a
    // large body before its answer begins (a backup snapshot stored whole); 0: none.
    std::chrono::milliseconds answerWait{0};
};
