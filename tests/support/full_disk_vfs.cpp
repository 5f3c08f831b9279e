/*
 * Wraps SQLite's default file layer in a second one that can refuse to let files grow. install()
 * remembers the real layer and registers the wrapper as the default; from then on vfsOpen() puts a
 * small header before each real file and marks whether the file lies under the folder. SQLite's
 * calls go through the file functions to the real layer, and while g_full is set, writes,
 * truncations and size hints first ask wouldGrow(). Reads, locks, syncs and deletes are passed on
 * whatever the state.
 */
#include "support/full_disk_vfs.h"

#include <sqlite3.h>

#include <QDir>

#include <atomic>
#include <cstring>
#include <string>

namespace {

// Atomic, so that a test may switch these while SQLite works on another thread.
std::atomic<bool> g_full{false};
std::atomic<int> g_failure{SQLITE_FULL};
// Null until install() has run, which is also how a second call is recognised.
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
std::string g_folder;  // with its trailing separator

// Our file: its methods first, the real layer's file right after it.
struct WrappedFile {
    // Has to come first: SQLite knows just the sqlite3_file at the front, and the casts from
    // sqlite3_file to WrappedFile rely on the same address.
    sqlite3_file base;
    sqlite3_file* real;
    bool onDisk;  // under the folder that fills up
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<WrappedFile*>(f)->real; }
const sqlite3_io_methods& methodsOf(sqlite3_file* f) { return *realOf(f)->pMethods; }

// Whether a file of the full disk would have to grow to hold bytes up to end.
bool wouldGrow(sqlite3_file* f, sqlite3_int64 end)
{
    if (!reinterpret_cast<WrappedFile*>(f)->onDisk)
        return false;
    // A size that can't be read counts as growth. With 8,192 bytes in the file, 4,096 bytes
    // written at offset 4,096 end at 8,192 and pass, while at offset 8,192 they would end at
    // 12,288 and fail.
    sqlite3_int64 size = 0;
    return methodsOf(f).xFileSize(realOf(f), &size) != SQLITE_OK || end > size;
}

int fileClose(sqlite3_file* f) { return methodsOf(f).xClose(realOf(f)); }
int fileRead(sqlite3_file* f, void* out, int n, sqlite3_int64 at) { return methodsOf(f).xRead(realOf(f), out, n, at); }
int fileWrite(sqlite3_file* f, const void* in, int n, sqlite3_int64 at)
{
    if (g_full && wouldGrow(f, at + n))
        return g_failure;
    return methodsOf(f).xWrite(realOf(f), in, n, at);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    // Cutting a file short goes through; only a truncation to a greater length needs room.
    if (g_full && wouldGrow(f, size))
        return g_failure;
    return methodsOf(f).xTruncate(realOf(f), size);
}
int fileSync(sqlite3_file* f, int flags) { return methodsOf(f).xSync(realOf(f), flags); }
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return methodsOf(f).xFileSize(realOf(f), size); }
int fileLock(sqlite3_file* f, int level) { return methodsOf(f).xLock(realOf(f), level); }
int fileUnlock(sqlite3_file* f, int level) { return methodsOf(f).xUnlock(realOf(f), level); }
int fileCheckReserved(sqlite3_file* f, int* out) { return methodsOf(f).xCheckReservedLock(realOf(f), out); }
int fileControl(sqlite3_file* f, int op, void* arg)
{
    // Space set aside ahead of a write is space too.
    if (g_full && op == SQLITE_FCNTL_SIZE_HINT && wouldGrow(f, *static_cast<sqlite3_int64*>(arg)))
        return g_failure;
    return methodsOf(f).xFileControl(realOf(f), op, arg);
}
int fileSectorSize(sqlite3_file* f) { return methodsOf(f).xSectorSize(realOf(f)); }
int fileDeviceCharacteristics(sqlite3_file* f) { return methodsOf(f).xDeviceCharacteristics(realOf(f)); }
int fileShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out)
{
    return methodsOf(f).xShmMap(realOf(f), page, size, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) { return methodsOf(f).xShmLock(realOf(f), offset, n, flags); }
void fileShmBarrier(sqlite3_file* f) { methodsOf(f).xShmBarrier(realOf(f)); }
int fileShmUnmap(sqlite3_file* f, int deleteFlag) { return methodsOf(f).xShmUnmap(realOf(f), deleteFlag); }
int fileFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) { return methodsOf(f).xFetch(realOf(f), at, n, out); }
int fileUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return methodsOf(f).xUnfetch(realOf(f), at, p); }

