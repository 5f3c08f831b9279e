#pragma once

#include "data/write_result.h"

// How many done restock-list rows one clearing removed: the backend's count when the write was
// sent, else the number removed from the local copy.
struct RestockCleared {
    int cleared = 0;
    WriteResult result;
};
