/*
 * Shows the state of synchronisation and the queued writes, and lets the user sync, retry or
 * discard. The state lives in shared notifiers and in the outbox; the page keeps a copy of the
 * queue, the count of another shop's writes and the last read error. reload() refreshes that copy,
 * then showStatus() redraws the labels and cards and rebuildWrites() feeds the model and sizes the
 * list. User actions change the outbox first and then go through runSync() or reload(), so the
 * list follows. Coroutines hold a QPointer to the page and check it after each wait, as the page
 * may be closed meanwhile.
 */
#include "features/sync/sync_page.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "data/connectivity_service.h"
#include "data/local_db_recovery.h"
#include "data/offline_setup.h"
#include "data/outbox.h"
#include "data/sync_engine.h"
#include "features/sync/sync_writes_delegate.h"
#include "features/sync/sync_writes_model.h"
#include "ground/failures.h"
#include "l10n/app_language.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "navigation/page_target.h"
#include "widgets/card_list_view.h"
#include "widgets/confirm_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/premium_card.h"
#include "widgets/progress_circle.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTimer>

namespace {

// The least height of the list of writes, however short the window.
constexpr int kWriteListFloor = 320;

// Ends in a space because runSync() appends the error to it directly. Its text() is taken at the
// moment of use, so the message follows the language then in force.
const Tx kSyncPageError{"Sync error: ", "Sync အမှား: "};

// Keeps the alpha channel, as #AARRGGBB, which Qt style sheets accept; the default name() would
// drop it and make a translucent fill solid.
QString syncPageColor(const QColor& c) { return c.name(QColor::HexArgb); }

// The sizes given here are repeated in retranslate() for the labels it restyles (15 for titles, 12
// for text, 11 for the storage error), so a size changed here only lasts until that runs.
QLabel* syncPageLabel(QWidget* parent, int px, const QColor& color, bool bold = false)
{
    QLabel* label = new WrapLabel(parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size: %1px; color: %2; %3")
                             .arg(px)
                             .arg(syncPageColor(color), bold ? QStringLiteral("font-weight: 800;") : QString()));
    return label;
}

// Shows the instant in the device's own time zone: 20:00 UTC reads 02:30 on the next day at
// UTC+6:30.
QString syncPageTime(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

// A card tinted with the danger colour's status fill.
QFrame* syncPageFaultCard(QWidget* parent)
{
    auto* card = new QFrame(parent);
    // The selector names the card itself. A plain QFrame rule would also match the labels inside
    // it, since QLabel derives from QFrame, and would draw a border round each of them.
    card->setStyleSheet(QStringLiteral("QFrame#faultCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
                            .arg(syncPageColor(statusFill(dangerColor())), syncPageColor(statusBorder(dangerColor()))));
    card->setObjectName(QStringLiteral("faultCard"));
    return card;
}

QLabel* syncPageIcon(QWidget* parent, LineIcons::Icon icon, const QColor& color, int size = 22)
{
    QLabel* label = new WrapLabel(parent);
    label->setPixmap(LineIcons::pixmap(icon, size, color));
    label->setFixedSize(size, size);
    return label;
}

}  // namespace

SyncPage::SyncPage(QWidget* parent) : PushedPageFrame(parent)
{
    setObjectName(QStringLiteral("syncPage"));
    m_refresh = addAction(LineIcons::Icon::Sync, QStringLiteral("refresh"));

    QVBoxLayout* col = body();
    m_spinner = new ProgressCircle(36, this);
    m_spinner->setContentsMargins(0, 48, 0, 0);
    col->addWidget(m_spinner, 0, Qt::AlignHCenter);
    // Shares the column with the spinner; showStatus() shows one and hides the other, according to
    // m_loading.
    m_content = new QWidget(this);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    col->addWidget(m_content);

    // The status card.
    auto* status = new QWidget;
    auto* statusCol = new QVBoxLayout(status);
    statusCol->setContentsMargins(0, 0, 0, 0);
    statusCol->setSpacing(8);
    auto* onlineRow = new QHBoxLayout;
    m_onlineIcon = new QLabel(status);
    m_onlineText = new QLabel(status);
    m_onlineText->setObjectName(QStringLiteral("onlineText"));
    onlineRow->addWidget(m_onlineIcon);
    onlineRow->addWidget(m_onlineText, 1);
    statusCol->addLayout(onlineRow);
    m_lastSynced = new QLabel(status);
    m_lastSynced->setObjectName(QStringLiteral("lastSynced"));
    statusCol->addWidget(m_lastSynced);
    m_lastFailure = new WrapLabel(status);
    m_lastFailure->setObjectName(QStringLiteral("lastSyncFailed"));
    m_lastFailure->setWordWrap(true);
    // Selectable, so that the error text can be copied out.
    m_lastFailure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusCol->addWidget(m_lastFailure);
    m_reloading = new WrapLabel(status);
    m_reloading->setObjectName(QStringLiteral("reloadingAfterRestore"));
    m_reloading->setWordWrap(true);
    statusCol->addWidget(m_reloading);
    m_broughtBack = new WrapLabel(status);
    m_broughtBack->setObjectName(QStringLiteral("customersBroughtBack"));
    m_broughtBack->setWordWrap(true);
    statusCol->addWidget(m_broughtBack);
    m_syncButton = new QPushButton(status);
    m_syncButton->setObjectName(QStringLiteral("syncNow"));
    m_syncButton->setIcon(LineIcons::icon(LineIcons::Icon::Sync));
    m_syncButton->setCursor(Qt::PointingHandCursor);
    m_syncButton->setMinimumHeight(40);
    statusCol->addWidget(m_syncButton);
    m_workOffline = new QCheckBox(status);
    m_workOffline->setObjectName(QStringLiteral("workOffline"));
    QFont wf = m_workOffline->font();
    wf.setBold(true);
    m_workOffline->setFont(wf);
    statusCol->addWidget(m_workOffline);
    m_workOfflineLine = new WrapLabel(status);
    m_workOfflineLine->setWordWrap(true);
    statusCol->addWidget(m_workOfflineLine);
    auto* statusCard = new PremiumCard(status, m_content);
    statusCard->setMargin(QMargins(0, 0, 0, 16));
    content->addWidget(statusCard);

    // The storage failure card.
    auto* storage = syncPageFaultCard(m_content);
    m_storageCard = storage;
    auto* storageCol = new QVBoxLayout(storage);
    storageCol->setContentsMargins(16, 14, 16, 14);
    storageCol->setSpacing(8);
    auto* storageHead = new QHBoxLayout;
    storageHead->addWidget(syncPageIcon(storage, LineIcons::Icon::Inventory, dangerColor()));
    m_storageTitle = syncPageLabel(storage, 15, dangerColor(), true);
    storageHead->addWidget(m_storageTitle, 1);
    storageCol->addLayout(storageHead);
    m_storageText = syncPageLabel(storage, 12, secondaryText());
    storageCol->addWidget(m_storageText);
    m_storageError = syncPageLabel(storage, 11, dangerColor());
    m_storageError->setObjectName(QStringLiteral("storageError"));
    m_storageError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    storageCol->addWidget(m_storageError);
    m_tryAgain = new QPushButton(storage);
    m_tryAgain->setObjectName(QStringLiteral("tryAgain"));
    m_tryAgain->setProperty("kind", "outline");
    m_tryAgain->setIcon(LineIcons::icon(LineIcons::Icon::Sync));
    storageCol->addWidget(m_tryAgain, 0, Qt::AlignLeft);
    content->addWidget(storage);
    content->addSpacing(16);

    // The setup warning card.
    auto* setup = syncPageFaultCard(m_content);
    m_setupCard = setup;
    auto* setupCol = new QVBoxLayout(setup);
    setupCol->setContentsMargins(16, 14, 16, 14);
    setupCol->setSpacing(8);
    auto* setupHead = new QHBoxLayout;
    setupHead->addWidget(syncPageIcon(setup, LineIcons::Icon::ErrorOutline, dangerColor()));
    m_setupTitle = syncPageLabel(setup, 15, dangerColor(), true);
    setupHead->addWidget(m_setupTitle, 1);
    setupCol->addLayout(setupHead);
    m_setupText = syncPageLabel(setup, 12, secondaryText());
    setupCol->addWidget(m_setupText);
    m_setupFiles = new QLabel(setup);
    m_setupFiles->setObjectName(QStringLiteral("migrationFiles"));
    m_setupFiles->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Set once here and not in retranslate(), since script names do not change with the language;
    // one name stands on each line.
    m_setupFiles->setText(OfflineSetup::migrationScripts().join(u'\n'));
    setupCol->addWidget(m_setupFiles);
    m_setupRun = syncPageLabel(setup, 12, secondaryText());
    setupCol->addWidget(m_setupRun);
    content->addWidget(setup);

    // A damaged copy set aside in this run: what happened, and what could not be sent.
    m_damaged = syncPageLabel(m_content, 12, dangerColor());
    m_damaged->setObjectName(QStringLiteral("damagedCopy"));
    m_damaged->setWordWrap(true);
    m_damaged->hide();
    content->addWidget(m_damaged);

    m_allSynced = new QLabel(m_content);
    m_allSynced->setObjectName(QStringLiteral("allSynced"));
    m_allSynced->setAlignment(Qt::AlignCenter);
    content->addSpacing(0);
    content->addWidget(m_allSynced);
    m_elsewhereNote = syncPageLabel(m_content, 12, secondaryText());
    m_elsewhereNote->setObjectName(QStringLiteral("elsewhereNote"));
    m_elsewhereNote->setAlignment(Qt::AlignCenter);
    m_elsewhereNote->setContentsMargins(0, 0, 0, 16);
    m_elsewhereNote->hide();
    content->addWidget(m_elsewhereNote);

    // The writes: one painted card each, however long the queue.
    // "Retry all" stands over the list while two or more writes were refused.
    auto* retryAllRow = new QHBoxLayout;
    retryAllRow->setContentsMargins(0, 0, 0, 0);
    retryAllRow->addStretch(1);
    m_retryAll = new QPushButton(m_content);
    m_retryAll->setObjectName(QStringLiteral("retryAll"));
    m_retryAll->setFlat(true);
    m_retryAll->setCursor(Qt::PointingHandCursor);
    m_retryAll->hide();
    connect(m_retryAll, &QPushButton::clicked, this, [this] { UiGuard::run(this, kSyncPageError.text(), [this] { retryAll(); }); });
    retryAllRow->addWidget(m_retryAll);
    content->addLayout(retryAllRow);
    m_list = new CardListView(m_content);
    m_list->setObjectName(QStringLiteral("syncWrites"));
    m_model = new SyncWritesModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SyncWritesDelegate(m_list->cardDelegate(), m_list));
    // Vertically fixed because fitWriteList() sets the height itself. A stretching policy would
    // let the layout compete with that measured height.
    m_list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    content->addWidget(m_list);
    m_list->viewport()->installEventFilter(this);
    scrollArea()->viewport()->installEventFilter(this);

    connect(m_syncButton, &QPushButton::clicked, this,
            [this] { UiGuard::launch(this, kSyncPageError.text(), [this] { return runSync(); }); });
    // toggled also fires when code changes the switch, so the setting is written only when it
    // really differs from the one in force.
    connect(m_workOffline, &QCheckBox::toggled, this, [this](bool on) {
        if (on != ConnectivityService::workOffline())
            ConnectivityService::setWorkOffline(on);
        showStatus();
    });
    connect(m_tryAgain, &QPushButton::clicked, this, [this] {
        m_loading = true;
        showStatus();
        reload();
    });
    connect(m_refresh, &QToolButton::clicked, this, [this] { reload(); });
    connect(m_list, &CardListView::buttonClicked, this, [this](const QModelIndex& index, const QString& key) {
        // The id is copied out of the index at once and captured by value: discard() waits for an
        // answer, and a reload in the meantime gives the model new contents, so the index could
        // then point at another write or none.
        const QString id = index.data(SyncWritesModel::OpIdRole).toString();
        if (id.isEmpty())
            return;
        if (key == SyncWritesModel::kRetry)
            UiGuard::run(this, kSyncPageError.text(), [this, id] { retry(id); });
        else if (key == SyncWritesModel::kDiscard)
            UiGuard::launch(this, kSyncPageError.text(), [this, id] { return discard(id); });
    });
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, [this] { reload(); });
    ConnectivityService::online().listen(this, [this](bool) { showStatus(); });
    SyncEngine::reloadingAfterRestore().listen(this, [this](bool) {
        showStatus();
        rebuildWrites();
    });
    SyncEngine::customersBroughtBack().listen(this, [this](const QStringList&) { showStatus(); });
    LocalDbRecovery::outcome().listen(this, [this](const std::optional<LocalDbRecovery::Outcome>&) { showStatus(); });
    // While a sync is running its status changes just redraw the labels. Once the phase is idle
    // the queue is read again, as the sync may have sent or refused some of the writes listed.
    SyncEngine::status().listen(this, [this](const SyncStatus& s) {
        showStatus();
        if (s.phase == SyncPhase::idle)
            reload();
    });
    // The theme's colours are in force once the change has been applied: restyle after it.
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { QTimer::singleShot(0, this, [this] { retranslate(); }); });
    Retranslatable::bind(this, [this] { retranslate(); });
    // Comes last because it runs showStatus() and rebuildWrites(), which use the labels, the model
    // and the list made above. The read is synchronous, so this first loaded() goes out before the
    // creator can connect to it; a creator should look at writes() or loadError() instead.
    reload();
}

