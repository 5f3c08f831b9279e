/*
 * Lets the member choose whether new photos go to the cloud or stay on the device, shows how many
 * are stored here, and moves or deletes them. _load gathers the counts into members; showFigures
 * and showProgress turn these and the sync service's progress into visible texts and buttons.
 * Upload and download both run through _runWalk, which waits for the transfer, reloads the counts
 * and reports the outcome. The location and the progress live in services outside the page, which
 * listens to them and reads them again on each change. As the page may close during a wait, its
 * coroutines test a QPointer before touching it again.
 */
#include "features/photos/photo_storage_page.h"

#include "core/services/app_settings_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "data/local_photo_store.h"
#include "l10n/app_language.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "navigation/page_target.h"
#include "shop/catalogue/item_photo_sync_service.h"
#include "widgets/confirm_dialog.h"
#include "widgets/percent_progress_bar.h"
#include "widgets/premium_card.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTimer>

namespace {

// Written as #AARRGGBB, a form Qt style sheets read, so a translucent theme colour keeps its
// alpha.
QString photoPageColor(const QColor& c) { return c.name(QColor::HexArgb); }

// Words the outcome of a finished transfer. With 7 done and none failed only the 7 is named; with
// 7 done and 2 failed both numbers are.
QString photoPageResult(const ItemPhotoSyncProgress& p)
{
    if (p.failed == 0)
        return Tx{"%1 photo(s) transferred", "ဓာတ်ပုံ %1 ပုံ လွှဲပြောင်းပြီးပါပြီ"}.arg(p.done);
    return Tx{"%1 transferred, %2 could not be — try again later", "%1 ပုံ လွှဲပြောင်းပြီး၊ %2 ပုံ မရပါ — နောက်မှ ထပ်စမ်းပါ"}
        .arg(p.done)
        .arg(p.failed);
}

// The chip is checkable and so flips its own mark on a click; showLocation() sets the marks again
// from the location in force.
QPushButton* photoPageChip(QWidget* parent, const char* name)
{
    auto* chip = new QPushButton(parent);
    chip->setObjectName(QLatin1String(name));
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setMinimumHeight(34);
    return chip;
}

}  // namespace

