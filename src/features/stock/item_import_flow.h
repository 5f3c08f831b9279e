#pragma once

#include "ground/row.h"
#include "l10n/tx.h"
#include "shop/catalogue/item_csv_import.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Adds many items at once from a CSV file: the member picks the file (one past 10 MB or 50,000
// lines is refused with a message), it is read and planned against the items that exist off the
// UI thread under a progress dialog, the plan is shown for confirmation (with a warning when the
// file was meant as UTF-8 but holds bytes that are not, so its Myanmar names come out garbled),
// then ItemImportRun makes sure of the categories and creates the items one after another
// through the offline writes, queued. The writes stand over no screen: the stock page shows how
// far they are in a line with a Stop button (ItemImportStrip), which ends them between two
// items, keeping what was added, and the member may sell meanwhile. The closing message shows
// wherever the member is. Keeps no state between runs.
class ItemImportFlow {
public:
    // The file's bytes, or none when the member cancelled; a file past the size limit may come
    // cut just past it (enough to refuse it). Tests install their own.
    using FilePicker = std::function<std::optional<QByteArray>(QWidget* parent)>;
    static void setFilePicker(FilePicker picker);  // an empty picker brings back the system dialog

    // The number of items added (sent or queued); 0 when nothing was. existingItems are the
    // items the stock page holds (not deleted), with name_mm, brand and barcode. Failures other
    // than a refused item reach the caller after the reading dialog has closed. While another
    // import still writes, says so and adds nothing.
    static QCoro::Task<int> run(QWidget* page, qint64 defaultAlertQty, Rows existingItems);
    // Hands the template to the share service as "items_template.csv".
    static QCoro::Task<> shareTemplate(QWidget* parent);

    // The template: a byte-order mark, the header line and one sample line.
    static QString templateText();
    static constexpr int kPreviewSkipLines = 30;

    // Texts of the preview and of the closing message. The text of a number out of range holds
    // %1 (the column) and %2 (the cell), which skipLine fills.
    static Tx reasonText(ImportSkipReason reason);
    static Tx skipLine(const ImportSkip& skip);
    static Tx willAdd(int n);
    static Tx skippedCaption(int k);
    static Tx addButton(int n);
    static Tx progressText(int done, int total);
    // reasons: why items could not be added, in the app's own words, each named once after the
    // counts (a full disk fails every item after it the same way).
    static Tx doneMessage(int added, int failed, const QList<Tx>& reasons = {});
    // The writes were stopped: added, failed, and the planned items never tried.
    static Tx stoppedMessage(int added, int failed, int left, const QList<Tx>& reasons = {});
    static Tx noNameColumnText();
    // An import is asked for while the writes of another still run.
    static Tx stillRunningText();
    static Tx tooLargeText(qsizetype bytes);
    static Tx tooManyLinesText(qsizetype lines);
    static Tx readingText(int perMille);
    // The preview's warning for a file read as Latin-1 though it holds UTF-8 Myanmar letters.
    static Tx garbledWarning(const ImportDecoding& decoding);
};