// Serves language and theme changes alike, so it sets texts and colours together. Wording that
// depends on live state is left to showStatus() and rebuildWrites(), called at the end; a new
// label with fixed wording belongs here, one with changing wording there.
void SyncPage::retranslate()
{
    setTitle(PageTargets::title(PageTarget::sync));
    m_refresh->setToolTip(Tx{"Refresh", "ပြန်ဖွင့်ရန်"});
    m_workOffline->setText(Tx{"Work offline", "အော့ဖ်လိုင်း အလုပ်လုပ်ရန်"});
    m_retryAll->setText(Tx{"Retry all", "အားလုံး ထပ်ကြိုးစားရန်"});
    m_retryAll->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(syncPageColor(accentColor())));
    m_workOfflineLine->setText(Tx{"Stop trying to reach the server. Useful on a very weak connection.",
                                  "ဆာဗာသို့ ဆက်သွယ်ရန် မကြိုးစားတော့ပါ။ အင်တာနက် အလွန်အားနည်းသည့်အခါ အသုံးဝင်သည်။"});
    m_workOfflineLine->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(syncPageColor(secondaryText())));
    // The same sheet as in syncPageFaultCard(), built again because the colours were baked into
    // the string there. The two must be kept in step, or the cards change their look on the first
    // theme change.
    const QString faultCard = QStringLiteral("QFrame#faultCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
                                  .arg(syncPageColor(statusFill(dangerColor())), syncPageColor(statusBorder(dangerColor())));
    m_storageCard->setStyleSheet(faultCard);
    m_setupCard->setStyleSheet(faultCard);
    const QString title = QStringLiteral("font-size: 15px; font-weight: 800; color: %1;").arg(syncPageColor(dangerColor()));
    const QString muted = QStringLiteral("font-size: 12px; color: %1;").arg(syncPageColor(secondaryText()));
    m_storageTitle->setStyleSheet(title);
    m_setupTitle->setStyleSheet(title);
    for (QLabel* label : {m_storageText, m_setupText, m_setupRun, m_elsewhereNote})
        label->setStyleSheet(muted);
    m_storageError->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(syncPageColor(dangerColor())));
    m_storageTitle->setText(Tx{"Offline storage unavailable", "အော့ဖ်လိုင်း သိုလှောင်မှု မရနိုင်ပါ"});
    m_storageText->setText(Tx{"This device could not open its offline database, so nothing can be cached and no work "
                              "can be queued. The app still works normally while you have an internet connection.",
                              "ဤစက်သည် ၎င်း၏ အော့ဖ်လိုင်း ဒေတာဘေ့စ်ကို ဖွင့်၍မရသဖြင့် ဘာမှ သိမ်းဆည်းထား၍မရ၊ "
                              "အလုပ်များကို တန်းစီထား၍ မရပါ။ အင်တာနက်ရှိနေစဉ် အက်ပ်သည် ပုံမှန်အတိုင်း အလုပ်လုပ်ပါသည်။"});
    m_tryAgain->setText(Tx{"Try again", "ထပ်စမ်းကြည့်ရန်"});
    m_setupTitle->setText(Tx{"Database setup incomplete", "ဒေတာဘေ့စ် ပြင်ဆင်မှု မပြည့်စုံသေးပါ"});
    m_setupText->setText(Tx{"Offline mode needs SQL migrations that have not been applied to this Supabase project yet. "
                            "Until they are, sales and stock-ins will fail and nothing can be cached for offline use.",
                            "အော့ဖ်လိုင်းမုဒ်အတွက် လိုအပ်သော SQL migration များကို ဤ Supabase project တွင် မထည့်ရသေးပါ။ "
                            "မထည့်မချင်း အရောင်းနှင့် ပစ္စည်းအဝင်များ မအောင်မြင်ဘဲ အော့ဖ်လိုင်းအတွက် ဘာမှ သိမ်းထား၍ မရပါ။"});
    m_setupRun->setText(Tx{"Run them in order in the Supabase SQL Editor, then tap Sync now.",
                           "Supabase SQL Editor တွင် အစဉ်လိုက် run ပြီးနောက် Sync now ကို နှိပ်ပါ။"});
    // The platform's fixed-width font goes in through setFont(), and the sheet below sets the
    // colour alone, so that it does not override the font.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    mono.setBold(true);
    m_setupFiles->setFont(mono);
    const bool dark = appThemeNotifier().value().brightness() == AppBrightness::dark;
    m_setupFiles->setStyleSheet(QStringLiteral("color: %1;").arg(dark ? QStringLiteral("#FFFFFF") : QStringLiteral("#1A1A1A")));
    m_allSynced->setText(Tx{"Everything is synced", "အားလုံး sync ပြီးပါပြီ"});
    m_allSynced->setStyleSheet(QStringLiteral("color: %1; padding: 32px 0;").arg(syncPageColor(secondaryText())));
    showStatus();
    // The cards' texts and colours are drawn from the language and theme in force.
    m_model->restyle();
    rebuildWrites();
}

