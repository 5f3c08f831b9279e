#include "app/auth_gate.h"

#include "core/services/membership_watch.h"
#include "core/theme/app_colors.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/auth_mfa.h"
#include "widgets/app_scanner.h"
#include "widgets/confirm_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/modal_overlay.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

QString userIdOf(const std::optional<AuthSession>& session) { return session ? session->userId() : QString(); }

}  // namespace

AuthGate::AuthGate(AuthClient* auth, AuthGateServices services, std::optional<DashboardStats> preloaded, QWidget* parent)
    : QWidget(parent), m_auth(auth), m_services(std::move(services)), m_preloaded(std::move(preloaded)),
      m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("authGate"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_session = m_auth->currentSession();
    rebuild();
    if (m_session)
        evaluateSession(true);
    else if (m_services.cleanUpAfterSignOut)
        // No session at start: finish whatever clean-up an earlier run may not have completed,
        // so no shop data outlives a sign-out.
        UiGuard::launch(this, QString(), [cleanUp = m_services.cleanUpAfterSignOut]() { return cleanUp(QString()); });

    // Listen from now on; the latest state of the run so far is handed over first, as a new
    // listener of the auth stream gets it.
    if (!m_auth->history().isEmpty())
        onAuthState(m_auth->history().constLast());
    connect(m_auth, &AuthClient::authStateChanged, this, &AuthGate::onAuthState);
    connect(&MembershipWatch::instance(), &MembershipWatch::refusedForMembership, this, &AuthGate::recheckMembership);
    connect(&MembershipWatch::instance(), &MembershipWatch::shopMoved, this, &AuthGate::recheckMembership);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) {
            m_away = true;
        } else if (m_away) {
            m_away = false;
            recheckMembership();
        }
    });
}

AuthGate::~AuthGate() = default;

void AuthGate::onAuthState(const AuthState& state)
{
    const QString oldUser = userIdOf(m_session);
    const QString newUser = userIdOf(state.session);
    const bool userChanged = oldUser != newUser;
    if (m_session && !state.session && m_services.cleanUpAfterSignOut)
        UiGuard::launch(nullptr, QString(), [cleanUp = m_services.cleanUpAfterSignOut, oldUser]() { return cleanUp(oldUser); });
    m_session = state.session;
    if (userChanged) {
        // Whatever was learnt about the previous member no longer holds.
        ++m_checkGeneration;
        m_checkingShop = false;
        m_hasShop.reset();
        m_loadingAccess = false;
        m_memberInactive = false;
        m_shopCheckFailed = false;
    }
    rebuild();
    if (userChanged)
        evaluateSession(true);
    else if (state.event == AuthEvent::MfaChallengeVerified && m_secondFactorRequired)
        evaluateSession(false);
}

void AuthGate::evaluateSession(bool force)
{
    if (!m_session) {
        m_secondFactorRequired = false;
        rebuild();
        return;
    }
    const AssuranceLevel level = m_auth->mfa().assuranceLevel();
    const bool due = level.current == u"aal1" && level.next == u"aal2";
    const bool wasRequired = m_secondFactorRequired;
    m_secondFactorRequired = due;
    rebuild();
    if (!due && (force || wasRequired))
        checkShop();
}

void AuthGate::secondFactorPassed() { evaluateSession(false); }

void AuthGate::shopChosen()
{
    m_hasShop = true;
    m_memberInactive = false;
    rebuild();
    if (m_services.signedInWithShop)
        m_services.signedInWithShop();
}

void AuthGate::retryShopCheck() { checkShop(); }

void AuthGate::checkShop()
{
    UiGuard::launch(this, QString(), [this]() { return runShopCheck(); });
}

