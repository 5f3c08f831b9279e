/*
 * Converts between ISO-8601 text and microseconds since the 1970 epoch, in UTC. Formatting splits
 * the count into days and a rest within the day; parsing walks a cursor through the text with
 * readDigits and expect, then adds the pieces up. The QDateTime forms wrap the microsecond ones,
 * so they share the same rules but keep only milliseconds.
 */
#include "ground/iso_time.h"

#include <QDate>
#include <QTimeZone>

namespace {
constexpr qint64 kMicrosPerSecond = 1000000;
constexpr qint64 kMicrosPerDay = 86400 * kMicrosPerSecond;

// Rounds towards minus infinity where C++ division truncates towards zero: floorDiv(-1, 1000) is
// -1, not 0. Times before 1970 depend on this.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Reads exactly count ASCII digits. On failure neither pos nor out is changed.
bool readDigits(QStringView s, qsizetype& pos, int count, int& out)
{
    if (pos + count > s.size())
        return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s[pos + i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    pos += count;
    out = v;
    return true;
}

// Steps over c only when it is the next character, so a failed call can be followed by a try at
// another one.
bool expect(QStringView s, qsizetype& pos, char c)
{
    if (pos < s.size() && s[pos] == QLatin1Char(c)) {
        ++pos;
        return true;
    }
    return false;
}
}  // namespace

QString IsoTime::format(const QDateTime& time)
{
    return formatMicros(time.toMSecsSinceEpoch() * 1000);
}

QString IsoTime::formatMicros(qint64 epochMicros)
{
    // Flooring keeps rest within 0 and one day. For -1 microsecond, days is -1 and rest is
    // 86399999999, which gives 1969-12-31T23:59:59.999999Z.
    const qint64 days = floorDiv(epochMicros, kMicrosPerDay);
    qint64 rest = epochMicros - days * kMicrosPerDay;
    const QDate date = QDate(1970, 1, 1).addDays(days);
    const int hours = int(rest / (3600 * kMicrosPerSecond));
    rest %= 3600 * kMicrosPerSecond;
    const int minutes = int(rest / (60 * kMicrosPerSecond));
    rest %= 60 * kMicrosPerSecond;
    const int seconds = int(rest / kMicrosPerSecond);
    const int micros = int(rest % kMicrosPerSecond);
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                       .arg(date.year(), 4, 10, QLatin1Char('0'))
                       .arg(date.month(), 2, 10, QLatin1Char('0'))
                       .arg(date.day(), 2, 10, QLatin1Char('0'))
                       .arg(hours, 2, 10, QLatin1Char('0'))
                       .arg(minutes, 2, 10, QLatin1Char('0'))
                       .arg(seconds, 2, 10, QLatin1Char('0'))
                       .arg(micros / 1000, 3, 10, QLatin1Char('0'));
    // 1500 microseconds past the second appear as ".001500", while 1000 stay ".001".
    if (micros % 1000 != 0)
        text += QStringLiteral("%1").arg(micros % 1000, 3, 10, QLatin1Char('0'));
    text += QLatin1Char('Z');
    return text;
}

QString IsoTime::now() { return formatMicros(nowMicros()); }

// The clock is read in milliseconds, so the last three digits are always zero and now() gives the
// short form.
qint64 IsoTime::nowMicros() { return QDateTime::currentMSecsSinceEpoch() * 1000; }

std::optional<qint64> IsoTime::parseMicros(QStringView text)
{
    const QStringView s = text.trimmed();
    qsizetype pos = 0;
    int year = 0, month = 0, day = 0;
    if (!readDigits(s, pos, 4, year) || !expect(s, pos, '-') || !readDigits(s, pos, 2, month) || !expect(s, pos, '-')
        || !readDigits(s, pos, 2, day))
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    const qint64 dayMicros = QDate(1970, 1, 1).daysTo(date) * kMicrosPerDay;
    if (pos == s.size())
        return dayMicros;
    if (!(expect(s, pos, 'T') || expect(s, pos, 't') || expect(s, pos, ' ')))
        return std::nullopt;
    int h = 0, m = 0, sec = 0;
    if (!readDigits(s, pos, 2, h) || !expect(s, pos, ':') || !readDigits(s, pos, 2, m))
        return std::nullopt;
    // Seconds may be left out, but a second colon must be followed by two digits.
    if (expect(s, pos, ':') && !readDigits(s, pos, 2, sec))
        return std::nullopt;
    // A leap second, 60, is accepted and counts as the first second of the next minute.
    if (h > 23 || m > 59 || sec > 60)
        return std::nullopt;
    qint64 fraction = 0;
    if (expect(s, pos, '.') || expect(s, pos, ',')) {
        int digits = 0;
        while (pos < s.size() && s[pos].isDigit() && s[pos].unicode() < 128) {
            // Digits past the sixth are consumed but dropped, so the fraction is cut, not rounded.
            if (digits < 6)
                fraction = fraction * 10 + (s[pos].unicode() - '0');
            ++digits;
            ++pos;
        }
        if (digits == 0)
            return std::nullopt;
        // Scales a short fraction up to microseconds: ".5" is read as 5 and becomes 500000.
        for (int i = digits; i < 6; ++i)
            fraction *= 10;
    }
    qint64 offsetMicros = 0;
    if (pos == s.size()) {
        // No zone: the backend's timestamps without a zone are UTC.
    } else if (expect(s, pos, 'Z') || expect(s, pos, 'z')) {
    } else if (pos < s.size() && (s[pos] == QLatin1Char('+') || s[pos] == QLatin1Char('-'))) {
        const int sign = s[pos] == QLatin1Char('-') ? -1 : 1;
        ++pos;
        int oh = 0, om = 0;
        if (!readDigits(s, pos, 2, oh))
            return std::nullopt;
        if (pos < s.size()) {
            // The colon is optional and so are the minutes: "+06:30", "+0630" and "+06" are all
            // read.
            expect(s, pos, ':');
            if (!readDigits(s, pos, 2, om))
                return std::nullopt;
        }
        // The offset is subtracted at the end: 16:30 at +06:30 becomes 10:00 UTC.
        offsetMicros = sign * (qint64(oh) * 3600 + qint64(om) * 60) * kMicrosPerSecond;
    } else {
        return std::nullopt;
    }
    // Text left over after the zone makes the whole value malformed.
    if (pos != s.size())
        return std::nullopt;
    return dayMicros + (qint64(h) * 3600 + qint64(m) * 60 + sec) * kMicrosPerSecond + fraction - offsetMicros;
}

QDateTime IsoTime::parse(QStringView text)
{
    const auto micros = parseMicros(text);
    if (!micros)
        return {};
    // Flooring puts -1 microsecond in millisecond -1, as format would show it, rather than in 0.
    return QDateTime::fromMSecsSinceEpoch(floorDiv(*micros, 1000), QTimeZone::utc());
}
