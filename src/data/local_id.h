#pragma once

#include <QString>

// Identifiers made on the device for rows that the backend numbers itself: "local:" followed by
// a random version-4 UUID, until the server's identifier replaces them.
class LocalId {
public:
    static inline const QString kPrefix = QStringLiteral("local:");

    static QString generate();
    static bool isLocal(const QString& id);
    // The text after "local:" (what the backend receives as "p_client_uuid"); other ids unchanged.
    static QString clientUuidOf(const QString& id);
};
