#include "shop/catalogue/item_import_run.h"

#include "data/failure_words.h"
#include "data/new_item.h"
#include "data/offline_writes.h"
#include "shop/catalogue/category_service.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

namespace {

// The running writes' stop flag; a fresh one for each import.
std::shared_ptr<bool>& itemImportStopFlag()
{
    static std::shared_ptr<bool> flag = std::make_shared<bool>(false);
    return flag;
}

NewItem itemImportNewItem(const ImportedItem& planned, qint64 defaultAlertQty)
{
    NewItem item;
    item.name = planned.name;
    item.brand = planned.brand;
    item.barcode = planned.barcode;
    item.category = planned.category;
    item.subCategory = planned.subCategory;
    item.note = planned.note;
    item.unit = planned.unit;
    item.purchasePrice = planned.purchasePrice;
    item.salePrice = planned.salePrice;
    item.alertQty = planned.alertQty.value_or(defaultAlertQty);
    item.openingQty = planned.openingQty;
    return item;
}

// Publishes the progress as ended, however the writes end.
struct ItemImportRunEnd {
    ~ItemImportRunEnd() { ItemImportRun::progress().set(ItemImportProgress{}); }
};

}  // namespace

Observable<ItemImportProgress>& ItemImportRun::progress()
{
    static Observable<ItemImportProgress> progress;
    return progress;
}

bool ItemImportRun::running() { return progress().value().running; }

void ItemImportRun::stop()
{
    ItemImportProgress now = progress().value();
    if (!now.running)
        return;
    *itemImportStopFlag() = true;
    now.stopping = true;
    progress().set(now);
}

QCoro::Task<ItemImportRun::Outcome> ItemImportRun::write(QList<ImportedItem> items, qint64 defaultAlertQty)
{
    Outcome outcome;
    const int total = int(items.size());
    if (running()) {
        outcome.left = total;
        co_return outcome;
    }
    const std::shared_ptr<bool> stopped = std::make_shared<bool>(false);
    itemImportStopFlag() = stopped;
    progress().set(ItemImportProgress{true, 0, total, false});
    ItemImportRunEnd end;

    // The categories first, each distinct text once in order of first appearance. Made in one
    // go: one read of the categories, and the screens told once, after the items, so that they
    // read their category lists once rather than once per new category.
    QStringList categories;
    QSet<QString> seen;
    for (const ImportedItem& item : std::as_const(items))
        if (!seen.contains(item.category)) {
            seen.insert(item.category);
            categories << item.category;
        }
    const CategoryService categoryService;
    int newCategories = 0;
    try {
        QCoro::Task<int> ensure = categoryService.ensureCategories(categories, stopped);
        newCategories = co_await std::move(ensure);
    } catch (...) {
        // The items are still created with their category texts.
    }

    QElapsedTimer sincePublished;
    sincePublished.start();
    for (const ImportedItem& planned : std::as_const(items)) {
        if (*stopped)
            break;
        try {
            // Into the queue, online too: the sync engine sends them after the last one, instead
            // of the import waiting for the server item by item.
            QCoro::Task<CreatedWrite> write = OfflineWrites::createItem(itemImportNewItem(planned, defaultAlertQty), true);
            const CreatedWrite created = co_await std::move(write);
            outcome.queued = outcome.queued || created.result.queued;
            ++outcome.added;
        } catch (...) {
            ++outcome.failed;  // counted, the next one follows
            const std::optional<Tx> words = FailureWords::of(std::current_exception());
            if (words && std::none_of(outcome.reasons.cbegin(), outcome.reasons.cend(),
                                      [&words](const Tx& r) { return r.en == words->en; }))
                outcome.reasons << *words;
        }
        const int done = outcome.added + outcome.failed;
        if (done == total || sincePublished.elapsed() >= kProgressStepMs) {
            sincePublished.restart();
            progress().set(ItemImportProgress{true, done, total, *stopped});
        }
        // A local write ends without waiting: the event loop turns before the next one, so the
        // keys, scans and sales that came meanwhile are taken first.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    outcome.left = total - outcome.added - outcome.failed;
    if (newCategories > 0)
        CategoryService::announceChange();
    co_return outcome;
}