QCoro::Task<> AuthGate::runShopCheck()
{
    QPointer<AuthGate> self(this);
    const int generation = ++m_checkGeneration;
    const auto stillMine = [&] { return self && self->m_checkGeneration == generation; };
    m_checkingShop = true;
    m_shopCheckFailed = false;
    ++m_shopChecks;
    rebuild();

    bool hasShop = false;
    bool failed = false;
    try {
        hasShop = co_await m_services.hasShop();
    } catch (...) {
        failed = true;
    }
    if (!stillMine())
        co_return;
    m_checkingShop = false;
    if (failed) {
        m_shopCheckFailed = true;
        rebuild();
        co_return;
    }
    m_hasShop = hasShop;
    if (!hasShop) {
        rebuild();
        co_return;
    }
    // The shop's pages wait for the member's access. Built before it is read, the home shell
    // stood for a moment, was torn down for the wait and built again: every tab's first reads
    // ran twice (a big shop's whole catalogue from the server, twice over, beside a first pull),
    // and a suspended member, or one whose rights cannot be read, was shown the shop meanwhile.
    m_loadingAccess = true;
    rebuild();
    if (m_services.signedInWithShop)
        m_services.signedInWithShop();
    GateAccess access;
    bool accessFailed = false;
    try {
        access = co_await m_services.fetchAccess();
    } catch (...) {
        accessFailed = true;
    }
    if (m_services.loadCustomFields)
        m_services.loadCustomFields();
    if (!stillMine())
        co_return;
    m_loadingAccess = false;
    if (accessFailed) {
        // Unknown rights are not an active member's rights (a deactivated member must not reach
        // the shop): the notice offers a retry.
        m_shopCheckFailed = true;
        rebuild();
        co_return;
    }
    m_memberInactive = !access.active;
    rebuild();
}

void AuthGate::recheckMembership()
{
    if (!m_services.hasShop || (m_route != Route::Home && m_route != Route::Suspended))
        return;
    if (m_recheckRunning) {
        // What the running read found may be older than the news that asked for this one.
        m_recheckAgain = true;
        return;
    }
    m_recheckRunning = true;
    UiGuard::launch(this, QString(), [this]() { return runRecheckRound(); });
}

QCoro::Task<> AuthGate::runRecheckRound()
{
    QPointer<AuthGate> self(this);
    try {
        co_await runMembershipRecheck();
    } catch (...) {
        if (self)
            m_recheckRunning = false;
        throw;
    }
    if (!self)
        co_return;
    m_recheckRunning = false;
    if (m_recheckAgain) {
        m_recheckAgain = false;
        recheckMembership();
    }
}

QCoro::Task<> AuthGate::runMembershipRecheck()
{
    QPointer<AuthGate> self(this);
    const int generation = m_checkGeneration;
    bool hasShop = true;
    try {
        hasShop = co_await m_services.hasShop();
    } catch (...) {
        // Unreadable now (no network and no earlier answer): the member stays where they are.
    }
    if (!self)
        co_return;
    // A sign-out, another member or a shop check meanwhile has its own answer.
    const auto superseded = [&] {
        return generation != m_checkGeneration || !m_session || (m_route != Route::Home && m_route != Route::Suspended);
    };
    if (!hasShop) {
        m_recheckRunning = false;  // the notice of leaving waits for the member
        if (!superseded())
            co_await leaveShop();
        co_return;
    }
    if (!superseded() && m_services.shopMoved && m_services.shopMoved()) {
        m_recheckRunning = false;  // the notice waits for the member
        co_await turnToMemberShop();
        co_return;
    }
    // Still in the shop: suspended or let back in since, the member's access says which page
    // is theirs.
    std::optional<GateAccess> access;
    if (m_services.fetchAccess && !superseded()) {
        try {
            access = co_await m_services.fetchAccess();
        } catch (...) {
            // Unreadable now: the member stays where they are.
        }
    }
    if (!self)
        co_return;
    if (!access || superseded() || m_memberInactive == !access->active)
        co_return;
    m_memberInactive = !access->active;
    if (m_memberInactive)
        closeShopOverlays();
    rebuild();
    // Let back in: the writes that waited for the membership go now.
    if (!m_memberInactive && m_services.signedInWithShop)
        m_services.signedInWithShop();
}

void AuthGate::closeShopOverlays()
{
    // The shop's dialogs (a sale's payment, a notice of the home shell) go with the shop; the
    // lock's own question stays.
    for (ModalOverlay* overlay : window()->findChildren<ModalOverlay*>()) {
        if (!overlay->isClosing() && !overlay->property("aboveLock").toBool())
            overlay->close();
    }
}

QCoro::Task<bool> AuthGate::clearShopOff(bool turning)
{
    QPointer<AuthGate> self(this);
    const QString userId = userIdOf(m_session);
    ++m_checkGeneration;
    m_checkingShop = turning;  // turning to the member's shop: progress until its check has run
    m_loadingAccess = false;
    m_shopCheckFailed = false;
    m_memberInactive = false;
    if (!turning)
        m_hasShop = false;
    closeShopOverlays();
    rebuild();
    if (m_services.cleanUpAfterLeavingShop) {
        const std::function<QCoro::Task<>(QString)> cleanUp = m_services.cleanUpAfterLeavingShop;
        co_await cleanUp(userId);
    }
    co_return !self.isNull();
}

