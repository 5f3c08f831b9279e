/*
 * Exports the shop's data to a file and restores it from one, each as a coroutine started by its
 * tile. An export builds the archive first and then offers to save it; a restore asks for a file,
 * confirms, and hands it on as an archive or as a plain document. m_busy covers the whole run,
 * dialogs included, so the two cannot overlap. Both collect a message and its kind in locals and
 * show them at the end, once they have checked that the page still exists.
 */
#include "features/backup/local_backup_page.h"

#include "core/services/backup_reminder_service.h"
#include "core/services/shop_profile_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "data/connectivity_service.h"
#include "features/backup/backup_tile.h"
#include "features/backup/barcodes_given_up_note.h"
#include "features/backup/restore_cut_off_note.h"
#include "ground/failures.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "platform/backend/backend_client.h"
#include "platform/share_service.h"
#include "shop/backup/backup_archive_service.h"
#include "shop/backup/backup_service.h"
#include "shop/backup/partial_restore_exception.h"
#include "widgets/confirm_dialog.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QTimer>

namespace {

// Holds one picker for the whole program, made on first use. It is returned by reference so that
// setFilePicker() can assign to it; while it is empty, _restoreData() opens the file dialog
// instead.
LocalBackupPage::FilePicker& localBackupPicker()
{
    static LocalBackupPage::FilePicker picker;
    return picker;
}

// Callers use this inside their try blocks, so a missing client ends up as an error message on the
// page.
BackendClient& localBackupClient()
{
    BackendClient* client = BackendClient::shared();
    if (!client)
        throw StateError(QStringLiteral("No connection to the server is set up"));
    return *client;
}

}  // namespace

LocalBackupPage::LocalBackupPage(QWidget* parent) : PushedPageFrame(parent)
{
    setObjectName(QStringLiteral("localBackupPage"));
    QVBoxLayout* col = body();
    m_backup = new BackupTile(LineIcons::Icon::CloudUpload, this);
    m_backup->setProperty("tile", QStringLiteral("backup"));
    m_note = new WrapLabel(this);
    m_note->setWordWrap(true);
    m_restore = new BackupTile(LineIcons::Icon::Sync, this);
    m_restore->setProperty("tile", QStringLiteral("restore"));
    // Both notes sit directly above the restore tile. _restoreData() refreshes this one once a
    // file was chosen, and fills the other only after a restore that ran to its end.
    m_cutOff = new RestoreCutOffNote(this);
    m_givenUp = new BarcodesGivenUpNote(this);
    col->addWidget(m_backup);
    col->addSpacing(10);
    col->addWidget(m_note);
    col->addSpacing(10);
    col->addWidget(m_cutOff);
    col->addWidget(m_givenUp);
    col->addWidget(m_restore);
    connect(m_backup, &BackupTile::clicked, this, [this] { UiGuard::launch(this, QString(), [this] { return _backupData(); }); });
    connect(m_restore, &BackupTile::clicked, this, [this] { UiGuard::launch(this, QString(), [this] { return _restoreData(); }); });
    // The theme's colours are in force once the change has been applied: restyle after it.
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { QTimer::singleShot(0, this, [this] { retranslate(); }); });
    Retranslatable::bind(this, [this] { retranslate(); });
}

// Takes effect for pages already open too, since the picker is looked up at each restore. Passing
// an empty one brings the file dialog back.
void LocalBackupPage::setFilePicker(FilePicker picker) { localBackupPicker() = std::move(picker); }

void LocalBackupPage::retranslate()
{
    setTitle(Tx{"Local Backup", "စက်ထဲတွင် အရန်သိမ်းခြင်း"});
    m_backup->setTexts(Tx{"Backup Data", "ဒေတာ အရန်သိမ်းရန်"}, Tx{"Export JSON file manually", "JSON ဖိုင်ကို ကိုယ်တိုင် ထုတ်ယူရန်"});
    m_restore->setTexts(Tx{"Restore Data", "ဒေတာ ပြန်ယူရန်"}, Tx{"Import backup JSON file manually", "အရန် JSON ဖိုင်ကို ကိုယ်တိုင် သွင်းယူရန်"});
    m_note->setText(Tx{"The backup file includes the item photos kept on this device, so a new phone can restore your "
                       "data and your photos together.",
                       "အရန်ဖိုင်တွင် ဤစက်ပေါ်ရှိ ပစ္စည်းဓာတ်ပုံများ ပါဝင်သဖြင့် ဖုန်းအသစ်တွင် သင့်ဒေတာနှင့် "
                       "ဓာတ်ပုံများကို အတူတကွ ပြန်ယူနိုင်ပါသည်။"});
    m_note->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(secondaryText().name(QColor::HexArgb)));
}

