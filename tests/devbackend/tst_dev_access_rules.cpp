// The stand-in refuses what the hosted backend's row rules refuse, over a real socket: storage
// scoped by shop, realtime changes only for current active members, admin-only tables refused to
// staff over REST, and throttled sign-in guesses (with the login page's wording of the 429).
#include "dev_backend.h"
#include "dev_store.h"

#include "core/theme/app_theme.h"
#include "features/auth/login_page.h"
#include "ground/failures.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/realtime_channel.h"
#include "platform/backend/realtime_client.h"
#include "support/auth_test_device.h"
#include "support/page_driving.h"
#include "support/test_support.h"
#include "widgets/busy_button.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

using namespace PageDriving;

namespace {

// The test that plants an object on disk spells this bucket name again in its path, so the two
// must change together.
const QString kBucket = QStringLiteral("item-photos");

// The refusal a call ended with (none when it succeeded).
std::optional<BackendRefusal> refusalOf(const std::function<void()>& fn)
{
    // Just a BackendRefusal becomes a value. An exception of another type passes on to the caller,
    // so it is taken neither for a refusal nor for success.
    try {
        fn();
    } catch (const BackendRefusal& r) {
        return r;
    }
    return std::nullopt;
}

// Keeps the order of the entries. An entry without a name gives an empty string instead of being
// skipped, so it still shows up when lists are compared.
QStringList namesOf(const QJsonArray& entries)
{
    QStringList names;
    for (const QJsonValue& e : entries)
        names << e.toObject().value(QStringLiteral("name")).toString();
    return names;
}

}  // namespace

// One server, started once, serves every test here, so what a test leaves behind is seen by the
// later ones. Tests that end a membership or use up sign-in attempts make their own users, and the
// name and stored objects of shop A have to stay as initTestCase made them.
class TestDevAccessRules : public QObject {
    Q_OBJECT
    std::unique_ptr<DevBackend> m_server;
    // Shop A has an admin and a staff member, shop B has its admin alone. So m_adminB plays the
    // caller from another shop, and m_staffA the caller from the right shop with too low a role.
    QString m_adminA, m_staffA, m_adminB;
    QString m_shopA, m_shopB;
    // Counts up over the whole run and is not reset between tests, so each address from newEmail()
    // is new (guess1, guess2 and so on) and starts without failed attempts from an earlier row.
    int m_serial = 0;

    // The token comes straight from the server object, without a sign-in request, so these clients
    // do not touch the sign-in throttle. Each call gives a fresh client that the caller owns.
    std::unique_ptr<BackendClient> clientFor(const QString& userId)
    {
        auto client = std::make_unique<BackendClient>(m_server->url(), m_server->key());
        client->setAccessToken(m_server->accessTokenFor(userId));
        return client;
    }
    QString newEmail() { return QStringLiteral("guess%1@example.com").arg(++m_serial); }

    // A plain GET without any token (a public address).
    int publicStatus(const QString& path)
    {
        // A bare manager is used instead of BackendClient so that neither key nor token goes with
        // the request.
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(m_server->url() + QStringLiteral("/storage/v1/object/public/")
                                                                + kBucket + u'/' + path)));
        // The request is asynchronous, so a local event loop waits for it. The check before exec()
        // matters: a reply that has already finished does not emit again, and the loop would then
        // not end.
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        // The body is needed before the status can be told: a missing object can come as HTTP 400
        // with 404 written in its JSON, and the tests compare with the 404.
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        // Storage puts the real status in the body.
        if (body.contains("\"statusCode\""))
            return BackendClient::refusalFrom(400, {}, body).status();
        // Reached when the body names no status, as for an object that is served. Without any HTTP
        // answer the attribute is empty and becomes 0, which matches none of the expected values.
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

