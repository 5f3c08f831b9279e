#pragma once

#include "l10n/tx.h"

#include <QString>

#include <optional>

// A refusal of a write by the server in a shop owner's words, by the database's code for it:
// never the server's own text (a row-level security policy's, say) alone, which tells a shop
// owner nothing. The restore and the offline and sync page say the same.
class ServerRefusalWords {
public:
    ServerRefusalWords() = delete;

    // The words for a refusal with code (and HTTP status) of a write to table; none for a code
    // these words do not know. A clash of unique values is told without naming what clashed.
    static std::optional<Tx> forCode(const QString& code, int status, const QString& table);
    // The code of a refusal known by the server's text alone (what a queued write keeps of its
    // refusal), with the table the text names; none when the text is not one of the database's
    // refusals.
    struct Known {
        QString code;
        QString table;
    };
    static std::optional<Known> ofServerText(const QString& text);
};