// Builds the location card and the device card, connects them, and loads the figures last. The
// texts and most colours are left to retranslate(), so that a change of language or theme goes
// through the same code as the first display.
PhotoStoragePage::PhotoStoragePage(QWidget* parent) : PushedPageFrame(parent)
{
    setObjectName(QStringLiteral("photoStoragePage"));
    QVBoxLayout* col = body();

    auto* location = new QWidget;
    auto* locationCol = new QVBoxLayout(location);
    locationCol->setContentsMargins(0, 0, 0, 0);
    locationCol->setSpacing(8);
    m_locationTitle = new QLabel(location);
    m_locationLine = new WrapLabel(location);
    m_locationLine->setWordWrap(true);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    m_deviceChip = photoPageChip(location, "deviceChip");
    m_cloudChip = photoPageChip(location, "cloudChip");
    chips->addWidget(m_deviceChip);
    chips->addWidget(m_cloudChip);
    chips->addStretch(1);
    m_locationText = new WrapLabel(location);
    m_locationText->setWordWrap(true);
    locationCol->addWidget(m_locationTitle);
    locationCol->addWidget(m_locationLine);
    locationCol->addLayout(chips);
    locationCol->addWidget(m_locationText);
    auto* locationCard = new PremiumCard(location, this);
    locationCard->setMargin(QMargins(0, 0, 0, 16));
    col->addWidget(locationCard);

    auto* device = new QWidget;
    auto* deviceCol = new QVBoxLayout(device);
    deviceCol->setContentsMargins(0, 0, 0, 0);
    deviceCol->setSpacing(8);
    m_deviceTitle = new QLabel(device);
    m_deviceLine = new WrapLabel(device);
    m_deviceLine->setWordWrap(true);
    m_loadingBar = new QProgressBar(device);
    // An empty range turns the bar into a moving busy indicator, as the length of the load is not
    // known.
    m_loadingBar->setRange(0, 0);
    m_loadingBar->setTextVisible(false);
    m_loadingBar->setFixedHeight(3);
    m_usage = new QLabel(device);
    m_usage->setObjectName(QStringLiteral("usage"));
    m_pending = new QLabel(device);
    m_pending->setObjectName(QStringLiteral("pending"));
    // Bar, count and Stop button share one widget, so showProgress() can show or hide them
    // together.
    m_progressRow = new QWidget(device);
    auto* progressCol = new QVBoxLayout(m_progressRow);
    progressCol->setContentsMargins(0, 0, 0, 0);
    m_progressBar = new PercentProgressBar(0, accentColor(), 6, m_progressRow);
    auto* progressLine = new QHBoxLayout;
    m_progressText = new QLabel(m_progressRow);
    m_progressText->setObjectName(QStringLiteral("progressText"));
    m_stop = new QPushButton(m_progressRow);
    m_stop->setObjectName(QStringLiteral("stop"));
    m_stop->setFlat(true);
    progressLine->addWidget(m_progressText, 1);
    progressLine->addWidget(m_stop);
    progressCol->addWidget(m_progressBar);
    progressCol->addLayout(progressLine);
    m_upload = new QPushButton(device);
    m_upload->setObjectName(QStringLiteral("upload"));
    m_download = new QPushButton(device);
    m_download->setObjectName(QStringLiteral("download"));
    m_clear = new QPushButton(device);
    m_clear->setObjectName(QStringLiteral("clear"));
    for (QPushButton* b : {m_upload, m_download, m_clear}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(38);
    }
    m_note = new WrapLabel(device);
    m_note->setWordWrap(true);
    deviceCol->addWidget(m_deviceTitle);
    deviceCol->addWidget(m_deviceLine);
    deviceCol->addWidget(m_loadingBar);
    deviceCol->addWidget(m_usage);
    deviceCol->addWidget(m_pending);
    deviceCol->addWidget(m_progressRow);
    deviceCol->addWidget(m_upload);
    deviceCol->addWidget(m_download);
    deviceCol->addWidget(m_clear);
    deviceCol->addSpacing(6);
    deviceCol->addWidget(m_note);
    col->addWidget(new PremiumCard(device, this));

    // Both chips lead to _setLocation, each with its own fixed location; the chip's checked state
    // is not consulted.
    connect(m_deviceChip, &QPushButton::clicked, this, [this] {
        UiGuard::launch(this, QString(), [this] { return _setLocation(PhotoStorageLocation::local); });
    });
    connect(m_cloudChip, &QPushButton::clicked, this, [this] {
        UiGuard::launch(this, QString(), [this] { return _setLocation(PhotoStorageLocation::cloud); });
    });
    connect(m_upload, &QPushButton::clicked, this, [this] { UiGuard::launch(this, QString(), [this] { return _upload(); }); });
    connect(m_download, &QPushButton::clicked, this,
            [this] { UiGuard::launch(this, QString(), [this] { return _download(); }); });
    connect(m_clear, &QPushButton::clicked, this, [this] { UiGuard::launch(this, QString(), [this] { return _clear(); }); });
    // Only passes the request to the service. The outcome is still reported by _runWalk, once the
    // transfer it awaits returns.
    connect(m_stop, &QPushButton::clicked, this, [] { ItemPhotoSyncService::cancel(); });
    // The value that comes with the change is ignored; showLocation() asks for the effective
    // location itself, so there is one source for what the chips show.
    ItemPhotoService::locationNotifier().listen(this, [this](const std::optional<PhotoStorageLocation>&) { showLocation(); });
    // The progress belongs to the service and not to this page, so a transfer that was already
    // running when the page opened appears here too.
    ItemPhotoSyncService::progress().listen(this, [this](const ItemPhotoSyncProgress&) { showProgress(); });
    // The theme's colours are in force once the change has been applied: restyle after it.
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { QTimer::singleShot(0, this, [this] { retranslate(); }); });
    Retranslatable::bind(this, [this] { retranslate(); });
    // Has to come after the widgets are built, since _load starts by calling showFigures(), which
    // touches nearly the whole device card.
    UiGuard::launch(this, QString(), [this] { return _load(); });
}

