#pragma once

#include "data/write_result.h"

// A deletion of a category or sub-category: how many items still use the row when the backend
// kept it for that reason (0 when it was deleted, or when the write was queued).
struct DeletedWrite {
    int inUse = 0;
    WriteResult result;
};
