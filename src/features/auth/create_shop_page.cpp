/*
 * Builds the shop form, keeps its chips and error line in step with theme and language, and runs
 * the creation as one coroutine. submit() reads the fields, awaits createShop and then
 * _seedCategories, calls onDone and emits finished. Error and busy state go through setError() and
 * setBusy(), and m_errorText holds the error in both languages so that retranslate() can rewrite
 * it. After an await submit() works from local copies and reaches the page through a QPointer.
 */
#include "features/auth/create_shop_page.h"

#include "widgets/business_type_icon.h"

#include "core/rules/business_type_config.h"
#include "core/services/error_reporting.h"
#include "core/services/shop_profile_service.h"
#include "core/services/shop_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "data/failure_words.h"
#include "features/auth/local_sign_out.h"
#include "features/auth/onboarding_parts.h"
#include "ground/failures.h"
#include "ground/observable.h"
#include "l10n/retranslatable.h"
#include "shop/catalogue/category_service.h"
#include "widgets/app_fields.h"
#include "widgets/busy_button.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icons.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

AppInputDecoration::Options _withIcon(LineIcons::Icon icon)
{
    AppInputDecoration::Options options;
    options.prefixIcon = AppInputDecoration::Icon{icon};
    return options;
}

LineIcons::Icon _typeIcon(BusinessType type) { return BusinessTypeIcon::of(type); }

// The starter categories of the type, each ensured in the table's order; the first failure
// ends the run and is reported. The shop is created either way.
QCoro::Task<> _seedCategories(BusinessType type)
{
    const QStringList names = BusinessTypeConfig::of(type).starterCategories;
    // A type without starter categories needs no profile load either.
    if (names.isEmpty())
        co_return;
    // The new shop's profile names the shop for the writes, so that a write queued for want of
    // a network is kept under this shop. Without it the writes still go online.
    try {
        QCoro::Task<ShopProfile> loaded = ShopProfileService::load();
        co_await loaded;
    } catch (...) {
        UiGuard::report(QStringLiteral("createShop.loadProfile"), std::current_exception());
    }
    // The failure is carried out of the handler because C++ does not allow co_await inside a catch
    // block, and the report has to be awaited.
    std::exception_ptr failure;
    try {
        // One try surrounds the whole loop and each call is awaited before the next: with names A,
        // B and C and a failure on B, A stays and C is not attempted.
        for (const QString& name : names) {
            const CategoryService service;
            QCoro::Task<QString> ensured = service.ensureCategory(QJsonValue(name));
            co_await ensured;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString site = QStringLiteral("createShop.seedCategories");
        QCoro::Task<> reported = ErrorReporting::capture(failure, QString(), site);
        co_await reported;
    }
}

}  // namespace

// The constructor lays out the structure; the words come from retranslate() and the colours from
// recolour(), both hooked up at its end, when the widgets they touch exist.
CreateShopPage::CreateShopPage(std::function<void()> onDone, QWidget* parent)
    : AuthPageFrame(false, Background::Plain, parent), m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("createShopPage"));
    m_heading = OnboardingParts::heading(this);
    m_lead = OnboardingParts::lead(this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("shopName"));
    appDialogInput(m_name, Tx{"Shop Name", "ဆိုင်နာမည်"}, _withIcon(LineIcons::Icon::Storefront));
    m_typesLabel = new WrapLabel(this);
    m_typesLabel->setObjectName(QStringLiteral("typesLabel"));
    m_typesLabel->setWordWrap(true);
    m_typesLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));

    auto* chips = new QWidget(this);
    chips->setObjectName(QStringLiteral("businessTypes"));
    auto* flow = new FlowLayout(chips);
    m_types = new QButtonGroup(this);
    m_types->setExclusive(true);  // tapping the selected chip keeps it selected
    for (BusinessType type : businessTypes()) {
        auto* chip = new QPushButton(chips);
        chip->setObjectName(QStringLiteral("chip_") + BusinessTypeConfig::of(type).dbKey);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setIconSize(QSize(18, 18));
        // The chip of m_selected starts checked, so the row agrees with selectedType() before the
        // first tap.
        chip->setChecked(type == m_selected);
        m_types->addButton(chip);
        flow->addWidget(chip);
        // The layout keeps the order of businessTypes(), while this QMap iterates by key; the
        // loops over m_chips must not rely on the visible order.
        m_chips.insert(type, chip);
        // clicked comes from a tap and not from setChecked, so the initial check above does not
        // pass through here.
        connect(chip, &QPushButton::clicked, this, [this, type] { m_selected = type; });
    }

    m_phone = new QLineEdit(this);
    m_phone->setObjectName(QStringLiteral("phone"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    appDialogInput(m_phone, Tx{"Phone (optional)", "ဖုန်းနံပါတ် (မဖြစ်မနေမလို)"}, _withIcon(LineIcons::Icon::Phone));
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("address"));
    appDialogInput(m_address, Tx{"Address (optional)", "လိပ်စာ (မဖြစ်မနေမလို)"}, _withIcon(LineIcons::Icon::Place));
    m_error = OnboardingParts::errorLine(this);
    m_submit = OnboardingParts::mainButton(this, "createButton");
    m_signOut = OnboardingParts::textButton(this, "signOutButton");

    QVBoxLayout* col = column();
    col->addWidget(m_heading);
    col->addWidget(m_lead);
    col->addSpacing(8);
    col->addWidget(m_name);
    col->addWidget(m_typesLabel);
    col->addWidget(chips);
    col->addWidget(m_phone);
    col->addWidget(m_address);
    col->addWidget(m_error);
    col->addWidget(m_submit);
    col->addWidget(m_signOut, 0, Qt::AlignHCenter);
    col->addStretch();

    // The returned Task is dropped: a QCoro task starts at once and runs on without its handle.
    // submit() tests m_busy again for direct callers.
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            submit();
    });
    connect(m_signOut, &QPushButton::clicked, this, [] { LocalSignOut::start(QStringLiteral("createShop.signOut")); });
    connect(&appThemeNotifier(), &ObservableBase::changed, this, &CreateShopPage::recolour);
    // This must come after the chip loop, as recolour() uses m_chips.first(), which needs at least
    // one entry.
    recolour();
    Retranslatable::bind(this, [this] { retranslate(); });
}

