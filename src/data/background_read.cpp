#include "data/background_read.h"

#include "data/local_query.h"
#include "data/sqlite_db.h"

namespace {

constexpr int kReadWaitMs = 5000;
constexpr int kReadCacheKiB = 16384;

}  // namespace

bool BackgroundRead::separateConnection(const QString& path) { return path != QStringLiteral(":memory:"); }

BackgroundRead::Scope::Scope(const QString& path)
{
    auto connection = std::make_unique<SqliteDb>(path);
    installLocalQueryFunctions(*connection);
    connection->setBusyTimeout(kReadWaitMs);
    // Reads only; a page cache of its own for the whole lists it walks, no memory map (every
    // page read would stay mapped in the app's memory).
    connection->exec(QStringLiteral("PRAGMA query_only = 1"));
    connection->exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kReadCacheKiB));
    connection->exec(QStringLiteral("PRAGMA mmap_size = 0"));
    m_db = std::make_unique<LocalDb>(std::move(connection), path);
    LocalDb::_useOnThisThread(m_db.get());
}

BackgroundRead::Scope::~Scope() { LocalDb::_useOnThisThread(nullptr); }
