#pragma once

#include "data/write_result.h"

#include <QStringList>

// The identifiers chosen for the restock-list rows that one write added, in line order.
struct RestockAdded {
    QStringList ids;
    WriteResult result;
};
