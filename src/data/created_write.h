#pragma once

#include "data/write_result.h"

#include <QString>

// A write that created a record: the record's identifier (the server's when the write went
// online and the answer carried one, else the device-made one) beside the write's result.
struct CreatedWrite {
    QString id;
    WriteResult result;
};
