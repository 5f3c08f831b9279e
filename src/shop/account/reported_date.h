#pragma once

#include <QDate>
#include <QString>

// The calendar date of a time as the backend wrote it ("2024-05-01T23:30:00+00:00" gives
// 2024-05-01), without moving it to this device's time zone. Invalid for text that is not an
// ISO-8601 time.
class ReportedDate {
public:
    static QDate of(const QString& isoTime);
};