// Sets texts and colours together, because the colours are written into the style sheets as fixed
// values and do not follow the theme by themselves. It is therefore run for a change of theme as
// well as of language.
void PhotoStoragePage::retranslate()
{
    setTitle(PageTargets::title(PageTarget::photoStorage));
    const QString heading = QStringLiteral("font-size: 16px; font-weight: 800; color: %1;").arg(photoPageColor(primaryText()));
    const QString muted = QStringLiteral("font-size: 12px; color: %1;").arg(photoPageColor(secondaryText()));
    m_locationTitle->setText(Tx{"Photo upload location", "ဓာတ်ပုံ သိမ်းမည့်နေရာ"});
    m_locationTitle->setStyleSheet(heading);
    m_locationLine->setText(Tx{"Chosen once — every new photo follows it", "တစ်ကြိမ် ရွေးထားရုံဖြင့် ဓာတ်ပုံအသစ်တိုင်း ၎င်းအတိုင်း လိုက်နာသည်"});
    m_locationLine->setStyleSheet(muted);
    m_deviceChip->setText(Tx{"This device", "ဤစက်"});
    m_cloudChip->setText(QStringLiteral("Cloud"));
    m_deviceTitle->setText(Tx{"On this device", "ဤစက်ပေါ်တွင်"});
    m_deviceTitle->setStyleSheet(heading);
    m_deviceLine->setText(Tx{"Photos stored here, and transfers to or from the cloud",
                             "ဤနေရာတွင် သိမ်းထားသော ဓာတ်ပုံများနှင့် cloud သို့/မှ လွှဲပြောင်းမှုများ"});
    m_deviceLine->setStyleSheet(muted);
    m_stop->setText(Tx{"Stop", "ရပ်ရန်"});
    m_stop->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(photoPageColor(dangerColor())));
    m_upload->setText(Tx{"Upload to cloud", "Cloud သို့ တင်ရန်"});
    m_download->setText(Tx{"Copy to this device", "ဤစက်သို့ ကူးယူရန်"});
    m_clear->setText(Tx{"Delete from this device", "ဤစက်မှ ဖျက်ရန်"});
    m_clear->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(photoPageColor(dangerColor())));
    m_note->setText(Tx{"Photos kept on this device are included in Backup Data → Backup to a file, so a new phone can "
                       "restore both your data and your photos.",
                       "ဤစက်ပေါ်ရှိ ဓာတ်ပုံများသည် Backup Data → ဖိုင်သို့ အရန်သိမ်းခြင်း တွင် ပါဝင်သဖြင့် ဖုန်းအသစ်တွင် "
                       "သင့်ဒေတာနှင့် ဓာတ်ပုံများကို ပြန်ယူနိုင်ပါသည်။"});
    m_note->setStyleSheet(muted);
    // The bar was given its colour as a value when it was built, so a new accent has to be handed
    // over here.
    m_progressBar->setColor(accentColor());
    // These two write the texts that depend on state, which would otherwise stay in the old
    // language.
    showLocation();
    showFigures();
}

