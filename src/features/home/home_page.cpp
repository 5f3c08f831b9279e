#include "features/home/home_page.h"

#include "app/app_wiring.h"
#include "core/ground/f.h"
#include "core/services/role_service.h"
#include "core/services/shop_profile_service.h"
#include "widgets/ui_guard.h"
#include "data/outbox.h"
#include "features/account/account_profile_page.h"
#include "data/sync_engine.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "platform/backend/auth_client.h"
#include "widgets/offline_banner.h"
#include "widgets/page_stack.h"

#include <QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

HomePage::HomePage(std::optional<DashboardStats> preloaded, QWidget* parent)
    : QWidget(parent), m_preloaded(std::move(preloaded)), m_shopName(new QLabel(this)), m_sync(new QLabel(this)),
      m_signOut(new QPushButton(this)), m_account(new QPushButton(this))
{
    setObjectName(QStringLiteral("homePage"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OfflineBanner(AppWiring::bannerSources(), {}, this));
    auto* shell = new QWidget;
    auto* body = new QVBoxLayout(shell);
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(12);
    m_shopName->setProperty("role", QStringLiteral("title"));
    m_shopName->setObjectName(QStringLiteral("shopName"));
    m_sync->setProperty("role", QStringLiteral("muted"));
    m_sync->setObjectName(QStringLiteral("syncState"));
    m_signOut->setObjectName(QStringLiteral("signOut"));
    m_signOut->setProperty("kind", QStringLiteral("outline"));
    body->addStretch();
    body->addWidget(m_shopName, 0, Qt::AlignCenter);
    body->addWidget(m_sync, 0, Qt::AlignCenter);
    m_account->setObjectName(QStringLiteral("account"));
    m_account->setProperty("kind", QStringLiteral("outline"));
    body->addSpacing(12);
    body->addWidget(m_account, 0, Qt::AlignCenter);
    body->addWidget(m_signOut, 0, Qt::AlignCenter);
    body->addStretch();
    m_pages = new PageStack(this);
    m_pages->push(shell);
    layout->addWidget(m_pages, 1);

    connect(m_account, &QPushButton::clicked, this, &HomePage::openAccount);

    connect(m_signOut, &QPushButton::clicked, this, [this] {
        m_signOut->setEnabled(false);
        UiGuard::launch(this, Tx{"Sign out failed: ", "ထွက်၍ မရပါ: "}, [this]() { return signOut(); });
    });
    ShopProfileService::notifier().listen(this, [this](const ShopProfile&) { retranslate(); });
    SyncEngine::status().listen(this, [this](const SyncStatus&) { retranslate(); });
    Outbox::pendingCount().listen(this, [this](int) { retranslate(); });
    Retranslatable::bind(this, [this] { retranslate(); });

    // The profile names the shop and tells the sync engine which shop the local copy follows.
    UiGuard::launch(this, QString(), []() -> QCoro::Task<> {
        try {
            co_await ShopProfileService::load();
        } catch (...) {
            // Offline with no profile yet: the name fills in once it loads.
        }
    });
}

void HomePage::retranslate()
{
    m_shopName->setText(ShopProfileService::notifier().value().shopName);
    const SyncStatus status = SyncEngine::status().value();
    const int pending = Outbox::pendingCount().value();
    if (status.phase != SyncPhase::idle)
        m_sync->setText(Tx{"Syncing…", "ချိန်ကိုက်နေသည်…"});
    else if (pending > 0)
        m_sync->setText(Tx::counted(pending, Tx{"1 change waiting to sync", "sync လုပ်ရန် အပြောင်းအလဲ ၁ ခု ကျန်ရှိသည်"},
                                    Tx{"%1 changes waiting to sync", "sync လုပ်ရန် အပြောင်းအလဲ %1 ခု ကျန်ရှိသည်"}));
    else if (status.lastSyncedAt)
        m_sync->setText(Tx{"All changes synced", "အပြောင်းအလဲအားလုံး ချိန်ကိုက်ပြီးပါပြီ"});
    else
        m_sync->setText(Tx{"Not synced yet", "မချိန်ကိုက်ရသေးပါ"});
    m_signOut->setText(Tx{"Sign out", "အကောင့်မှ ထွက်မည်"});
    m_account->setText(Tx{"Account", "အကောင့်"});
}

void HomePage::openAccount()
{
    if (m_pages->depth() > 1)
        return;
    m_pages->push(new AccountProfilePage(RoleService::notifier().value()));
}

QCoro::Task<> HomePage::signOut()
{
    QPointer<HomePage> self(this);
    try {
        if (AuthClient* auth = AuthClient::shared())
            co_await auth->signOut(SignOutScope::Local);
    } catch (...) {
        if (self)
            m_signOut->setEnabled(true);
        throw;
    }
}
