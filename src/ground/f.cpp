/*
 * Turns loosely typed values into numbers, and numbers, dates and names into display text. A Value
 * goes through asNum, which yields a qlonglong or a finite double, then through formatWhole, and
 * last through shown, which swaps the digits. Input that cannot be read does not fail: a number
 * becomes 0 and a date "-". The digit setting and the currency are shared state read at each call,
 * so text made earlier keeps its old form.
 */
#include "ground/f.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <optional>

namespace {
bool g_burmeseDigits = false;

// An integer literal gives a qlonglong (a double when it does not fit), a decimal literal with a
// fraction or an exponent a double. Surrounding white space is allowed; NaN and infinities are not.
std::optional<QVariant> parseLiteral(const QString& raw)
{
    static const QRegularExpression intRe(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    static const QRegularExpression floatRe(QStringLiteral("\\A[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?\\z"));
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Whole numbers are tried as integers first to stay exact: 9007199254740993 would lose its
    // last digit as a double. One too big for qlonglong, such as 9223372036854775808, falls
    // through to the decimal pattern, which accepts plain digits too.
    if (intRe.match(text).hasMatch()) {
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        if (ok)
            return QVariant(n);
    }
    if (!floatRe.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double d = text.toDouble(&ok);
    // Text of the right shape can still be out of range: "1e999" is refused here, and asNum then
    // gives 0.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return QVariant(d);
}

bool isIntegerType(int typeId)
{
    // ULongLong is left out on purpose: its upper half does not fit a qlonglong, so asNum handles
    // it apart.
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// "1,234,567" for the magnitude, with the sign in front when negative.
QString grouped(bool negative, QString digits)
{
    // Works from the right so that earlier insertions do not shift later places: "1234567" gets
    // commas at 4 and then 1. With "123" the index starts at 0 and no leading comma appears.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    if (negative)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

QString formatWhole(const QVariant& num)
{
    if (num.typeId() == QMetaType::LongLong) {
        const qlonglong n = num.toLongLong();
        // The subtraction is unsigned because the smallest qlonglong has no positive counterpart;
        // -9223372036854775808 still gives the magnitude 9223372036854775808.
        const quint64 magnitude = n < 0 ? 0 - quint64(n) : quint64(n);
        return grouped(n < 0, QString::number(magnitude));
    }
    const double d = num.toDouble();
    // Halves away from zero; a value that rounds to zero shows as "0", never "-0".
    if (std::fabs(d) < 9.0e18) {
        // The bound of 9.0e18 lies below the qint64 maximum of about 9.22e18, so llround cannot
        // overflow. 2.5 gives 3, -2.5 gives -3, and -0.4 gives 0 with no sign because the sign is
        // taken after rounding.
        const qint64 n = std::llround(d);
        const quint64 magnitude = n < 0 ? 0 - quint64(n) : quint64(n);
        return grouped(n < 0, QString::number(magnitude));
    }
    return grouped(d < 0, QString::number(std::fabs(std::round(d)), 'f', 0));
}

QString pad2(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// ISO-8601 date-time: "2024-05-01", "2024-05-01T10:00", "2024-05-01 10:00:00.123456+06:30",
// "20240501T100000Z". Without a zone the time is local; with "Z" or an offset it is absolute.
QDateTime parseIsoDateTime(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(
        "\\A([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2})"
        "(?:[T ]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
        "( ?[zZ]| ?([+-])([0-9]{2})(?::?([0-9]{2}))?)?)?\\z"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    // The fraction is padded or cut to three digits: "5" becomes "500", half a second, and
    // "123456" becomes 123 without rounding.
    const int msec = m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(hour, minute, second, msec);
    if (!date.isValid() || !time.isValid())
        return {};
    if (m.captured(8).isEmpty())
        return QDateTime(date, time);  // local time
    int offsetSeconds = 0;
    if (!m.captured(9).isEmpty()) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.captured(11).toInt();
        if (hours > 23 || minutes > 59)
            return {};
        offsetSeconds = (hours * 3600 + minutes * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    QDateTime utc(date, time, QTimeZone::utc());
    // The offset is subtracted because it says how far the written time is ahead of UTC: 10:00 at
    // +06:30 is 23400 seconds ahead and becomes 03:30 UTC. "Z" leaves the offset at 0.
    return utc.addSecs(-offsetSeconds);
}
}  // namespace

F::Value::Value(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;  // stays invalid: null
    case QJsonValue::Bool:
        m_v = v.toBool();
        break;
    case QJsonValue::String:
        m_v = v.toString();
        break;
    default:
        m_v = v.toVariant();  // numbers keep integer or double; arrays and objects read as no number
        break;
    }
}

QVariant F::asNum(const Value& value)
{
    const QVariant& v = value.variant();
    if (!v.isValid() || v.isNull())
        return QVariant(qlonglong(0));
    const int type = v.typeId();
    if (isIntegerType(type))
        return QVariant(v.toLongLong());
    if (type == QMetaType::ULongLong) {
        const qulonglong u = v.toULongLong();
        if (u <= qulonglong(std::numeric_limits<qlonglong>::max()))
            return QVariant(qlonglong(u));
        return QVariant(double(u));
    }
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double d = v.toDouble();
        return std::isfinite(d) ? QVariant(d) : QVariant(qlonglong(0));
    }
    if (type == QMetaType::Bool)
        return QVariant(qlonglong(0));  // "true"/"false" are no numbers
    const QString text = v.toString();
    // The text is tried as it stands before separators are dropped and Myanmar digits turned.
    // "1,234" fails here and is read as 1234 on the second try.
    if (auto parsed = parseLiteral(text))
        return *parsed;
    if (auto parsed = parseLiteral(normalizeTypedNumber(text)))
        return *parsed;
    return QVariant(qlonglong(0));
}

double F::asDouble(const Value& value) { return asNum(value).toDouble(); }

QString F::normalizeTypedNumber(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The Myanmar digits lie 0x1010 above the ASCII ones, so 0x1041 becomes 0x31, "1". shown
        // adds the same distance, which lets a number be typed back as it was displayed.
        if (u >= 0x1040 && u <= 0x1049)
            out += QChar(char16_t(u - 0x1010));
        else if (u == 0x0020 || u == 0x002C || u == 0x00A0 || u == 0x104A)
            continue;
        else
            out += c;  // surrogate halves pass through in pairs
    }
    return out;
}

QString F::shown(QString text)
{
    if (!g_burmeseDigits)
        return text;
    for (QChar& c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = QChar(char16_t(c.unicode() + 0x1010));
    }
    return text;
}

QString F::numOnly(const Value& value) { return shown(formatWhole(asNum(value))); }

QString F::shortName(const QString& name, int maxChars)
{
    if (name.size() <= maxChars)
        return name;
    // Cut before a letter, never between a letter and its marks (a Myanmar consonant keeps its
    // medials and vowel signs, and a stacked consonant stays with the sign that stacks it), nor
    // inside a surrogate pair; one place is left for the ellipsis.
    qsizetype cut = qMax(0, maxChars - 1);
    // Both the character after the cut and the one before it are looked at. If no good place is
    // found the cut reaches 0 and only the ellipsis is left.
    while (cut > 0 && (name.at(cut).isMark() || name.at(cut).isLowSurrogate() || name.at(cut - 1) == QChar(0x1039)))
        --cut;
    // Trimming keeps a space from standing before the ellipsis: "Rice bag" with a limit of 6 is
    // cut to "Rice " and shown as "Rice…".
    return name.left(cut).trimmed() + QChar(0x2026);
}

QString F::mmk(const Value& value)
{
    const QString n = numOnly(value);
    const Currency& c = currency();
    // Only the exact word "prefix" puts the symbol in front, with no space; any other position
    // puts it behind. With the symbol "K", 1500 shows as "K1,500" or "1,500 K".
    if (c.position == QLatin1String("prefix"))
        return c.symbol + n;
    return n + QLatin1Char(' ') + c.symbol;
}

QString F::qtyWithUnit(const Value& qty, const QString& unit)
{
    const QString u = unit.trimmed();
    return u.isEmpty() ? numOnly(qty) : numOnly(qty) + QLatin1Char(' ') + u;
}

QString F::date(const QDate& d)
{
    if (!d.isValid())
        return QStringLiteral("-");
    return QString::number(d.year()) + QLatin1Char('-') + pad2(d.month()) + QLatin1Char('-') + pad2(d.day());
}

// Takes the calendar day in the value's own zone, whereas dateTime converts to local time first.
QString F::date(const QDateTime& d) { return date(d.date()); }

QString F::dateTime(const QDateTime& v)
{
    if (!v.isValid())
        return QStringLiteral("-");
    const QDateTime local = v.toLocalTime();
    return date(local.date()) + QLatin1Char(' ') + pad2(local.time().hour()) + QLatin1Char(':') + pad2(local.time().minute());
}

QString F::dateTime(const Value& v)
{
    const QVariant& raw = v.variant();
    // A ready QDateTime is used directly; anything else is read as ISO text, and what does not
    // parse ends up as "-".
    if (raw.typeId() == QMetaType::QDateTime)
        return dateTime(raw.toDateTime());
    const QString text = raw.isValid() && !raw.isNull() ? raw.toString() : QString();
    return dateTime(parseIsoDateTime(text));
}

QString F::editableNum(const Value& value)
{
    const QVariant num = asNum(value);
    if (num.typeId() == QMetaType::LongLong)
        return QString::number(num.toLongLong());
    const double d = num.toDouble();
    // Also catches negative zero, which would otherwise keep its sign.
    if (d == 0)
        return QStringLiteral("0");
    const double a = std::fabs(d);
    QString text;
    // Plain notation is kept from 1e-6 up to but not including 1e21. The shortest form that reads
    // back to the same double is used, so 0.1 stays "0.1", and there is no rounding, grouping or
    // digit swap.
    if (a >= 1e-6 && a < 1e21) {
        text = QString::number(d, 'f', QLocale::FloatingPointShortest);
    } else {
        // Exponent form as "1e+21" / "1.5e-7": no zero padding of the exponent.
        text = QString::number(d, 'e', QLocale::FloatingPointShortest);
        // Removes the zeros that pad the exponent, so "1.5e-07" becomes "1.5e-7"; the lookahead
        // leaves at least one digit.
        static const QRegularExpression padded(QStringLiteral("e([+-])0+(?=[0-9])"));
        text.replace(padded, QStringLiteral("e\\1"));
    }
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

QString F::actorName(const Row& row)
{
    const QJsonValue v = row.value(QLatin1String("created_by_name"));
    QString text;
    if (v.isString())
        text = v.toString();
    else if (!v.isNull() && !v.isUndefined())
        text = v.toVariant().toString();
    text = text.trimmed();
    return text.isEmpty() ? QString() : text;
}

QString F::staffName(const QString& fullName, const QString& email)
{
    const QString full = fullName.trimmed();
    if (!full.isEmpty())
        return full;
    const QString address = email.trimmed();
    return address.isEmpty() ? QString() : address;
}

bool F::isTrue(const Value& value)
{
    // Only a real bool or the word "true" in any case counts. The number 1 is false, and so is "
    // true", since the text is not trimmed.
    const QVariant& v = value.variant();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() != QMetaType::QString)
        return false;
    return v.toString().toLower() == QLatin1String("true");
}

// Symbol and position are set as one value, so mmk does not pair a new symbol with an old
// position.
void F::setCurrency(const QString& symbol, const QString& position) { currencyNotifier().set(Currency{symbol, position}); }

const F::Currency& F::currency() { return currencyNotifier().value(); }

Observable<F::Currency>& F::currencyNotifier()
{
    static Observable<Currency> notifier{Currency{}};
    return notifier;
}

void F::setBurmeseDigits(bool on) { g_burmeseDigits = on; }

bool F::burmeseDigits() { return g_burmeseDigits; }

Observable<bool>& burmeseDigitsNotifier()
{
    static Observable<bool> notifier(false);
    return notifier;
}
