/*
 * Drives a page of cloud snapshots through coroutines that read the list, create a snapshot,
 * restore one or delete one. Clicks start them through UiGuard::launch, and each operation builds
 * its own BackupService from the shared client and the current shop id. The flags m_loading,
 * m_busy and m_listRead, together with m_backups, are the shared state: showState() turns them
 * into visible and enabled widgets, and rebuildList() redraws the cards and then calls
 * showState(). Create, restore and delete refuse to start while m_busy is set. The page may be
 * closed during a wait, so a coroutine checks a QPointer to it before touching its members again.
 */
#include "features/backup/cloud_backup_page.h"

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
#include "shop/backup/backup_service.h"
#include "shop/backup/partial_restore_exception.h"
#include "widgets/confirm_dialog.h"
#include "widgets/empty_state.h"
#include "widgets/line_icons.h"
#include "widgets/progress_circle.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTimer>

namespace {

// restore() puts the table names of a PartialRestoreException after this text, joined with commas.
const Tx kCloudPartial{"Restored, but some data could not be written: ", "ပြန်ယူပြီးသော်လည်း ဒေတာအချို့ ရေး၍မရပါ: "};

// A service over the shared client for the current shop.
QCoro::Task<BackupService> cloudBackupService()
{
    // A missing client is thrown as an error, so it reaches the catch blocks of the callers and is
    // shown like a failed request.
    BackendClient* client = BackendClient::shared();
    if (!client)
        throw StateError(QStringLiteral("No connection to the server is set up"));
    // The profile is loaded only when the notifier holds no shop id or an empty one, which saves a
    // wait in the usual case.
    std::optional<QString> shop = ShopProfileService::notifier().value().shopId;
    if (!shop || shop->isEmpty())
        shop = (co_await ShopProfileService::load()).shopId;
    // If the loaded profile has no id either, the service is built with an empty one; nothing is
    // thrown here for that.
    co_return BackupService(*client, shop.value_or(QString()));
}

}  // namespace

// Creates the widgets once; later changes go through retranslate(), showState() and rebuildList().
// The first load is started last because those methods use nearly all the widgets made here.
CloudBackupPage::CloudBackupPage(QWidget* parent) : PushedPageFrame(parent)
{
    setObjectName(QStringLiteral("cloudBackupPage"));
    m_refresh = addAction(LineIcons::Icon::Sync, QStringLiteral("refresh"));
    // Shares the action area with the refresh button: showState() shows one or the other,
    // depending on m_busy.
    m_busyCircle = new ProgressCircle(18, this);
    m_busyCircle->hide();
    actions()->addWidget(m_busyCircle);

    QVBoxLayout* col = body();
    // Stands in for m_content while a load runs; showState() makes exactly one of the two visible.
    m_skeleton = new SkeletonListPage(6, false, false, this);
    m_skeleton->setMinimumHeight(420);
    col->addWidget(m_skeleton);
    m_content = new QWidget(this);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(10);
    m_create = new BackupTile(LineIcons::Icon::CloudUpload, m_content);
    m_create->setProperty("tile", QStringLiteral("create"));
    m_restoreLatest = new BackupTile(LineIcons::Icon::Sync, m_content);
    m_restoreLatest->setProperty("tile", QStringLiteral("restoreLatest"));
    // restore() refreshes this note after each attempt the user confirmed, whatever the outcome,
    // but fills the barcode note below it only after a restore that ran to its end.
    m_cutOff = new RestoreCutOffNote(m_content);
    m_givenUp = new BarcodesGivenUpNote(m_content);
    content->addWidget(m_create);
    content->addWidget(m_cutOff);
    content->addWidget(m_givenUp);
    content->addWidget(m_restoreLatest);
    content->addSpacing(10);
    m_heading = new QLabel(m_content);
    m_headingLine = new WrapLabel(m_content);
    m_headingLine->setWordWrap(true);
    content->addWidget(m_heading);
    content->addWidget(m_headingLine);
    m_empty = new EmptyState(LineIcons::icon(LineIcons::Icon::CloudOff), QStringLiteral("No cloud backups yet"),
                             QStringLiteral("Tap \"Create Cloud Backup\" above to save your first snapshot"), m_content);
    content->addWidget(m_empty);
    // The cards have a container and layout of their own, so rebuildList() can empty that layout
    // without touching the tiles and headings.
    m_list = new QWidget(m_content);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(10);
    content->addWidget(m_list);
    col->addWidget(m_content);

    // load() is a member coroutine: its frame keeps the page pointer itself, so it does not depend
    // on the lambda that started it still being alive.
    const auto startLoad = [this] { UiGuard::launch(this, QString(), [this] { return load(); }); };
    connect(m_refresh, &QToolButton::clicked, this, startLoad);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, startLoad);
    connect(m_create, &BackupTile::clicked, this,
            [this] { UiGuard::launch(this, QString(), [this] { return createCloudBackup(); }); });
    connect(m_restoreLatest, &BackupTile::clicked, this,
            [this] { UiGuard::launch(this, QString(), [this] { return restoreLatestCloudBackup(); }); });
    // The theme's colours are in force once the change has been applied: restyle after it.
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { QTimer::singleShot(0, this, [this] { retranslate(); }); });
    Retranslatable::bind(this, [this] { retranslate(); });
    // m_loading starts out true, so this shows the skeleton before the first load has brought
    // anything back.
    showState();
    startLoad();
}

