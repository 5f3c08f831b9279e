/*
 * Builds a page with a reminder banner above two tiles and decides when the banner shows. The
 * constructor starts _loadReminderStatus(), which reads the last backup time and the frequency
 * into members; showReminder() passes them to reminderText() and shows the banner only if a text
 * comes back. Pressing a tile pushes its page, waits until that page closes and then loads the
 * status again, so a backup made there is reflected here. Language and theme changes only redraw
 * from the stored values.
 */
#include "features/backup/backup_data_page.h"

#include "core/services/backup_reminder_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "features/backup/backup_tile.h"
#include "features/backup/cloud_backup_page.h"
#include "features/backup/local_backup_page.h"
#include "l10n/retranslatable.h"
#include "navigation/page_target.h"
#include "widgets/line_icons.h"
#include "widgets/page_push.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QTimer>

BackupDataPage::BackupDataPage(QWidget* parent) : PushedPageFrame(parent)
{
    setObjectName(QStringLiteral("backupDataPage"));
    QVBoxLayout* col = body();
    m_banner = new QFrame(this);
    m_banner->setObjectName(QStringLiteral("reminderBanner"));
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(14, 12, 14, 12);
    bannerRow->setSpacing(10);
    m_bannerIcon = new QLabel(m_banner);
    m_bannerIcon->setFixedSize(24, 24);
    m_bannerText = new WrapLabel(m_banner);
    m_bannerText->setWordWrap(true);
    bannerRow->addWidget(m_bannerIcon, 0, Qt::AlignTop);
    bannerRow->addWidget(m_bannerText, 1);
    col->addWidget(m_banner);
    col->addSpacing(12);
    m_local = new BackupTile(LineIcons::Icon::Inventory, this);
    // Both tiles carry the object name backupTile, so this property is what tells them apart.
    m_local->setProperty("tile", QStringLiteral("local"));
    m_cloud = new BackupTile(LineIcons::Icon::CloudUpload, this);
    m_cloud->setProperty("tile", QStringLiteral("cloud"));
    col->addWidget(m_local);
    col->addSpacing(10);
    col->addWidget(m_cloud);
    // Hidden until the first load has finished: while m_loading is true, showReminder() finds no
    // text and keeps it so.
    m_banner->hide();

    connect(m_local, &BackupTile::clicked, this, [this] { UiGuard::launch(this, QString(), [this] { return openLocal(); }); });
    connect(m_cloud, &BackupTile::clicked, this, [this] { UiGuard::launch(this, QString(), [this] { return openCloud(); }); });
    // The theme's colours are in force once the change has been applied: restyle after it.
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { QTimer::singleShot(0, this, [this] { showReminder(); }); });
    // Bound after the banner and both tiles exist, since retranslate() writes to all of them.
    Retranslatable::bind(this, [this] { retranslate(); });
    UiGuard::launch(this, QString(), [this] { return _loadReminderStatus(); });
}

void BackupDataPage::retranslate()
{
    setTitle(PageTargets::title(PageTarget::backupData));
    m_local->setTexts(Tx{"Local Backup", "စက်ထဲတွင် အရန်သိမ်းခြင်း"},
                      Tx{"Export or import a backup JSON file on this device",
                         "ဤစက်ပေါ်တွင် အရန် JSON ဖိုင်ကို ထုတ်ယူ သို့မဟုတ် သွင်းယူရန်"});
    m_cloud->setTexts(Tx{"Cloud Backup", "Cloud အရန်သိမ်းခြင်း"},
                      Tx{"Create, restore and browse backups kept in your shop's cloud",
                         "ဆိုင်၏ cloud တွင် သိမ်းထားသော အရန်များကို ပြုလုပ်၊ ပြန်ယူ၊ ကြည့်ရှုရန်"});
    // The label holds a finished string with the day count filled in, so it has to be built again
    // for the new language.
    showReminder();
}

