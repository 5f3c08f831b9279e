#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One item an import will create. Texts are cells as the planner reads them: trimmed, Zawgyi
// made Unicode, never blank (a blank cell is none).
struct ImportedItem {
    QString name;  // becomes name_mm
    QString category;
    std::optional<QString> subCategory;
    std::optional<QString> brand;
    std::optional<QString> barcode;
    double purchasePrice = 0;     // 0 .. 10^15
    double salePrice = 0;         // above 0, at most 10^15
    qint64 openingQty = 0;        // pieces, 0 .. 2147483647
    std::optional<qint64> alertQty;  // 0 .. 2147483647; none when the file gives none
    std::optional<QString> unit;
    std::optional<QString> note;
};

// numberOutOfRange: a price or quantity the backend would refuse (BackendNumbers), or an opening
// stock whose cost (quantity × purchase price) it would refuse, so the item would stay on this
// device for good; the skip's column and value then name both ("opening_qty × purchase_price").
enum class ImportSkipReason { missingName, missingCategory, missingSalePrice, duplicateBarcode, alreadyExists, numberOutOfRange };

// A record that will not be imported: its line (the header is line 1), its name (empty when
// missing) and why; for a number out of range also the column's header and the cell as written.
struct ImportSkip {
    int line = 0;
    QString name;
    ImportSkipReason reason = ImportSkipReason::missingName;
    QString column;
    QString value;
};

struct ItemImportPlan {
    QList<ImportedItem> items;  // in file order
    QList<ImportSkip> skips;    // in file order
    // The file has no records, or no column names the item: both lists are then empty.
    bool noNameColumn = false;
};

// What reading the bytes found. A file that is not strict UTF-8 is read as Latin-1, one
// character per byte; when it holds well-formed UTF-8 Myanmar letters beside a few malformed
// bytes, it was almost surely meant as UTF-8 and its Myanmar names come out garbled.
struct ImportDecoding {
    bool latin1 = false;              // read one character per byte
    qsizetype badSequences = 0;       // malformed UTF-8 sequences
    qsizetype myanmarSequences = 0;   // well-formed UTF-8 sequences of Myanmar letters (U+1000..U+109F)
    QList<int> badLines;              // the file's lines (the first is 1) holding malformed bytes, the first few
    static constexpr int kShownBadLines = 10;

    bool namesMayBeGarbled() const { return latin1 && myanmarSequences > 0 && badSequences < myanmarSequences; }
};

// Turns the bytes of a CSV item list into an import plan. Reads comma, semicolon or tab
// separated files, UTF-8 or Latin-1, with headers in English or Myanmar spelled loosely. Pure:
// it reads no file and writes nothing.
class ItemCsvImport {
public:
    // The fields a header can select, in the order the header matching tries them.
    enum class Field { name, category, subCategory, brand, barcode, purchasePrice, salePrice, openingQty, alertQty, unit, note };
    static constexpr int kFieldCount = 11;

    // The largest file the import reads, and the most lines it holds: 10 MB and 50,000 lines
    // cover any real catalogue; planning them stays within seconds and a few hundred MB.
    static constexpr qsizetype kMaxFileBytes = 10 * 1024 * 1024;
    static constexpr qsizetype kMaxLines = 50000;

    // Strict UTF-8, else Latin-1 (one character per byte). A byte-order mark stays (U+FEFF).
    static QString decode(const QByteArray& bytes);
    // How decode reads the bytes, and the malformed UTF-8 in them.
    static ImportDecoding inspect(const QByteArray& bytes);
    // The lines of the bytes: line feeds, plus a last line without one.
    static qsizetype lineCount(const QByteArray& bytes);
    // The records, cells untrimmed. The separator is chosen from the first line; a double quote
    // opens a quoted stretch wherever it stands in a cell.
    static QList<QStringList> parseCsv(const QString& text);
    // The same records, one at a time, without holding them all: visit gets each record and
    // the number of characters read so far.
    static void forEachRecord(QStringView text, const std::function<void(const QStringList& record, qsizetype read)>& visit);
    // Plans the import against the barcodes and identity keys of the items that exist already
    // (both sets are copied). progress, when given, hears the characters read and the total.
    using Progress = std::function<void(qsizetype read, qsizetype total)>;
    static ItemImportPlan plan(const QString& text, const QSet<QString>& existingBarcodes, const QSet<QString>& existingKeys,
                               const Progress& progress = {});

    // name trimmed, lower case, inner white-space runs made one space; "|"; brand trimmed, lower case.
    static QString identityKey(const QString& name, const QString& brand);
    // A header cell without byte-order marks, in lower case, without white space and _-./()
    static QString normaliseHeader(const QString& header);
    // The aliases that select a field.
    static const QStringList& aliases(Field field);
    // The field a normalised header names, or none.
    static std::optional<Field> fieldOf(const QString& normalisedHeader);
};