private slots:
    // Runs once before the tests. The order matters: users need a started server, shops need their
    // admin's id, and the uploads need the memberships to be in place.
    void initTestCase()
    {
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        m_server = std::make_unique<DevBackend>(DevBackend::Options{});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        m_adminA = m_server->createUser(QStringLiteral("a@example.com"), QStringLiteral("pw-a-1"));
        m_staffA = m_server->createUser(QStringLiteral("staff@example.com"), QStringLiteral("pw-s-1"));
        m_adminB = m_server->createUser(QStringLiteral("b@example.com"), QStringLiteral("pw-b-1"));
        m_shopA = m_server->createShop(QStringLiteral("Shop A"), m_adminA);
        m_shopB = m_server->createShop(QStringLiteral("Shop B"), m_adminB);
        m_server->addMember(m_shopA, m_staffA);

        // Shop A's objects: an item photo, the logo and the admin's avatar.
        auto admin = clientFor(m_adminA);
        // This path has no shop id in it, unlike shop/ and profile/ paths. Which shop owns an item
        // photo can be told just from what the server recorded at the upload.
        runTask(admin->upload(kBucket, QStringLiteral("items/i1/1.jpg"), "photo-a", QStringLiteral("image/jpeg")));
        runTask(admin->upload(kBucket, QStringLiteral("shop/%1/logo_1.png").arg(m_shopA), "logo-a", QStringLiteral("image/png")));
        runTask(admin->upload(kBucket, QStringLiteral("profile/%1/avatar_1.jpg").arg(m_adminA), "face-a",
                              QStringLiteral("image/jpeg")));
        // The counterpart in shop B, used by the listing test. The temporary client lives until
        // the end of the full expression, so it is still there while runTask waits for the upload.
        runTask(clientFor(m_adminB)->upload(kBucket, QStringLiteral("items/i9/1.jpg"), "photo-b", QStringLiteral("image/jpeg")));
    }

    // ---- storage, scoped by shop ----

    void storageAccess_data()
    {
        QTest::addColumn<QString>("who");      // "adminA", "staffA" or "adminB"
        QTest::addColumn<QString>("action");   // read, upload, remove
        QTest::addColumn<QString>("path");     // "%A" stands for shop A's id, "%U" for admin A's user id
        QTest::addColumn<int>("refusal");      // 0: allowed; else the status of the refusal
        QTest::newRow("own shop's photo") << "staffA" << "read" << "items/i1/1.jpg" << 0;
        // Refused reads are expected as 404, the same answer as for an object that does not exist,
        // while refused writes further down are expected as 403.
        QTest::newRow("other shop's photo") << "adminB" << "read" << "items/i1/1.jpg" << 404;
        QTest::newRow("other shop's logo") << "adminB" << "read" << "shop/%A/logo_1.png" << 404;
        QTest::newRow("other member's avatar") << "adminB" << "read" << "profile/%U/avatar_1.jpg" << 404;
        QTest::newRow("overwrite other shop's photo") << "adminB" << "upload" << "items/i1/1.jpg" << 403;
        QTest::newRow("write other shop's logo") << "adminB" << "upload" << "shop/%A/logo_2.png" << 403;
        // The caller belongs to the right shop here, so this refusal has to come from the role:
        // membership is enough to read the logo but not to write it.
        QTest::newRow("staff writes the logo") << "staffA" << "upload" << "shop/%A/logo_2.png" << 403;
        QTest::newRow("write someone's avatar") << "staffA" << "upload" << "profile/%U/avatar_2.jpg" << 403;
        // Even the shop's admin is held to the known folders items/, shop/ and profile/.
        QTest::newRow("outside the app's folders") << "adminA" << "upload" << "backups/all.json" << 403;
        // This upload succeeds and its object stays on the server. That is why the listing test
        // does not compare the whole list of shop A's items.
        QTest::newRow("staff adds a photo") << "staffA" << "upload" << "items/i2/1.jpg" << 0;
        QTest::newRow("delete other shop's photo") << "adminB" << "remove" << "items/i1/1.jpg" << 0;  // answers [] as if absent
    }
    void storageAccess()
    {
        QFETCH(QString, who);
        QFETCH(QString, action);
        QFETCH(QString, path);
        QFETCH(int, refusal);
        path.replace(QStringLiteral("%A"), m_shopA).replace(QStringLiteral("%U"), m_adminA);
        // A name other than adminA or staffA falls through to shop B's admin, so a misspelt row
        // would run as the outsider.
        const QString user = who == u"adminA" ? m_adminA : who == u"staffA" ? m_staffA : m_adminB;
        auto client = clientFor(user);
        std::optional<BackendRefusal> refused;
        if (action == u"read") {
            refused = refusalOf([&] { runTask(client->download(kBucket, path)); });
        } else if (action == u"upload") {
            // The bytes differ from those stored in initTestCase, so an upload that got through
            // over an existing object would show in the checks at the end.
            refused = refusalOf([&] { runTask(client->upload(kBucket, path, "intruder", QStringLiteral("image/jpeg"), true)); });
        } else {
            // Stays empty when the call is refused as well, so the emptiness check alone cannot
            // tell a refusal from an empty answer. The status comparison below does that.
            QJsonArray removed;
            refused = refusalOf([&] { removed = runTask(client->remove(kBucket, {path})); });
            QVERIFY(removed.isEmpty());  // nothing of another shop is removed
        }
        // No refusal counts as 0, the value the allowed rows carry.
        QCOMPARE(refused ? refused->status() : 0, refusal);
        // Shop A's objects are as they were.
        auto owner = clientFor(m_adminA);
        // Read back as the owner after every row. For the delete this is the real proof, since an
        // empty answer does not show that the object survived.
        QCOMPARE(runTask(owner->download(kBucket, QStringLiteral("items/i1/1.jpg"))), QByteArray("photo-a"));
        QCOMPARE(runTask(owner->download(kBucket, QStringLiteral("shop/%1/logo_1.png").arg(m_shopA))), QByteArray("logo-a"));
    }

    void listingShowsOwnShopOnly()
    {
        auto b = clientFor(m_adminB);
        // A listing gives the next path segment: items/i9/1.jpg under the prefix items/ appears as
        // i9.
        QCOMPARE(namesOf(runTask(b->list(kBucket, QStringLiteral("items/")))), QStringList{QStringLiteral("i9")});
        // Shop B has no logo, so one entry here would be the folder of shop A.
        QCOMPARE(namesOf(runTask(b->list(kBucket, QStringLiteral("shop/")))), QStringList());
        // At the root, the items folder is visible through shop B's own photo. The profile folder
        // holds just the avatar of shop A's admin, so for this caller it must not appear at all.
        QVERIFY(namesOf(runTask(b->list(kBucket, QString()))).contains(QStringLiteral("items")));
        QVERIFY(!namesOf(runTask(b->list(kBucket, QString()))).contains(QStringLiteral("profile")));
        auto a = clientFor(m_staffA);
        QCOMPARE(namesOf(runTask(a->list(kBucket, QStringLiteral("shop/")))), QStringList{m_shopA});
        QVERIFY(!namesOf(runTask(a->list(kBucket, QStringLiteral("items/")))).contains(QStringLiteral("i9")));
    }

    void publicReadsOnlyForPublicFolders()
    {
        QCOMPARE(publicStatus(QStringLiteral("items/i1/1.jpg")), 200);
        QCOMPARE(publicStatus(QStringLiteral("shop/%1/logo_1.png").arg(m_shopA)), 200);
        QCOMPARE(publicStatus(QStringLiteral("profile/%1/avatar_1.jpg").arg(m_adminA)), 200);
        // An object outside those folders (left by an older version) is not served publicly.
        const QString file = QDir(m_server->dataDir()).filePath(QStringLiteral("storage/item-photos/exports/all.json"));
        // Written into the data folder directly, because an upload to this path would be refused.
        // The folders have to be made first, as opening a file for writing does not create them.
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{}");
        f.close();
        // The server needs this row as well as the file. The size 2 in the statement is the length
        // of the two bytes written above, and the shop id makes shop A the owner.
        m_server->store().exec(QStringLiteral("INSERT INTO _objects (bucket, name, id, size, created_at, updated_at, shop_id) "
                                              "VALUES (?, ?, ?, 2, ?, ?, ?)"),
                               {kBucket, QStringLiteral("exports/all.json"), QStringLiteral("x1"), QStringLiteral("2026-01-01"),
                                QStringLiteral("2026-01-01"), m_shopA});
        QCOMPARE(publicStatus(QStringLiteral("exports/all.json")), 404);
        // The same object is served to the shop's admin, which shows that the 404 before it came
        // from the folder and not from a missing row or file.
        QCOMPARE(runTask(clientFor(m_adminA)->download(kBucket, QStringLiteral("exports/all.json"))), QByteArray("{}"));
    }

    // ---- realtime: membership checked at every change ----

    void realtimeFollowsMembership_data()
    {
        QTest::addColumn<QString>("change");  // what happens to the staff member after joining
        QTest::newRow("still active") << "none";
        QTest::newRow("deactivated") << "deactivate";
        QTest::newRow("removed") << "remove";
    }
    void realtimeFollowsMembership()
    {
        QFETCH(QString, change);
        // A new user for each row, since two of the rows end the membership and m_staffA has to
        // stay active for the other tests.
        const QString staff = m_server->createUser(newEmail(), QStringLiteral("pw-x-1"));
        m_server->addMember(m_shopA, staff);
        RealtimeClient client(m_server->url(), m_server->key());
        client.setAccessToken(m_server->accessTokenFor(staff));
        RealtimeChannel* channel = client.channel(QStringLiteral("app-realtime-sync"));
        channel->addPostgresChanges(QStringLiteral("*"), QStringLiteral("public"), QStringLiteral("categories"));
        int received = 0;
        connect(channel, &RealtimeChannel::changeReceived, this, [&received] { ++received; });
        channel->subscribe();
        // The join must be complete before the membership changes. Otherwise the refusal could
        // come from joining and would say nothing about the check at a later change.
        QTRY_COMPARE_WITH_TIMEOUT(channel->state(), RealtimeChannel::State::Joined, 5000);

        auto admin = clientFor(m_adminA);
        // The staff member's token is left alone and stays valid, so the server can notice the
        // change just by looking at the membership again.
        if (change == u"deactivate")
            runTask(admin->rpc(QStringLiteral("set_staff_active"), QJsonObject{{"p_user_id", staff}, {"p_active", false}}));
        else if (change == u"remove")
            runTask(admin->rpc(QStringLiteral("remove_staff"), QJsonObject{{"p_user_id", staff}}));
        // The change that puts the membership to the test. The admin makes it in a table the
        // channel listens to, so an active member must hear it.
        runTask(admin->restInsert(QStringLiteral("categories"), QJsonObject{{"name", QStringLiteral("c-%1").arg(change)}}));

        if (change == u"none") {
            QTRY_COMPARE_WITH_TIMEOUT(received, 1, 5000);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(channel->state() != RealtimeChannel::State::Joined, 5000);
        QVERIFY2(channel->errorText().contains(QStringLiteral("Unauthorized")), qPrintable(channel->errorText()));
        // Gives a change that was sent late the time to arrive before the count is compared with
        // 0.
        QTest::qWait(200);
        QCOMPARE(received, 0);
    }

    // ---- admin-only tables over REST ----

    void adminTablesRefuseStaff_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("method");  // insert or update
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<bool>("allowed");
        const QJsonObject allModules{{"name", "Everything"}, {"permissions", QJsonObject{{"dashboard", true}, {"reports", true}}}};
        QTest::newRow("staff grants a role") << "staffA" << "shop_roles" << "insert" << allModules << false;
        QTest::newRow("staff widens roles") << "staffA" << "shop_roles" << "update"
                                            << QJsonObject{{"permissions", QJsonObject{{"dashboard", true}}}} << false;
        QTest::newRow("staff renames the shop") << "staffA" << "shop_profile" << "update"
                                                << QJsonObject{{"shop_name", "Mine now"}} << false;
        QTest::newRow("staff records an invite") << "staffA" << "shop_invite_joins" << "insert"
                                                 << QJsonObject{{"user_id", "x"}, {"code", "ABC"}} << false;
        // Writes the name the shop already has, so that the check for an unchanged name in the
        // refused rows holds in whatever order the rows run.
        QTest::newRow("admin renames the shop") << "adminA" << "shop_profile" << "update"
                                                << QJsonObject{{"shop_name", "Shop A"}} << true;
    }
    void adminTablesRefuseStaff()
    {
        QFETCH(QString, who);
        QFETCH(QString, table);
        QFETCH(QString, method);
        QFETCH(QJsonObject, row);
        QFETCH(bool, allowed);
        auto client = clientFor(who == u"adminA" ? m_adminA : m_staffA);
        // An insert names no shop. An update is aimed at the caller's own shop by its filter, so a
        // refusal cannot be explained by another shop's rows.
        const auto refused = refusalOf([&] {
            if (method == u"insert")
                runTask(client->restInsert(table, row));
            else
                runTask(client->restUpdate(table, row, {{QStringLiteral("shop_id"), QStringLiteral("eq.") + m_shopA}}));
        });
        if (allowed) {
            QVERIFY2(!refused, refused ? qPrintable(refused->message()) : "");
            return;
        }
        QVERIFY(refused);
        QCOMPARE(refused->status(), 403);
        // 42501 is PostgreSQL's code for insufficient privilege.
        QCOMPARE(refused->code(), QStringLiteral("42501"));
        // Read through the server object, past the access rules, so a write that was refused in
        // the answer but still applied would be seen.
        const QJsonArray profile = m_server->rows(QStringLiteral("shop_profile"), m_shopA);
        QCOMPARE(profile.first().toObject().value(QStringLiteral("shop_name")).toString(), QStringLiteral("Shop A"));
    }

    // Cloud backups hold the whole shop and cannot be granted: staff neither store, change nor
    // delete one over REST; the admin does all three.
    void cloudBackupsAreTheAdminsOnly_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("method");  // insert, update or delete
        for (const char* method : {"insert", "update", "delete"}) {
            QTest::addRow("staff, %s", method) << false << QString::fromLatin1(method);
            QTest::addRow("admin, %s", method) << true << QString::fromLatin1(method);
        }
    }
    void cloudBackupsAreTheAdminsOnly()
    {
        QFETCH(bool, admin);
        QFETCH(QString, method);
        const QString table = QStringLiteral("backup_snapshots");
        // The row's own name, such as "staff, update", becomes the label of its snapshot. All rows
        // share one table, and the label keeps their snapshots apart.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        m_server->insertRows(m_shopA, table, QJsonArray{QJsonObject{{"label", tag}, {"data", QJsonObject{{"items", QJsonArray{}}}}}});
        auto client = clientFor(admin ? m_adminA : m_staffA);
        const BackendClient::Params mine{{QStringLiteral("label"), QStringLiteral("eq.") + tag}};
        const auto refused = refusalOf([&] {
            if (method == u"insert")
                runTask(client->restInsert(table, QJsonObject{{"label", tag + QStringLiteral(" new")}, {"data", QJsonObject{}}}));
            else if (method == u"update")
                runTask(client->restUpdate(table, QJsonObject{{"label", tag + QStringLiteral(" renamed")}}, mine));
            else
                runTask(client->restDelete(table, mine));
        });
        QStringList labels;
        for (const QJsonValue& v : m_server->rows(table, m_shopA)) {
            const QString label = v.toObject().value(QStringLiteral("label")).toString();
            // The prefix test also catches the labels made by the calls above, which add " new" or
            // " renamed" to the tag.
            if (label.startsWith(tag))
                labels << label;
        }
        labels.sort();
        if (admin) {
            QVERIFY2(!refused, refused ? qPrintable(refused->message()) : "");
            // For the admin an insert leaves two labels, the seeded one and the new one; an update
            // leaves the renamed one alone; a delete leaves none.
            const QStringList expected = method == u"insert"   ? QStringList{tag, tag + QStringLiteral(" new")}
                                         : method == u"update" ? QStringList{tag + QStringLiteral(" renamed")}
                                                               : QStringList{};
            QCOMPARE(labels, expected);
            return;
        }
        QVERIFY(refused);
        QCOMPARE(refused->status(), 403);
        QCOMPARE(refused->code(), QStringLiteral("42501"));
        QCOMPARE(labels, QStringList{tag});
    }

    // ---- sign-in throttling ----

    void guessesAreThrottled_data()
    {
        QTest::addColumn<QString>("kind");  // password or code
        QTest::newRow("password per address") << "password";
        QTest::newRow("one-time code") << "code";
    }
    void guessesAreThrottled()
    {
        QFETCH(QString, kind);
        const QString email = newEmail();
        const QString other = newEmail();
        // The last argument says whether the address is confirmed. The code row needs an
        // unconfirmed user, since it verifies a sign-up code.
        m_server->createUser(email, QStringLiteral("right-pass"), kind == u"password");
        m_server->createUser(other, QStringLiteral("right-pass"), true);
        AuthTestDevice device(m_server->url(), m_server->key(), false);
        const auto attempt = [&](const QString& guess) -> std::optional<AuthFailure> {
            try {
                if (kind == u"password")
                    runTask(device.auth().signInWithPassword(email, guess));
                else
                    runTask(device.auth().verifyOtp(email, guess, OtpType::Signup));
            } catch (const AuthFailure& f) {
                return f;
            }
            return std::nullopt;
        };
        // Sends the mail whose code is read below through lastAuthMail().
        if (kind == u"code")
            runTask(device.auth().resend(email, OtpType::Signup));
        // Five wrong guesses, 000000 to 000004, fail in the ordinary way. The limit shows from the
        // sixth attempt on.
        for (int i = 0; i < 5; ++i) {
            const auto f = attempt(QStringLiteral("00000%1").arg(i));
            QVERIFY(f);
            QVERIFY(f->status() != 429);
        }
        const QString right = kind == u"password" ? QStringLiteral("right-pass") : m_server->lastAuthMail(email).code;
        const auto throttled = attempt(right);  // even the right one waits now
        QVERIFY(throttled);
        QCOMPARE(throttled->status(), 429);
        QCOMPARE(throttled->code(), QStringLiteral("over_request_rate_limit"));
        QVERIFY(!device.hasSession());
        // Another address is not held back.
        runTask(device.auth().signInWithPassword(other, QStringLiteral("right-pass")));
        // The same device now gets a session, so the earlier check for none was about the
        // throttled address and not about the device.
        QVERIFY(device.hasSession());
    }

    // The login page words the stand-in's 429 as it words the hosted service's.
    void loginPageWordsThrottling()
    {
        const QString email = newEmail();
        m_server->createUser(email, QStringLiteral("right-pass"), true);
        AuthTestDevice device(m_server->url(), m_server->key());
        auto page = shown(std::make_unique<LoginPage>());
        typeInto(page->emailInput(), email);
        // Five wrong passwords, then the right one at i = 5. The page must still show the
        // throttling text, because the server refuses before the password counts.
        for (int i = 0; i < 6; ++i) {
            typeInto(page->passwordInput(), i < 5 ? QStringLiteral("wrong-pass") : QStringLiteral("right-pass"));
            QTest::mouseClick(page->loginButton(), Qt::LeftButton);
            // The next attempt waits for the answer to this one, so that six separate requests
            // reach the server.
            QTRY_VERIFY(!page->isBusy());
        }
        QTRY_COMPARE(barText(page.get()), QStringLiteral("Too many attempts. Please wait a moment and try again."));
        QVERIFY(!device.hasSession());
        saveScreenshot(page.get(), QStringLiteral("login_throttled"));
    }
};

// Supplies the QApplication that the theme and the login page need. The .moc include after it is
// required because a class with Q_OBJECT is defined in a .cpp.
QTEST_MAIN(TestDevAccessRules)
#include "tst_dev_access_rules.moc"
