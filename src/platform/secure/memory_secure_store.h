#pragma once

#include "platform/secure/secure_store.h"

#include <QHash>

// Keeps secrets in memory for the run; used in tests and where no system store exists.
class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(const QString& key) override;
    QCoro::Task<> write(const QString& key, const QString& value) override;
    QCoro::Task<> remove(const QString& key) override;

    // Synchronous view for tests.
    const QHash<QString, QString>& values() const { return m_values; }

private:
    QHash<QString, QString> m_values;
};
