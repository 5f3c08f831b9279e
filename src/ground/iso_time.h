#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// UTC ISO-8601 text as rows and payloads carry it: the date, "T", the time with three digits
// of milliseconds, three more digits of microseconds only when they are not zero, and "Z".
// QDateTime keeps milliseconds only, so the microsecond forms work on epoch microseconds.
class IsoTime {
public:
    static QString format(const QDateTime& time);
    static QString formatMicros(qint64 epochMicros);
    static QString now();
    static qint64 nowMicros();

    // Reads "2024-05-01T10:00:00Z", "...T10:00:00.123456+00:00", "...T16:30:00+06:30" and
    // date-only "2024-05-01" (UTC midnight). Fractions of up to nine digits are read to the
    // microsecond. Nothing on malformed text.
    static std::optional<qint64> parseMicros(QStringView text);
    static QDateTime parse(QStringView text);  // invalid QDateTime on malformed text
};