void CreateShopPage::retranslate()
{
    m_heading->setText(Tx{"Set Up Your Shop", "သင့်ဆိုင်ကို စတင်တည်ဆောက်ပါ"});
    m_lead->setText(Tx{"Your account is verified - one more step to finish creating your shop.",
                       "သင့်အကောင့်ကို အတည်ပြုပြီးပါပြီ - ဆိုင်တည်ဆောက်မှု ပြီးမြောက်ရန် နောက်တစ်ဆင့်သာ ကျန်ပါတော့သည်။"});
    m_typesLabel->setText(Tx{"What kind of business is this?", "ဘယ်လိုလုပ်ငန်းအမျိုးအစားလဲ?"});
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it)
        it.value()->setText(businessTypeLabel(it.key()).text());
    m_submit->setText(Tx{"CREATE SHOP", "ဆိုင်ဖန်တီးရန်"});
    m_signOut->setText(Tx{"Sign out", "ထွက်ရန်"});
    // An error already on screen is written again from its Tx, so it follows a switch of language.
    m_error->setText(m_errorText ? m_errorText->text() : QString());
}

// Each chip gets one icon with two pixmaps, Off in the secondary colour and On in the accent.
// QIcon picks by the checked state, so a tap needs no call to this method; a theme change does,
// because the colours are painted into the pixmaps.
void CreateShopPage::recolour()
{
    const qreal dpr = devicePixelRatioF();
    const QColor accent = accentColor();
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) {
        QIcon icon;
        icon.addPixmap(LineIcons::pixmap(_typeIcon(it.key()), 18, secondaryText(), dpr), QIcon::Normal, QIcon::Off);
        icon.addPixmap(LineIcons::pixmap(_typeIcon(it.key()), 18, accent, dpr), QIcon::Normal, QIcon::On);
        it.value()->setIcon(icon);
    }
    QColor fill = accent;
    fill.setAlphaF(0.16);
    // setStyleSheet replaces the whole earlier sheet, so the weight is stated again next to the
    // colour.
    m_typesLabel->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(primaryText().name()));
    // One sheet on the chips' common parent styles them all, and the :checked rule follows the
    // selection by itself. The fill is written as HexArgb because the default name() drops the
    // alpha, which here is about 41 of 255.
    m_chips.first()->parentWidget()->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 16px; padding: 6px 12px; }"
                       "QPushButton:checked { background: %4; color: %5; border: 1px solid %5; font-weight: 700; }")
            .arg(chipBg().name(), inputTextColor().name(), chipBorder().name(), fill.name(QColor::HexArgb), accent.name()));
}

// nullopt both hides and empties the line; a value shows it in the current language.
void CreateShopPage::setError(std::optional<Tx> error)
{
    m_errorText = std::move(error);
    m_error->setVisible(m_errorText.has_value());
    m_error->setText(m_errorText ? m_errorText->text() : QString());
}

// The text fields stay editable while busy, which is why submit() reads them before its first
// await.
void CreateShopPage::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setBusy(busy);
}

// A blank name, such as three spaces, trims to empty and returns before busy is set, so there is
// nothing to undo. A later failure leaves the fields as typed for another try.
QCoro::Task<> CreateShopPage::submit()
{
    if (m_busy)
        co_return;
    // self becomes null when the page is destroyed during an await; from then on no member may be
    // touched and no signal emitted.
    QPointer<CreateShopPage> self(this);
    const std::function<void()> onDone = m_onDone;  // run even when the page is gone
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        setError(Tx{"Shop name is required.", "ဆိုင်နာမည် လိုအပ်ပါသည်။"});
        co_return;
    }
    setBusy(true);
    setError(std::nullopt);
    // The type is taken now: a chip tapped while the call runs changes nothing of this shop.
    const BusinessType type = m_selected;
    const QString phone = m_phone->text().trimmed();
    const QString address = m_address->text().trimmed();
    std::exception_ptr error;
    try {
        // A throw from here skips the seeding, onDone and finished, and ends at the error line
        // below.
        QCoro::Task<> created = ShopService::createShop(name, phone, address, type);
        co_await created;
        QCoro::Task<> seeded = _seedCategories(type);
        co_await seeded;
        if (onDone)
            onDone();
        // self is tested after onDone as well, since that callback is the owner's code and may
        // have closed the page.
        if (self)
            emit finished();
    } catch (...) {
        error = std::current_exception();
    }
    if (error && self) {
        // The same reason text is appended to both wordings, so only the lead-in changes with the
        // language.
        const QString reason = FailureWords::text(error);
        setError(Tx(QStringLiteral("Could not create shop: ") + reason, QStringLiteral("ဆိုင်ဖန်တီး၍ မရပါ: ") + reason));
    }
    // Success and failure both pass here, so the button is freed in either case while the page
    // lives.
    if (self)
        setBusy(false);
}
