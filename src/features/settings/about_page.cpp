/*
 * Builds the app information page: a card with the app name and fact rows, then a column of tiles
 * that open pages, links, the update check or the share text. The constructor creates the widgets
 * and their connections, while retranslate fills in texts and colours from m_shopName and
 * m_checking. loadShop and runUpdateCheck change those two members and then call retranslate, so
 * it is the one place where state becomes visible. The update check can go on to a dialog, whose
 * answer decides whether the download address is opened.
 */
#include "features/settings/about_page.h"

#include "core/services/shop_profile_service.h"
#include "core/services/update_check_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "features/settings/changelog_page.h"
#include "features/settings/licences_page.h"
#include "ground/build_config.h"
#include "l10n/app_language.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "navigation/page_factory.h"
#include "widgets/app_fx.h"
#include "widgets/app_logo_view.h"
#include "widgets/link_tile.h"
#include "widgets/open_or_copy.h"
#include "widgets/page_push.h"
#include "widgets/premium_card.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QClipboard>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shared by the account-deletion tile and the update download, which both hand it to OpenOrCopy as
// the text for a page that did not open.
const Tx kAboutCouldNotOpenPage{"Couldn't open the page. The link was copied instead.", "စာမျက်နှာကို ဖွင့်၍ မရပါ။ Link ကို ကူးယူထားပါသည်။"};

// The update dialog's panel: the title, the notes when there are any, "Close" and, with a
// trusted download address, "Download" (which answers true).
QWidget* aboutUpdatePanel(ModalOverlay& overlay, const UpdateInfo& info, const QString& code)
{
    // Created without a parent and handed back to the caller; the labels and buttons below are its
    // children and go with it.
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("updateDialog"));
    panel->setFixedWidth(380);
    // The rule names the object because QLabel is itself a QFrame: a plain QFrame rule would also
    // give the title and the notes a background and rounded corners.
    panel->setStyleSheet(QStringLiteral("QFrame#updateDialog { background: %1; border-radius: 18px; }").arg(cardBg().name()));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);
    QLabel* title = new WrapLabel(Tx{"Version %1 is available", "ဗားရှင်း %1 ထွက်ရှိပါပြီ"}.arg(info.version), panel);
    title->setObjectName(QStringLiteral("updateTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 17px; font-weight: 700; }").arg(primaryText().name()));
    column->addWidget(title);
    // A language without notes becomes an empty string, so it takes the same path as blank notes.
    // Text of only spaces or line breaks adds no label either, but notes that are shown keep their
    // own spacing.
    const QString notes = info.notesFor(code).value_or(QString());
    if (!notes.trimmed().isEmpty()) {
        QLabel* body = new WrapLabel(notes, panel);
        body->setObjectName(QStringLiteral("updateNotes"));
        body->setWordWrap(true);
        body->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(primaryText().name()));
        column->addWidget(body);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = new QPushButton(Tx{"Close", "ပိတ်မည်"}, panel);
    close->setObjectName(QStringLiteral("updateClose"));
    close->setProperty("kind", "text");
    buttons->addWidget(close);
    // The value given to close is what the awaited dialog in runUpdateCheck answers with. The
    // overlay is captured by reference, so it has to live as long as the panel's buttons can be
    // clicked; using the panel as context ends the connection when the panel is destroyed.
    QObject::connect(close, &QPushButton::clicked, panel, [&overlay] { overlay.close(false); });
    // Without an address there is nothing to open, so "Close" is then the panel's only button and
    // no button here can answer true.
    if (!info.url.isEmpty()) {
        auto* download = new QPushButton(Tx{"Download", "ဒေါင်းလုဒ်လုပ်မည်"}, panel);
        download->setObjectName(QStringLiteral("updateDownload"));
        buttons->addWidget(download);
        QObject::connect(download, &QPushButton::clicked, panel, [&overlay] { overlay.close(true); });
    }
    column->addLayout(buttons);
    return panel;
}

}  // namespace

// The literal ends in a space, so the store link follows it directly. Being static, the text can
// be had without a page.
QString AboutPage::shareText()
{
    return QStringLiteral("Tolvane - inventory, sales and credit for your shop, works offline: ") + BuildConfig::storeLink();
}