// Sets the texts together with the theme colours, so the same method serves a change of language
// and a change of theme.
void CloudBackupPage::retranslate()
{
    setTitle(Tx{"Cloud Backup", "Cloud အရန်သိမ်းခြင်း"});
    m_refresh->setToolTip(Tx{"Refresh", "ပြန်ဖွင့်ရန်"});
    m_create->setTexts(Tx{"Create Cloud Backup", "Cloud အရန် ပြုလုပ်ရန်"},
                       Tx{"Save a full backup snapshot to Supabase cloud", "Supabase cloud သို့ အရန်အပြည့်အစုံ သိမ်းရန်"});
    showRestoreLatestTexts();
    m_heading->setText(Tx{"Backup History", "အရန်သိမ်းမှု မှတ်တမ်း"});
    // HexArgb writes the colour as #AARRGGBB, so a translucent theme colour keeps its alpha in the
    // style sheet.
    m_heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 800; color: %1;").arg(primaryText().name(QColor::HexArgb)));
    m_headingLine->setText(Tx{"View, restore or delete saved cloud snapshots", "သိမ်းထားသော cloud အရန်များကို ကြည့်၊ ပြန်ယူ သို့မဟုတ် ဖျက်ရန်"});
    m_headingLine->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(secondaryText().name(QColor::HexArgb)));
    // Cards get their texts and colours when they are created, so they are built anew instead of
    // being updated.
    rebuildList();
}

// Month, day, hour and minute are padded to two digits: 5 March 2024, 9:07 gives "2024-03-05
// 09:07". No time zone is converted, so a date-time held in UTC is shown in UTC.
QString CloudBackupPage::fmt(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

// Kept apart from retranslate() because the subtitle depends on the list as well as on the
// language; showState() calls it too.
void CloudBackupPage::showRestoreLatestTexts()
{
    // Before the first list has come back an empty m_backups means "not known yet", so the usual
    // subtitle stays until an empty list has really been read.
    const bool none = m_listRead && m_backups.isEmpty();
    m_restoreLatest->setTexts(Tx{"Restore Latest Cloud Backup", "နောက်ဆုံး Cloud အရန်ကို ပြန်ယူရန်"},
                              none ? Tx{"No cloud backup yet. Create one first.",
                                        "Cloud အရန် မရှိသေးပါ။ ဦးစွာ တစ်ခု ပြုလုပ်ပါ။"}
                                   : Tx{"Recover data from the latest cloud snapshot", "နောက်ဆုံး cloud အရန်မှ ဒေတာ ပြန်ယူရန်"});
}

// Derives what is visible and enabled from the flags and changes none of them, so calling it
// repeatedly does no harm.
void CloudBackupPage::showState()
{
    m_skeleton->setVisible(m_loading);
    m_content->setVisible(!m_loading);
    m_refresh->setVisible(!m_busy);
    m_busyCircle->setVisible(m_busy);
    m_create->setEnabled(!m_busy);
    // Restore is offered only once the list shows a backup to restore; until then its tile says why.
    m_restoreLatest->setEnabled(!m_busy && !m_backups.isEmpty());
    showRestoreLatestTexts();
    // After a failed first load neither the empty state nor the list is visible: m_backups is
    // empty, but m_listRead is still false.
    m_empty->setVisible(m_listRead && m_backups.isEmpty());
    m_list->setVisible(!m_backups.isEmpty());
}

// The cards are rebuilt as well, because each menu button takes its enabled state from m_busy at
// the moment it is created.
void CloudBackupPage::setBusy(bool busy)
{
    m_busy = busy;
    showState();
    rebuildList();
}

// Goes through the layout, not the children of m_list: cards that rebuildList() has removed remain
// children until their deferred deletion and would be counted too.
QList<QWidget*> CloudBackupPage::backupCards() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_listLayout->count(); ++i)
        if (QWidget* w = m_listLayout->itemAt(i)->widget())
            out << w;
    return out;
}

