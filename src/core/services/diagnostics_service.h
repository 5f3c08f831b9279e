#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// Builds the plain-text block a member copies for support: app, package, device, locale, shop,
// user, online state, outbox counts, last sync, last backup and the time it was made.
class DiagnosticsService {
public:
    struct User {
        QString id;
        QString email;  // empty when the account has none
    };

    // Where the text reads the app's state. The services behind them are wired in when they
    // exist; until then each falls back to what a fresh install shows. A throwing user or
    // backup source counts as absent.
    struct Sources {
        std::function<QString()> shopName;                    // current shop profile's name
        std::function<QString()> shopId;                      // empty when the profile has none
        std::function<std::optional<User>()> currentUser;     // nothing when no one is signed in
        std::function<bool()> online;
        std::function<int()> pendingWrites;
        std::function<int()> failedWrites;
        std::function<QDateTime()> lastSync;                  // invalid: never
        std::function<QCoro::Task<QDateTime>()> lastBackup;   // invalid: never
        std::function<QString()> osVersion;                   // the operating system's version text
        std::function<QString()> localeName;                  // the platform's locale name
        std::function<QDateTime()> now;
    };

    // Replaces the sources; an empty function keeps its fallback.
    static void setSources(Sources sources);

    // Twelve lines joined by line feeds, no line feed at the end.
    static QCoro::Task<QString> build();

    // "never" for an absent time, else UTC ISO-8601 to the second followed by "Z".
    static QString stamp(const QDateTime& time);
};
