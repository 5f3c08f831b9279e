// Staff administration: the member rules, the permissions save, the activity feed's paging and
// the staff, role and activity pages against the stand-in backend.

#include "core/rules/permission_modules.h"
#include "core/services/role_service.h"
#include "core/services/shop_service.h"
#include "core/theme/app_theme.h"
#include "data/connectivity_service.h"
#include "features/settings/member_permissions_sheet.h"
#include "features/settings/role_manager_page.h"
#include "features/settings/staff_activity_page.h"
#include "features/settings/staff_management_page.h"
#include "platform/backend/backend_client.h"
#include "platform/secure/memory_secure_store.h"
#include "shop/staff/permission_save.h"
#include "shop/staff/staff_activity_service.h"
#include "shop/staff/staff_members.h"
#include "support/page_driving.h"
#include "support/stand_in_session.h"
#include "support/test_support.h"
#include "support/page_shots.h"
#include "widgets/admin_page_frame.h"
#include "widgets/card_list_view.h"
#include "widgets/confirm_dialog.h"
#include "widgets/empty_state.h"
#include "widgets/modal_overlay.h"

#include "dev_backend.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>

#include <memory>

using namespace PageDriving;

namespace {

StaffAccess adminAccess()
{
    StaffAccess a;
    a.role = QStringLiteral("admin");
    return a;
}

// Fills in every module, with false for those not named, so that two maps can be compared whole:
// mapOf({"stock"}) holds twelve keys, one of them true. PermissionMap{{"stock", true}} would not
// equal it.
PermissionMap mapOf(std::initializer_list<const char*> on)
{
    PermissionMap map;
    for (const PermissionModule& m : kPermissionModules())
        map.insert(m.key, false);
    for (const char* key : on)
        map.insert(QString::fromLatin1(key), true);
    return map;
}

// Takes the first confirmation whose overlay is not closing. Callers ask again after each step
// instead of keeping the pointer, because an answered dialog goes away with its overlay.
ConfirmDialog* openQuestion(QWidget* window)
{
    for (ModalOverlay* overlay : window->findChildren<ModalOverlay*>()) {
        if (!overlay->isClosing())
            if (auto* dialog = overlay->findChild<ConfirmDialog*>())
                return dialog;
    }
    return nullptr;
}

// The same search for a sheet of a given type. Skipping closing overlays matters when a sheet is
// opened again soon after a save: the old one may still be in the tree.
template <typename Sheet>
Sheet* openSheet(QWidget* window)
{
    for (ModalOverlay* overlay : window->findChildren<ModalOverlay*>()) {
        if (!overlay->isClosing())
            if (auto* sheet = overlay->findChild<Sheet*>())
                return sheet;
    }
    return nullptr;
}

// Builds an entry with just what the merge needs: kind for the table order, time and id for the
// sort, and key for the exclusion.
StaffActivityEntry entry(StaffActivityKind kind, const QString& key, qint64 micros, QJsonValue id = {})
{
    StaffActivityEntry e;
    e.kind = kind;
    e.key = key;
    e.timeMicros = micros;
    e.id = id.isUndefined() ? QJsonValue(key) : id;
    return e;
}

// Keeps the order of the entries, so comparing the result checks the sorting as well as the
// content.
QStringList keysOf(const QList<StaffActivityEntry>& entries)
{
    QStringList keys;
    for (const StaffActivityEntry& e : entries)
        keys << e.key;
    return keys;
}

}  // namespace

// Lets filterAndSorts carry a StaffSort through a test column and QFETCH. The macro has to stand
// at global scope, which is why it comes after the unnamed namespace is closed.
Q_DECLARE_METATYPE(StaffSort)

class TstStaffAdmin : public QObject {
    Q_OBJECT

    QTemporaryDir prefsDir;
    // Owns the backend and the signed-in session for the whole run. The tests share its data, and
    // some count on rows that earlier ones inserted, so their order matters.
    std::unique_ptr<StandInSession> standIn;
    // Points into standIn and is valid as long as that lives.
    DevBackend* backend = nullptr;
    // User ids. cashier has a role and one personal exception, keeper has no full name, and idle
    // is suspended; the tests pick a member for that trait.
    QString admin, cashier, keeper, idle;
    QString shopId;
    // Role ids as text, while the rows carry them as numbers. Comparisons therefore go through
    // QString::number.
    QString cashierRole, keeperRole;
    QString itemId;

    // Asks the backend what a member may really do, with role and personal permissions already
    // combined. The question is answered for whoever is signed in, so it signs in as the member
    // and must sign the admin back in, or the calls after it would run with the member's rights.
    PermissionMap accessOf(const QString& userId)
    {
        standIn->signIn(userId);
        const QJsonValue answer = runTask(standIn->client().rpc(QStringLiteral("get_my_access"), {}));
        standIn->signIn(admin);
        PermissionMap map;
        // A key missing from the answer reads as false, so the result has all twelve modules and
        // can be compared with mapOf().
        const QJsonObject perms = answer.toObject().value(QStringLiteral("permissions")).toObject();
        for (const PermissionModule& m : kPermissionModules())
            map.insert(m.key, perms.value(m.key).toBool());
        return map;
    }

    // Reads the stored row itself, where the role and the personal exceptions are still apart;
    // accessOf() shows only their sum. Returns an empty object for an unknown id.
    QJsonObject profileOf(const QString& userId)
    {
        for (const QJsonValue v : backend->rows(QStringLiteral("profiles"), shopId))
            if (v.toObject().value(QStringLiteral("id")).toString() == userId)
                return v.toObject();
        return {};
    }

    // Relies on the backend changing the row when the id exists already, and leaving the other
    // fields alone: keeper gets only a date here and is later still shown by e-mail address.
    void setProfile(const QString& userId, const QJsonObject& patch)
    {
        QJsonObject row = patch;
        row.insert(QStringLiteral("id"), userId);
        backend->insertRows(shopId, QStringLiteral("profiles"), QJsonArray{row});
    }