// Widgets come first, then the connections, then the language and theme hooks, and the shop is
// loaded last. Most texts are left empty here because they depend on the language, which
// retranslate handles; only the app name is set once.
AboutPage::AboutPage(QWidget* parent, PageFactory* pages)
    : AuthPageFrame(true, Background::Plain, parent, 760), m_name(new QLabel(this)), m_tagline(new WrapLabel(this)),
      m_spreadHeading(new QLabel(this)), m_legalHeading(new QLabel(this)), m_facts(new QWidget(this))
{
    m_pages = pages;
    setObjectName(QStringLiteral("aboutPage"));
    alignTop();
    // The information card.
    auto* info = new QWidget;
    auto* infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(0, 0, 0, 0);
    infoColumn->setSpacing(6);
    infoColumn->addWidget(new AppLogoView(72, info), 0, Qt::AlignHCenter);
    m_name->setParent(info);
    m_name->setText(BuildConfig::kAppName);
    m_name->setAlignment(Qt::AlignHCenter);
    m_tagline->setParent(info);
    m_tagline->setAlignment(Qt::AlignHCenter);
    m_tagline->setWordWrap(true);
    infoColumn->addWidget(m_name);
    infoColumn->addWidget(m_tagline);
    auto* line = new QFrame(info);
    line->setFrameShape(QFrame::HLine);
    line->setObjectName(QStringLiteral("aboutDivider"));
    infoColumn->addWidget(line);
    m_facts->setParent(info);
    auto* grid = new QGridLayout(m_facts);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setVerticalSpacing(6);
    int row = 0;
    // Each key gives one grid row, in this order: version in row 0, build in row 1, shop in row 2.
    // retranslate and facts look the labels up by the same keys and use the pointers unchecked, so
    // a key renamed or dropped here must change there too.
    for (const char* key : {"version", "build", "shop"}) {
        auto* label = new QLabel(m_facts);
        QLabel* value = new WrapLabel(m_facts);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setWordWrap(true);
        grid->addWidget(label, row, 0);
        grid->addWidget(value, row, 1);
        m_factLabels.insert(QString::fromLatin1(key), label);
        m_factValues.insert(QString::fromLatin1(key), value);
        ++row;
    }
    infoColumn->addWidget(m_facts);
    column()->addWidget(new PremiumCard(info, this));

    // Appends a tile at the current end of the column, so the order of these calls, with the
    // headings added between them, is the order on screen. The name serves both as the object name
    // and as the key in m_tiles.
    const auto addTile = [this](const char* name, LineIcons::Icon icon) {
        auto* tile = new LinkTile(icon, this);
        tile->setObjectName(QString::fromLatin1(name));
        column()->addWidget(tile);
        m_tiles.insert(QString::fromLatin1(name), tile);
        return tile;
    };
    addTile("whatsNew", LineIcons::Icon::SystemUpdate);
    addTile("help", LineIcons::Icon::Help);
    addTile("update", LineIcons::Icon::Sync);
    column()->addWidget(m_spreadHeading);
    addTile("share", LineIcons::Icon::Send);
    column()->addWidget(m_legalHeading);
    addTile("privacy", LineIcons::Icon::Shield);
    addTile("terms", LineIcons::Icon::ContentCopy);
    addTile("deleteAccount", LineIcons::Icon::PersonRemove);
    addTile("licences", LineIcons::Icon::VerifiedUser);
    column()->addStretch();

    // The lookups by name need the tiles to be registered already. A key that does not match gives
    // a null pointer, which connect turns down with a warning, leaving the tile without an action.
    connect(m_tiles.value(QStringLiteral("whatsNew")), &QAbstractButton::clicked, this, [this] { openPage(new ChangelogPage); });
    connect(m_tiles.value(QStringLiteral("help")), &QAbstractButton::clicked, this, [this] { openTarget(PageTarget::help); });
    connect(m_tiles.value(QStringLiteral("update")), &QAbstractButton::clicked, this, &AboutPage::startUpdateCheck);
    connect(m_tiles.value(QStringLiteral("share")), &QAbstractButton::clicked, this, &AboutPage::share);
    connect(m_tiles.value(QStringLiteral("privacy")), &QAbstractButton::clicked, this, [this] {
        OpenOrCopy::open(this, QUrl(BuildConfig::privacyPolicyUrl()),
                         Tx{"Couldn't open the privacy policy. The link was copied instead.",
                            "ကိုယ်ရေးအချက်အလက် မူဝါဒကို ဖွင့်၍ မရပါ။ Link ကို ကူးယူထားပါသည်။"});
    });
    connect(m_tiles.value(QStringLiteral("terms")), &QAbstractButton::clicked, this, [this] { openTarget(PageTarget::terms); });
    connect(m_tiles.value(QStringLiteral("deleteAccount")), &QAbstractButton::clicked, this,
            [this] { OpenOrCopy::open(this, QUrl(BuildConfig::accountDeletionUrl()), kAboutCouldNotOpenPage); });
    connect(m_tiles.value(QStringLiteral("licences")), &QAbstractButton::clicked, this, [this] { openPage(new LicencesPage); });

    // Bound only after all tiles and fact rows exist, since retranslate dereferences every one of
    // them.
    Retranslatable::bind(this, [this] { retranslate(); });
    // Colours are written into the style sheets as fixed values, so a theme change has to write
    // them again; the texts are simply set a second time.
    connect(&appThemeNotifier(), &ObservableBase::changed, this, &AboutPage::retranslate);
    // The returned task is dropped on purpose of the call: a QCoro task starts at once and runs on
    // without its handle, so the page appears without waiting for the shop name.
    loadShop();
}

