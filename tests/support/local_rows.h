#pragma once

#include "ground/row.h"

#include <QString>

// Reads of the local copy for tests: every row of a mirrored table as stored (its whole doc),
// and one row by key (empty when missing).
Rows localRowsOf(const QString& table);
Row localRowOf(const QString& table, const QString& key);