// Both tiles are marked, whichever was clicked. What refuses a second run is m_busy, which
// _backupData() and _restoreData() test before anything else.
void LocalBackupPage::setBusy(bool busy)
{
    m_busy = busy;
    m_backup->setBusy(busy);
    m_restore->setBusy(busy);
}

QCoro::Task<> LocalBackupPage::_backupData()
{
    if (m_busy)
        co_return;
    QPointer<LocalBackupPage> self(this);
    setBusy(true);
    std::exception_ptr failure;
    QString message;
    TransientBar::Kind kind = TransientBar::Kind::Success;
    try {
        const ShopProfile profile = co_await ShopProfileService::load();
        const BackupArchiveExport archive
            = co_await BackupArchiveService::exportArchive(localBackupClient(), profile.shopId, profile.shopName);
        // Checked here as well as after the block, because saveFileAs() is handed the page and
        // needs it to exist.
        if (!self)
            co_return;
        const QString saved = co_await ShareService::shared().saveFileAs(this, archive.path,
                                                                        QFileInfo(archive.path).fileName(),
                                                                        QStringLiteral("application/zip"));
        // Tested before the saved path: an export with tables missing is reported whether or not a
        // file was saved, and is not recorded as a backup.
        if (!archive.skipped.isEmpty()) {
            message = Tx{"Backup made, but these tables could not be read: %1. Try again before relying on it.",
                         "အရန်ဖိုင် ပြုလုပ်ပြီးသော်လည်း ဤဇယားများကို ဖတ်၍မရပါ: %1။ ၎င်းကို အားမကိုးမီ ထပ်စမ်းပါ။"}
                          .arg(archive.skipped.join(QStringLiteral(", ")));
            kind = TransientBar::Kind::Failure;
        } else if (!saved.isEmpty()) {
            // After this wait only locals are written, so the next look at the page pointer can be
            // left until the block has ended.
            co_await BackupReminderService::recordBackupNow();
            message = Tx{"Backup exported successfully", "အရန်ဖိုင် ထုတ်ယူပြီးပါပြီ"};
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        message = Tx{"Backup error: ", "အရန်သိမ်းရာတွင် အမှား: "}.text() + UiGuard::word(failure);
        kind = TransientBar::Kind::Failure;
    }
    // With no table skipped and an empty path from saveFileAs(), message is still empty: no bar
    // appears and no backup has been recorded.
    if (!message.isEmpty())
        TransientBar::show(this, message, kind);
    setBusy(false);
    emit operationFinished();
}

QCoro::Task<> LocalBackupPage::_restoreData()
{
    if (m_busy)
        co_return;
    // A restore writes straight to the server: offline it does not start, and no file is asked for.
    if (!ConnectivityService::isOnline()) {
        TransientBar::show(this, BackupService::needsServerMessage(), TransientBar::Kind::Failure);
        emit operationFinished();
        co_return;
    }
    QPointer<LocalBackupPage> self(this);
    // Set before the file is asked for, so neither tile can start another run while the dialog is
    // open. Each later return on a living page has to clear it.
    setBusy(true);
    const QString path = localBackupPicker()
                             ? localBackupPicker()(this)
                             : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                            QStringLiteral("Backup (*.zip *.json);;ZIP (*.zip);;JSON (*.json)"));
    // The file dialog runs an event loop of its own until it closes, so the page can be gone here
    // although nothing has been awaited.
    if (!self)
        co_return;
    // No file was chosen. This return skips the common ending, so it frees the page and emits the
    // signal itself.
    if (path.isEmpty()) {
        setBusy(false);
        emit operationFinished();
        co_return;
    }
    const QString name = QFileInfo(path).fileName();
    // The name alone decides the route. An archive is passed on by its path, while any other file
    // is read whole here and given to importData().
    const bool archive = BackupArchiveService::isArchiveName(name);
    QString message;
    TransientBar::Kind kind = TransientBar::Kind::Success;
    std::exception_ptr failure;
    QStringList givenUp;
    bool restored = false;
    try {
        QByteArray bytes;
        if (!archive) {
            // Reading comes before the question, so a file that cannot be opened or is too large
            // is reported without asking the user to confirm first.
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw StateError(file.errorString());
            // The size is tested before readAll(), which would otherwise pull a huge file into
            // memory. A file of exactly kMaxDocumentBytes still passes.
            if (file.size() > BackupArchiveService::kMaxDocumentBytes)
                throw StateError(Tx{"The file is too large to be a backup", "ဖိုင်သည် အရန်ဖိုင်ဖြစ်ရန် အလွန်ကြီးပါသည်"});
            bytes = file.readAll();
        }
        // (Named before the wait: a temporary inside the awaited expression trips GCC 12.)
        const ConfirmDialog::Question question{.title = Tx{"Restore from file?", "ဖိုင်မှ ပြန်ယူမလား?"},
                   .message = Tx{"This will overwrite current items, customers, stock movements, expenses and payment "
                                 "history with the data in \"%1\". This cannot be undone unless you have another backup.",
                                 "၎င်းသည် လက်ရှိ ပစ္စည်းများ၊ ဖောက်သည်များ၊ ပစ္စည်းအဝင်အထွက်များ၊ အသုံးစရိတ်များနှင့် "
                                 "ငွေပေးချေမှုမှတ်တမ်းကို \"%1\" ရှိ ဒေတာဖြင့် အစားထိုးပါမည်။ အခြားအရန်ဖိုင် "
                                 "မရှိပါက ပြန်ပြင်၍ မရပါ။"}
                                  .arg(name),
                   .confirm = Tx{"Restore", "ပြန်ယူရန်"}};
        const bool yes = co_await ConfirmDialog::ask(this, question);
        if (!self)
            co_return;
        // On "no", message stays empty and restored stays false, so the code runs down to the
        // common ending, shows no bar and frees the page.
        if (yes) {
            const ShopProfile profile = co_await ShopProfileService::load();
            if (archive) {
                const BackupArchiveRestoreResult result
                    = co_await BackupArchiveService::restore(localBackupClient(), path, profile.shopId);
                // The count is mentioned only when there is one: 3 photos give "Restore completed
                // — 3 photo(s) restored to this device", 0 gives the plain text.
                message = result.photos == 0
                              ? Tx{"Restore completed", "ပြန်ယူခြင်း ပြီးပါပြီ"}.text()
                              : Tx{"Restore completed — %1 photo(s) restored to this device",
                                   "ပြန်ယူခြင်း ပြီးပါပြီ — ဓာတ်ပုံ %1 ပုံ ဤစက်သို့ ပြန်ရောက်ပါပြီ"}
                                    .arg(result.photos)
                                    .text();
                // Photos that failed do not undo the restore: their names are added on a line of
                // their own and the bar turns to the failure kind, while restored is still set
                // below.
                if (!result.skippedPhotos.isEmpty()) {
                    message += QLatin1Char('\n')
                               + Tx{"These photos could not be restored: %1", "ဤဓာတ်ပုံများကို ပြန်မယူနိုင်ပါ: %1"}
                                     .arg(result.skippedPhotos.join(QStringLiteral(", ")))
                                     .text();
                    kind = TransientBar::Kind::Failure;
                }
                givenUp = result.barcodesGivenUp;
            } else {
                BackupService service(localBackupClient(), profile.shopId.value_or(QString()));
                // bytes is moved into the call and must not be read afterwards.
                givenUp = co_await service.importData(std::move(bytes));
                message = Tx{"Restore completed", "ပြန်ယူခြင်း ပြီးပါပြီ"};
            }
            // Reached only if neither route threw. A partial restore jumps past it, so the barcode
            // note then keeps what it showed before.
            restored = true;
            if (!givenUp.isEmpty()) {
                message += QLatin1Char('\n') + BarcodesGivenUpNote::pointer();
                kind = TransientBar::Kind::Failure;
            }
        }
    } catch (const PartialRestoreException& partial) {
        message = Tx{"Restored, but some data could not be written: ", "ပြန်ယူပြီးသော်လည်း ဒေတာအချို့ ရေး၍မရပါ: "}.text()
                  + partial.tables().join(QStringLiteral(", "));
        kind = TransientBar::Kind::Failure;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Replaces whatever message was prepared before the exception, so a failed restore cannot also
    // announce success.
    if (failure) {
        message = Tx{"Restore error: ", "ပြန်ယူရာတွင် အမှား: "}.text() + UiGuard::word(failure);
        kind = TransientBar::Kind::Failure;
    }
    // An empty givenUp hides the note, which is right after a full restore. After a failure or a
    // "no" the list is empty too, and setting it would drop items still waiting to be read.
    if (restored)
        m_givenUp->setItems(givenUp);
    if (!message.isEmpty())
        TransientBar::show(this, message, kind);
    // Runs after a failure or a declined question as well, before the tiles are released.
    m_cutOff->refresh();
    setBusy(false);
    emit operationFinished();
}
