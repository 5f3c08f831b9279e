/*
 * Builds a page of setting cards once, in the constructor, and afterwards only updates the
 * controls it made. A click on a language, digits, font or theme control passes the choice to
 * AppSettingsService and does not touch the control; the selection is drawn by refreshDeviceCards,
 * which reads the shared notifiers and runs again whenever one of them changes. The backup
 * reminder has no notifier here, so two coroutines keep its value in members of the page and call
 * the same refresh. Texts and colours baked into widgets are set in retranslate, and applyLayout
 * decides from the window width where the receipt preview stands.
 */
#include "features/settings/app_settings_page.h"

#include "core/services/app_settings_service.h"
#include "core/services/backup_reminder_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_font_size.h"
#include "core/theme/app_theme_preset.h"
#include "core/theme/app_theme_settings.h"
#include "features/settings/app_lock_card.h"
#include "features/settings/receipt_preview.h"
#include "features/settings/shop_profile_card.h"
#include "features/settings/theme_preset_tile.h"
#include "ground/f.h"
#include "l10n/app_language.h"
#include "l10n/retranslatable.h"
#include "widgets/choice_chip.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icons.h"
#include "widgets/premium_card.h"
#include "widgets/progress_circle.h"
#include "widgets/section_title.h"
#include "widgets/switch_row.h"
#include "widgets/ui_guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The order is shared by position: entry i belongs to m_reminderChips[i], and retranslate labels
// those chips Off, Weekly and Monthly in the same order. A change here needs the same change there
// and in the two places that create three chips.
const QList<int>& appSettingsReminderDays()
{
    static const QList<int> days{0, 7, 30};
    return days;
}

// Appends the new chips to the caller's list in creation order, so the caller can address them by
// index. The box is the parent of the chips; the list only points at them.
QWidget* appSettingsChipRow(QWidget* parent, QList<ChoiceChip*>& into, int count)
{
    auto* box = new QWidget(parent);
    auto* flow = new FlowLayout(box, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < count; ++i) {
        auto* chip = new ChoiceChip(box);
        flow->addWidget(chip);
        into << chip;
    }
    return box;
}

// Shared by the settings list and the side column. The style sheet and the viewport setting leave
// the background unpainted, so the colour filled in by paintEvent shows through.
QScrollArea* appSettingsScroll(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

}  // namespace

