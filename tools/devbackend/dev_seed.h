#pragma once

#include <QString>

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
};