// Rewrites every text and colour from the current language, theme and members. It keeps nothing of
// its own and can run at any time and any number of times, which is why the asynchronous steps
// call it after each change of state.
void AboutPage::retranslate()
{
    setTitle(Tx{"App Info", "App အချက်အလက်"});
    m_name->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 22px; font-weight: 800; }").arg(accentColor().name()));
    m_tagline->setText(Tx{"Stock, sales and credit management", "ကုန်လက်ကျန်၊ အရောင်းနှင့် အကြွေး စီမံခန့်ခွဲမှု"});
    // HexArgb writes the colour as #AARRGGBB, so a translucent colour keeps its alpha; the plain
    // name() used for other labels gives only #RRGGBB.
    m_tagline->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
    // The divider is a local of the constructor without a member, so it is found again by its
    // object name.
    if (auto* divider = findChild<QFrame*>(QStringLiteral("aboutDivider")))
        divider->setStyleSheet(QStringLiteral("QFrame { color: %1; background: %1; max-height: 1px; border: none; }")
                                   .arg(chipBorder().name(QColor::HexArgb)));
    const QString heading = QStringLiteral("QLabel { color: %1; font-weight: 700; font-size: 12px; letter-spacing: 1px; padding-top: 8px; }")
                                .arg(secondaryText().name(QColor::HexArgb));
    // The heading is resolved to a string first so that it can be put in capitals. Burmese script
    // has no letter case and passes through toUpper unchanged.
    m_spreadHeading->setText(Tx{"Spread the word", "အခြားသူများကို မျှဝေပါ"}.text().toUpper());
    m_spreadHeading->setStyleSheet(heading);
    m_legalHeading->setText(Tx{"Legal", "ဥပဒေဆိုင်ရာ"}.text().toUpper());
    m_legalHeading->setStyleSheet(heading);
    m_factLabels.value(QStringLiteral("version"))->setText(Tx{"Version", "ဗားရှင်း"});
    // With version 1.4.0 and build number 27, for instance, this row reads "1.4.0 (build 27)". The
    // row keyed "build" below shows the platform instead of the number.
    m_factValues.value(QStringLiteral("version"))->setText(QStringLiteral("%1 (build %2)").arg(BuildConfig::kVersion).arg(BuildConfig::kBuildNumber));
    m_factLabels.value(QStringLiteral("build"))->setText(Tx{"Build", "တည်ဆောက်မှု"});
    m_factValues.value(QStringLiteral("build"))->setText(BuildConfig::kPlatform);
    m_factLabels.value(QStringLiteral("shop"))->setText(Tx{"This shop", "ဤဆိုင်"});
    // Three cases: not loaded yet gives an empty text and a hidden row, a loaded but blank name
    // gives "-", and any other name is shown as stored.
    const QString shop = m_shopName ? (m_shopName->trimmed().isEmpty() ? QStringLiteral("-") : *m_shopName) : QString();
    m_factValues.value(QStringLiteral("shop"))->setText(shop);
    // Label and value are hidden together; facts looks only at the label to decide whether the row
    // counts.
    m_factLabels.value(QStringLiteral("shop"))->setVisible(m_shopName.has_value());
    m_factValues.value(QStringLiteral("shop"))->setVisible(m_shopName.has_value());
    for (QLabel* l : m_factLabels)
        l->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
    for (QLabel* l : m_factValues)
        l->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 600; }").arg(primaryText().name()));

    m_tiles.value(QStringLiteral("whatsNew"))->setTexts(Tx{"What's new", "ဘာအသစ်တွေ ပါလဲ"},
                                                        Tx{"Changes in this and earlier versions", "ယခုနှင့် ယခင်ဗားရှင်းများရှိ ပြောင်းလဲမှုများ"});
    m_tiles.value(QStringLiteral("help"))->setTexts(Tx{"Help & Support", "အကူအညီနှင့် ပံ့ပိုးမှု"},
                                                    Tx{"Common questions, troubleshooting and contact",
                                                       "မေးလေ့ရှိသော မေးခွန်းများ၊ ပြဿနာဖြေရှင်းခြင်းနှင့် ဆက်သွယ်ရန်"});
    m_tiles.value(QStringLiteral("update"))->setTexts(
        Tx{"Check for updates", "အပ်ဒိတ် စစ်ဆေးမည်"},
        m_checking ? Tx{"Checking...", "စစ်ဆေးနေသည်..."}
                   : Tx{"This copy was installed directly, so updates are not automatic",
                        "ဤ app ကို တိုက်ရိုက် ထည့်သွင်းထားသဖြင့် အပ်ဒိတ်များ အလိုအလျောက် မဝင်ပါ"});
    m_tiles.value(QStringLiteral("share"))->setTexts(Tx{"Share this app", "ဤ app ကို မျှဝေမည်"},
                                                     Tx{"Send the download link to another shop", "ဒေါင်းလုဒ် link ကို အခြားဆိုင်သို့ ပို့ပါ"});
    m_tiles.value(QStringLiteral("privacy"))->setTexts(Tx{"Privacy Policy", "ကိုယ်ရေးအချက်အလက် မူဝါဒ"},
                                                       Tx{"What Tolvane stores about your shop, and why",
                                                          "Tolvane က သင့်ဆိုင်အကြောင်း ဘာတွေ သိမ်းထားသလဲ၊ ဘာကြောင့်လဲ"});
    m_tiles.value(QStringLiteral("terms"))->setTexts(Tx{"Terms and Conditions", "စည်းမျဉ်းစည်းကမ်းများ"},
                                                     Tx{"Your licence to use the app, your data and our responsibilities",
                                                        "app အသုံးပြုခွင့်၊ သင့်ဒေတာနှင့် ကျွန်ုပ်တို့၏ တာဝန်များ"});
    m_tiles.value(QStringLiteral("deleteAccount"))->setTexts(Tx{"Delete my account", "ကျွန်ုပ်၏ အကောင့်ကို ဖျက်မည်"},
                                                             Tx{"Request deletion of your account and its data",
                                                                "သင့်အကောင့်နှင့် ၎င်း၏ ဒေတာကို ဖျက်ရန် တောင်းဆိုပါ"});
    m_tiles.value(QStringLiteral("licences"))->setTexts(Tx{"Open source licences", "Open source လိုင်စင်များ"},
                                                        Tx{"Licences of the packages this app is built on",
                                                           "ဤ app တည်ဆောက်ထားသော package များ၏ လိုင်စင်များ"});
    // Follows the same flag as the subtitle above, so the busy look and "Checking..." come and go
    // together.
    m_tiles.value(QStringLiteral("update"))->setBusy(m_checking);
}