void CloudBackupPage::rebuildList()
{
    // takeAt() hands the layout item over to the caller, and deleting the item does not delete its
    // widget, so both are disposed of here.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        // A rebuild can follow from a card's own menu action. Deleting the card at once could
        // destroy the sender while its signal is still being delivered.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const CloudBackupInfo& backup : m_backups) {
        auto* card = new QFrame(m_list);
        // The style sheet selects by this name. A plain QFrame selector would also match the
        // labels inside, since QLabel derives from QFrame, and draw a border round each of them.
        card->setObjectName(QStringLiteral("backupCard"));
        card->setStyleSheet(QStringLiteral("QFrame#backupCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                                .arg(cardBg().name(QColor::HexArgb), chipBorder().name(QColor::HexArgb)));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 10, 6, 10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(backup.label, card);
        title->setObjectName(QStringLiteral("label"));
        title->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 700; color: %1;").arg(primaryText().name(QColor::HexArgb)));
        auto* when = new QLabel(fmt(backup.createdAt), card);
        QLabel* counts = new WrapLabel(QStringLiteral("Items: %1 • Customers: %2 • Movements: %3")
                                      .arg(backup.itemCount)
                                      .arg(backup.customerCount)
                                      .arg(backup.movementCount),
                                  card);
        counts->setObjectName(QStringLiteral("counts"));
        counts->setWordWrap(true);
        for (QLabel* l : {when, counts})
            l->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(secondaryText().name(QColor::HexArgb)));
        texts->addWidget(title);
        texts->addWidget(when);
        texts->addWidget(counts);
        row->addLayout(texts, 1);
        auto* menuButton = new QToolButton(card);
        menuButton->setObjectName(QStringLiteral("menu"));
        menuButton->setIcon(LineIcons::icon(LineIcons::Icon::More));
        menuButton->setAutoRaise(true);
        // One click opens the menu; the button has no action of its own.
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setEnabled(!m_busy);
        // setMenu() does not take ownership, so the button is made the parent and the menu goes
        // away with its card.
        auto* menu = new QMenu(menuButton);
        QAction* restore = menu->addAction(Tx{"Restore", "ပြန်ယူရန်"});
        restore->setObjectName(QStringLiteral("restore"));
        QAction* remove = menu->addAction(Tx{"Delete", "ဖျက်ရန်"});
        remove->setObjectName(QStringLiteral("delete"));
        menuButton->setMenu(menu);
        // The lambda holds a copy of backup, because the loop's reference would dangle once load()
        // replaces m_backups. The coroutine takes it by value too, so label and id outlive the
        // card while the question is open.
        connect(restore, &QAction::triggered, this,
                [this, backup] { UiGuard::launch(this, QString(), [this, backup] { return restoreSpecific(backup); }); });
        connect(remove, &QAction::triggered, this,
                [this, backup] { UiGuard::launch(this, QString(), [this, backup] { return deleteBackup(backup); }); });
        row->addWidget(menuButton, 0, Qt::AlignTop);
        m_listLayout->addWidget(card);
    }
    // load() relies on this call to swap the skeleton for the content once m_loading is false.
    showState();
}

