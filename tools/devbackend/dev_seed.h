#pragma once

#include <QString>

#include <optional>

class DevBackend;

// The demo shop for trying the app locally: an admin and a staff member, categories with
// sub-categories, about 200 items with prices and stock, customers and suppliers.
class DevSeed {
public:
    struct Account {
        QString email;
        QString password;
    };
    struct Result {
        QString shopId;
        Account admin;
        Account staff;
    };

    // Empty passwords are replaced by random ones.
    static Result demo(DevBackend& backend, const QString& adminEmail, const QString& adminPassword);
    static QString randomPassword();

    // The demo accounts of a data folder, kept in DIR/demo_accounts.json (owner-only) when the
    // folder is seeded, so every later start can print them again. Nothing when absent or unreadable.
    static bool saveAccounts(const QString& dataDir, const Result& result);
    static std::optional<Result> loadAccounts(const QString& dataDir);
};
