#pragma once

#include "ground/row.h"

#include <QHash>
#include <QString>

// The input of the top-customers ranking: the sale movement rows of a range and the names of
// the customers by id.
struct CustomerSales {
    Rows rows;
    QHash<QString, QString> names;
};