// Redraws from the current values of the notifiers and members and takes no arguments, so the
// listeners can call it in any order and as often as they like. It does not read the outbox; that
// is left to reload().
void SyncPage::showStatus()
{
    m_spinner->setVisible(m_loading);
    m_content->setVisible(!m_loading);
    const bool online = ConnectivityService::online().value();
    const QColor onlineColor = online ? successColor() : warningColor();
    m_onlineIcon->setPixmap(LineIcons::pixmap(online ? LineIcons::Icon::CheckCircle : LineIcons::Icon::CloudOff, 24, onlineColor));
    m_onlineText->setText(online ? Tx{"Online", "အွန်လိုင်း"} : Tx{"Offline", "အော့ဖ်လိုင်း"});
    m_onlineText->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 800; color: %1;").arg(syncPageColor(onlineColor)));
    const SyncStatus& status = SyncEngine::status().value();
    m_lastSynced->setText(status.lastSyncedAt
                              ? Tx{"Last synced: ", "နောက်ဆုံး sync လုပ်ချိန်: "}.text() + syncPageTime(*status.lastSyncedAt)
                              : Tx{"Not synced yet", "sync မလုပ်ရသေးပါ"}.text());
    m_lastSynced->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(syncPageColor(secondaryText())));
    // The time above is the last sync that got through; a later one that failed says why here
    // until one gets through again.
    m_lastFailure->setText(Tx{"The last sync did not finish: %1", "နောက်ဆုံး sync မပြီးဆုံးခဲ့ပါ- %1"}.text().arg(
        status.lastError.value_or(QString())));
    m_lastFailure->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700; color: %1;").arg(syncPageColor(dangerColor())));
    m_lastFailure->setVisible(status.lastError.has_value());
    showAllSynced();
    m_reloading->setText(Tx{"This device's copy of the shop's data is being reloaded in full after a restore.",
                            "ပြန်ယူမှုတစ်ခုအပြီး ဤစက်ရှိ ဆိုင်ဒေတာမိတ္တူကို ဆာဗာမှ အပြည့်အစုံ ပြန်ဖွင့်နေသည်။"});
    m_reloading->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700; color: %1;").arg(syncPageColor(warningColor())));
    m_reloading->setVisible(SyncEngine::reloadingAfterRestore().value());
    // A deleted customer whom a credit sale or an added debt reached is back in the list.
    const QStringList broughtBack = SyncEngine::customersBroughtBack().value();
    const Tx broughtBackLine{"Back in the customer list: %1. A credit sale or added debt reached them after they were "
                             "deleted, so their debt shows again.",
                             "ဖောက်သည်စာရင်းသို့ ပြန်ရောက်လာသည်: %1။ ဖျက်ပြီးနောက် အကြွေးရောင်းချမှု သို့မဟုတ် "
                             "အကြွေးထပ်ထည့်မှု ရောက်လာသဖြင့် ၎င်းတို့၏ အကြွေးကို ပြန်ပြပါသည်။"};
    // The names are joined with the separator of the language in force: for A and B the English
    // line begins "Back in the customer list: A, B."
    m_broughtBack->setText(broughtBackLine.text().arg(broughtBack.join(appLanguageNotifier().value() == AppLanguage::my
                                                                            ? QStringLiteral("၊ ")
                                                                            : QStringLiteral(", "))));
    m_broughtBack->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700; color: %1;").arg(syncPageColor(warningColor())));
    m_broughtBack->setVisible(!broughtBack.isEmpty());
    // Any phase but idle counts as running, and the button stays disabled until the end, so a
    // second click cannot start another sync from here.
    const bool syncing = status.phase != SyncPhase::idle;
    m_syncButton->setText(syncing ? Tx{"Syncing...", "Sync လုပ်နေသည်..."} : Tx{"Sync now", "ယခု Sync လုပ်ရန်"});
    m_syncButton->setEnabled(!syncing);
    {
        // setChecked() on a changed switch would emit toggled, whose handler calls showStatus()
        // again from inside this call. The block ends with the braces, so clicks by the user still
        // get through.
        const QSignalBlocker block(m_workOffline);
        m_workOffline->setChecked(ConnectivityService::workOffline());
    }
    m_setupCard->setVisible(status.needsSetup);
    // Follows the last reload() alone: an error in reading the queue shows the card, and the next
    // read that succeeds hides it.
    m_storageCard->setVisible(m_loadError.has_value());
    m_storageError->setText(m_loadError.value_or(QString()));
}

