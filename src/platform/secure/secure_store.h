#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// A small key-value store for secrets: the app-lock PIN and its state, the auth session,
// the cached access rights. The app uses the operating system's credential store; tests use
// the in-memory one. Reads of a missing key give nothing; failures are StateError.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(const QString& key) = 0;
    virtual QCoro::Task<> write(const QString& key, const QString& value) = 0;
    virtual QCoro::Task<> remove(const QString& key) = 0;

    // The store the services use; the app installs the keychain store at start, tests an in-memory one.
    static SecureStore& shared();
    static void setShared(std::unique_ptr<SecureStore> store);
};