void PhotoStoragePage::showLocation()
{
    // Any answer other than cloud counts as the device. Both chips are set from this one value, so
    // exactly one is marked, whatever the click did to them.
    const bool cloud = ItemPhotoService::effectiveLocation() == PhotoStorageLocation::cloud;
    m_cloudChip->setChecked(cloud);
    m_deviceChip->setChecked(!cloud);
    // The radius of 17 is half the chips' minimum height of 34, which gives the round ends; change
    // the two together. The chosen chip also gets bolder text, so it does not stand out by colour
    // alone.
    const QString on = QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 17px; padding: 6px 16px; font-weight: 700; }")
                           .arg(photoPageColor(accentColor()), photoPageColor(onAccent()));
    const QString off = QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 17px; padding: 6px 16px; }")
                            .arg(photoPageColor(chipBg()), photoPageColor(inputTextColor()));
    m_cloudChip->setStyleSheet(cloud ? on : off);
    m_deviceChip->setStyleSheet(cloud ? off : on);
    m_locationText->setText(
        cloud ? Tx{"Photos are uploaded to your shop's cloud storage, so every device signed in to the shop sees them. A "
                   "copy stays on this device, so they still show when you are offline.",
                   "ဓာတ်ပုံများကို ဆိုင်၏ cloud သိုလှောင်ရာသို့ တင်သဖြင့် ဆိုင်သို့ ဝင်ထားသော စက်တိုင်းက မြင်ရသည်။ "
                   "ဤစက်ပေါ်တွင်လည်း မိတ္တူရှိနေသဖြင့် အော့ဖ်လိုင်းတွင်လည်း ပြသနိုင်သည်။"}
              : Tx{"Photos are kept on this device only. Other devices in your shop will not see them, and they are gone "
                   "if the app is uninstalled — keep a copy from Backup Data.",
                   "ဓာတ်ပုံများကို ဤစက်ပေါ်တွင်သာ သိမ်းသည်။ ဆိုင်ရှိ အခြားစက်များ မမြင်ရဘဲ အက်ပ်ကို ဖြုတ်လိုက်ပါက "
                   "ပျောက်သွားမည် — Backup Data မှ မိတ္တူ သိမ်းထားပါ။"});
    m_locationText->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(photoPageColor(secondaryText())));
}

// Units step by 1024 and stop at MB. 1023 stays "1023 B", 1536 is 1.5 KB and rounds to "2 KB", and
// 1,572,864 gives "1.5 MB". The unit is picked from the bytes before rounding, so a size just
// under one megabyte reads "1024 KB".
QString PhotoStoragePage::_size(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes >= 1024LL * 1024)
        return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
    return QString::number(qRound64(double(bytes) / 1024.0)) + QStringLiteral(" KB");
}

// Shows the counts of the last load. While loading, the bar takes their place, so that zeros or
// old numbers are not read as the present state.
void PhotoStoragePage::showFigures()
{
    m_loadingBar->setVisible(m_loading);
    m_usage->setVisible(!m_loading);
    m_usage->setText(Tx{"%1 photo(s) · %2", "ဓာတ်ပုံ %1 ပုံ · %2"}.arg(m_localCount).arg(_size(m_localBytes)));
    m_usage->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(photoPageColor(primaryText())));
    m_pending->setVisible(!m_loading && m_pendingCount > 0);
    m_pending->setText(Tx{"%1 photo(s) waiting to upload", "ဓာတ်ပုံ %1 ပုံ တင်ရန် စောင့်နေသည်"}.arg(m_pendingCount));
    m_pending->setStyleSheet(QStringLiteral("color: %1;").arg(photoPageColor(secondaryText())));
    // The buttons depend on the counts as well as on the running transfer, so they are settled
    // there and not here.
    showProgress();
}

void PhotoStoragePage::showProgress()
{
    const ItemPhotoSyncProgress p = ItemPhotoSyncService::progress().value();
    m_progressRow->setVisible(p.running);
    // There may be no fraction to show, in which case the bar stands empty.
    m_progressBar->setValue(p.fraction().value_or(0.0));
    // The Myanmar sentence names the total first, so the arguments change places: for 3 of 10,
    // English gets 3 then 10 and Myanmar gets 10 then 3.
    const bool myanmar = appLanguageNotifier().value() == AppLanguage::my;
    m_progressText->setText(myanmar ? QStringLiteral("%1 ပုံအနက် %2").arg(p.total).arg(p.done)
                                    : QStringLiteral("%1 of %2").arg(p.done).arg(p.total));
    // Each button appears only when it has something to act on.
    m_upload->setVisible(!m_loading && m_pendingCount > 0);
    m_download->setVisible(!m_loading && m_downloadable > 0);
    m_clear->setVisible(!m_loading && m_localCount > 0);
    // Greyed out but left in place during a transfer. This keeps the page from starting a second
    // transfer, or deleting the photos, while one is running, as the button handlers do not test
    // for it themselves.
    for (QPushButton* b : {m_upload, m_download, m_clear})
        b->setEnabled(!p.running);
}