// Failure is kept as a state and not passed on: whichever way the read ends, loading stops, the
// page is redrawn and loaded() is emitted. A listener must therefore check loadError() to tell the
// two apart.
void SyncPage::reload()
{
    try {
        // Without the payloads: the list shows none of them, and a long queue's are large.
        QList<OutboxOp> all = Outbox::listed();
        // Both reads finish before a member changes. If this one throws, m_writes and m_elsewhere
        // still belong to the same earlier read, and the old list stays on view beneath the
        // storage card.
        const int elsewhere = Outbox::outsideScopeCount();
        m_writes = std::move(all);
        m_elsewhere = elsewhere;
        m_loadError.reset();
    } catch (...) {
        // The exception has to be taken inside the handler, since current_exception() is empty
        // once the handler is left.
        m_loadError = OfflineSetup::readableError(std::current_exception());
    }
    m_loading = false;
    showStatus();
    rebuildWrites();
    emit loaded();
}

void SyncPage::rebuildWrites()
{
    // Must come first: the row count, the failed count, the "synced" line and the list's height
    // below are all taken from the model, not from m_writes.
    m_model->setWrites(m_writes);
    const bool none = m_model->rowCount() == 0;
    showAllSynced();
    m_elsewhereNote->setVisible(m_elsewhere > 0);
    // The text is built for a count of 0 as well, but the label is hidden then.
    m_elsewhereNote->setText(Tx::counted(m_elsewhere,
                                         Tx{"1 write of another shop waits on this device until that shop signs in here again.",
                                            "အခြားဆိုင်၏ ပြင်ဆင်မှု ၁ ခုကို ထိုဆိုင် ဤစက်တွင် ပြန်ဝင်သည်အထိ သိမ်းထားပါသည်။"},
                                         Tx{"%1 writes of another shop wait on this device until that shop signs in here again.",
                                            "အခြားဆိုင်၏ ပြင်ဆင်မှု %1 ခုကို ထိုဆိုင် ဤစက်တွင် ပြန်ဝင်သည်အထိ သိမ်းထားပါသည်။"}));
    m_list->setVisible(!none);
    // Hidden for one failed write, whose own card already offers "Retry", and shown from two on.
    m_retryAll->setVisible(m_model->failedCount() > 1);
    fitWriteList();
}

