#include "platform/secure/secure_store.h"

#include "platform/secure/memory_secure_store.h"

namespace {
std::unique_ptr<SecureStore>& slot()
{
    static std::unique_ptr<SecureStore> store;
    return store;
}
}  // namespace

SecureStore& SecureStore::shared()
{
    // Until the app installs the system store, secrets stay in memory only (never in plain files).
    if (!slot())
        slot() = std::make_unique<MemorySecureStore>();
    return *slot();
}

void SecureStore::setShared(std::unique_ptr<SecureStore> store) { slot() = std::move(store); }