// The list, the side heading and the side preview start without a parent and get one when they are
// put into a layout or scroll area below. The members set to null are created further down, in
// card order.
AppSettingsPage::AppSettingsPage(QWidget* parent)
    : QWidget(parent), m_back(new QToolButton(this)), m_title(new QLabel(this)), m_scroll(appSettingsScroll(this)), m_list(new QWidget),
      m_side(new QWidget(this)), m_sideHeading(new QLabel), m_sidePreview(new ReceiptPreview), m_digits(nullptr),
      m_reminderProgress(nullptr), m_reminderChipsBox(nullptr), m_lock(nullptr), m_shop(nullptr)
{
    setObjectName(QStringLiteral("appSettingsPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 0);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setAutoRaise(true);
    m_back->setIconSize(QSize(24, 24));
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 6px; }"));
    connect(m_back, &QToolButton::clicked, this, &AppSettingsPage::backRequested);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setProperty("role", "appBarTitle");
    bar->addWidget(m_back);
    bar->addWidget(m_title, 1);
    outer->addLayout(bar);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    outer->addLayout(body, 1);

    // The list: centred, at most 760 px wide, in the width left of the side column.
    auto* holder = new QWidget;
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch();
    // The stretch of 100 beats the two spacers of stretch 0, so the list grows first. Once it
    // reaches its 760 px maximum the spacers share the rest: a holder 1000 px wide leaves 120 px
    // on each side.
    centre->addWidget(m_list, 100);
    centre->addStretch();
    m_list->setObjectName(QStringLiteral("settingsList"));
    m_list->setMaximumWidth(kListMaxWidth);
    auto* column = new QVBoxLayout(m_list);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    m_scroll->setWidget(holder);
    body->addWidget(m_scroll, 1);

    // Wraps the content and files it in both the column and m_cards, so the order of the calls
    // below is the order on screen and in cards(). The 14 px bottom margin makes the gap between
    // cards, as the column itself has no spacing.
    const auto card = [this, column](QWidget* content) {
        auto* c = new PremiumCard(content, m_list);
        c->setMargin(QMargins(0, 0, 0, 14));
        column->addWidget(c);
        m_cards << c;
        return c;
    };
    const auto section = [](QWidget* parent, LineIcons::Icon icon, Tx title, Tx description) {
        auto* content = new QWidget(parent);
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        layout->addWidget(new SectionTitle(icon, std::move(title), std::move(description), content));
        return content;
    };

    // 1. Language, with the Myanmar-digits switch.
    QWidget* language = section(m_list, LineIcons::Icon::Help, Tx{"Language", "ဘာသာစကား"},
                                Tx{"Choose your preferred app language", "သင်နှစ်သက်သော app ဘာသာစကားကို ရွေးပါ"});
    language->setObjectName(QStringLiteral("languageCard"));
    // Index 0 is English and index 1 Myanmar; languageChip and refreshDeviceCards rely on these
    // positions.
    language->layout()->addWidget(appSettingsChipRow(language, m_languageChips, 2));
    // Each language is named in its own script whatever language is active, so these two texts are
    // set once here and not in retranslate.
    m_languageChips[0]->setText(QStringLiteral("English"));
    m_languageChips[1]->setText(QString::fromUtf8("မြန်မာ"));
    m_digits = new SwitchRow(language);
    m_digits->setObjectName(QStringLiteral("myanmarDigits"));
    language->layout()->addWidget(m_digits);
    card(language);
    connect(m_languageChips[0], &QPushButton::clicked, this,
            [this] { UiGuard::run(this, Tx{"Settings error: ", "ဆက်တင် အမှား: "}, [] { AppSettingsService::setLanguage(AppLanguage::en); }); });
    connect(m_languageChips[1], &QPushButton::clicked, this,
            [this] { UiGuard::run(this, Tx{"Settings error: ", "ဆက်တင် အမှား: "}, [] { AppSettingsService::setLanguage(AppLanguage::my); }); });
    // Uses clicked and not toggled: refreshDeviceCards calls setChecked, which does not emit
    // clicked, so showing the stored value does not write it back as if the user had chosen it.
    connect(m_digits, &QAbstractButton::clicked, this, [this](bool on) {
        UiGuard::run(this, Tx{"Settings error: ", "ဆက်တင် အမှား: "}, [on] { AppSettingsService::setBurmeseDigits(on); });
    });

    // 2. Font size.
    QWidget* font = section(m_list, LineIcons::Icon::Edit, Tx{"Font Size", "စာလုံးအရွယ်အစား"},
                            Tx{"Adjust text size app-wide - handy on small phone screens",
                               "app တစ်ခုလုံးရှိ စာလုံးအရွယ်ကို ချိန်ပါ - ဖန်သားပြင်ငယ်များတွင် အသုံးဝင်ပါသည်"});
    font->layout()->addWidget(appSettingsChipRow(font, m_fontChips, 3));
    // Sizes and labels are paired by index, so both must keep the same order.
    const QList<AppFontSize> sizes{AppFontSize::small, AppFontSize::medium, AppFontSize::large};
    const char* sizeLabels[3] = {"Small", "Medium", "Large"};
    for (int i = 0; i < 3; ++i) {
        m_fontChips[i]->setText(QString::fromLatin1(sizeLabels[i]));
        // The object name is also the lookup key: fontChip and refreshDeviceCards find a chip by
        // "font_" plus the size's name, not by its position.
        m_fontChips[i]->setObjectName(QStringLiteral("font_") + AppFontSizeX::name(sizes[i]));
        connect(m_fontChips[i], &QPushButton::clicked, this, [this, size = sizes[i]] {
            UiGuard::run(this, Tx{"Settings error: ", "ဆက်တင် အမှား: "}, [size] { AppSettingsService::setFontSize(size); });
        });
    }
    card(font);

    // 3. Theme: the twenty presets.
    QWidget* theme = section(m_list, LineIcons::Icon::Dashboard, Tx{"Theme", "အရောင်ပုံစံ"},
                             Tx{"Pick a color combo for the whole app", "app တစ်ခုလုံးအတွက် အရောင်တွဲကို ရွေးပါ"});
    auto* tileBox = new QWidget(theme);
    auto* tileFlow = new FlowLayout(tileBox, 10, 10);
    tileFlow->setContentsMargins(0, 0, 0, 0);
    // Each click handler keeps its own copy of the preset's settings, and refreshDeviceCards later
    // compares the tile's settings with the current theme to find the selected one.
    for (const AppThemePreset& preset : appThemePresets()) {
        auto* tile = new ThemePresetTile(preset, tileBox);
        tileFlow->addWidget(tile);
        m_tiles << tile;
        connect(tile, &QAbstractButton::clicked, this, [this, settings = preset.settings] {
            UiGuard::run(this, Tx{"Settings error: ", "ဆက်တင် အမှား: "}, [settings] { AppSettingsService::setAppTheme(settings); });
        });
    }
    theme->layout()->addWidget(tileBox);
    card(theme);

    // 4. App lock.
    m_lock = new AppLockCard(m_list);
    card(m_lock);

    // 5. Backup reminder.
    QWidget* reminder = section(m_list, LineIcons::Icon::CloudUpload, Tx::same("Backup Reminder"),
                                Tx{"Shows a reminder on the Backup Data page if it's been a while",
                                   "backup မလုပ်သည်မှာ ကြာနေပါက Backup Data စာမျက်နှာတွင် သတိပေးချက် ပြပါမည်"});
    m_reminderProgress = new ProgressCircle(22, reminder);
    reminder->layout()->addWidget(m_reminderProgress);
    // The chips and the progress circle take turns in this card; refreshDeviceCards shows one and
    // hides the other according to m_reminderLoading.
    m_reminderChipsBox = appSettingsChipRow(reminder, m_reminderChips, 3);
    reminder->layout()->addWidget(m_reminderChipsBox);
    for (int i = 0; i < 3; ++i) {
        const int days = appSettingsReminderDays()[i];
        m_reminderChips[i]->setObjectName(QStringLiteral("reminder_%1").arg(days));
        connect(m_reminderChips[i], &QPushButton::clicked, this, [this, days] {
            // The lambda is not a coroutine itself; it returns the task of the member coroutine,
            // whose by-value parameter keeps days alive across the await.
            UiGuard::launch(this, Tx{"Settings error: ", "ဆက်တင် အမှား: "}, [this, days] { return setBackupReminderFrequency(days); });
        });
    }
    card(reminder);

    // 6. Shop and receipt info.
    m_shop = new ShopProfileCard(m_list);
    card(m_shop);
    column->addStretch();

    // The side column: the receipt preview, scrolling on its own.
    m_side->setObjectName(QStringLiteral("receiptSideColumn"));
    m_side->setFixedWidth(kSideWidth);
    auto* sideLayout = new QVBoxLayout(m_side);
    sideLayout->setContentsMargins(0, 16, 16, 16);
    QScrollArea* sideScroll = appSettingsScroll(m_side);
    auto* sideBody = new QWidget;
    auto* sideColumn = new QVBoxLayout(sideBody);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(12);
    m_sideHeading->setObjectName(QStringLiteral("sideHeading"));
    sideColumn->addWidget(m_sideHeading);
    sideColumn->addWidget(m_sidePreview, 0, Qt::AlignHCenter);
    sideColumn->addStretch();
    sideScroll->setWidget(sideBody);
    sideLayout->addWidget(sideScroll);
    body->addWidget(m_side);
    // The side preview keeps no link to the shop card's fields; it is handed the whole look again
    // at each change, whether or not the side column is visible.
    connect(m_shop, &ShopProfileCard::lookChanged, this, [this] { m_sidePreview->setLook(m_shop->look()); });

    // These four notifiers hold the state that the device cards display. The update() call is for
    // the page background, which paintEvent reads afresh from the theme.
    for (ObservableBase* n : std::initializer_list<ObservableBase*>{&appLanguageNotifier(), &burmeseDigitsNotifier(), &fontSizeNotifier(),
                                                                     &appThemeNotifier()})
        connect(n, &ObservableBase::changed, this, [this] {
            refreshDeviceCards();
            update();
        });
    // A theme change needs retranslate too, because the back icon is a pixmap and the side heading
    // a style sheet, both with the colour already fixed in them.
    connect(&appThemeNotifier(), &ObservableBase::changed, this, &AppSettingsPage::retranslate);
    // retranslate uses m_digits and indexes the reminder chips, so it is bound only after the
    // cards exist. The same holds for the two calls that follow.
    Retranslatable::bind(this, [this] { retranslate(); });
    applyLayout();
    refreshDeviceCards();

    // Three loads, started one after the other, none waiting for another. A load that fails
    // leaves its card on its progress indicator; the failure is reported, not shown.
    m_shop->load();
    // The returned task is dropped on purpose of the design of QCoro: a task starts running at the
    // call and carries on without its handle.
    m_lock->load();
    loadBackupReminderState();
}

// Also ends with a full refresh of the selections, so it can stand alone as the handler for a
// language or theme change.
void AppSettingsPage::retranslate()
{
    m_title->setText(Tx{"App Settings", "App ဆက်တင်များ"});
    m_back->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::ArrowBack, 24, primaryText())));
    m_sideHeading->setText(Tx{"Receipt Theme", "ဘောင်ချာ အရောင်ပုံစံ"});
    m_sideHeading->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 700; font-size: 16px; }").arg(accentColor().name()));
    m_digits->setTitle(Tx{"Myanmar digits", "မြန်မာ ဂဏန်း"});
    m_digits->setSubtitle(Tx{"Show amounts like %1", "ငွေပမာဏကို %1 ကဲ့သို့ ပြပါ"}.arg(F::mmk(12500)));
    m_reminderChips[0]->setText(Tx{"Off", "ပိတ်"});
    m_reminderChips[1]->setText(Tx{"Weekly", "အပတ်စဉ်"});
    m_reminderChips[2]->setText(Tx{"Monthly", "လစဉ်"});
    refreshDeviceCards();
}