// Called from showStatus() and from rebuildWrites(), because its inputs change in both places. In
// reload() the first call still sees the model's old rows and the second corrects it: after the
// only write is discarded, the line stays hidden in the first call and can appear in the second.
void SyncPage::showAllSynced()
{
    // Writes of another shop are not listed here, but while any waits nothing is "synced"; nor
    // is anything while the last sync failed, whatever the queue holds, or while the copy waits
    // for its whole reload after a restore.
    const bool none = m_model->rowCount() == 0;
    const std::optional<LocalDbRecovery::Outcome> damaged = LocalDbRecovery::outcome().value();
    // Independent of the queue: the notice on a damaged copy shows even while writes are listed.
    m_damaged->setVisible(damaged.has_value());
    if (damaged)
        m_damaged->setText(LocalDbRecovery::title().text() + QStringLiteral(". ") + LocalDbRecovery::words(*damaged).text());
    // Writes that could not be read from a damaged copy were never sent: not "synced".
    const bool unsent = damaged && damaged->unreadWrites != 0;
    // One condition that fails is enough to hide the line: with 0 rows here but m_elsewhere at 2,
    // it does not appear.
    m_allSynced->setVisible(none && m_elsewhere <= 0 && !SyncEngine::status().value().lastError
                            && !SyncEngine::reloadingAfterRestore().value() && !unsent);
}

