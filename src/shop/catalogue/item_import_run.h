#pragma once

#include "ground/observable.h"
#include "l10n/tx.h"
#include "shop/catalogue/item_csv_import.h"
#include "shop/catalogue/item_import_progress.h"

#include <QCoroTask>
#include <QList>

// The writes of an item import: the categories of the planned items made sure of in one go, then
// the items created one after another through the offline writes, queued online too (the sync
// engine sends them afterwards). Each item is one short local write on the UI thread, and the
// event loop turns between two of them, so the counter sells meanwhile: nothing here waits for
// the member, and nothing stands over the screens.
//
// Where the writes stand is published for the whole app (progress()): the stock page shows it,
// and the sale screen keeps the codes no item matches until the writes have ended (the item may
// be one the import is adding). One import writes at a time.
class ItemImportRun {
public:
    struct Outcome {
        int added = 0;   // sent or queued
        int failed = 0;  // refused or not written; the next item followed
        int left = 0;    // never tried: the writes were stopped
        bool queued = false;  // some item waits in the queue for the next sync
        // Why items failed, in the app's own words, each once (a full disk fails every item
        // after it the same way).
        QList<Tx> reasons;
    };

    static Observable<ItemImportProgress>& progress();
    // Whether an import writes now.
    static bool running();
    // Ends the running writes before their next item (the items added stay); nothing when none run.
    static void stop();

    // Writes the planned items in order; an item without an alert quantity gets defaultAlertQty.
    // Refuses (answers nothing done, every item left) while another import writes.
    static QCoro::Task<Outcome> write(QList<ImportedItem> items, qint64 defaultAlertQty);

    // The shortest time between two publications of the count while items are written: the
    // screens follow it at a pace the eye can follow.
    static constexpr qint64 kProgressStepMs = 40;
};