// Any code other than "my" yields the English chip.
ChoiceChip* AppSettingsPage::languageChip(const QString& code) const
{
    return code == u"my" ? m_languageChips.value(1) : m_languageChips.value(0);
}

ChoiceChip* AppSettingsPage::fontChip(const QString& name) const
{
    for (ChoiceChip* chip : m_fontChips)
        if (chip->objectName() == QStringLiteral("font_") + name)
            return chip;
    return nullptr;
}

// A day count that is not offered gives null: 30 is found at index 2, while 14 gives index -1, for
// which QList::value returns a null pointer.
ChoiceChip* AppSettingsPage::reminderChip(int days) const { return m_reminderChips.value(appSettingsReminderDays().indexOf(days)); }

// Derives each control's state from the notifiers and the two reminder members and stores nothing,
// so it may be called as often as needed. It needs the chips, the switch and the reminder widgets
// to exist.
void AppSettingsPage::refreshDeviceCards()
{
    m_languageChips[0]->setSelected(appLanguageNotifier().value() == AppLanguage::en);
    m_languageChips[1]->setSelected(appLanguageNotifier().value() == AppLanguage::my);
    m_digits->setChecked(burmeseDigitsNotifier().value());
    for (ChoiceChip* chip : m_fontChips)
        chip->setSelected(chip->objectName() == QStringLiteral("font_") + AppFontSizeX::name(fontSizeNotifier().value()));
    for (ThemePresetTile* tile : m_tiles)
        tile->setSelected(tile->preset().settings == appThemeNotifier().value());
    m_reminderProgress->setVisible(m_reminderLoading);
    m_reminderChipsBox->setVisible(!m_reminderLoading);
    // While loading, no chip is selected, so the initial m_reminderDays of 7 is not mistaken for
    // the stored choice. A stored value outside the list also leaves the three chips unselected.
    for (int i = 0; i < m_reminderChips.size(); ++i)
        m_reminderChips[i]->setSelected(!m_reminderLoading && appSettingsReminderDays()[i] == m_reminderDays);
}