void SyncPage::fitWriteList()
{
    // Measured row by row only until the page's height is filled: a long queue costs no more
    // than a short one here.
    const int cap = std::max(kWriteListFloor, scrollArea()->viewport()->height() - 24);
    const int rows = m_model->rowCount();
    int height = 2 * m_list->frameWidth();
    // Each row adds its height and the spacing on both its sides. With a frame of 1, a spacing of
    // 4, rows of 100 and a cap of 676, the sum runs 2, 110, 218 and so on to 758 after seven rows;
    // the loop stops there and the height is cut to 676. Two rows alone give 218, and nothing
    // needs to scroll.
    for (int row = 0; row < rows && height < cap; ++row)
        height += m_list->sizeHintForRow(row) + 2 * m_list->spacing();
    height = std::min(height, cap);
    // Setting the height causes a new layout and further resize events, which lead back here
    // through eventFilter(), so an unchanged result must do nothing. The minimum is compared too,
    // because the layout may have given the right height before it was ever fixed.
    if (m_list->height() != height || m_list->minimumHeight() != height)
        m_list->setFixedHeight(height);
}

bool SyncPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // The page's height sets the list's cap; the width of the list's viewport (resized after
        // the list itself) sets how tall its headings are.
        if (watched == scrollArea()->viewport() || resize->oldSize().width() != resize->size().width())
            fitWriteList();
    }
    // The event is only observed: the base class decides whether it goes on to the viewport, so
    // the resize still takes effect.
    return PushedPageFrame::eventFilter(watched, event);
}

