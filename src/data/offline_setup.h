#pragma once

#include <QString>
#include <QStringList>

#include <exception>

// Recognises the failures that mean the backend's database lacks objects this version needs,
// and words any backend or sync failure for the user.
class OfflineSetup {
public:
    static const QStringList& missingObjectCodes();
    static const QStringList& requiredObjectNames();
    static const QStringList& migrationScripts();

    static bool isMissingSchema(const std::exception_ptr& error);
    static QString readableError(const std::exception_ptr& error);

    // Makes readableError the wording of every failure shown through UiGuard.
    static void install();
};
