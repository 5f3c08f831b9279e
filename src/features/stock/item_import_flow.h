#pragma once

#include "core/ground/row.h"
#include "features/stock/item_csv_import.h"
#include "l10n/tx.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Adds many items at once from a CSV file: the member picks the file, the plan against the
// items that exist is shown for confirmation, the categories are made sure of, then the items
// are created one after another through the offline writes (queued when offline) under a
// progress dialog that cannot be dismissed. Keeps no state between runs.
class ItemImportFlow {
public:
    // The file's bytes, or none when the member cancelled. Tests install their own.
    using FilePicker = std::function<std::optional<QByteArray>(QWidget* parent)>;
    static void setFilePicker(FilePicker picker);  // an empty picker brings back the system dialog

    // The number of items added (sent or queued); 0 when nothing was. existingItems are the
    // items the stock page holds (not deleted), with name_mm, brand and barcode. Failures other
    // than a refused item reach the caller after the progress dialog has closed.
    static QCoro::Task<int> run(QWidget* page, qint64 defaultAlertQty, Rows existingItems);
    // Hands the template to the share service as "items_template.csv".
    static QCoro::Task<> shareTemplate(QWidget* parent);

    // The template: a byte-order mark, the header line and one sample line.
    static QString templateText();
    static constexpr int kPreviewSkipLines = 30;

    // Texts of the preview and of the closing message.
    static Tx reasonText(ImportSkipReason reason);
    static Tx skipLine(const ImportSkip& skip);
    static Tx willAdd(int n);
    static Tx skippedCaption(int k);
    static Tx addButton(int n);
    static Tx progressText(int done, int total);
    static Tx doneMessage(int added, int failed);
    static Tx noNameColumnText();
};
