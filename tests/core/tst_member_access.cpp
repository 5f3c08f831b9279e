/*
 * Tests what a shop member may see and do, first as pure rules on StaffAccess and permission maps,
 * then through RoleService and ShopService against a DevBackend. initTestCase builds one shop with
 * an admin, a cashier and a deactivated member, and the later tests share it. A fetched access is
 * published through the notifier and kept in the secure store, which answers when the connection
 * drops. The tests run in declaration order and some change the shared members, so a new or moved
 * test has to fit the state left before it.
 */
#include "core/rules/permission_modules.h"
#include "core/rules/staff_access.h"
#include "core/services/role_service.h"
#include "core/services/shop_service.h"
#include "data/connectivity_service.h"
#include "ground/failures.h"
#include "l10n/app_language.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/preferences.h"
#include "platform/secure/memory_secure_store.h"
#include "support/stand_in_session.h"
#include "support/test_support.h"

#include "dev_backend.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>


namespace {

// A lost connection, which lets a service fall back on what the device has kept. refused() below
// is an answer from the backend, and for most statuses tested here that must not lead to the
// fallback.
DevBackend::Fault dropped() { return StandInSession::dropped(); }
DevBackend::Fault refused(int status, const QString& code) { return StandInSession::refused(status, code, QStringLiteral("refused")); }

// The cast holds only after initTestCase has installed a MemorySecureStore as the shared store.
MemorySecureStore& secureStore() { return static_cast<MemorySecureStore&>(SecureStore::shared()); }

// Gives each known module an entry, also when it is off, so that comparing with a fetched map
// catches a module missing from either side.
PermissionMap allModules(bool on)
{
    PermissionMap map;
    for (const PermissionModule& m : kPermissionModules())
        map.insert(m.key, on);
    return map;
}

using AdminCall = std::function<QCoro::Task<>(const QString& adminId)>;

// Awaits the task and throws its string away, so that calls with an answer fit AdminCall. An
// exception still passes through co_await, which the refusal test relies on. The task is taken by
// value so that the coroutine owns it while suspended.
QCoro::Task<> dropAnswer(QCoro::Task<QString> task) { co_await std::move(task); }

}  // namespace

// Lets a call be a column in a test data table.
Q_DECLARE_METATYPE(AdminCall)

class TstMemberAccess : public QObject {
    Q_OBJECT

    QTemporaryDir prefsDir;
    // Owns the backend and the auth client. The two pointers below only borrow from it and are
    // dangling once cleanupTestCase resets it.
    std::unique_ptr<StandInSession> standIn;
    DevBackend* backend = nullptr;
    AuthClient* auth = nullptr;
    // User ids. admin owns the shop, cashier has a role and overrides of their own, idle is
    // deactivated, and outsider belongs to no shop until newMemberCreatesAShop.
    QString admin, cashier, idle, outsider;
    QString shopId;
    QString cashierRoleId;
    // Counted by the listener set in initTestCase and put back to 0 before each test.
    int roleChanges = 0;

    void signIn(const QString& userId)
    {
        standIn->signIn(userId);
    }

    // Brings the device to the state of never having asked about this user. Access and shop
    // membership are kept in separate places, so both have to be cleared.
    void forget(const QString& userId)
    {
        runTask(RoleService::clearCache(userId));
        ShopService::clearHasShopCache(userId);
    }

private slots:
    // ---- pure rules ----