std::optional<Tx> BackupDataPage::reminderText(const std::optional<QDateTime>& lastBackup, int frequencyDays,
                                               const QDateTime& now)
{
    // Tested before the missing backup, so a frequency of 0 also silences the request for a first
    // backup.
    if (frequencyDays < 1)
        return std::nullopt;
    if (!lastBackup)
        return Tx{"You haven't backed up your data yet. Use Local or Cloud Backup below.",
                  "သင့်ဒေတာကို အရန်မသိမ်းရသေးပါ။ အောက်ပါ Local သို့မဟုတ် Cloud Backup ကို အသုံးပြုပါ။"};
    // Whole days, with the remainder cut off. With a frequency of 7, a backup 6 days and 23 hours
    // old gives 6 and no reminder, while one exactly 7 days old gives 7 and a reminder naming 7
    // days. A last backup later than now gives zero or less, which stays below the frequency.
    const qint64 days = lastBackup->msecsTo(now) / (24LL * 3600 * 1000);
    if (days < frequencyDays)
        return std::nullopt;
    return Tx{"It's been %1 days since your last backup. Consider backing up your data.",
              "နောက်ဆုံး အရန်သိမ်းပြီးနောက် %1 ရက် ကြာပါပြီ။ သင့်ဒေတာကို အရန်သိမ်းရန် စဉ်းစားပါ။"}
        .arg(days);
}

// Measures against the clock at each call, so the banner can also appear on a mere language or
// theme change once enough days have passed. Colours are set only when there is a text; a hidden
// banner gets them the next time it is shown.
void BackupDataPage::showReminder()
{
    const std::optional<Tx> text
        = m_loading ? std::nullopt : reminderText(m_lastBackup, m_frequency, QDateTime::currentDateTime());
    m_banner->setVisible(text.has_value());
    if (!text)
        return;
    m_bannerText->setText(*text);
    m_bannerText->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(primaryText().name(QColor::HexArgb)));
    m_bannerIcon->setPixmap(LineIcons::pixmap(LineIcons::Icon::ErrorOutline, 24, warningColor()));
    // QLabel is itself a QFrame, so without the object name in the selector the fill and border
    // would also land on the icon and the text.
    m_banner->setStyleSheet(QStringLiteral("QFrame#reminderBanner { background: %1; border: 1px solid %2; border-radius: 14px; }")
                                .arg(statusFill(warningColor()).name(QColor::HexArgb),
                                     statusBorder(warningColor()).name(QColor::HexArgb)));
}

QCoro::Task<> BackupDataPage::_loadReminderStatus()
{
    // The page may be destroyed while either read is waiting. The answers stay in locals until
    // this pointer has been checked, and no member is touched before that.
    QPointer<BackupDataPage> self(this);
    const std::optional<QDateTime> last = co_await BackupReminderService::lastBackupAt();
    const int frequency = co_await BackupReminderService::frequencyDays();
    if (!self)
        co_return;
    m_lastBackup = last;
    m_frequency = frequency;
    // Never set back to true, so during a later reload the banner keeps its earlier state until
    // the new values are in.
    m_loading = false;
    showReminder();
    // Emitted last, so that a listener finds the banner already up to date.
    emit reminderLoaded();
}

QCoro::Task<> BackupDataPage::openLocal()
{
    // This page can go away while the pushed one is open, so the reload, which writes to members,
    // runs only if it still exists.
    QPointer<BackupDataPage> self(this);
    co_await PagePush::pushAndWait(this, new LocalBackupPage);
    if (self)
        co_await _loadReminderStatus();
}

QCoro::Task<> BackupDataPage::openCloud()
{
    // Same guard as in openLocal(): the wait lasts as long as the user stays on the pushed page.
    QPointer<BackupDataPage> self(this);
    co_await PagePush::pushAndWait(this, new CloudBackupPage);
    if (self)
        co_await _loadReminderStatus();
}