// Both routes through an open page end in reload() and syncFinished(), so a listener hears of the
// end even when "Work offline" kept the sync from starting. If the page is closed during the wait,
// neither happens.
QCoro::Task<> SyncPage::runSync()
{
    QPointer<SyncPage> self(this);
    if (ConnectivityService::workOffline()) {
        // Nothing reaches the server while the switch is on; say so rather than do nothing.
        TransientBar::show(this,
                           Tx{"Work offline is on. Turn it off to sync.",
                              "အော့ဖ်လိုင်း အလုပ်လုပ်ရန် ဖွင့်ထားသည်။ Sync လုပ်ရန် ၎င်းကို ပိတ်ပါ။"},
                           TransientBar::Kind::Info);
        reload();
        emit syncFinished();
        co_return;
    }
    co_await SyncEngine::syncNow();
    // Has to stand directly after the wait: the page may have been destroyed meanwhile, and
    // touching a member through this would then be invalid. self lives in the coroutine's own
    // frame and can still be read.
    if (!self)
        co_return;
    // The outcome is read from the shared status, not from a return value. The bar announces the
    // error in passing, while showStatus() keeps it on the page for as long as the status holds
    // it.
    if (const auto& error = SyncEngine::status().value().lastError)
        TransientBar::show(this, kSyncPageError.text() + *error, TransientBar::Kind::Failure);
    reload();
    emit syncFinished();
}