QStringList AboutPage::facts() const
{
    QStringList out;
    // Walks a fixed key list because a QHash has no dependable order.
    for (const char* key : {"version", "build", "shop"}) {
        QLabel* label = m_factLabels.value(QString::fromLatin1(key));
        // isHidden asks whether the label itself was hidden. isVisible would also be false for
        // every row while the page is not on screen, and the list would come out empty.
        if (!label->isHidden())
            out << label->text() + QStringLiteral(": ") + m_factValues.value(QString::fromLatin1(key))->text();
    }
    return out;
}

void AboutPage::openPage(QWidget* page) { PagePush::push(this, page); }

void AboutPage::openTarget(PageTarget target)
{
    if (m_pages)
        openPage(m_pages->build(target, PageContext{}));
}

QCoro::Task<> AboutPage::loadShop()
{
    // Taken before the first co_await: the page may be destroyed while the load is suspended, and
    // this would then dangle, whereas the QPointer turns null.
    const QPointer<AboutPage> self(this);
    const ShopProfile profile = co_await ShopProfileService::load();
    if (!self)
        co_return;
    // From here the optional holds a value, even for a blank name, and that makes the shop row
    // appear.
    m_shopName = profile.shopName;
    retranslate();
}

// The guard reads m_checking, which runUpdateCheck sets before its first co_await and clears once
// the result is in. It covers the query only, not the dialog that may follow.
void AboutPage::startUpdateCheck()
{
    if (m_checking)
        return;
    UiGuard::launch(this, Tx{"Update check failed: ", "အပ်ဒိတ် စစ်ဆေး၍ မရပါ: "}, [this] { return runUpdateCheck(); });
}

