#pragma once

#include <QJsonObject>
#include <QList>

// A row: column name to value, in the shape of the backend's REST answers.
using Row = QJsonObject;
using Rows = QList<QJsonObject>;
