#pragma once

#include "shop/catalogue/item_csv_import.h"

#include <QByteArray>
#include <QCoroTask>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>

// A CSV file read and planned for the import, or the reason it was not: a file past
// ItemCsvImport::kMaxFileBytes or kMaxLines is refused before it is decoded.
struct PreparedImport {
    enum class Refusal { none, tooLarge, tooManyLines };
    Refusal refusal = Refusal::none;
    qsizetype bytes = 0;
    qsizetype lines = 0;
    ImportDecoding decoding;
    ItemImportPlan plan;
};

// Reads and plans an import file. The work runs on a thread of the pool, off the UI thread: a
// file at the size limit takes a second or two, and the UI keeps painting (and shows how far it
// is, through progress).
class ItemImportPlanner {
public:
    // Per mille of the file planned so far, for a progress bar; written by the worker.
    using Progress = std::shared_ptr<std::atomic<int>>;

    // The whole work, on the calling thread.
    static PreparedImport prepare(const QByteArray& bytes, const QSet<QString>& existingBarcodes,
                                  const QSet<QString>& existingKeys, const Progress& progress = {});
    // The same on a pool thread; the task ends on the caller's thread when it is done.
    static QCoro::Task<PreparedImport> prepareInBackground(QByteArray bytes, QSet<QString> existingBarcodes,
                                                           QSet<QString> existingKeys, Progress progress = {});
};
