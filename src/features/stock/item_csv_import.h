#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// One item an import will create. Texts are cells as the planner reads them: trimmed, Zawgyi
// made Unicode, never blank (a blank cell is none).
struct ImportedItem {
    QString name;  // becomes name_mm
    QString category;
    std::optional<QString> subCategory;
    std::optional<QString> brand;
    std::optional<QString> barcode;
    double purchasePrice = 0;     // at least 0
    double salePrice = 0;         // above 0
    qint64 openingQty = 0;        // pieces, 0 .. 2^31
    std::optional<qint64> alertQty;  // 0 .. 2^31; none when the file gives none
    std::optional<QString> unit;
    std::optional<QString> note;
};

enum class ImportSkipReason { missingName, missingCategory, missingSalePrice, duplicateBarcode, alreadyExists };

// A record that will not be imported: its line (the header is line 1), its name (empty when
// missing) and why.
struct ImportSkip {
    int line = 0;
    QString name;
    ImportSkipReason reason = ImportSkipReason::missingName;
};

struct ItemImportPlan {
    QList<ImportedItem> items;  // in file order
    QList<ImportSkip> skips;    // in file order
    // The file has no records, or no column names the item: both lists are then empty.
    bool noNameColumn = false;
};

// Turns the bytes of a CSV item list into an import plan. Reads comma, semicolon or tab
// separated files, UTF-8 or Latin-1, with headers in English or Myanmar spelled loosely. Pure:
// it reads no file and writes nothing.
class ItemCsvImport {
public:
    // The fields a header can select, in the order the header matching tries them.
    enum class Field { name, category, subCategory, brand, barcode, purchasePrice, salePrice, openingQty, alertQty, unit, note };
    static constexpr int kFieldCount = 11;
    // The quantities are held within 0 and this (2^31).
    static constexpr qint64 kQtyBound = 2147483648LL;

    // Strict UTF-8, else Latin-1 (one character per byte). A byte-order mark stays (U+FEFF).
    static QString decode(const QByteArray& bytes);
    // The records, cells untrimmed. The separator is chosen from the first line; a double quote
    // opens a quoted stretch wherever it stands in a cell.
    static QList<QStringList> parseCsv(const QString& text);
    // Plans the import against the barcodes and identity keys of the items that exist already
    // (both sets are copied).
    static ItemImportPlan plan(const QString& text, const QSet<QString>& existingBarcodes, const QSet<QString>& existingKeys);

    // name trimmed, lower case, inner white-space runs made one space; "|"; brand trimmed, lower case.
    static QString identityKey(const QString& name, const QString& brand);
    // A header cell without byte-order marks, in lower case, without white space and _-./()
    static QString normaliseHeader(const QString& header);
    // The aliases that select a field.
    static const QStringList& aliases(Field field);
    // The field a normalised header names, or none.
    static std::optional<Field> fieldOf(const QString& normalisedHeader);
};
