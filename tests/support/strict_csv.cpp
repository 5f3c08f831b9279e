/*
 * Splits CSV bytes into lines of fields in one forward pass and stops at the first departure from
 * the strict form. Checks on the whole input come first, so the scan starts from valid text that
 * ends in a line feed. On failure, lines keeps the rows completed so far, so ok() has to be
 * checked before using them; empty input gives no lines and no error.
 */
#include "strict_csv.h"

StrictCsv StrictCsv::parse(const QByteArray& bytes)
{
    StrictCsv out;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        out.error = QStringLiteral("byte-order mark");
        return out;
    }
    const QString text = QString::fromUtf8(bytes);
    // Decoding replaces malformed sequences with U+FFFD, so encoding the text again gives
    // different bytes.
    if (text.toUtf8() != bytes) {
        out.error = QStringLiteral("not UTF-8");
        return out;
    }
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) {
        out.error = QStringLiteral("last line without a line feed");
        return out;
    }
    std::vector<StrictCsvField> line;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        StrictCsvField field;
        if (text[i] == QLatin1Char('"')) {
            field.quoted = true;
            ++i;
            for (;;) {
                if (i >= n) {
                    out.error = QStringLiteral("unclosed quote");
                    return out;
                }
                if (text[i] == QLatin1Char('"')) {
                    // Two quotes stand for one and the field goes on, a lone quote closes it:
                    // "a""b" reads as a"b.
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        field.text += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.text += text[i++];
            }
        } else {
            while (i < n && text[i] != QLatin1Char(',') && text[i] != QLatin1Char('\n')) {
                if (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\r')) {
                    out.error = QStringLiteral("quote or CR in a bare field at %1").arg(i);
                    return out;
                }
                field.text += text[i++];
            }
        }
        // Empty fields are kept too: "a," and a line feed gives two fields, a blank line gives
        // one.
        line.push_back(field);
        if (i >= n) {
            out.error = QStringLiteral("missing line feed");
            return out;
        }
        if (text[i] == QLatin1Char(',')) {
            ++i;
            continue;
        }
        if (text[i] != QLatin1Char('\n')) {
            out.error = QStringLiteral("text after a closing quote at %1").arg(i);
            return out;
        }
        ++i;
        out.lines.push_back(std::move(line));
        line.clear();
    }
    return out;
}