// The write goes back to waiting before the sync starts, so that this run can pick it up. With
// "Work offline" on it is merely put back: runSync() shows its notice and reloads the list.
void SyncPage::retry(const QString& opId)
{
    Outbox::retry(opId);
    UiGuard::launch(this, kSyncPageError.text(), [this] { return runSync(); });
}

// Puts the failed writes back together and then starts a single sync: five refused writes lead to
// one run, not five.
void SyncPage::retryAll()
{
    Outbox::retryAllFailed();
    UiGuard::launch(this, kSyncPageError.text(), [this] { return runSync(); });
}

// Takes the id by value, unlike retry(): a coroutine's reference parameter would dangle once the
// caller's string is gone, and the id is needed after the dialog has been answered.
QCoro::Task<> SyncPage::discard(QString opId)
{
    QPointer<SyncPage> self(this);
    // (Named before the wait: a temporary inside the awaited expression trips GCC 12.)
    const ConfirmDialog::Question question{.title = Tx{"Discard this change?", "ဤအပြောင်းအလဲကို ပယ်ဖျက်မလား?"},
               .message = Tx{"It will be removed from this device and will never reach the server. This cannot be undone.",
                             "၎င်းကို ဤစက်မှ ဖယ်ရှားမည်ဖြစ်ပြီး ဆာဗာသို့ ဘယ်တော့မှ ရောက်မည်မဟုတ်ပါ။ ပြန်ပြင်၍ မရပါ။"},
               .confirm = Tx{"Discard", "ပယ်ဖျက်ရန်"}};
    const bool yes = co_await ConfirmDialog::ask(this, question);
    // A refusal leaves the outbox as it was. The page is checked as well, since it may have been
    // closed while the question stood open.
    if (!yes || !self)
        co_return;
    Outbox::discard(opId);
    // Only the list is read again; no sync is started, because the removal concerns this device
    // alone.
    reload();
}
