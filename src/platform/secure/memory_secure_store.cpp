/*
 * Keeps the entries in a hash owned by the object; the coroutines finish without suspending, so a
 * write is visible to the next read.
 */
#include "platform/secure/memory_secure_store.h"

QCoro::Task<std::optional<QString>> MemorySecureStore::read(const QString& key)
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStore::write(const QString& key, const QString& value)
{
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(const QString& key)
{
    m_values.remove(key);
    co_return;
}