    // Screenshots in both languages and themes, at phone and desktop width. make builds the page
    // (after the theme is in force), ready is awaited before the shot.
    void shoot(const QString& name, const std::function<QWidget*()>& make, const std::function<void(QWidget*)>& ready)
    {
        // Two themes, two languages and two sizes make eight pictures for each name, for example
        // role_sheet_en_dark_phone.
        for (const bool dark : {false, true}) {
            useTheme(dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault());
            for (const QString& lang : {QStringLiteral("en"), QStringLiteral("my")}) {
                setLanguage(lang);
                for (const QSize size : {QSize(420, 860), QSize(1366, 768)}) {
                    // A new page for each picture, built after theme and language are set, so
                    // nothing from the previous combination remains in it.
                    std::unique_ptr<QWidget> page(make());
                    page = shown(std::move(page), size);
                    ready(page.get());
                    // Leaves time for sheets and lists to come to rest after ready() has done its
                    // part.
                    QTest::qWait(400);
                    saveScreenshot(page.get(), QStringLiteral("%1_%2_%3_%4").arg(name, lang, dark ? "dark" : "light",
                                                                                 size.width() < 800 ? "phone" : "desktop"));
                }
            }
        }
        // Puts back what the other tests expect, since the loops end on Myanmar and the dark
        // theme.
        setLanguage(QStringLiteral("en"));
        useTheme(AppThemeSettings::lightDefault());
    }

private slots:
    // Builds the shop that all tests share. The order matters: the users come before the shop that
    // one of them owns, and the admin is signed in before the calls that create roles and change
    // members.
    void initTestCase()
    {
        // Preferences and the secure store are replaced before the session starts, so the run
        // neither reads nor changes what the machine has stored.
        useFreshPreferences(prefsDir);
        SecureStore::setShared(std::make_unique<MemorySecureStore>());
        useTheme(AppThemeSettings::lightDefault());
        standIn = std::make_unique<StandInSession>();
        backend = &standIn->backend();
        QVERIFY2(standIn->start(), qPrintable(backend->errorText()));
        admin = backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass-1"));
        cashier = backend->createUser(QStringLiteral("cashier@example.com"), QStringLiteral("secret-pass-2"));
        keeper = backend->createUser(QStringLiteral("keeper@example.com"), QStringLiteral("secret-pass-3"));
        idle = backend->createUser(QStringLiteral("idle@example.com"), QStringLiteral("secret-pass-4"));
        shopId = backend->createShop(QStringLiteral("Corner Shop"), admin);
        for (const QString& m : {cashier, keeper, idle})
            backend->addMember(shopId, m, QStringLiteral("staff"), true);
        // Joined one after another (the stand-in may stamp members made together alike).
        setProfile(admin, {{"full_name", "Aye Owner"}, {"created_at", "2026-01-01T08:00:00Z"}});
        setProfile(cashier, {{"full_name", "Cho Cashier"}, {"created_at", "2026-02-01T08:00:00Z"}});
        // No full name here, on purpose: the pages and the recorded names have to fall back to the
        // e-mail address for this member.
        setProfile(keeper, {{"created_at", "2026-03-01T08:00:00Z"}});
        setProfile(idle, {{"full_name", "Zaw Idle"}, {"created_at", "2026-04-01T08:00:00Z"}});
        standIn->signIn(admin);
        // The pages take their access from this notifier, separately from the backend session, so
        // both have to say admin.
        RoleService::notifier().set(adminAccess());
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();
        cashierRole = runTask(ShopService::createRole(QStringLiteral("Cashier"), mapOf({"dashboard", "stock"})));
        keeperRole = runTask(ShopService::createRole(QStringLiteral("Keeper"), mapOf({"sales", "reports"})));
        runTask(ShopService::assignRole(cashier, cashierRole, true));
        // The role gives dashboard and stock, and this exception takes stock away, which leaves
        // dashboard alone. Tests that change the cashier put exactly this state back at their end.
        runTask(ShopService::setStaffPermissions(cashier, {{"stock", false}}, QString()));
        runTask(ShopService::setStaffActive(idle, false));
        backend->insertRows(shopId, QStringLiteral("items"), QJsonArray{QJsonObject{{"name_mm", "Tea"}, {"purchase_price", 100}}});
        // The backend gives the item its id, so it is read back for the stock movements that refer
        // to it.
        itemId = backend->rows(QStringLiteral("items"), shopId).first().toObject().value(QStringLiteral("id")).toString();
        // Joins through the invitation code: one by a member still here, one by a member since removed.
        backend->insertRows(shopId, QStringLiteral("shop_invite_joins"),
                            QJsonArray{QJsonObject{{"user_id", cashier}, {"code", "K7QX2MPA"}, {"joined_at", "2026-12-01T04:30:00Z"}},
                                       QJsonObject{{"user_id", "6f1c2d3e-0000-4000-8000-000000000001"}, {"code", "K7QX2MPA"},
                                                   {"joined_at", "2026-12-03T06:15:00Z"}}});
    }

    // Drops faults that a test left behind and empties the request log, so each test counts from
    // zero. The access is set again because demotedAdminSeesNotice takes it away and might stop
    // half-way.
    void init()
    {
        backend->clearFaults();
        backend->clearRequests();
        RoleService::notifier().set(adminAccess());
        setLanguage(QStringLiteral("en"));
    }

    // ---- member rules ----

    void memberRules_data()
    {
        QTest::addColumn<QJsonObject>("member");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("granted");
        // In a role's map the text "true" counts as granted, but "True" does not. Dashboard and
        // stock therefore make 2, and sales stays off.
        const QJsonArray roles{QJsonObject{{"id", 7}, {"name", "Cashier"}, {"permissions", QJsonObject{{"dashboard", true}, {"stock", "true"}, {"sales", "True"}}}}};
        QTest::newRow("full name, role with exact texts") << QJsonObject{{"full_name", "Mo"}, {"email", "m@x"}, {"role_id", 7}} << "Mo" << true
                                                          << "Cashier" << 2;
        // The member's own map goes over the role's and accepts any case: dashboard comes from the
        // role, "FALSE" takes stock away and "TRUE" adds sales, which makes 2. The role id is text
        // here and still finds the role with the number 7.
        QTest::newRow("member's map in any case over the role")
            << QJsonObject{{"email", "m@x"}, {"role_id", "7"}, {"permissions", QJsonObject{{"stock", "FALSE"}, {"sales", "TRUE"}}}} << "m@x" << true
            << "Cashier" << 2;
        QTest::newRow("no name, no e-mail; is_active text FALSE") << QJsonObject{{"is_active", "FALSE"}} << "-" << false << "" << 0;
        // No role has the id 9, so the position title serves as the label and the one personal
        // permission counts alone. The empty full name gives way to the e-mail address.
        QTest::newRow("unknown role id falls back to title")
            << QJsonObject{{"full_name", ""}, {"email", "e@x"}, {"role_id", 9}, {"position_title", "Till"}, {"is_active", false},
                           {"permissions", QJsonObject{{"reports", true}}}}
            << "e@x" << false << "Till" << 1;
        // is_active is the text "no", which does not count as false: the member stays active. The
        // spaces around the name are kept as they are.
        QTest::newRow("full name not trimmed") << QJsonObject{{"full_name", " Mo "}, {"is_active", "no"}} << " Mo " << true << "" << 0;
    }
    void memberRules()
    {
        QFETCH(QJsonObject, member);
        QFETCH(QString, name);
        QFETCH(bool, active);
        QFETCH(QString, label);
        QFETCH(int, granted);
        const Rows roles{QJsonObject{{"id", 7}, {"name", "Cashier"}, {"permissions", QJsonObject{{"dashboard", true}, {"stock", "true"}, {"sales", "True"}}}}};
        QCOMPARE(StaffMembers::displayName(member), name);
        QCOMPARE(StaffMembers::isActive(member), active);
        QCOMPARE(StaffMembers::roleLabel(member, roles), label);
        // The count is taken after role and personal map are combined, so this line checks the
        // combining and the counting together.
        QCOMPARE(StaffMembers::grantedCount(StaffMembers::effectivePermissions(member, roles)), granted);
    }

