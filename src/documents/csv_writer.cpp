/*
 * Builds CSV text field by field in one string: separate() puts a comma before every field but a
 * line's first, and endLine() resets that state. Text goes through quoted() and numbers through
 * numberText(). header() closes its own line, while fields added with text() and number() run on
 * in one line until endLine() is called.
 */
#include "documents/csv_writer.h"

#include <QRegularExpression>

#include <array>
#include <charconv>
#include <cmath>

namespace {

QString csvWriterShortestDouble(double value, bool fixedForm)
{
    // The longest fixed texts come from tiny values: 5e-324 takes 326 characters, so 400 are
    // enough. std::to_chars writes no terminating zero, hence the length taken from result.ptr.
    std::array<char, 400> buffer{};
    const auto result = fixedForm ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                                  std::chars_format::fixed)
                                  : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (result.ec != std::errc())
        return QStringLiteral("0");
    return QString::fromLatin1(buffer.data(), int(result.ptr - buffer.data()));
}

}  // namespace

bool CsvWriter::looksLikeFormula(const QString& value)
{
    if (value.isEmpty())
        return false;
    const QChar c = value.front();
    if (c == QLatin1Char('=') || c == QLatin1Char('@') || c == QLatin1Char('\t') || c == QLatin1Char('\r'))
        return true;
    if (c != QLatin1Char('+') && c != QLatin1Char('-'))
        return false;
    // A lone sign ("-" for a missing value) is read as text, and a signed plain number ("-300",
    // "+5", "-12.5", "-1e3") as that number: neither runs anything, so both stand as written.
    static const QRegularExpression plainSigned(QStringLiteral(R"(^[+-](\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?\z)"));
    // The pattern ends in \z because $ would also match before a final line feed: "-5" stands as
    // written, while "-5\n" and "-A1" count as formulas.
    return value.size() > 1 && !plainSigned.match(value).hasMatch();
}

QString CsvWriter::quoted(const QString& value)
{
    QString inner = value;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    if (looksLikeFormula(value))
        inner.prepend(QLatin1Char('\''));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString CsvWriter::numberText(const F::Value& value, NumberStyle style)
{
    const QVariant n = F::asNum(value);
    // A 64-bit integer is written from its own digits; by way of a double, whole numbers beyond
    // 2^53 could change.
    if (n.typeId() == QMetaType::LongLong) {
        const QString whole = QString::number(n.toLongLong());
        return style == NumberStyle::AlwaysPoint ? whole + QStringLiteral(".0") : whole;
    }
    double d = n.toDouble();
    if (!std::isfinite(d))
        d = 0;
    if (d == 0)
        d = 0;  // no "-0"
    // Values of 10^21 or more in size take the exponent form in both styles.
    if (std::fabs(d) >= 1e21)
        return csvWriterShortestDouble(d, false);
    if (style == NumberStyle::AlwaysPoint) {
        // The fixed form is asked for because the unforced shortest text of 100000 would be
        // "1e+05". Here 1500 comes out as "1500" and gets its ".0" below.
        QString text = csvWriterShortestDouble(d, true);
        if (!text.contains(QLatin1Char('.')))
            text += QStringLiteral(".0");
        return text;
    }
    // Plain: a whole value without a point, a fraction in its shortest decimal form.
    return csvWriterShortestDouble(d, true);
}

void CsvWriter::separate()
{
    if (m_lineStarted)
        m_text += QLatin1Char(',');
    m_lineStarted = true;
}

CsvWriter& CsvWriter::header(const QStringList& names)
{
    for (const QString& name : names) {
        separate();
        const bool needsQuotes = name.contains(QLatin1Char(',')) || name.contains(QLatin1Char('"'))
                                 || name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r'))
                                 || looksLikeFormula(name);
        m_text += needsQuotes ? quoted(name) : name;
    }
    return endLine();
}

CsvWriter& CsvWriter::text(const QString& value)
{
    separate();
    m_text += quoted(value);
    return *this;
}

CsvWriter& CsvWriter::number(const F::Value& value)
{
    separate();
    m_text += numberText(value, m_style);
    return *this;
}

CsvWriter& CsvWriter::endLine()
{
    m_text += QLatin1Char('\n');
    m_lineStarted = false;
    return *this;
}
