/*
 * Takes an import file's bytes through size check, line count, decoding and planning, and returns
 * either the plan or a refusal. The background variant runs the same steps on a pool thread with
 * its own copies of the input and hands the outcome back through a future; only the atomic
 * progress counter is written for others to read meanwhile.
 */
#include "shop/catalogue/item_import_planner.h"

#include "ground/background_run.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

PreparedImport ItemImportPlanner::prepare(const QByteArray& bytes, const QSet<QString>& existingBarcodes,
                                          const QSet<QString>& existingKeys, const Progress& progress)
{
    PreparedImport out;
    out.bytes = bytes.size();
    if (out.bytes > ItemCsvImport::kMaxFileBytes) {
        out.refusal = PreparedImport::Refusal::tooLarge;
        return out;
    }
    out.lines = ItemCsvImport::lineCount(bytes);
    if (out.lines > ItemCsvImport::kMaxLines) {
        out.refusal = PreparedImport::Refusal::tooManyLines;
        return out;
    }
    out.decoding = ItemCsvImport::inspect(bytes);
    const QString text = ItemCsvImport::decode(bytes);
    ItemCsvImport::Progress hear;
    if (progress)
        hear = [progress](qsizetype read, qsizetype total) {
            // 2500 of 10000 characters gives 250; an empty text counts as done. Relaxed order
            // suffices because the result travels through the future, not this counter.
            progress->store(total > 0 ? int(read * 1000 / total) : 1000, std::memory_order_relaxed);
        };
    out.plan = ItemCsvImport::plan(text, existingBarcodes, existingKeys, hear);
    return out;
}

QCoro::Task<PreparedImport> ItemImportPlanner::prepareInBackground(QByteArray bytes, QSet<QString> existingBarcodes,
                                                                   QSet<QString> existingKeys, Progress progress)
{
    // QPromise can only be moved; sharing it lets the pool's task keep it alive on its own.
    auto promise = std::make_shared<QPromise<PreparedImport>>();
    QFuture<PreparedImport> future = promise->future();
    promise->start();
    BackgroundRun::pool().start([promise, bytes = std::move(bytes), barcodes = std::move(existingBarcodes),
                                          keys = std::move(existingKeys), progress] {
        // An exception must not leave the pool thread; stored here, it is rethrown at the
        // co_await.
        try {
            promise->addResult(prepare(bytes, barcodes, keys, progress));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    co_return co_await future;
}
