#pragma once

class DevBackend;

// The stand-in's restock-list functions, all offline writes inside the idempotency frame:
// add_restock_items_v1, update_restock_item_v1, set_restock_done_v1, delete_restock_item_v1 and
// clear_restock_done_v1. Rows keep the identifiers the device chose; deletions remove them.
class DevRestockRpcs {
public:
    static void registerAll(DevBackend& backend);
};