QCoro::Task<> AuthGate::tellShopLeft(Tx title, Tx message, int writes, Tx wait)
{
    if (writes > 0) {
        const QString count = writes == 1 ? QStringLiteral("1 write has") : QStringLiteral("%1 writes have").arg(writes);
        message.en += QStringLiteral(" %1 not reached the server yet; %2").arg(count, wait.en);
        message.my += QStringLiteral(" ပြင်ဆင်မှု %1 ခု ဆာဗာသို့ မရောက်သေးပါ။ %2").arg(writes).arg(wait.my);
    }
    ConfirmDialog::Question notice;
    notice.title = title;
    notice.message = message;
    notice.confirm = Tx{"OK", "OK"};
    notice.showCancel = false;
    notice.destructive = false;
    QCoro::Task<bool> told = ConfirmDialog::ask(this, notice);
    co_await std::move(told);
}

QCoro::Task<> AuthGate::leaveShop()
{
    const int writes = m_services.unsentWrites ? m_services.unsentWrites() : 0;
    QCoro::Task<bool> clearing = clearShopOff(false);
    const bool stays = co_await std::move(clearing);
    if (!stays)
        co_return;
    QCoro::Task<> telling = tellShopLeft(
        Tx{"No longer in this shop", "ဤဆိုင်၏ အဖွဲ့ဝင် မဟုတ်တော့ပါ"},
        Tx{"This account is no longer a member of the shop (its admin removed it), so the shop's data has "
           "been cleared from this device. Join a shop with a new invite code, or create your own.",
           "ဤအကောင့်သည် ဆိုင်၏ အဖွဲ့ဝင် မဟုတ်တော့ပါ (ဆိုင်၏ admin က ဖယ်ရှားလိုက်သည်)။ ထို့ကြောင့် "
           "ဤစက်ပေါ်ရှိ ဆိုင်ဒေတာကို ရှင်းလင်းလိုက်ပါပြီ။ invite code အသစ်ဖြင့် ဆိုင်တစ်ခုသို့ ဝင်ပါ၊ "
           "သို့မဟုတ် ကိုယ်ပိုင်ဆိုင် ဖန်တီးပါ။"},
        writes,
        Tx{"the writes wait on this device until this shop signs in on this device again.",
           "ပြင်ဆင်မှုများကို ဤဆိုင် ဤစက်တွင် ပြန်ဝင်သည်အထိ သိမ်းထားပါမည်။"});
    co_await std::move(telling);
}

QCoro::Task<> AuthGate::turnToMemberShop()
{
    QPointer<AuthGate> self(this);
    const int writes = m_services.unsentWrites ? m_services.unsentWrites() : 0;
    // The previous shop's screens and data go as when leaving it; the shop check then reaches
    // the member's own shop as a fresh start would (the local copy turns to it and fills).
    QCoro::Task<bool> clearing = clearShopOff(true);
    const bool stays = co_await std::move(clearing);
    if (!stays)
        co_return;
    co_await runShopCheck();
    if (!self || (m_route != Route::Home && m_route != Route::Suspended))
        co_return;
    QCoro::Task<> telling = tellShopLeft(
        Tx{"Moved to another shop", "အခြားဆိုင်သို့ ပြောင်းထားပါသည်"},
        Tx{"This account now belongs to another shop (an admin moved it), so this device has turned to that shop "
           "and cleared the previous shop's data.",
           "ဤအကောင့်ကို အခြားဆိုင်တစ်ဆိုင်သို့ ပြောင်းထားသဖြင့် (admin က ပြောင်းလိုက်သည်) ဤစက်သည် "
           "ထိုဆိုင်သို့ ပြောင်းပြီး ယခင်ဆိုင်၏ ဒေတာကို ရှင်းလင်းလိုက်ပါပြီ။"},
        writes,
        Tx{"the writes wait on this device until a member of the previous shop signs in here.",
           "ယခင်ဆိုင်၏ အဖွဲ့ဝင်တစ်ဦး ဤစက်တွင် ဝင်သည်အထိ ပြင်ဆင်မှုများကို သိမ်းထားပါမည်။"});
    co_await std::move(telling);
}

