#pragma once

#include "ground/f.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// CSV text for export: fields joined by "," with no space, a line feed after every line (the
// last included), UTF-8 without a byte-order mark.
//
// - Text fields are always quoted, inner quotes doubled, an empty text is "". A text that a
//   spreadsheet would run as a formula (first character "=", "+", "-", "@", tab or carriage
//   return) gets a leading "'" inside the quotes; a lone "+" or "-" and a signed plain number
//   ("-300", "+5") are read as text or as that number, and stand as written.
// - Number fields are bare: the value read as F::asNum reads it (unreadable gives 0), written
//   without grouping, currency or Burmese digits, in one of two styles:
//     Plain:        a whole value without a point ("12", "-300"), a fraction as the shortest
//                   decimal that reads back to the same double ("12.5", "0.1");
//     AlwaysPoint:  the shortest text that reads back, always with a point ("3.0", "1500.0",
//                   "0.5").
//   In both, values of 10^21 or more (in size) take the exponent form ("1e+21").
//
//   CsvWriter csv;
//   csv.header({"Date", "Item", "Qty"});
//   csv.text(date).text(name).number(row.value("qty")).endLine();
//   share(csv.toUtf8());
class CsvWriter {
public:
    enum class NumberStyle { Plain, AlwaysPoint };

    explicit CsvWriter(NumberStyle style = NumberStyle::Plain) : m_style(style) {}

    // A header line of names, written bare (a name that needs quotes is quoted).
    CsvWriter& header(const QStringList& names);
    CsvWriter& text(const QString& value);
    CsvWriter& number(const F::Value& value);
    CsvWriter& endLine();

    const QString& content() const { return m_text; }
    QByteArray toUtf8() const { return m_text.toUtf8(); }

    static QString quoted(const QString& value);
    static QString numberText(const F::Value& value, NumberStyle style);
    // True when a spreadsheet would read the text as a formula.
    static bool looksLikeFormula(const QString& value);

private:
    void separate();

    NumberStyle m_style;
    QString m_text;
    bool m_lineStarted = false;
};