    void filterAndSorts_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<StaffSort>("sort");
        QTest::addColumn<QStringList>("ids");
        // Sorted without regard to case, with the e-mail address where there is no name: aung@x,
        // Moe, Zaw, zz. By plain character codes, Moe and Zaw would come before aung@x.
        QTest::newRow("name") << "" << StaffSort::name << QStringList{"b", "c", "a", "d"};
        // A missing role sorts as empty text, before "admin".
        QTest::newRow("role, then name") << "" << StaffSort::role << QStringList{"d", "c", "b", "a"};
        // The members joined in the order a, b, c, d, so the newest comes first when the list is
        // turned round.
        QTest::newRow("joined, newest first") << "" << StaffSort::joined << QStringList{"d", "c", "b", "a"};
        // The query is trimmed and matches a by name and c by e-mail address. The result is then
        // sorted by name, so Moe (c) comes before Zaw (a).
        QTest::newRow("query trimmed, any case, name or e-mail") << "  ZAW " << StaffSort::name << QStringList{"c", "a"};
        QTest::newRow("nobody") << "nobody" << StaffSort::name << QStringList{};
    }
    void filterAndSorts()
    {
        QFETCH(QString, query);
        QFETCH(StaffSort, sort);
        QFETCH(QStringList, ids);
        const Rows members{QJsonObject{{"id", "a"}, {"full_name", "Zaw"}, {"role", "staff"}, {"created_at", "2026-01-01T00:00:00Z"}},
                           QJsonObject{{"id", "b"}, {"email", "aung@x"}, {"role", "staff"}, {"created_at", "2026-02-01T00:00:00Z"}},
                           QJsonObject{{"id", "c"}, {"full_name", "Moe"}, {"email", "zaw.moe@x"}, {"role", "admin"}, {"created_at", "2026-03-01T00:00:00Z"}},
                           QJsonObject{{"id", "d"}, {"full_name", "zz"}, {"created_at", "2026-04-01T00:00:00Z"}}};
        QStringList got;
        for (const Row& r : StaffMembers::filtered(members, query, sort))
            got << r.value(QStringLiteral("id")).toString();
        QCOMPARE(got, ids);
    }

    // ---- the permissions save ----

    void permissionSavePlan()
    {
        // A role allowing dashboard and stock; the member keeps dashboard and gets sales instead of stock.
        const PermissionSave withRole = PermissionSave::plan("u", mapOf({"dashboard", "sales"}), QStringLiteral("7"), mapOf({"dashboard", "stock"}), " Till ");
        // The plan has three steps: the whole choice as personal permissions, then the role, then
        // the personal permissions cut down to the differences. While the role changes, the full
        // personal map covers it, so none of its other rights shows through.
        QCOMPARE(withRole.calls().size(), 3);
        QCOMPARE(withRole.calls()[0].kind, PermissionSave::Call::Kind::permissions);
        QCOMPARE(withRole.calls()[0].permissions, mapOf({"dashboard", "sales"}));
        QCOMPARE(withRole.calls()[1].kind, PermissionSave::Call::Kind::roleAssignment);
        QCOMPARE(withRole.calls()[1].roleId, QStringLiteral("7"));
        // Only what differs from the role is left: the role has stock and the member does not, and
        // with sales it is the other way round. Dashboard is the same in both and drops out.
        QCOMPARE(withRole.calls()[2].permissions, (PermissionMap{{"stock", false}, {"sales", true}}));
        // Every switch as the role has it: no personal permissions at all.
        QCOMPARE(PermissionSave::plan("u", mapOf({"stock"}), QStringLiteral("7"), mapOf({"stock"}), {}).calls()[2].permissions, PermissionMap{});
        // No role: the twelve switches alone.
        const PermissionSave noRole = PermissionSave::plan("u", {{"sales", true}}, std::nullopt, {}, {});
        // Without a role there is nothing to cover or to compare with, so one call is enough. The
        // missing modules are filled in as false: {sales: true} goes out as all twelve switches.
        QCOMPARE(noRole.calls().size(), 1);
        QCOMPARE(noRole.calls()[0].permissions, mapOf({"sales"}));
    }

    // Each of the three calls fails in turn: the member never holds a right that is neither an
    // old one nor a chosen one, a retry sends only what is left, and the end stores the role and
    // only the switches that differ from it.
    void permissionSaveSurvivesEachFailure()
    {
        // The old and the new rights have nothing in common, so any mixture of the two would show
        // at once in the check below.
        const PermissionMap old = mapOf({"dashboard"});
        const PermissionMap chosen = mapOf({"sales", "customers"});
        for (int failing = 0; failing < 3; ++failing) {
            // Each round starts from the same state, since the round before ended with the new
            // role and permissions stored.
            runTask(ShopService::assignRole(cashier, cashierRole, true));
            runTask(ShopService::setStaffPermissions(cashier, {{"stock", false}}, QString()));
            QCOMPARE(accessOf(cashier), old);
            auto save = std::make_shared<PermissionSave>(PermissionSave::plan(cashier, chosen, keeperRole, mapOf({"sales", "reports"}), QStringLiteral("Till")));
            const QString perms = QStringLiteral("/rest/v1/rpc/set_staff_permissions");
            const QString assign = QStringLiteral("/rest/v1/rpc/set_staff_role_assignment");
            // The paths refused in turn until the failing call is reached: the first and the
            // third call share their function, so the third is reached through a refused second.
            const QStringList refusals = failing == 0 ? QStringList{perms} : failing == 1 ? QStringList{assign} : QStringList{assign, perms};
            // For the third call this takes two failed runs. The first run stores the permissions
            // and is refused at the role; the second goes on from there, assigns the role and is
            // refused at the last call.
            for (const QString& path : refusals) {
                backend->injectFault(path, StandInSession::refused(400, "P0001", "refused"));
                QVERIFY(failureOf([&] { runTask(save->run()); }));
                backend->clearFaults();
                // Compares the full map after every refusal. Before the first call has gone
                // through it must be the old one, afterwards already the chosen one.
                const PermissionMap now = accessOf(cashier);
                QVERIFY2(now == old || now == chosen, qPrintable(QJsonDocument(StaffAccess::permissionJson(now)).toJson(QJsonDocument::Compact)));
            }
            // The plan remembers how many calls went through, and that number is where the next
            // run takes up.
            QCOMPARE(save->doneCount(), failing);
            // Forgets the failed attempts, so that the count below holds the final run alone.
            backend->clearRequests();
            runTask(save->run());
            QVERIFY(save->isFinished());
            // The retry sent only the calls that were left.
            const int left = 3 - failing;
            // Both functions are added up because the first and the third call use the same one.
            // The expected sums are 3, 2 and 1 as the failure moves from the first call to the
            // third.
            QCOMPARE(backend->requestCount(QStringLiteral("/rest/v1/rpc/set_staff_permissions"))
                         + backend->requestCount(QStringLiteral("/rest/v1/rpc/set_staff_role_assignment")),
                     left);
            QCOMPARE(accessOf(cashier), chosen);
            const QJsonObject profile = profileOf(cashier);
            QCOMPARE(QString::number(profile.value(QStringLiteral("role_id")).toInteger()), keeperRole);
            // Sales comes from the new role and is not stored again. Customers is added to the
            // role and reports taken from it, so these two are the member's own entries.
            QCOMPARE(profile.value(QStringLiteral("permissions")).toObject(), (QJsonObject{{"customers", true}, {"reports", false}}));
            QCOMPARE(profile.value(QStringLiteral("position_title")).toString(), QStringLiteral("Till"));
        }
        // Gives the cashier back the role and the exception from initTestCase, which later tests
        // expect.
        runTask(ShopService::assignRole(cashier, cashierRole, true));
        runTask(ShopService::setStaffPermissions(cashier, {{"stock", false}}, QString()));
    }

    void defaultRoleOnAndOff()
    {
        runTask(ShopService::setDefaultRole(keeperRole));
        int defaults = 0;
        for (const Row& r : runTask(ShopService::listRoles()))
            defaults += r.value(QStringLiteral("is_default")).toBool() ? 1 : 0;
        // Counted over all roles, so a second role still marked as default would show here.
        QCOMPARE(defaults, 1);
        backend->clearRequests();
        runTask(ShopService::setDefaultRole(std::nullopt));
        // The null has to be in the request. A key that is missing reads as undefined in a
        // QJsonObject, which is not equal to null, so leaving it out would fail here. The log is
        // read before listRoles adds its own request.
        QCOMPARE(QJsonDocument::fromJson(backend->requests().last().body).object().value(QStringLiteral("p_role_id")), QJsonValue(QJsonValue::Null));
        for (const Row& r : runTask(ShopService::listRoles()))
            QVERIFY(!r.value(QStringLiteral("is_default")).toBool());
    }

    // The rows stay in the backend after this test: keeper's purchase is the oldest entry of the
    // feed in activityPagesByKey and activityFeed and is part of their totals.
    void recordedNamesOnInsert()
    {
        backend->insertRows(shopId, QStringLiteral("customers"), QJsonArray{QJsonObject{{"id", 501}, {"name", "Daw Hla"}}});
        backend->insertRows(shopId, QStringLiteral("stock_movements"),
                            QJsonArray{QJsonObject{{"item_id", itemId}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 1},
                                                   {"moved_at", "2026-01-01T00:00:00Z"}, {"created_by", cashier}},
                                       QJsonObject{{"item_id", itemId}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 1},
                                                   {"moved_at", "2026-01-01T00:00:00Z"}, {"created_by", keeper}}});
        backend->insertRows(shopId, QStringLiteral("credit_payments"),
                            QJsonArray{QJsonObject{{"customer_id", 501}, {"amount", 10}, {"kind", "PAY"}, {"paid_at", "2026-01-01T00:00:00Z"}}});
        // A set, because only the names matter here and not the order in which the backend returns
        // the rows.
        QSet<QString> names;
        for (const QJsonValue v : backend->rows(QStringLiteral("stock_movements"), shopId))
            names << v.toObject().value(QStringLiteral("created_by_name")).toString();
        // The profile's name, else the e-mail address (the app's own rule for naming a member).
        QCOMPARE(names, (QSet<QString>{"Cho Cashier", "keeper@example.com"}));
        // Only the customer's id was inserted with the payment, so the name found here was filled
        // in from the customer's row.
        QCOMPARE(backend->rows(QStringLiteral("credit_payments"), shopId).last().toObject().value(QStringLiteral("customer_name")).toString(),
                 QStringLiteral("Daw Hla"));
    }

    // ---- the activity feed ----

    void mergePages_data()
    {
        QTest::addColumn<QList<QList<StaffActivityEntry>>>("lists");
        QTest::addColumn<QStringList>("exclude");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("hasMore");
        using K = StaffActivityKind;
        // m:9 is the latest. Three entries share the time 100: the sale comes first because its
        // list does, then m:10 before m:2, since ids are compared as numbers; as text, "2" would
        // rank above "10". Time 0 goes last.
        QTest::newRow("time, then table order, then id, newest first")
            << QList<QList<StaffActivityEntry>>{{entry(K::sale, "s:1", 100)},
                                                {entry(K::stockMovement, "m:9", 200, 9), entry(K::stockMovement, "m:10", 100, 10),
                                                 entry(K::stockMovement, "m:2", 100, 2)},
                                                {}, {}, {}, {entry(K::expense, "e:1", 0)}}
            << QStringList{} << QStringList{"m:9", "s:1", "m:10", "m:2", "e:1"} << false;
        QTest::newRow("excluded keys dropped") << QList<QList<StaffActivityEntry>>{{entry(K::sale, "s:1", 100), entry(K::sale, "s:2", 90)}}
                                               << QStringList{"s:1"} << QStringList{"s:2"} << false;
        // Thirty entries make exactly one page, with falling times so that their order is fixed.
        QList<StaffActivityEntry> full;
        for (int i = 0; i < 30; ++i)
            full << entry(K::sale, QStringLiteral("s:%1").arg(i), 1000 - i);
        QTest::newRow("a full read may have more") << QList<QList<StaffActivityEntry>>{full} << QStringList{} << keysOf(full) << true;
        // 20 and 15 entries make 35, and neither list is full by itself. What is cut off is the
        // reason for hasMore here: the page keeps the 20 sales and the first 10 expenses, and five
        // remain.
        QList<StaffActivityEntry> some = full.mid(0, 20);
        QList<StaffActivityEntry> more;
        for (int i = 0; i < 15; ++i)
            more << entry(K::expense, QStringLiteral("e:%1").arg(i), 500 - i);
        QTest::newRow("more than 30 cut to 30") << QList<QList<StaffActivityEntry>>{some, {}, {}, {}, {}, more} << QStringList{}
                                                 << keysOf(some + more.mid(0, 10)) << true;
    }
    void mergePages()
    {
        QFETCH(QList<QList<StaffActivityEntry>>, lists);
        QFETCH(QStringList, exclude);
        QFETCH(QStringList, keys);
        QFETCH(bool, hasMore);
        // The exclusion works on keys and not on times, so an entry can be dropped without losing
        // others of the same moment.
        const StaffActivityResult r = StaffActivityService::mergePages(lists, QSet<QString>(exclude.begin(), exclude.end()));
        QCOMPARE(keysOf(r.entries), keys);
        QCOMPARE(r.hasMore, hasMore);
    }

    void entriesOfRows()
    {
        const QList<StaffActivityEntry> moves = StaffActivityService::entriesOf(
            StaffActivityKind::stockMovement,
            {QJsonObject{{"id", "m1"}, {"direction", "IN"}, {"reason", "ADJUSTMENT"}, {"qty", 1200}, {"note", " "}, {"is_reversed", "TRUE"},
                         {"moved_at", "2026-05-01T10:00:00.123456+00:00"}, {"items", QJsonObject{{"name_mm", "Tea"}}}},
             QJsonObject{{"id", "m2"}, {"qty", 3}, {"moved_at", "bad"}}});
        // The key joins the table's name and the row's id, which keeps rows of different tables
        // apart even when their ids are equal.
        QCOMPARE(moves[0].key, QStringLiteral("stock_movements:m1"));
        QCOMPARE(moves[0].title, std::optional<QString>(QStringLiteral("Tea")));
        // The note is a single space and leaves no trace in the line, not even a separator. The
        // quantity gets its thousands comma.
        QCOMPARE(moves[0].detail->en, QStringLiteral("Adjustment • In 1,200"));
        QCOMPARE(moves[0].detail->my, QStringLiteral("ချိန်ညှိမှု • အဝင် 1,200"));
        // The flag came as the text "TRUE" and counts like a real true.
        QVERIFY(moves[0].reversed);
        // The remainder by a million is the part below one second. It has to keep all six digits,
        // as entries are ordered and paged by this time; milliseconds alone would give 123000.
        QCOMPARE(moves[0].timeMicros % 1000000, 123456);
        QCOMPARE(moves[1].detail->en, QStringLiteral("3"));
        // A time that cannot be read becomes 0, which sorts the entry to the end of the feed
        // instead of dropping it.
        QCOMPARE(moves[1].timeMicros, 0);
        const auto sale = StaffActivityService::entriesOf(StaffActivityKind::sale, {QJsonObject{{"id", "r"}, {"receipt_no", " "}, {"total", "1,500"}}});
        // A receipt number of blanks counts as no title, so the page can put its own label there.
        // The total is read from text, comma included.
        QVERIFY(!sale[0].title);
        QCOMPARE(sale[0].amount, 1500.0);
    }

    // No internal codes reach the cards: a return's stock row loses its "Return of <id>", codes
    // become words, and a debt added is not called a payment.
    void activityInWords_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");
        const QString id = QStringLiteral("8b929a18-0c2e-4e55-9d7a-4f2f0a6b1c11");
        // The note holds nothing but the reference to the return, so nothing of it is shown.
        QTest::newRow("return's stock row")
            << int(StaffActivityKind::stockMovement)
            << QJsonObject{{"id", "m"}, {"direction", "IN"}, {"reason", "RETURN"}, {"qty", 2}, {"note", "Return of " + id},
                           {"items", QJsonObject{{"name_mm", "Tea"}}}}
            << "Tea" << "Stock • Return • In 2";
        // Here only the reference and its separator go, and what the person wrote after them
        // stays.
        QTest::newRow("return's stock row with a note")
            << int(StaffActivityKind::stockMovement)
            << QJsonObject{{"id", "m"}, {"direction", "IN"}, {"reason", "RETURN"}, {"qty", 1}, {"note", "Return of 42 · torn bag"},
                           {"items", QJsonObject{{"name_mm", "Tea"}}}}
            << "Tea" << "Stock • Return • In 1 • torn bag";
        // A return has no title of its own, so the kind's label takes its place.
        QTest::newRow("sale return") << int(StaffActivityKind::saleReturn)
                                     << QJsonObject{{"id", "r"}, {"qty", 2}, {"refund_amount", 13400}} << "Return" << "Return • Qty 2";
        // ADD changes the label itself and is not repeated behind it, so the line has no second
        // part.
        QTest::newRow("debt added") << int(StaffActivityKind::customerCreditPayment)
                                    << QJsonObject{{"id", "c"}, {"kind", "ADD"}, {"customer_name", "Ma Mya"}, {"amount", 500}}
                                    << "Ma Mya" << "Customer debt added";
        // The code is matched in any case: "pay" is the ordinary payment and leaves only the note
        // to show.
        QTest::newRow("payment") << int(StaffActivityKind::customerCreditPayment)
                                 << QJsonObject{{"id", "c"}, {"kind", "pay"}, {"customer_name", "Ma Mya"}, {"note", "cash"}}
                                 << "Ma Mya" << "Customer payment • cash";
        QTest::newRow("supplier debt added") << int(StaffActivityKind::supplierCreditPayment)
                                             << QJsonObject{{"id", "s"}, {"kind", "ADD"}} << "Supplier debt added"
                                             << "Supplier debt added";
        // A code without a known word is shown as it is, so the card does not hide that something
        // unusual was recorded.
        QTest::newRow("unknown kind stands") << int(StaffActivityKind::supplierCreditPayment)
                                             << QJsonObject{{"id", "s"}, {"kind", "FIX"}} << "Supplier payment"
                                             << "Supplier payment • FIX";
    }
    void activityInWords()
    {
        QFETCH(int, kind);
        QFETCH(QJsonObject, row);
        QFETCH(QString, title);
        QFETCH(QString, line);
        // value(0) gives a default entry when the list is empty, so a row that was dropped fails
        // in the comparisons below and does not crash the run.
        const StaffActivityEntry e = StaffActivityService::entriesOf(StaffActivityKind(kind), {row}).value(0);
        const QString label = StaffActivityPage::entryLabel(e);
        QCOMPARE(e.title.value_or(label), title);
        // Joins label and detail the way the expected lines are written. Without a detail there
        // must be no trailing separator.
        QCOMPARE(e.detail ? label + QStringLiteral(" • ") + e.detail->en : label, line);
        QVERIFY(!(e.detail ? e.detail->en : QString()).contains(QStringLiteral("8b929a18")));
    }

    // 45 stock-take lines at one time and 20 receipts around it: three pages, every entry once.
    void activityPagesByKey()
    {
        const QString at = QStringLiteral("2026-06-01T09:00:00.500000Z");
        QJsonArray moves;
        // 45 equal times are more than one page of 30 holds. A next page asked for by time alone
        // would skip the other 15 or repeat the first ones, so the id has to settle the order
        // within one moment.
        for (int i = 0; i < 45; ++i)
            moves.append(QJsonObject{{"item_id", itemId}, {"direction", "OUT"}, {"reason", "ADJUSTMENT"}, {"qty", 1}, {"note", "Stock take"},
                                     {"moved_at", at}, {"created_by", keeper}});
        // A sale's lines never show.
        moves.append(QJsonObject{{"item_id", itemId}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 1}, {"moved_at", at}, {"created_by", keeper}});
        backend->insertRows(shopId, QStringLiteral("stock_movements"), moves);
        QJsonArray receipts;
        for (int i = 0; i < 20; ++i) {
            // Nine after the stock take, one at its very time, ten before it.
            const QString t = i < 9 ? QStringLiteral("2026-06-01T10:%1:00Z").arg(i, 2, 10, QLatin1Char('0'))
                                    : (i == 9 ? at : QStringLiteral("2026-06-01T08:%1:00Z").arg(i, 2, 10, QLatin1Char('0')));
            receipts.append(QJsonObject{{"receipt_no", QStringLiteral("R-%1").arg(i)}, {"total", 100}, {"created_at", t}, {"created_by", keeper}});
        }
        backend->insertRows(shopId, QStringLiteral("sales_receipts"), receipts);

        StaffActivityService service;
        QList<StaffActivityEntry> shown;
        QList<int> sizes;
        StaffActivityResult page = runTask(service.load(keeper));
        sizes << page.entries.size();
        shown += page.entries;
        // An empty page ends the loop as well, because there is then no last entry to go on from
        // that would lead any further.
        while (page.hasMore && !page.entries.isEmpty()) {
            QSet<QString> keys;
            for (const auto& e : shown)
                keys << e.key;
            // The last shown entry says where to go on, and the keys of all shown entries keep
            // repeats out.
            page = runTask(service.load(keeper, shown.last(), keys));
            sizes << page.entries.size();
            shown += page.entries;
            // Stops a feed that keeps promising more. Three pages are expected, so six would
            // already be wrong.
            QVERIFY(sizes.size() < 6);
        }
        // The 65 above and the older purchase of recordedNamesOnInsert.
        QCOMPARE(sizes, (QList<int>{30, 30, 6}));
        QSet<QString> unique;
        for (const auto& e : shown)
            unique << e.key;
        QCOMPARE(unique.size(), 66);
        // Checks each neighbouring pair, also across the page boundaries, where a mistake in the
        // paging would show first.
        for (int i = 1; i < shown.size(); ++i)
            QVERIFY(StaffActivityService::before(shown[i - 1], shown[i]));
    }

    // ---- the pages ----
    // The feed: a reversed entry greyed in its place; a next page that fails is asked for once,
    // then "Retry" reads it again, and the feed runs to its end with every entry once.
    void activityFeed()
    {
        // One day later than the other rows, so the reversed entry has to stand at the very top.
        // It brings the keeper's total to 67.
        backend->insertRows(shopId, QStringLiteral("stock_movements"),
                            QJsonArray{QJsonObject{{"item_id", itemId}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 5},
                                                   {"line_total", 500}, {"is_reversed", true}, {"moved_at", "2026-06-02T09:00:00Z"},
                                                   {"created_by", keeper}}});
        auto page = shown(std::make_unique<StaffActivityPage>(keeper, QStringLiteral("keeper@example.com")), QSize(420, 860));
        QSignalSpy loaded(page.get(), &StaffActivityPage::loadFinished);
        QSignalSpy more(page.get(), &StaffActivityPage::moreFinished);
        // wait() only notices a signal that comes while it waits. The spies are therefore set up
        // first, and each wait directly follows the step that causes the signal.
        QVERIFY(loaded.wait(5000));
        QCOMPARE(page->entries().size(), 30);
        QVERIFY(page->entries().first().reversed);
        QCOMPARE(page->titleLabel()->text(), QStringLiteral("keeper@example.com's Activity"));
        QTest::qWait(200);
        QCOMPARE(more.size(), 0);  // the last row does not show yet

        backend->clearRequests();
        // Only one of the tables fails, but the page is merged from all of them, so the whole next
        // page has to fail and not appear with gaps.
        backend->injectFault(QStringLiteral("/rest/v1/sales_receipts"), StandInSession::refused(500, "XX000", "down"));
        page->listView()->scrollToBottom();
        QVERIFY(more.wait(5000));
        QVERIFY(page->showsRetry());
        // The end of the list stays in view all this time. The count of one shows that this alone
        // does not send the failed request again and again.
        QTest::qWait(500);
        QCOMPARE(backend->requestCount(QStringLiteral("/rest/v1/sales_receipts")), 1);
        QCOMPARE(page->entries().size(), 30);
        QVERIFY(barText(page.get()).startsWith(QStringLiteral("Load error: ")));

        // The fault is not cleared first: the test relies on it being spent by the one request it
        // refused.
        page->retryNextPage();
        QVERIFY(more.wait(5000));
        QCOMPARE(page->entries().size(), 60);
        // At most five more rounds, so a feed that does not end fails at the check below instead
        // of hanging. Seven entries are left after the first 60.
        for (int i = 0; i < 5 && page->hasMore(); ++i) {
            page->listView()->scrollToBottom();
            more.wait(3000);
        }
        QVERIFY(!page->hasMore());
        QSet<QString> keys;
        for (const auto& e : page->entries())
            keys << e.key;
        // Comparing the number of keys and the number of entries with the same 67 rules out both
        // lost and repeated entries.
        QCOMPARE(keys.size(), 67);
        QCOMPARE(page->entries().size(), 67);
    }


    void staffPageShowsMembers()
    {
        auto page = shown(std::make_unique<StaffManagementPage>(admin), QSize(420, 860));
        QSignalSpy loaded(page.get(), &StaffManagementPage::loadFinished);
        QVERIFY(loaded.wait(5000));
        // The owner is listed among the members, together with cashier, keeper and idle.
        QCOMPARE(page->members().size(), 4);
        // keeper has no full name: shown by e-mail, with no second e-mail line.
        QWidget* keeperCard = page->cardOf(keeper);
        QVERIFY(keeperCard);
        QCOMPARE(keeperCard->findChild<QLabel*>(QStringLiteral("memberName"))->text(), QStringLiteral("keeper@example.com"));
        QVERIFY(!keeperCard->findChild<QLabel*>(QStringLiteral("memberEmail")));
        // The suspended member, and one's own card.
        QVERIFY(page->cardOf(idle)->findChild<QLabel*>(QStringLiteral("suspendedBadge")));
        QWidget* own = page->cardOf(admin);
        QVERIFY(own->findChild<QLabel*>(QStringLiteral("youBadge")));
        QVERIFY(!own->findChild<QToolButton*>(QStringLiteral("removeStaff")));
        // On one's own card the switch is there but disabled, while the buttons for removing and
        // for permissions are missing altogether. An admin cannot suspend or remove themselves
        // from this page.
        QVERIFY(!own->findChild<QToolButton*>(QStringLiteral("toggleActive"))->isEnabled());
        QVERIFY(!own->findChild<QToolButton*>(QStringLiteral("editPermissions")));
        QVERIFY(!own->findChild<QLabel*>(QStringLiteral("grantedCount")));
        QCOMPARE(page->cardOf(cashier)->findChild<QLabel*>(QStringLiteral("memberName"))->text(), QStringLiteral("Cho Cashier · Cashier"));
        // The cashier's role allows two modules, but the personal exception takes stock away, so 1
        // is counted. The card shows the combined rights, not the role's.
        QCOMPARE(page->cardOf(cashier)->findChild<QLabel*>(QStringLiteral("grantedCount"))->text(), QStringLiteral("1 module(s) granted"));
        // The joins, newest first: a member who left shows the code used.
        QSignalSpy joined(page.get(), &StaffManagementPage::joinsFinished);
        QSignalSpy invited(page.get(), &StaffManagementPage::inviteFinished);
        // Joins and invitation code have signals of their own, apart from the member list, and may
        // have arrived already. Waiting then would time out, hence the test for each first.
        if (page->joins().isEmpty())
            QVERIFY(joined.wait(5000));
        if (!page->inviteCode())
            QVERIFY(invited.wait(5000));
        QTest::mouseClick(page->joinsToggle(), Qt::LeftButton);
        QTest::qWait(50);  // new rows of a shown layout show on the next turn of the loop
        // Only visible labels are collected: the rows may exist while the section is folded, and
        // what counts is what the click has opened.
        QStringList joinNames;
        for (QLabel* l : page->findChildren<QLabel*>(QStringLiteral("joinName")))
            if (l->isVisible())
                joinNames << l->text();
        // The join of December 3 belongs to a user who is no longer a member, so the code stands
        // in for the name. The cashier's of December 1 follows.
        QCOMPARE(joinNames, (QStringList{"K7QX2MPA", "Cho Cashier"}));
        // Sorting by role puts the admin first; a search that matches nobody shows the empty state.
        page->setSort(StaffSort::role);
        // "admin" sorts before "staff". By joining date the same member comes last, since the
        // newest are first and the owner joined in January.
        QCOMPARE(page->filteredProfiles().first().value(QStringLiteral("id")).toString(), admin);
        page->setSort(StaffSort::joined);
        QCOMPARE(page->filteredProfiles().last().value(QStringLiteral("id")).toString(), admin);
        typeInto(page->searchField(), QStringLiteral("nobody"));
        QVERIFY(page->emptyState()->isVisible());
        page->searchField()->clear();
    }

    void suspendReactivateRemove()
    {
        // A member just for this test, removed again at its end, so the shared members keep their
        // state.
        const QString temp = backend->createUser(QStringLiteral("temp@example.com"), QStringLiteral("secret-pass-5"));
        backend->addMember(shopId, temp, QStringLiteral("staff"), true);
        auto page = shown(std::make_unique<StaffManagementPage>(admin), QSize(420, 860));
        QSignalSpy loaded(page.get(), &StaffManagementPage::loadFinished);
        QVERIFY(loaded.wait(5000));
        // Looks the question up again for the click, so each call deals with the dialog that is
        // open at that moment.
        const auto answer = [&](bool yes) {
            QTRY_VERIFY(openQuestion(page->window()));
            QTest::mouseClick(yes ? openQuestion(page->window())->confirmButton() : openQuestion(page->window())->cancelButton(), Qt::LeftButton);
        };
        // Reads the page's list afresh on each call, because an action changes it. When the member
        // is gone it returns an empty row, which the last check relies on.
        const auto member = [&] {
            for (const Row& r : page->members())
                if (r.value(QStringLiteral("id")).toString() == temp)
                    return r;
            return Row{};
        };
        // One spy for all actions: its count keeps growing, so the checks below wait for 1, 2 and
        // 3.
        QSignalSpy done(page.get(), &StaffManagementPage::actionFinished);
        // Cancel changes nothing.
        QTest::mouseClick(page->cardOf(temp)->findChild<QToolButton*>(QStringLiteral("toggleActive")), Qt::LeftButton);
        answer(false);
        // A pause before checking that nothing was sent, since a request would not show at once.
        QTest::qWait(300);
        QVERIFY(StaffMembers::isActive(member()));
        QCOMPARE(backend->requestCount(QStringLiteral("/rest/v1/rpc/set_staff_active")), 0);

        QTest::mouseClick(page->cardOf(temp)->findChild<QToolButton*>(QStringLiteral("toggleActive")), Qt::LeftButton);
        answer(true);
        QTRY_COMPARE(done.size(), 1);
        QVERIFY(!StaffMembers::isActive(member()));
        QVERIFY(page->cardOf(temp)->findChild<QLabel*>(QStringLiteral("suspendedBadge")));
        // The card is fetched by id for every click and not kept, as an action may have rebuilt
        // the cards.
        QTest::mouseClick(page->cardOf(temp)->findChild<QToolButton*>(QStringLiteral("toggleActive")), Qt::LeftButton);
        answer(true);
        QTRY_COMPARE(done.size(), 2);
        QVERIFY(StaffMembers::isActive(member()));
        QTest::mouseClick(page->cardOf(temp)->findChild<QToolButton*>(QStringLiteral("removeStaff")), Qt::LeftButton);
        answer(true);
        QTRY_COMPARE(done.size(), 3);
        QVERIFY(member().isEmpty());
        // The member has no full name, so the message names them by e-mail address too.
        QCOMPARE(barText(page.get()), QStringLiteral("temp@example.com removed"));
    }

    void inviteRegenerate()
    {
        auto page = shown(std::make_unique<StaffManagementPage>(admin), QSize(420, 860));
        QSignalSpy invited(page.get(), &StaffManagementPage::inviteFinished);
        QVERIFY(invited.wait(5000));
        // The code may be missing, so it is read only after the invitation has arrived. The copy
        // is needed for the comparison with the new code.
        const QString old = *page->inviteCode();
        QCOMPARE(page->codeLabel()->text(), old);
        page->shareInvite();
        // Sharing puts a whole link on the clipboard, so the test looks for the link with the code
        // inside a longer text.
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("tolvane://join?code=") + old));

        QSignalSpy done(page.get(), &StaffManagementPage::actionFinished);
        QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("regenerateInvite")), Qt::LeftButton);
        QTRY_COMPARE(done.size(), 1);
        const QString fresh = *page->inviteCode();
        QVERIFY(fresh != old);
        // The old code no longer admits anyone.
        const QString late = backend->createUser(QStringLiteral("late@example.com"), QStringLiteral("secret-pass-6"));
        // The backend judges a join by who is signed in, so the newcomer has to be. The admin must
        // be back before the page is used again.
        standIn->signIn(late);
        QVERIFY(failureOf([&] { runTask(ShopService::joinShopWithInvite(old)); }));
        standIn->signIn(admin);

        // The revocation goes through but the new code cannot be read: the dead code is gone.
        backend->injectFault(QStringLiteral("/rest/v1/rpc/get_or_create_shop_invite"), StandInSession::refused(500, "XX000", "no code"));
        QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("regenerateInvite")), Qt::LeftButton);
        QTRY_COMPARE(done.size(), 2);
        // The page may not go back to the code it showed before: that one is already revoked, and
        // passing it on would send people a code that fails.
        QVERIFY(!page->inviteCode());
        QCOMPARE(page->codeLabel()->text(), QStringLiteral("-"));
        QVERIFY(barText(page.get()).startsWith(QStringLiteral("Invite code error: ")));
        // Emptied first, because the link shared above is still there. After both calls it has to
        // be empty still: without a code there is nothing to copy.
        QGuiApplication::clipboard()->clear();
        page->copyInvite();
        page->shareInvite();
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    }

    // The sheet on a member of a role with dashboard and stock, stock turned off for them.
    void permissionsSheetSaves()
    {
        auto page = shown(std::make_unique<StaffManagementPage>(admin), QSize(420, 860));
        QSignalSpy loaded(page.get(), &StaffManagementPage::loadFinished);
        QVERIFY(loaded.wait(5000));
        QTest::mouseClick(page->cardOf(cashier)->findChild<QToolButton*>(QStringLiteral("editPermissions")), Qt::LeftButton);
        MemberPermissionsSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = openSheet<MemberPermissionsSheet>(page->window())));
        // The switches show the combined rights: dashboard from the role, and stock off through
        // the member's own exception.
        QVERIFY(sheet->moduleSwitch("dashboard")->isChecked());
        QVERIFY(!sheet->moduleSwitch("stock")->isChecked());
        QCOMPARE(sheet->roleBox()->currentText(), QStringLiteral("Cashier"));
        QVERIFY(!sheet->roleNote()->isHidden());
        // Leaves the requests that loaded the page out of the log, so that only those of the save
        // are looked at.
        backend->clearRequests();
        QSignalSpy done(page.get(), &StaffManagementPage::actionFinished);
        typeInto(sheet->titleField(), QStringLiteral("  "));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(done.size(), 1);
        // Unchanged: the role's map with stock off alone, and a blank title as none.
        const auto reqs = backend->requests();
        QStringList calls;
        QJsonObject last;
        // Other requests, such as a reload after the save, are passed over by their path. last
        // ends up with the body of the final call, which carries the exceptions and the title.
        for (const auto& r : reqs) {
            if (r.path.startsWith(QStringLiteral("/rest/v1/rpc/set_staff"))) {
                calls << r.path.section(QLatin1Char('/'), -1);
                last = QJsonDocument::fromJson(r.body).object();
            }
        }
        // All three calls go out in their fixed order although no switch was changed: the save
        // does not compare with the old state.
        QCOMPARE(calls, (QStringList{"set_staff_permissions", "set_staff_role_assignment", "set_staff_permissions"}));
        QCOMPARE(last.value(QStringLiteral("p_permissions")).toObject(), (QJsonObject{{"stock", false}}));
        QCOMPARE(last.value(QStringLiteral("p_position_title")), QJsonValue(QJsonValue::Null));
        QCOMPARE(accessOf(cashier), mapOf({"dashboard"}));

        // Another role puts every switch to its own; the role assignment failing leaves a retry on
        // the card that sends only what was left.
        QTest::mouseClick(page->cardOf(cashier)->findChild<QToolButton*>(QStringLiteral("editPermissions")), Qt::LeftButton);
        // The first sheet may still be closing here. openSheet passes over it, so the new one is
        // found.
        QTRY_VERIFY((sheet = openSheet<MemberPermissionsSheet>(page->window())));
        // Setting the index from code does not emit activated(), which QComboBox keeps for a
        // choice by the user, so the test emits it itself. Index 2 is the Keeper role, as the
        // switches show: sales on, dashboard off.
        sheet->roleBox()->setCurrentIndex(2);
        emit sheet->roleBox()->activated(2);
        QVERIFY(sheet->moduleSwitch("sales")->isChecked());
        QVERIFY(!sheet->moduleSwitch("dashboard")->isChecked());
        sheet->moduleSwitch("customers")->setChecked(true);
        backend->injectFault(QStringLiteral("/rest/v1/rpc/set_staff_role_assignment"), StandInSession::refused(400, "P0001", "busy"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(done.size(), 2);
        QCOMPARE(barText(page.get()), QStringLiteral("Permission update error: busy"));
        QVERIFY(page->hasUnsentPermissions(cashier));
        // The first call had already stored the whole choice as personal permissions, so the
        // member has the right access although the old role is still assigned.
        QCOMPARE(accessOf(cashier), mapOf({"sales", "reports", "customers"}));
        backend->clearRequests();
        QTest::mouseClick(page->cardOf(cashier)->findChild<QToolButton*>(QStringLiteral("retryPermissions")), Qt::LeftButton);
        QTRY_COMPARE(done.size(), 3);
        // Two of the three calls were left: the role and the shortened permissions. A retry from
        // the beginning would send the permissions twice.
        QCOMPARE(backend->requestCount(QStringLiteral("/rest/v1/rpc/set_staff_role_assignment")), 1);
        QCOMPARE(backend->requestCount(QStringLiteral("/rest/v1/rpc/set_staff_permissions")), 1);
        QVERIFY(!page->hasUnsentPermissions(cashier));
        // Sales and reports come from the Keeper role. Only customers was added, and so it is all
        // that is stored for the member.
        QCOMPARE(profileOf(cashier).value(QStringLiteral("permissions")).toObject(), (QJsonObject{{"customers", true}}));
        // Puts the cashier back to the Cashier role without stock.
        runTask(ShopService::assignRole(cashier, cashierRole, true));
        runTask(ShopService::setStaffPermissions(cashier, {{"stock", false}}, QString()));
    }

    void rolesPage()
    {
        auto page = shown(std::make_unique<RoleManagerPage>(), QSize(420, 860));
        QSignalSpy loaded(page.get(), &RoleManagerPage::loadFinished);
        QVERIFY(loaded.wait(5000));
        std::optional<RoleManagerPage::Edit> next;
        // Takes the place of the edit sheet and answers at once with whatever next holds, so a
        // test step sets next and then calls edit().
        page->setEditAsker([&next](QWidget*, std::optional<Row>) -> QCoro::Task<std::optional<RoleManagerPage::Edit>> { co_return next; });
        QSignalSpy done(page.get(), &RoleManagerPage::actionFinished);
        next = RoleManagerPage::Edit{QStringLiteral("Runner"), mapOf({"stock"})};
        // Without a row, edit() makes a new role; with one, as further down, it changes that role.
        // runTask waits for the end, so the list can be read directly after it.
        runTask(page->edit(std::nullopt));
        QString runner;
        for (const Row& r : page->roles())
            if (r.value(QStringLiteral("name")).toString() == u"Runner")
                runner = QString::number(r.value(QStringLiteral("id")).toInteger());
        QVERIFY(!runner.isEmpty());
        // One module of the twelve, and no member has the new role yet.
        QCOMPARE(page->cardOf(runner)->findChild<QLabel*>(QStringLiteral("roleSummary"))->text(), QStringLiteral("1 of 12 allowed • 0 on this role"));
        next = RoleManagerPage::Edit{QStringLiteral("Runner 2"), mapOf({"stock", "sales"})};
        Row runnerRow;
        for (const Row& r : page->roles())
            if (r.value(QStringLiteral("name")).toString() == u"Runner")
                runnerRow = r;
        runTask(page->edit(runnerRow));
        // The card is found under the same id as before, which shows that the role was renamed and
        // not made anew.
        QCOMPARE(page->cardOf(runner)->findChild<QLabel*>(QStringLiteral("roleName"))->text(), QStringLiteral("Runner 2"));
        // Default on, then off: the second sends null; without a default the warning line shows.
        for (const Row& r : page->roles())
            if (QString::number(r.value(QStringLiteral("id")).toInteger()) == runner)
                runnerRow = r;
        runTask(page->toggleDefault(runnerRow));
        QVERIFY(page->cardOf(runner)->findChild<QLabel*>(QStringLiteral("defaultBadge")));
        // The warning goes away as soon as any role is the default, and it must come back after
        // the second toggle.
        QVERIFY(page->noDefaultLine()->isHidden());
        // runnerRow is a copy from before the toggle and does not know that the role is now the
        // default. It is fetched again so that the next call starts from the current state.
        for (const Row& r : page->roles())
            if (QString::number(r.value(QStringLiteral("id")).toInteger()) == runner)
                runnerRow = r;
        backend->clearRequests();
        runTask(page->toggleDefault(runnerRow));
        // Looks at the first request, because the page may read the roles again after the change.
        QCOMPARE(QJsonDocument::fromJson(backend->requests().first().body).object().value(QStringLiteral("p_role_id")), QJsonValue(QJsonValue::Null));
        QVERIFY(!page->noDefaultLine()->isHidden());
        saveScreenshot(page.get(), QStringLiteral("roles_no_default_check"));
        // Delete after the question.
        QCoro::Task<> deleting = page->deleteRole(runnerRow);
        // deleteRole() stops at its question, so the task is kept unfinished while the test
        // answers it. runTask then waits for the rest.
        QTRY_VERIFY(openQuestion(page->window()));
        QTest::mouseClick(openQuestion(page->window())->confirmButton(), Qt::LeftButton);
        runTask(std::move(deleting));
        QVERIFY(!page->cardOf(runner));
    }

    void demotedAdminSeesNotice()
    {
        auto page = shown(std::make_unique<StaffManagementPage>(admin), QSize(420, 860));
        QSignalSpy loaded(page.get(), &StaffManagementPage::loadFinished);
        QVERIFY(loaded.wait(5000));
        StaffAccess staff;
        staff.role = QStringLiteral("staff");
        RoleService::notifier().set(staff);
        // Checked without waiting: the page has to change its view within the notifier's call.
        QVERIFY(page->notice()->isVisible());
        QVERIFY(!page->searchField()->isVisible());
        // Nothing is read without the access.
        backend->clearRequests();
        runTask(page->load());
        // load() is called directly here, so the refusal has to sit in the load itself and not
        // just in hidden controls.
        QCOMPARE(backend->requestCount(QStringLiteral("/rest/v1/profiles")), 0);
        // A page opened without the access reads nothing either.
        auto roles = shown(std::make_unique<RoleManagerPage>(), QSize(420, 860));
        // Gives a request time to go out before the test claims that there was none.
        QTest::qWait(300);
        QVERIFY(roles->notice()->isVisible());
        QCOMPARE(backend->requestCount(QStringLiteral("/rest/v1/shop_roles")), 0);
        RoleService::notifier().set(adminAccess());
        // Nobody calls load() here. Getting the access back has to make the open page read its
        // members by itself.
        QVERIFY(loaded.wait(5000));
        QVERIFY(page->searchField()->isVisible());
    }

    void screenshots()
    {
        shoot(QStringLiteral("staff_list_joins"), [this] { return new StaffManagementPage(admin); }, [](QWidget* w) {
            auto* page = static_cast<StaffManagementPage*>(w);
            QSignalSpy joins(page, &StaffManagementPage::joinsFinished);
            QSignalSpy loaded(page, &StaffManagementPage::loadFinished);
            // The page may have finished before the spy was attached, and waiting for a signal
            // that has passed would cost the full five seconds for each picture.
            if (page->isLoading())
                loaded.wait(5000);
            if (page->joins().isEmpty())
                joins.wait(2000);
            QTest::mouseClick(page->joinsToggle(), Qt::LeftButton);
        });
        shoot(QStringLiteral("permissions_sheet"), [this] { return new StaffManagementPage(admin); }, [this](QWidget* w) {
            auto* page = static_cast<StaffManagementPage*>(w);
            QSignalSpy loaded(page, &StaffManagementPage::loadFinished);
            if (page->isLoading())
                loaded.wait(5000);
            QTest::mouseClick(page->cardOf(cashier)->findChild<QToolButton*>(QStringLiteral("editPermissions")), Qt::LeftButton);
            QTest::qWait(400);
        });
        shoot(QStringLiteral("role_sheet"), [] { return new RoleManagerPage; }, [](QWidget* w) {
            auto* page = static_cast<RoleManagerPage*>(w);
            QSignalSpy loaded(page, &RoleManagerPage::loadFinished);
            if (page->isLoading())
                loaded.wait(5000);
            QTest::mouseClick(page->newRoleButton(), Qt::LeftButton);
            QTest::qWait(400);
        });
        // Shows the feed from the top, where the reversed movement from activityFeed stands as the
        // newest entry.
        shoot(QStringLiteral("activity_reversed"), [this] { return new StaffActivityPage(keeper, QStringLiteral("keeper@example.com")); },
              [](QWidget* w) {
                  auto* page = static_cast<StaffActivityPage*>(w);
                  QSignalSpy loaded(page, &StaffActivityPage::loadFinished);
                  if (page->isLoading())
                      loaded.wait(5000);
              });
        shoot(QStringLiteral("activity_retry"), [this] { return new StaffActivityPage(keeper, QStringLiteral("keeper@example.com")); },
              [this](QWidget* w) {
                  auto* page = static_cast<StaffActivityPage*>(w);
                  QSignalSpy loaded(page, &StaffActivityPage::loadFinished);
                  QSignalSpy more(page, &StaffActivityPage::moreFinished);
                  if (page->isLoading())
                      loaded.wait(5000);
                  // Set after the first page has been read, so that the failure hits the next page
                  // and the list ends in its retry row.
                  backend->injectFault(QStringLiteral("/rest/v1/sales_receipts"), StandInSession::refused(500, "XX000", "down"));
                  page->listView()->scrollToBottom();
                  more.wait(5000);
                  backend->clearFaults();
                  // Scrolls again because the retry row appeared only after the failure, below the
                  // end reached before.
                  page->listView()->scrollToBottom();
                  QTest::qWait(4300);  // the failure's bar has gone
              });
        // Needs a shop without a default role. The tests that set one take it away again, so the
        // warning line shows here.
        shoot(QStringLiteral("roles_without_default"), [] { return new RoleManagerPage; }, [](QWidget* w) {
            auto* page = static_cast<RoleManagerPage*>(w);
            QSignalSpy loaded(page, &RoleManagerPage::loadFinished);
            if (page->isLoading())
                loaded.wait(5000);
        });
    }
};

TOLVANE_TEST_MAIN(TstStaffAdmin)
#include "tst_staff_admin.moc"