// One table for files whose real layer has the shared-memory and memory-map methods, one for
// files without (a journal, a temporary file): SQLite reads the version to know which it has.
const sqlite3_io_methods kMethods3 = {3,           fileClose,          fileRead,      fileWrite,        fileTruncate,
                                      fileSync,    fileSize,           fileLock,      fileUnlock,       fileCheckReserved,
                                      fileControl, fileSectorSize,     fileDeviceCharacteristics,
                                      fileShmMap,  fileShmLock,        fileShmBarrier, fileShmUnmap,    fileFetch,
                                      fileUnfetch};
const sqlite3_io_methods kMethods1 = {1,           fileClose,      fileRead, fileWrite,  fileTruncate,
                                      fileSync,    fileSize,       fileLock, fileUnlock, fileCheckReserved,
                                      fileControl, fileSectorSize, fileDeviceCharacteristics,
                                      nullptr,     nullptr,        nullptr,  nullptr,    nullptr,
                                      nullptr};

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* wrapped = reinterpret_cast<WrappedFile*>(f);
    // SQLite closes a file whose pMethods is set even when opening failed, so the pointer stays
    // null until the real layer has set its own.
    wrapped->base.pMethods = nullptr;
    wrapped->real = reinterpret_cast<sqlite3_file*>(wrapped + 1);
    // A temporary file can come with a null name and then doesn't count as on the disk. The rfind
    // from 0 is a prefix test, and the separator at the end of g_folder keeps /data/ab/x.db from
    // matching the folder /data/a.
    wrapped->onDisk = name && std::string(name).rfind(g_folder, 0) == 0;
    const int rc = g_real->xOpen(g_real, name, wrapped->real, flags, outFlags);
    if (wrapped->real->pMethods)
        wrapped->base.pMethods = wrapped->real->pMethods->iVersion >= 3 ? &kMethods3 : &kMethods1;
    return rc;
}
// The real layer gets its own sqlite3_vfs and not ours, since its methods may read their private
// data from it.
int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) { return g_real->xDelete(g_real, name, syncDir); }
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int vfsFullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return g_real->xFullPathname(g_real, name, n, out); }
void* vfsDlOpen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void vfsDlError(sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); }
void (*vfsDlSym(sqlite3_vfs*, void* lib, const char* symbol))(void) { return g_real->xDlSym(g_real, lib, symbol); }
void vfsDlClose(sqlite3_vfs*, void* lib) { g_real->xDlClose(g_real, lib); }
int vfsRandomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int vfsSleep(sqlite3_vfs*, int micros) { return g_real->xSleep(g_real, micros); }
int vfsCurrentTime(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int vfsGetLastError(sqlite3_vfs*, int n, char* out) { return g_real->xGetLastError(g_real, n, out); }
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }

}  // namespace

void FullDiskVfs::install(const QString& folder)
{
    if (g_real)
        return;
    g_folder = QDir::cleanPath(QDir(folder).absolutePath()).toStdString() + '/';
    // Initialising registers the built-in layers. The real one must be looked up before ours
    // becomes the default, or g_real would point at the wrapper and each call would lead back into
    // itself.
    sqlite3_initialize();
    g_real = sqlite3_vfs_find(nullptr);
    std::memset(&g_vfs, 0, sizeof g_vfs);
    // Version 2 adds xCurrentTimeInt64; the system call methods of version 3 are not offered.
    g_vfs.iVersion = 2;
    // SQLite allocates this many bytes per open file, which makes room for our header and the real
    // layer's file after it.
    g_vfs.szOsFile = int(sizeof(WrappedFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "tolvane-full-disk";
    g_vfs.xOpen = vfsOpen;
    g_vfs.xDelete = vfsDelete;
    g_vfs.xAccess = vfsAccess;
    g_vfs.xFullPathname = vfsFullPathname;
    g_vfs.xDlOpen = vfsDlOpen;
    g_vfs.xDlError = vfsDlError;
    g_vfs.xDlSym = vfsDlSym;
    g_vfs.xDlClose = vfsDlClose;
    g_vfs.xRandomness = vfsRandomness;
    g_vfs.xSleep = vfsSleep;
    g_vfs.xCurrentTime = vfsCurrentTime;
    g_vfs.xGetLastError = vfsGetLastError;
    g_vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    sqlite3_vfs_register(&g_vfs, 1);
}

void FullDiskVfs::setFull(bool full) { g_full = full; }

void FullDiskVfs::setFailure(int sqliteCode) { g_failure = sqliteCode; }

bool FullDiskVfs::full() { return g_full; }
