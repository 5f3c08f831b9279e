#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One item photo kept on the device.
struct LocalPhoto {
    QString itemId;
    QString path;                      // the shop's folder, a separator, the file name
    QDateTime takenAt;                 // local time
    std::optional<QString> cloudPath;  // the path in the backend's file storage once uploaded
};