// Reads the counts into locals, and copies them to the members only after the waits, when the page
// is known to exist. It runs when the page opens and after each change of location, completed
// transfer or deletion.
QCoro::Task<> PhotoStoragePage::_load()
{
    QPointer<PhotoStoragePage> self(this);
    m_loading = true;
    showFigures();
    // Without a shop there is nothing to count and the zeros below stand, which also hides the
    // three buttons.
    const std::optional<QString> shopId = co_await ItemPhotoSyncService::_shopId();
    int localCount = 0;
    qint64 bytes = 0;
    int pending = 0;
    int downloadable = 0;
    if (shopId) {
        // The pair holds the bytes first and the number of photos second.
        const auto usage = LocalPhotoStore::usage(*shopId);
        bytes = usage.first;
        localCount = usage.second;
        pending = LocalPhotoStore::pendingCount(*shopId);
        try {
            downloadable = co_await ItemPhotoSyncService::downloadableCount();
        } catch (...) {
            // This count is the only one that is awaited. If it fails, the figures for this device
            // are still shown, and the zero merely hides the download button.
            downloadable = 0;
        }
    }
    if (!self)
        co_return;
    m_localCount = localCount;
    m_localBytes = bytes;
    m_pendingCount = pending;
    m_downloadable = downloadable;
    // Cleared before showFigures(), which would otherwise keep the figures hidden behind the
    // loading bar.
    m_loading = false;
    showFigures();
    emit loaded();
}

// Saves the choice and brings the shop's upload queue into line with it, then reloads the page and
// confirms.
QCoro::Task<> PhotoStoragePage::_setLocation(PhotoStorageLocation location)
{
    QPointer<PhotoStoragePage> self(this);
    // Saved before the first wait, so the choice holds even if the page is closed straight away.
    AppSettingsService::setPhotoStorage(location);
    const std::optional<QString> shopId = co_await ItemPhotoSyncService::_shopId();
    // Done before the page is tested, because the queue must match the saved location whether or
    // not the page is still open. Choosing the cloud queues the photos already on the device;
    // choosing the device empties the queue. The reload below then shows or hides the upload
    // button accordingly.
    if (shopId) {
        if (location == PhotoStorageLocation::cloud)
            LocalPhotoStore::markAllPending(*shopId);
        else
            LocalPhotoStore::clearPending(*shopId);
    }
    if (!self)
        co_return;
    co_await _load();
    // _load returns quietly when the page has gone, so its return does not prove that the page is
    // still there.
    if (!self)
        co_return;
    TransientBar::show(this, Tx{"Photo location saved", "ဓာတ်ပုံ သိမ်းမည့်နေရာ သိမ်းပြီးပါပြီ"}, TransientBar::Kind::Success);
    emit actionFinished();
}

QCoro::Task<> PhotoStoragePage::_upload()
{
    // A QCoro task starts running when it is called, so the upload is under way before _runWalk
    // awaits it. An exception is kept in the task and comes out at that await, where _runWalk
    // catches it.
    QCoro::Task<ItemPhotoSyncProgress> walk = ItemPhotoSyncService::uploadPending();
    co_await _runWalk(std::move(walk), QStringLiteral("itemPhotoSync.upload"), Tx{"Upload error: ", "တင်ရာတွင် အမှား: "});
}