// The page may be destroyed while the read is pending. The QPointer is therefore checked before
// any member is touched, and the failure branch uses no member at all.
QCoro::Task<> AppSettingsPage::loadBackupReminderState()
{
    const QPointer<AppSettingsPage> self(this);
    int days = 7;
    try {
        days = co_await BackupReminderService::frequencyDays();
    } catch (...) {
        UiGuard::report(QStringLiteral("appSettings.loadReminder"), std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    m_reminderDays = days;
    m_reminderLoading = false;
    refreshDeviceCards();
}

// Shows the choice first and stores it afterwards, so the chip reacts without waiting for the
// write. No member is used after the await, so the write may finish when the page is already gone.
QCoro::Task<> AppSettingsPage::setBackupReminderFrequency(int days)
{
    m_reminderDays = days;
    m_reminderLoading = false;
    refreshDeviceCards();
    co_await BackupReminderService::setFrequencyDays(days);
}

// Measures the window and not the page, which may be narrower than its window. At 1099 px the
// preview stands inside the shop card, at 1100 px in the side column; the two calls use opposite
// values, so one place is shown at a time.
void AppSettingsPage::applyLayout()
{
    const QWidget* w = window();
    const int windowWidth = w ? w->width() : width();
    m_wide = windowWidth >= kWideFrom;
    m_side->setVisible(m_wide);
    m_shop->setInlinePreviewShown(!m_wide);
}

void AppSettingsPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

// The constructor measured whatever window() was then, possibly the page itself before it was
// placed in its real window, so the layout is decided again on showing.
void AppSettingsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyLayout();
}

void AppSettingsPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), pageBg());
}
