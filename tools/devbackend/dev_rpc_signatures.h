#pragma once

#include "dev_refusal.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The parameters of every function the hosted backend publishes, as PostgREST picks a function
// by them: a call naming a parameter the function lacks, or leaving out one it needs, finds no
// function (404 / PGRST202) and runs nothing.
class DevRpcSignatures {
public:
    struct Signature {
        QStringList required;  // parameters without a default
        QStringList optional;  // parameters with a default (may be left out)
        bool offlineWrite = false;  // one of the offline write functions
    };

    // The published signature of a function; nothing for a function the table does not hold
    // (one a test registered for itself), which takes any parameter.
    static std::optional<Signature> published(const QString& function);
    // The signature a migrated backend has: the published one, and for every offline write
    // function the optional shop and maker of the write (and a stock take's count time).
    static std::optional<Signature> migrated(const QString& function);

    // The refusal PostgREST answers a call of function with these arguments when no function
    // of that name takes them; nothing when the call matches (or the function is not listed).
    static std::optional<DevRefusal> mismatch(const QString& function, const QJsonObject& args, bool migratedWrites);
};