// The common end of upload and download. The parameters are taken by value because they must live
// in the coroutine's own frame across the waits; a reference could outlast the caller's object.
QCoro::Task<> PhotoStoragePage::_runWalk(QCoro::Task<ItemPhotoSyncProgress> walk, QString site, Tx failurePrefix)
{
    QPointer<PhotoStoragePage> self(this);
    // Holds the exception beyond the catch block, so that success and failure pass the same page
    // test before either is shown.
    std::exception_ptr failure;
    ItemPhotoSyncProgress result;
    try {
        result = co_await std::move(walk);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // site labels the report, while failurePrefix starts the message the member reads.
    // showProgress() then sets the row and the buttons by the service's present state; the counts
    // stay those of the last load.
    if (failure) {
        UiGuard::report(site, failure);
        TransientBar::show(this, failurePrefix.text() + UiGuard::word(failure), TransientBar::Kind::Failure);
        showProgress();
        emit actionFinished();
        co_return;
    }
    // Reloaded before the message appears, so the counts and buttons already match the result it
    // announces.
    co_await _load();
    if (!self)
        co_return;
    // A single failed photo is enough for the failure style, even when others were transferred.
    TransientBar::show(this, photoPageResult(result),
                       result.failed == 0 ? TransientBar::Kind::Success : TransientBar::Kind::Failure);
    emit actionFinished();
}

// Asks first, because the copying uses mobile data. The number in the question is the one from the
// last load, and a refusal ends here without a message or a signal.
QCoro::Task<> PhotoStoragePage::_download()
{
    QPointer<PhotoStoragePage> self(this);
    // (Named before the wait: a temporary inside the awaited expression trips GCC 12.)
    const ConfirmDialog::Question question{.title = Tx{"Copy cloud photos to this device?", "Cloud ဓာတ်ပုံများကို ဤစက်သို့ ကူးမလား?"},
               .message = Tx{"%1 photo(s) are in your shop's cloud storage but not on this device. Copying them uses "
                             "mobile data — about 150 KB each.",
                             "ဓာတ်ပုံ %1 ပုံသည် ဆိုင်၏ cloud တွင် ရှိသော်လည်း ဤစက်ပေါ်တွင် မရှိပါ။ ကူးယူခြင်းသည် "
                             "မိုဘိုင်းဒေတာကို တစ်ပုံလျှင် 150 KB ခန့် သုံးသည်။"}
                              .arg(m_downloadable),
               .confirm = Tx{"Copy to this device", "ဤစက်သို့ ကူးယူရန်"},
               .destructive = false};
    const bool yes = co_await ConfirmDialog::ask(this, question);
    // The page is tested along with the answer, as it can be closed while the question is open.
    if (!self || !yes)
        co_return;
    QCoro::Task<ItemPhotoSyncProgress> walk = ItemPhotoSyncService::downloadCloudPhotos();
    co_await _runWalk(std::move(walk), QStringLiteral("itemPhotoSync.download"),
                      Tx{"Download error: ", "ဒေါင်းလုဒ်ရာတွင် အမှား: "});
}

// Deletes the shop's photos from this device after a question that states the loss, then reloads
// the figures and confirms.
QCoro::Task<> PhotoStoragePage::_clear()
{
    QPointer<PhotoStoragePage> self(this);
    // (Named before the wait: a temporary inside the awaited expression trips GCC 12.)
    const ConfirmDialog::Question question{.title = Tx{"Delete photos from this device?", "ဤစက်မှ ဓာတ်ပုံများကို ဖျက်မလား?"},
               .message = Tx{"%1 photo(s) will be deleted from this device. A photo that was never uploaded to the "
                             "cloud cannot be recovered.",
                             "ဓာတ်ပုံ %1 ပုံကို ဤစက်မှ ဖျက်ပါမည်။ cloud သို့ မတင်ရသေးသော ဓာတ်ပုံကို ပြန်ယူ၍ မရပါ။"}
                              .arg(m_localCount),
               .confirm = Tx{"Delete from this device", "ဤစက်မှ ဖျက်ရန်"}};
    const bool yes = co_await ConfirmDialog::ask(this, question);
    if (!self || !yes)
        co_return;
    // Asked for after the answer and not before the question, so the deletion uses the shop that
    // is current at that moment.
    const std::optional<QString> shopId = co_await ItemPhotoSyncService::_shopId();
    if (shopId)
        LocalPhotoStore::clearShop(*shopId);
    // Comes after the deletion, so the index is refreshed from what is left. It also runs without
    // a shop and before the page test, since the index belongs to the service and must be
    // refreshed even if the page has closed.
    ItemPhotoService::refreshLocalIndex(shopId);
    if (!self)
        co_return;
    // Brings the count to its new value, which hides the delete button once nothing is left.
    co_await _load();
    if (!self)
        co_return;
    TransientBar::show(this, Tx{"Photos deleted from this device", "ဤစက်မှ ဓာတ်ပုံများကို ဖျက်ပြီးပါပြီ"},
                       TransientBar::Kind::Success);
    emit actionFinished();
}