    void fromAnswer_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QJsonObject>("expected");  // the access as toJson writes it
        // The access read from an empty answer: active staff with no permissions. The rows below
        // list only what differs from it.
        const QJsonObject base{{"role", "staff"}, {"is_active", true}, {"position_title", QJsonValue::Null}, {"permissions", QJsonObject{}},
                               {"display_name", QJsonValue::Null}, {"role_id", QJsonValue::Null}, {"role_name", QJsonValue::Null},
                               {"overrides", QJsonObject{}}};
        // Works on a copy of base, so one row's changes do not reach the next.
        const auto with = [&base](std::initializer_list<QPair<QString, QJsonValue>> changes) {
            QJsonObject o = base;
            for (const auto& c : changes)
                o.insert(c.first, c.second);
            return o;
        };
        QTest::newRow("empty answer") << QJsonObject{} << base;
        QTest::newRow("admin") << QJsonObject{{"role", "admin"}} << with({{"role", "admin"}});
        // The role is matched exactly, so a spelling that is not known gives the lesser standing.
        QTest::newRow("Admin in capitals is staff") << QJsonObject{{"role", "Admin"}} << base;
        QTest::newRow("is_active text FALSE") << QJsonObject{{"is_active", "FALSE"}} << with({{"is_active", false}});
        QTest::newRow("is_active false") << QJsonObject{{"is_active", false}} << with({{"is_active", false}});
        // Only false, or the text "false" whatever its case, deactivates a member. Other text
        // leaves them active.
        QTest::newRow("is_active other text") << QJsonObject{{"is_active", "no"}} << base;
        // Permissions lean the other way: only true or the text "true" in either case grants one,
        // so the number 1 turns sales off.
        QTest::newRow("permission values") << QJsonObject{{"permissions", QJsonObject{{"stock", "true"}, {"sales", 1}, {"reports", "TRUE"}, {"returns", true}}}}
                                           << with({{"permissions", QJsonObject{{"stock", true}, {"sales", false}, {"reports", true}, {"returns", true}}}});
        // null in place of the permissions map counts as an empty map, unlike a value of the wrong
        // kind, which is refused in the next test.
        QTest::newRow("overrides") << QJsonObject{{"overrides", QJsonObject{{"sales", false}}}, {"permissions", QJsonValue::Null}}
                                   << with({{"overrides", QJsonObject{{"sales", false}}}});
        // A name of blanks counts as no name, so the trimmed e-mail address is shown instead.
        QTest::newRow("e-mail when the name is empty") << QJsonObject{{"full_name", " "}, {"email", " mo@example.com "}}
                                                        << with({{"display_name", "mo@example.com"}});
        QTest::newRow("name before e-mail") << QJsonObject{{"full_name", " Mo Mo "}, {"email", "mo@example.com"}}
                                            << with({{"display_name", "Mo Mo"}});
        QTest::newRow("both empty") << QJsonObject{{"full_name", ""}, {"email", ""}} << base;
        QTest::newRow("titles trimmed, blanks none")
            << QJsonObject{{"role_name", "  "}, {"position_title", " Cashier "}, {"role_id", "r-1"}}
            << with({{"position_title", "Cashier"}, {"role_id", "r-1"}});
    }
    void fromAnswer()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QJsonObject, expected);
        const StaffAccess access = StaffAccess::fromAnswer(answer);
        QCOMPARE(access.toJson(), expected);
        // Writing and reading back must lose nothing, since an access is also handled as JSON.
        QCOMPARE(StaffAccess::fromJson(access.toJson()), access);
    }

    void fromAnswerRefusesWrongKinds_data()
    {
        // A field of the wrong kind makes the whole answer fail instead of being replaced by a
        // default. Missing and null fields are fine, as the rows of the test before show.
        QTest::addColumn<QJsonObject>("answer");
        QTest::newRow("number role") << QJsonObject{{"role", 1}};
        QTest::newRow("list permissions") << QJsonObject{{"permissions", QJsonArray{"stock"}}};
        QTest::newRow("number name") << QJsonObject{{"full_name", 7}};
        QTest::newRow("object role id") << QJsonObject{{"role_id", QJsonObject{}}};
    }
    void fromAnswerRefusesWrongKinds()
    {
        QFETCH(QJsonObject, answer);
        QVERIFY(failureOf([&] { StaffAccess::fromAnswer(answer); }));
    }

    void permissionTests()
    {
        // Pairs each module key with its test method, in the order of kPermissionModules. A new
        // module needs a line here at the same position, and the count below has to change with
        // it.
        const QList<QPair<QString, bool (StaffAccess::*)() const>> tests{
            {"dashboard", &StaffAccess::canViewDashboard},     {"stock", &StaffAccess::canViewStock},
            {"customers", &StaffAccess::canViewCustomers},     {"customerCredit", &StaffAccess::canViewCustomerCredit},
            {"sales", &StaffAccess::canViewSales},             {"reports", &StaffAccess::canViewReports},
            {"movementHistory", &StaffAccess::canViewMovementHistory}, {"supplierCredit", &StaffAccess::canViewSupplierCredit},
            {"expenses", &StaffAccess::canViewExpenses},       {"returns", &StaffAccess::canViewReturns},
            {"categories", &StaffAccess::canViewCategories},   {"restockList", &StaffAccess::canViewRestockList},
        };
        QStringList keys;
        for (const PermissionModule& m : kPermissionModules())
            keys << m.key;
        // Comes before the loop because keys.at(i) would be out of range if the module list were
        // shorter than this table.
        QCOMPARE(keys.size(), 12);
        for (int i = 0; i < tests.size(); ++i) {
            QCOMPARE(keys.at(i), tests.at(i).first);
            StaffAccess only;
            only.permissions.insert(tests.at(i).first, true);
            // With a single permission on, exactly one method may say yes. This catches a method
            // that reads another module's key.
            for (const auto& t : tests)
                QCOMPARE((only.*t.second)(), t.first == tests.at(i).first);
            // An entry that is present but false must count the same as a missing one.
            only.permissions.insert(tests.at(i).first, false);
            QVERIFY(!(only.*tests.at(i).second)());
        }
        // The methods look at the permissions map alone and not at the role. An admin therefore
        // needs a filled map, which accessOfAdmin expects from the fetch.
        StaffAccess admin;
        admin.role = QStringLiteral("admin");
        QVERIFY(!admin.canViewStock());
    }

    void resolveAndOverrides_data()
    {
        // Resolving lays the member's own entries over the role's. Going back, an override is a
        // known module whose resolved value differs from the role's, with a missing entry counted
        // as off.
        QTest::addColumn<PermissionMap>("own");
        QTest::addColumn<PermissionMap>("role");
        QTest::addColumn<PermissionMap>("resolved");
        QTest::addColumn<PermissionMap>("overrides");  // of the resolved map against the role
        QTest::newRow("member wins") << PermissionMap{{"sales", false}} << PermissionMap{{"sales", true}, {"stock", true}}
                                     << PermissionMap{{"sales", false}, {"stock", true}} << PermissionMap{{"sales", false}};
        QTest::newRow("member adds") << PermissionMap{{"stock", true}} << PermissionMap{} << PermissionMap{{"stock", true}}
                                     << PermissionMap{{"stock", true}};
        // Off and missing mean the same to the role, so there is no difference to record.
        QTest::newRow("off against a missing entry is no override")
            << PermissionMap{{"stock", false}} << PermissionMap{} << PermissionMap{{"stock", false}} << PermissionMap{};
        QTest::newRow("same as role") << PermissionMap{{"sales", true}} << PermissionMap{{"sales", true}} << PermissionMap{{"sales", true}}
                                      << PermissionMap{};
        // A key outside the module list survives resolving but is not written as an override.
        QTest::newRow("unknown keys are no overrides") << PermissionMap{{"x", true}} << PermissionMap{} << PermissionMap{{"x", true}}
                                                       << PermissionMap{};
    }
    void resolveAndOverrides()
    {
        QFETCH(PermissionMap, own);
        QFETCH(PermissionMap, role);
        QFETCH(PermissionMap, resolved);
        QFETCH(PermissionMap, overrides);
        QCOMPARE(resolvePermissions(own, role), resolved);
        QCOMPARE(permissionOverrides(resolved, role), overrides);
    }

    void labels()
    {
        QCOMPARE(permissionModuleLabel(QStringLiteral("customerCredit")).en, QStringLiteral("Credit - add / collect customer debt"));
        QCOMPARE(permissionModuleLabel(QStringLiteral("restockList")).my, QString::fromUtf8("ပစ္စည်းမှာယူစာရင်း"));
        appLanguageNotifier().set(AppLanguage::my);
        // text() follows the language set at the moment, while the en and my fields above can be
        // read under either one.
        QCOMPARE(permissionModuleLabel(QStringLiteral("dashboard")).text(), QString::fromUtf8("ပင်မစာမျက်နှာ"));
        // An unknown key is shown as itself, so a label is never blank for it.
        QCOMPARE(permissionModuleLabel(QStringLiteral("nope")).text(), QStringLiteral("nope"));
        appLanguageNotifier().set(AppLanguage::en);
        QCOMPARE(permissionModuleLabel(QStringLiteral("dashboard")).text(), QStringLiteral("Dashboard"));
    }

    // ---- against the stand-in ----

    void initTestCase()
    {
        // Qt Test runs this before all other tests, wherever it is declared. Fresh preferences and
        // a memory store come first, so the sign-ins below work with test storage only.
        useFreshPreferences(prefsDir);
        SecureStore::setShared(std::make_unique<MemorySecureStore>());
        standIn = std::make_unique<StandInSession>();
        backend = &standIn->backend();
        QVERIFY2(standIn->start(), qPrintable(backend->errorText()));
        auth = &standIn->auth();
        admin = backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass-1"));
        cashier = backend->createUser(QStringLiteral("cashier@example.com"), QStringLiteral("secret-pass-2"));
        idle = backend->createUser(QStringLiteral("idle@example.com"), QStringLiteral("secret-pass-3"));
        outsider = backend->createUser(QStringLiteral("new@example.com"), QStringLiteral("secret-pass-4"));
        shopId = backend->createShop(QStringLiteral("Corner Shop"), admin);
        // The listener captures this object, which is why cleanupTestCase removes it again.
        RoleService::setRoleChangeListener([this] { ++roleChanges; });

        // The staff join with the shop's invitation code.
        signIn(admin);
        const QString code = runTask(ShopService::getOrCreateInviteCode());
        // Asking again returns the same code until it is revoked, so a code that was already
        // handed out keeps working.
        QCOMPARE(runTask(ShopService::getOrCreateInviteCode()), code);
        for (const QString& member : {cashier, idle}) {
            signIn(member);
            // The code is accepted in lower case as well. Joining also stores the has-shop answer
            // at once, without a separate hasShop call.
            QCOMPARE(runTask(ShopService::joinShopWithInvite(code.toLower())), QStringLiteral("Corner Shop"));
            QVERIFY(Preferences::store().value(ShopService::kHasShopPrefix + member).toBool());
        }
        signIn(admin);
        cashierRoleId = runTask(ShopService::createRole(QStringLiteral("  Cashier "), {{"sales", true}, {"stock", true}}));
        runTask(ShopService::assignRole(cashier, cashierRoleId, true));
        // The wanted permissions are stock and reports, the role grants sales and stock. Only the
        // differences are stored: sales off and reports on. stock agrees with the role and is left
        // out.
        runTask(ShopService::setStaffPermissions(
            cashier, permissionOverrides({{"stock", true}, {"reports", true}}, {{"sales", true}, {"stock", true}}), QStringLiteral(" Till 1 ")));
        // Deactivating leaves the membership in place, which accessOfDeactivatedMember relies on.
        runTask(ShopService::setStaffActive(idle, false));
    }

    void init()
    {
        // Runs before each test and each data row. Faults, recorded requests and the connectivity
        // state outlive a single test, so without this a dropped call in one could change the
        // result of the next.
        backend->clearFaults();
        backend->clearRequests();
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();
        roleChanges = 0;
    }

    void cleanupTestCase()
    {
        // The listener goes first, so that nothing can call into this object while the session is
        // taken down.
        RoleService::setRoleChangeListener({});
        standIn.reset();
    }

    void accessOfAdmin()
    {
        signIn(admin);
        // Makes this the first fetch on the device, so there is no earlier access to compare with
        // and the listener must stay silent.
        forget(admin);
        const StaffAccess a = runTask(RoleService::fetchAccess());
        QVERIFY(a.isAdmin());
        QVERIFY(a.isActive);
        // The admin was given no role or permissions in initTestCase, yet each module must come
        // back switched on.
        QCOMPARE(a.permissions, allModules(true));
        // The user was created without a name, so the e-mail address stands in for it.
        QCOMPARE(a.displayName, std::optional<QString>(QStringLiteral("owner@example.com")));
        QCOMPARE(RoleService::notifier().value(), a);
        QVERIFY(RoleService::canSeeCostPrices());
        // Kept in the secure store only; the first fetch on a device rebuilds nothing.
        QVERIFY(secureStore().values().contains(RoleService::kCachePrefix + admin));
        QVERIFY(!Preferences::store().contains(RoleService::kCachePrefix + admin));
        QCOMPARE(roleChanges, 0);
    }

    void accessOfStaffWithRoleAndOverrides()
    {
        signIn(cashier);
        // The role grants sales and stock, and the overrides turn sales off and reports on. That
        // leaves stock and reports, while dashboard is off because neither mentions it.
        const StaffAccess a = runTask(RoleService::fetchAccess());
        QCOMPARE(a.role, QStringLiteral("staff"));
        QVERIFY(a.isActive);
        QCOMPARE(a.roleId, std::optional<QString>(cashierRoleId));
        QCOMPARE(a.roleName, std::optional<QString>(QStringLiteral("Cashier")));
        QCOMPARE(a.positionTitle, std::optional<QString>(QStringLiteral("Till 1")));
        QCOMPARE(a.overrides, (PermissionMap{{"sales", false}, {"reports", true}}));
        QVERIFY(a.canViewStock());
        QVERIFY(a.canViewReports());
        QVERIFY(!a.canViewSales());
        QVERIFY(!a.canViewDashboard());
        QVERIFY(!RoleService::canSeeCostPrices());

        signIn(admin);
        // Only members with an assigned role are counted, so the admin and idle do not appear.
        QCOMPARE(runTask(ShopService::staffRoleCounts()), (QMap<QString, int>{{cashierRoleId, 1}}));
        const Rows roles = runTask(ShopService::listRoles());
        QCOMPARE(roles.size(), 1);
        QCOMPARE(roles.first().value("name").toString(), QStringLiteral("Cashier"));
        const Rows joins = runTask(ShopService::getInviteJoins());
        QCOMPARE(joins.size(), 2);
        QCOMPARE(joins.first().value("user_id").toString(), idle);  // newest first
    }

    void accessOfDeactivatedMember()
    {
        signIn(idle);
        // The fetch succeeds for a deactivated member. Their state is told through isActive, not
        // through an exception.
        const StaffAccess a = runTask(RoleService::fetchAccess());
        QVERIFY(!a.isActive);
        QVERIFY(!a.isAdmin());
        QVERIFY(!a.canViewSales());
        QVERIFY(!RoleService::notifier().value().isActive);
        // Still a member of the shop, so the app can say that they are deactivated.
        QVERIFY(runTask(ShopService::hasShop()));
    }

    void staffCannotCallAdminFunctions_data()
    {
        // Each row holds a function and not a started task, because the call must be made after
        // the test has signed in as the member in question.
        QTest::addColumn<AdminCall>("call");
        QTest::newRow("create role") << AdminCall([](const QString&) { return dropAnswer(ShopService::createRole(QStringLiteral("Boss"), allModules(true))); });
        QTest::newRow("set role") << AdminCall([this](const QString&) { return ShopService::setStaffRole(cashier, QStringLiteral("admin")); });
        QTest::newRow("deactivate admin") << AdminCall([](const QString& adminId) { return ShopService::setStaffActive(adminId, false); });
        QTest::newRow("remove admin") << AdminCall([](const QString& adminId) { return ShopService::removeStaff(adminId); });
        QTest::newRow("own permissions") << AdminCall([this](const QString&) { return ShopService::setStaffPermissions(cashier, allModules(true), {}); });
        QTest::newRow("invite code") << AdminCall([](const QString&) { return dropAnswer(ShopService::getOrCreateInviteCode()); });
        QTest::newRow("revoke invite") << AdminCall([](const QString&) { return ShopService::revokeInviteCode(); });
        QTest::newRow("default role") << AdminCall([this](const QString&) { return ShopService::setDefaultRole(cashierRoleId); });
        QTest::newRow("delete role") << AdminCall([this](const QString&) { return ShopService::deleteRole(cashierRoleId); });
    }
    void staffCannotCallAdminFunctions()
    {
        QFETCH(AdminCall, call);
        // Being active must make no difference: the working cashier and the deactivated member are
        // refused alike.
        for (const QString& member : {cashier, idle}) {
            signIn(member);
            const auto failure = failureOf([&] { runTask(call(admin)); });
            QVERIFY(failure);
            // failureOf hands back an exception pointer, so it is thrown again to reach the type.
            // Status and code are both compared, so a call that failed for some other reason, such
            // as a lost connection, does not pass.
            try {
                std::rethrow_exception(failure);
            } catch (const BackendRefusal& r) {
                QCOMPARE(r.status(), 403);
                QCOMPARE(r.code(), QStringLiteral("42501"));
            } catch (...) {
                QFAIL("not a refusal");
            }
        }
        // A refusal must also leave nothing behind: after each row the cashier still has the same
        // role and is no admin.
        signIn(cashier);
        QVERIFY(!runTask(RoleService::fetchAccess()).isAdmin());
        QCOMPARE(runTask(RoleService::fetchAccess()).roleId, std::optional<QString>(cashierRoleId));
    }

    void offlineFetchUsesTheKeptAccess()
    {
        signIn(cashier);
        const StaffAccess online = runTask(RoleService::fetchAccess());
        // Empties the notifier, so that the match below can only come from the fetch filling it
        // again.
        RoleService::notifier().set(StaffAccess{});
        backend->injectFault(QStringLiteral("/rest/v1/rpc/get_my_access"), dropped());
        QCOMPARE(runTask(RoleService::fetchAccess()), online);
        QCOMPARE(RoleService::notifier().value(), online);

        // Never fetched on this device: the default access.
        forget(cashier);
        // With nothing kept, a lost connection still gives an answer and no exception. hasShop
        // differs here: it passes the failure on.
        QCOMPARE(runTask(RoleService::fetchAccess()), StaffAccess{});
    }

    void editedPreferencesDoNotMakeAnAdmin()
    {
        signIn(cashier);
        runTask(RoleService::fetchAccess());
        StaffAccess forged;
        forged.role = QStringLiteral("admin");
        forged.permissions = allModules(true);
        // Uses the same key as the secure store, so a fetch that looked in the preferences would
        // find this admin access.
        Preferences::store().setValue(RoleService::kCachePrefix + cashier,
                                      QString::fromUtf8(QJsonDocument(forged.toJson()).toJson(QJsonDocument::Compact)));
        // The connection has to be down, because otherwise the backend's answer would hide which
        // store was read.
        backend->injectFault(QStringLiteral("/rest/v1/rpc/get_my_access"), dropped());
        QVERIFY(!runTask(RoleService::fetchAccess()).isAdmin());
        // The preferences are shared with the tests that follow, so the made-up entry must not
        // stay.
        Preferences::store().remove(RoleService::kCachePrefix + cashier);
    }

    void refusedFetchCannotReadAccess_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("permission error") << 403 << QStringLiteral("42501");
        QTest::newRow("server fault") << 500 << QStringLiteral("XX000");
    }
    void refusedFetchCannotReadAccess()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        signIn(admin);
        // Leaves a good admin access in the notifier and the secure store, so the checks below
        // show that a refusal is not answered from either.
        runTask(RoleService::fetchAccess());
        backend->injectFault(QStringLiteral("/rest/v1/rpc/get_my_access"), refused(status, code));
        QVERIFY(failureOf([] { runTask(RoleService::fetchAccess()); }));
        // Besides throwing, the fetch must replace the published access with an inactive, empty
        // one. Otherwise screens that watch the notifier would go on showing admin content.
        QVERIFY(!RoleService::notifier().value().isActive);
        QVERIFY(!RoleService::notifier().value().isAdmin());
        QVERIFY(RoleService::notifier().value().permissions.isEmpty());
        // A busy backend is passing: the kept access stands.
        backend->injectFault(QStringLiteral("/rest/v1/rpc/get_my_access"), refused(503, QStringLiteral("PGRST000")));
        // Succeeding here also shows that the refusal before it left the kept copy in place.
        QVERIFY(runTask(RoleService::fetchAccess()).isAdmin());
    }

    void changedRoleRebuildsOnce()
    {
        signIn(cashier);
        // Keeps the staff access on the device as the one to compare with. Only a fetch that
        // differs from it calls the listener.
        runTask(RoleService::fetchAccess());
        QCOMPARE(roleChanges, 0);
        signIn(admin);
        runTask(ShopService::setStaffRole(cashier, QStringLiteral("admin")));
        signIn(cashier);
        QVERIFY(runTask(RoleService::fetchAccess()).isAdmin());
        QCOMPARE(roleChanges, 1);
        // The second fetch finds the admin access already kept, so the count stays at 1. Without
        // that, each later fetch would rebuild the app again.
        runTask(RoleService::fetchAccess());
        QCOMPARE(roleChanges, 1);
        signIn(admin);
        // Puts the role back because the cashier is shared with the tests below.
        runTask(ShopService::setStaffRole(cashier, QStringLiteral("staff")));
    }

    void clearCacheForgets()
    {
        signIn(cashier);
        runTask(RoleService::fetchAccess());
        runTask(RoleService::clearCache(cashier));
        // Both copies have to go: the published value falls back to the default, and the stored
        // one may not answer a later offline fetch.
        QCOMPARE(RoleService::notifier().value(), StaffAccess{});
        QVERIFY(!secureStore().values().contains(RoleService::kCachePrefix + cashier));
    }

    void hasShopOnlineAndOffline()
    {
        // Signed out: false, nothing stored.
        runTask(auth->signOut());
        // Being signed out is an ordinary answer, not a failure.
        QVERIFY(!runTask(ShopService::hasShop()));

        signIn(cashier);
        forget(cashier);
        QVERIFY(runTask(ShopService::hasShop()));
        QCOMPARE(Preferences::store().value(ShopService::kHasShopPrefix + cashier), QVariant(true));
        backend->injectFault(QStringLiteral("/rest/v1/profiles"), dropped());
        // The answer stored two lines above is used when the connection drops.
        QVERIFY(runTask(ShopService::hasShop()));

        // Never answered on this device: the network failure reaches the caller.
        forget(cashier);
        backend->injectFault(QStringLiteral("/rest/v1/profiles"), dropped());
        const auto failure = failureOf([] { runTask(ShopService::hasShop()); });
        QVERIFY(ConnectivityService::isNetworkError(failure));

        // Other failures are never answered from the cache.
        backend->clearFaults();
        // Stores a positive answer again. Without it, the failure below could come simply from
        // having nothing stored.
        QVERIFY(runTask(ShopService::hasShop()));
        backend->injectFault(QStringLiteral("/rest/v1/profiles"), refused(500, QStringLiteral("XX000")));
        QVERIFY(failureOf([] { runTask(ShopService::hasShop()); }));
    }

    // The standing is read at every sync: read again unchanged, it rewrites nothing. Each change
    // of the preferences is written through to their file on the UI thread soon after, and in a
    // big shop's first pull that write waited a second on a disk busy with the pull's own.
    void standingReadAgainWritesNothing()
    {
        signIn(cashier);
        // The first read may write to the preferences. Saving afterwards settles the file, so a
        // later change of its time can only come from the second read.
        QCOMPARE(runTask(ShopService::readStanding()).shopId, std::optional<QString>(shopId));
        QVERIFY(Preferences::save());
        const QString file = Preferences::store().fileName();
        const QDateTime written = QFileInfo(file).fileTime(QFileDevice::FileModificationTime);
        QVERIFY(written.isValid());
        // Lets the clock move on, so that a rewrite would give the file a visibly different time.
        QTest::qWait(30);
        QCOMPARE(runTask(ShopService::readStanding()).shopId, std::optional<QString>(shopId));
        QVERIFY(Preferences::save());
        // A new QFileInfo is made for each look because the class may cache what it has read about
        // a file.
        QCOMPARE(QFileInfo(file).fileTime(QFileDevice::FileModificationTime), written);
        QCOMPARE(Preferences::store().value(ShopService::kMemberShopPrefix + cashier).toString(), shopId);
        QVERIFY(Preferences::store().value(ShopService::kHasShopPrefix + cashier).toBool());
    }

    void newMemberCreatesAShop()
    {
        signIn(outsider);
        forget(outsider);
        QVERIFY(!runTask(ShopService::hasShop()));
        // A "no" is stored as well, as false. That is different from having no entry, which means
        // that the question was never answered.
        QCOMPARE(Preferences::store().value(ShopService::kHasShopPrefix + outsider), QVariant(false));
        QCOMPARE(ShopService::memberShop(outsider), std::nullopt);
        runTask(ShopService::createShop(QStringLiteral("Tea House"), QStringLiteral("09 555"), std::nullopt, BusinessType::bakery));
        QCOMPARE(Preferences::store().value(ShopService::kHasShopPrefix + outsider), QVariant(true));
        // The new shop is known as the member's at once: their offline writes may go under it.
        const std::optional<QString> made = ShopService::memberShop(outsider);
        QVERIFY(made && !made->isEmpty());
        // Clearing the has-shop answer also forgets which shop the member belongs to, so the next
        // check must be answered by the backend.
        ShopService::clearHasShopCache(outsider);
        QCOMPARE(ShopService::memberShop(outsider), std::nullopt);
        QVERIFY(runTask(ShopService::hasShop()));
        QVERIFY(runTask(RoleService::fetchAccess()).isAdmin());
        // A second shop is refused.
        QVERIFY(failureOf([] { runTask(ShopService::createShop(QStringLiteral("Again"), std::nullopt, std::nullopt, BusinessType::general)); }));
    }

    void revokedCodeAndRemovedMember()
    {
        signIn(admin);
        const QString code = runTask(ShopService::getOrCreateInviteCode());
        // Revoking ends the old code, and the next request makes a new one instead of bringing the
        // old one back.
        runTask(ShopService::revokeInviteCode());
        const QString fresh = runTask(ShopService::getOrCreateInviteCode());
        QVERIFY(fresh != code);
        // Removal, unlike deactivation, ends the membership, so hasShop turns false. This must
        // stay after the tests that expect idle to be a deactivated member and to be listed first
        // among the joins.
        runTask(ShopService::removeStaff(idle));
        signIn(idle);
        QVERIFY(!runTask(ShopService::hasShop()));
        QVERIFY(failureOf([&] { runTask(ShopService::joinShopWithInvite(code)); }));
        QCOMPARE(runTask(ShopService::joinShopWithInvite(fresh)), QStringLiteral("Corner Shop"));
        // Joining again starts afresh: idle was deactivated in initTestCase, but the new
        // membership is active.
        QVERIFY(runTask(RoleService::fetchAccess()).isActive);
    }
};

TOLVANE_TEST_MAIN(TstMemberAccess)
#include "tst_member_access.moc"
