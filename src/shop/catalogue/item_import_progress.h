#pragma once

// Where the writes of an item import stand (immutable value).
struct ItemImportProgress {
    bool running = false;
    int done = 0;           // planned items added or failed so far
    int total = 0;          // planned items
    bool stopping = false;  // Stop was pressed: the writes end before the next item

    bool operator==(const ItemImportProgress&) const = default;
};