QCoro::Task<> AboutPage::runUpdateCheck()
{
    const QPointer<AboutPage> self(this);
    m_checking = true;
    retranslate();
    const UpdateCheck result = co_await UpdateCheckService::check();
    if (!self)
        co_return;
    // Cleared before the status is looked at, so each of the three outcomes leaves the tile ready
    // for another check.
    m_checking = false;
    retranslate();
    switch (result.status) {
    case UpdateCheckStatus::unavailable:
        TransientBar::show(this,
                           Tx{"Couldn't check for updates. Try again when you are online.",
                              "အပ်ဒိတ် စစ်ဆေး၍ မရပါ။ အင်တာနက် ရသည့်အခါ ထပ်စမ်းပါ။"},
                           TransientBar::Kind::Info, 3000);
        co_return;
    case UpdateCheckStatus::upToDate:
        TransientBar::show(this, Tx{"You are on the latest version", "နောက်ဆုံးဗားရှင်းကို အသုံးပြုနေပါသည်"}, TransientBar::Kind::Success,
                           3000);
        co_return;
    // The only status that goes on to the dialog below; the other two end with a short message.
    case UpdateCheckStatus::available: break;
    }
    // An available status without details ends quietly, and the dereference below never meets an
    // empty optional.
    if (!result.info)
        co_return;
    const UpdateInfo info = *result.info;
    // Read after the check has returned, so a language switched during the wait decides which
    // notes are shown.
    const QString code = AppLanguageX::name(appLanguageNotifier().value());
    // A named builder: a temporary inside the awaited call would not outlive the dialog.
    const ModalOverlay::Builder builder = [info, code](ModalOverlay& overlay) { return aboutUpdatePanel(overlay, info, code); };
    // An answer that carries no value converts to false, so only "Download" leads on to opening
    // the address.
    const QVariant answer = co_await showBlurredDialog(this, builder);
    // The page is tested first, since it may have gone while the dialog was open and is needed as
    // the context for opening the link.
    if (!self || !answer.toBool() || info.url.isEmpty())
        co_return;
    OpenOrCopy::open(this, QUrl(info.url), kAboutCouldNotOpenPage);
}

void AboutPage::share()
{
    // No share sheet for text on the desktop: the text goes to the clipboard.
    QGuiApplication::clipboard()->setText(shareText());
    TransientBar::show(this, Tx{"Share text copied - paste it into a chat or message", "မျှဝေရန်စာကို ကူးယူပြီးပါပြီ - chat သို့မဟုတ် message ထဲသို့ ကူးထည့်ပါ"},
                       TransientBar::Kind::Success, 3000);
}
