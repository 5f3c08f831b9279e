#pragma once

#include "platform/secure/secure_store.h"

// The operating system's credential store (Windows Credential Manager, the desktop keyring
// elsewhere), one entry per key under the service name.
class KeychainSecureStore : public SecureStore {
public:
    explicit KeychainSecureStore(QString service);
    QCoro::Task<std::optional<QString>> read(const QString& key) override;
    QCoro::Task<> write(const QString& key, const QString& value) override;
    QCoro::Task<> remove(const QString& key) override;

private:
    QString m_service;
};