// A failed read leaves m_backups and m_listRead as they were, so a list shown earlier comes back
// under the error message. loadFinished is emitted after success and failure alike, provided the
// page still exists.
QCoro::Task<> CloudBackupPage::load()
{
    QPointer<CloudBackupPage> self(this);
    m_loading = true;
    showState();
    // The result and the failure are held in locals, since the page may be gone when the waits
    // end; members are written only after the check below.
    std::exception_ptr failure;
    QList<CloudBackupInfo> backups;
    try {
        BackupService service = co_await cloudBackupService();
        backups = co_await service.listCloudBackups();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_loading = false;
    if (failure)
        TransientBar::show(this, Tx{"Cloud backup history error: ", "Cloud အရန်မှတ်တမ်း အမှား: "}.text() + UiGuard::word(failure),
                           TransientBar::Kind::Failure);
    else {
        m_backups = backups;
        m_listRead = true;
    }
    rebuildList();
    emit loadFinished();
}

// Ends as answer lost, failed, saved with tables skipped, or saved in full. The list is read again
// in each case but the plain failure, and only a full save is recorded with the reminder service.
QCoro::Task<> CloudBackupPage::createCloudBackup()
{
    if (m_busy)
        co_return;
    QPointer<CloudBackupPage> self(this);
    setBusy(true);
    // C++ does not allow co_await inside a catch handler, and one failure case waits for load(),
    // so the exception is kept and dealt with after the block.
    std::exception_ptr failure;
    QStringList skipped;
    try {
        BackupService service = co_await cloudBackupService();
        skipped = co_await service.createCloudBackup();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    setBusy(false);
    // Tested before the plain failure, which would also match: that branch would announce a backup
    // error and leave the list unread, although the snapshot may have been stored.
    if (failure && BackupService::answerLost(failure)) {
        // Whether it was stored, the list read again tells.
        TransientBar::show(this, UiGuard::word(failure), TransientBar::Kind::Failure);
        co_await load();
    } else if (failure) {
        TransientBar::show(this, Tx{"Cloud backup error: ", "Cloud အရန်သိမ်းရာတွင် အမှား: "}.text() + UiGuard::word(failure),
                           TransientBar::Kind::Failure);
    } else if (!skipped.isEmpty()) {
        TransientBar::show(this,
                           Tx{"Cloud backup saved, but these tables could not be read: %1. Try again before relying on it.",
                              "Cloud အရန် သိမ်းပြီးသော်လည်း ဤဇယားများကို ဖတ်၍မရပါ: %1။ ၎င်းကို အားမကိုးမီ ထပ်စမ်းပါ။"}
                               .arg(skipped.join(QStringLiteral(", "))),
                           TransientBar::Kind::Failure);
        co_await load();
    } else {
        // Recording is another wait during which the page can close, hence the second check before
        // the message is shown.
        co_await BackupReminderService::recordBackupNow();
        if (!self)
            co_return;
        TransientBar::show(this, Tx{"Cloud backup created", "Cloud အရန် ပြုလုပ်ပြီးပါပြီ"}, TransientBar::Kind::Success);
        co_await load();
    }
    if (self)
        emit operationFinished();
}

// Passes no id, which restore() takes to mean the latest. The service settles which snapshot that
// is, not the list on the page.
QCoro::Task<> CloudBackupPage::restoreLatestCloudBackup()
{
    // (Named before the wait: a temporary inside the awaited expression trips GCC 12.)
    const ConfirmDialog::Question question{.title = Tx{"Restore Latest Cloud Backup?", "နောက်ဆုံး Cloud အရန်ကို ပြန်ယူမလား?"},
               .message = Tx{"This will import the latest cloud backup into your current database.",
                             "၎င်းသည် နောက်ဆုံး cloud အရန်ကို လက်ရှိ ဒေတာဘေ့စ်ထဲသို့ သွင်းပါမည်။"},
               .confirm = Tx{"Restore", "ပြန်ယူရန်"}};
    QCoro::Task<> restoring = restore(question, std::nullopt, Tx{"Latest cloud backup restored", "နောက်ဆုံး cloud အရန်ကို ပြန်ယူပြီးပါပြီ"},
                                      Tx{"Cloud restore error: ", "Cloud မှ ပြန်ယူရာတွင် အမှား: "});
    // A QCoro task begins to run when it is called, so the restore is already under way here; this
    // waits for its end.
    co_await std::move(restoring);
}

// The id fixes the snapshot: one created since the list was read does not change what is restored.
QCoro::Task<> CloudBackupPage::restoreSpecific(CloudBackupInfo backup)
{
    const ConfirmDialog::Question question{.title = Tx{"Restore Backup?", "အရန်ကို ပြန်ယူမလား?"},
               .message = Tx{"Restore %1?", "%1 ကို ပြန်ယူမလား?"}.arg(backup.label),
               .confirm = Tx{"Restore", "ပြန်ယူရန်"}};
    QCoro::Task<> restoring = restore(question, backup.id, Tx{"Cloud backup restored", "Cloud အရန်ကို ပြန်ယူပြီးပါပြီ"},
                                      Tx{"Restore error: ", "ပြန်ယူရာတွင် အမှား: "});
    co_await std::move(restoring);
}

QCoro::Task<bool> CloudBackupPage::askToStart(ConfirmDialog::Question question)
{
    QPointer<CloudBackupPage> self(this);
    if (m_busy)
        co_return false;
    const bool yes = co_await ConfirmDialog::ask(this, question);
    // m_busy is looked at again because another operation may have started while the question was
    // open. The page pointer comes first, as m_busy belongs to the page.
    if (!self || !yes || m_busy)
        co_return false;
    // The flag is set before the caller goes on, leaving no gap for a second operation. A caller
    // that gets true has to call setBusy(false) when it is done.
    setBusy(true);
    co_return true;
}

// Both restores run through here. While another operation is running, the offline test is passed
// over and askToStart() refuses without a message. A refused or declined start returns without
// operationFinished, whereas an offline refusal emits it.
QCoro::Task<> CloudBackupPage::restore(ConfirmDialog::Question question, std::optional<QJsonValue> backupId, Tx restored,
                                       Tx failedPrefix)
{
    QPointer<CloudBackupPage> self(this);
    // A restore writes straight to the server: offline it does not start.
    if (!m_busy && !ConnectivityService::isOnline()) {
        TransientBar::show(this, BackupService::needsServerMessage(), TransientBar::Kind::Failure);
        emit operationFinished();
        co_return;
    }
    QCoro::Task<bool> asking = askToStart(question);
    if (!co_await std::move(asking))
        co_return;
    QString message;
    // Starts as a failure, so the catch blocks need to set only the message.
    TransientBar::Kind kind = TransientBar::Kind::Failure;
    QStringList givenUp;
    bool restoredAll = false;
    try {
        BackupService service = co_await cloudBackupService();
        if (backupId)
            givenUp = co_await service.restoreCloudBackup(*backupId);
        else
            givenUp = co_await service.restoreLatestCloudBackup();
        message = restored;
        kind = TransientBar::Kind::Success;
        restoredAll = true;
        if (!givenUp.isEmpty()) {
            // The data is back, yet the bar takes the failure kind because some items returned
            // without their barcode; the added line points to the note that lists them.
            message += QLatin1Char('\n') + BarcodesGivenUpNote::pointer();
            kind = TransientBar::Kind::Failure;
        }
    } catch (const PartialRestoreException& partial) {
        // restoredAll stays false here, so the barcode note keeps its earlier content. Two tables
        // named a and b would end the message as "a, b".
        message = kCloudPartial.text() + partial.tables().join(QStringLiteral(", "));
    } catch (...) {
        message = failedPrefix.text() + UiGuard::word(std::current_exception());
    }
    if (!self)
        co_return;
    setBusy(false);
    m_cutOff->refresh();
    // givenUp is also empty after a failure, and an empty list hides the note. Without this test a
    // failed attempt would wipe items from an earlier restore that the user has not yet read.
    if (restoredAll)
        m_givenUp->setItems(givenUp);
    TransientBar::show(this, message, kind);
    emit operationFinished();
}

// On success the list is read again, so the card goes away by what the server reports; on failure
// the cards stay as they were.
QCoro::Task<> CloudBackupPage::deleteBackup(CloudBackupInfo backup)
{
    QPointer<CloudBackupPage> self(this);
    const ConfirmDialog::Question question{.title = Tx{"Delete Backup?", "အရန်ကို ဖျက်မလား?"},
               .message = Tx{"Delete %1?", "%1 ကို ဖျက်မလား?"}.arg(backup.label),
               .confirm = Tx{"Delete", "ဖျက်ရန်"}};
    QCoro::Task<bool> asking = askToStart(question);
    if (!co_await std::move(asking))
        co_return;
    std::exception_ptr failure;
    try {
        BackupService service = co_await cloudBackupService();
        co_await service.deleteCloudBackup(backup.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    setBusy(false);
    if (failure)
        TransientBar::show(this, Tx{"Delete error: ", "ဖျက်ရာတွင် အမှား: "}.text() + UiGuard::word(failure),
                           TransientBar::Kind::Failure);
    else
        co_await load();
    // load() may have outlasted the page, so the pointer is tested again before the signal.
    if (self)
        emit operationFinished();
}
