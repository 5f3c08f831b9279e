#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// A strict reader of the CSV the app exports: UTF-8 without a byte-order mark, "," between
// fields, a line feed after every line; a field is either bare (no quote, comma or line break in
// it) or wholly quoted with inner quotes doubled. Anything else is an error.
struct StrictCsvField {
    QString text;
    bool quoted = false;
};

struct StrictCsv {
    std::vector<std::vector<StrictCsvField>> lines;
    QString error;  // empty when the text is well formed

    static StrictCsv parse(const QByteArray& bytes);
    bool ok() const { return error.isEmpty(); }
};