AuthGate::Route AuthGate::currentRoute() const
{
    if (!m_session)
        return Route::SignIn;
    if (m_secondFactorRequired)
        return Route::SecondFactor;
    if (m_shopCheckFailed)
        return Route::ServerNotice;
    if (!m_checkingShop && m_hasShop && !m_loadingAccess) {
        if (*m_hasShop)
            return m_memberInactive ? Route::Suspended : Route::Home;
        return Route::Onboarding;
    }
    return Route::Progress;
}

void AuthGate::rebuild()
{
    const Route route = currentRoute();
    if (m_hasPage && route == m_route && m_page)
        return;  // same route: the page keeps its state
    QWidget* old = m_page;
    m_route = route;
    m_hasPage = true;
    m_page = makePage(route);
    m_stack->addWidget(m_page);
    m_stack->setCurrentWidget(m_page);
    if (old) {
        m_stack->removeWidget(old);
        old->deleteLater();
    }
    emit routeChanged(route);
}

QWidget* AuthGate::makePage(Route route)
{
    QWidget* page = nullptr;
    switch (route) {
    case Route::SignIn: page = m_services.loginPage ? m_services.loginPage(*this) : nullptr; break;
    case Route::SecondFactor: page = m_services.challengePage ? m_services.challengePage(*this) : nullptr; break;
    case Route::ServerNotice: page = makeServerNotice(); break;
    case Route::Suspended: page = m_services.suspendedPage ? m_services.suspendedPage(*this) : nullptr; break;
    case Route::Home: page = m_services.homePage ? m_services.homePage(*this, m_preloaded) : nullptr; break;
    case Route::Onboarding: page = m_services.onboardingPage ? m_services.onboardingPage(*this) : nullptr; break;
    case Route::Progress: page = makeProgress(); break;
    }
    if (!page)
        page = makeProgress();
    page->setParent(this);
    return page;
}

QWidget* AuthGate::makeProgress()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("gateProgress"));
    AppScanner::startsTheApp(page);
    page->setProperty("page", true);
    page->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(page);
    auto* bar = new QProgressBar(page);
    bar->setRange(0, 0);  // busy
    bar->setTextVisible(false);
    bar->setFixedSize(160, 4);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Highlight, AppColors::inForce().accentColor());
    bar->setPalette(palette);
    layout->addStretch();
    layout->addWidget(bar, 0, Qt::AlignCenter);
    layout->addStretch();
    return page;
}

QWidget* AuthGate::makeServerNotice()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("serverNotice"));
    page->setProperty("page", true);
    page->setAttribute(Qt::WA_StyledBackground);
    const AppColors colors = AppColors::inForce();

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(12);
    auto* icon = new QLabel(page);
    icon->setPixmap(LineIcons::pixmap(LineIcons::Icon::CloudOff, 56, colors.secondaryText(), page->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);

    auto* title = new WrapLabel(page);
    title->setObjectName(QStringLiteral("noticeTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    title->setFont(titleFont);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, colors.accentColor());
    title->setPalette(titlePalette);

    auto* text = new WrapLabel(page);
    text->setObjectName(QStringLiteral("noticeText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setProperty("role", QStringLiteral("muted"));

    auto* retry = new QPushButton(page);
    retry->setObjectName(QStringLiteral("tryAgain"));
    retry->setProperty("kind", QStringLiteral("primary"));
    retry->setCursor(Qt::PointingHandCursor);
    connect(retry, &QPushButton::clicked, this, &AuthGate::retryShopCheck);

    layout->addStretch();
    layout->addWidget(icon, 0, Qt::AlignCenter);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addSpacing(8);
    layout->addWidget(retry, 0, Qt::AlignCenter);
    layout->addStretch();

    Retranslatable::bind(page, [title, text, retry] {
        title->setText(Tx{"Can't reach the server", "ဆာဗာနှင့် ချိတ်ဆက်၍ မရပါ"});
        text->setText(Tx{"The first sign-in on this device needs an internet connection so your shop can be loaded. "
                         "After that the app works offline.",
                         "ဤစက်တွင် ပထမဆုံးအကြိမ် ဝင်ရောက်ချိန်၌ ဆိုင်၏အချက်အလက်များ ရယူရန် အင်တာနက် လိုအပ်ပါသည်။ "
                         "ထို့နောက်တွင် အင်တာနက်မရှိလည်း အသုံးပြုနိုင်ပါသည်။"});
        retry->setText(Tx{"Try again", "ထပ်မံကြိုးစားပါ"});
    });
    return page;
}
