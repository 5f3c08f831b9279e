// The shop onboarding pages driven as a member would, against the stand-in backend over a
// loopback socket: the create-or-join page with a code left by a link, joining with an
// invitation code, creating a shop with its starter categories, the suspended page, and the
// authentication gate routing a new member through them to the home shell.

#include "dev_backend.h"

#include "app/auth_gate.h"
#include "app/auth_gate_services.h"
#include "core/services/deep_link_service.h"
#include "core/services/error_reporting.h"
#include "core/services/pending_invite_service.h"
#include "core/services/shop_profile_service.h"
#include "core/services/shop_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/page_transition.h"
#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "features/auth/choice_card.h"
#include "features/auth/create_shop_page.h"
#include "features/auth/join_shop_page.h"
#include "features/auth/onboarding_choice_page.h"
#include "features/auth/onboarding_flow.h"
#include "features/auth/suspended_page.h"
#include "l10n/app_language.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/preferences.h"
#include "platform/secure/memory_secure_store.h"
#include "platform/secure/secure_store.h"
#include "shop/catalogue/category_service.h"
#include "support/loopback_http_server.h"
#include "support/page_driving.h"
#include "support/stand_in_session.h"
#include "support/test_support.h"
#include "widgets/busy_button.h"
#include "widgets/transient_bar.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

using namespace PageDriving;

class TstShopOnboarding : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Its backend lives as long as this object, so users, shops and memberships made by one test
    // are still there in the next.
    StandInSession m_standIn;
    // Set once in initTestCase. join_data reads m_inviteCode, which works because Qt Test builds a
    // data table after initTestCase has run.
    QString m_admin, m_shop, m_inviteCode;
    int m_serial = 0;
    // A count rather than a flag, so a completion reported twice can show up as 2 where 1 is
    // expected.
    int m_done = 0;

    // Signs in a new member without a shop; answers the user id.
    QString signInNewMember()
    {
        // The previous test usually leaves its member signed in. That session is ended first, and
        // the step is skipped where a test has already signed out.
        if (m_standIn.auth().currentSession())
            runTask(m_standIn.auth().signOut(SignOutScope::Local));
        const QString email = QStringLiteral("member%1@example.com").arg(++m_serial);
        const QString id = m_standIn.backend().createUser(email, QStringLiteral("secret-pass"));
        runTask(m_standIn.auth().signInWithPassword(email, QStringLiteral("secret-pass")));
        return id;
    }

    // The callback captures this object and not a page, so a request that finishes after its page
    // has closed can still be counted.
    std::function<void()> onDone()
    {
        return [this] { ++m_done; };
    }

    // The member's shop as the backend's profile row names it.
    QString shopOfMember(const QString& userId)
    {
        const QJsonValue answer = runTask(m_standIn.client().restGet(
            QStringLiteral("profiles"),
            {{QStringLiteral("select"), QStringLiteral("shop_id")}, {QStringLiteral("id"), QStringLiteral("eq.") + userId}}));
        // An answer without rows, or a null shop_id, ends as an empty string here rather than as a
        // failure, so a test that only needs some shop must check for empty itself, as createShop
        // does.
        return answer.toArray().first().toObject().value(QStringLiteral("shop_id")).toString();
    }

    // Reads the backend's own rows instead of asking through the client. Callers compare the
    // result with an ordered list, so the order in which the starter categories are stored counts
    // too.
    QStringList categoryNames(const QString& shopId)
    {
        QStringList names;
        for (const QJsonValue v : m_standIn.backend().rows(QStringLiteral("categories"), shopId))
            names << v.toObject().value(QStringLiteral("name")).toString();
        return names;
    }

    // A shop without a profile row gives an empty object, and the comparisons on its fields then
    // fail.
    QJsonObject shopProfile(const QString& shopId)
    {
        return m_standIn.backend().rows(QStringLiteral("shop_profile"), shopId).first().toObject();
    }

    // The p_code of the join requests the backend saw.
    QStringList sentCodes()
    {
        QStringList codes;
        // A call with a blank code would still add an entry, so an empty list means that no join
        // call was recorded since the requests were last cleared.
        for (const auto& r : m_standIn.backend().requests())
            if (r.path == u"/rest/v1/rpc/join_shop_with_invite")
                codes << QJsonDocument::fromJson(r.body).object().value(QStringLiteral("p_code")).toString();
        return codes;
    }

private slots:
    // Qt Test runs this once before the first test, and a failed check in here keeps the tests
    // from running at all.
    void initTestCase()
    {
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        // Preferences and the local database both live in the temporary directory, so has-shop
        // marks from an earlier run cannot influence this one.
        useFreshPreferences(m_dir);
        SecureStore::setShared(std::make_unique<MemorySecureStore>());
        QVERIFY2(m_standIn.start(), qPrintable(m_standIn.backend().errorText()));
        m_admin = m_standIn.backend().createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass"));
        // The name matters: the greeting texts in the data tables expect "Corner Shop" word for
        // word.
        m_shop = m_standIn.backend().createShop(QStringLiteral("Corner Shop"), m_admin);
        LocalDb::instance().setPath(m_dir.filePath(QStringLiteral("local.db")));
        LocalDb::instance().init();
        ConnectivityService::reportSuccess();
        // As in the app, the profile read after a shop is made or joined names the shop of the
        // device's copy, which the shop's first writes (its starter categories) go under.
        ShopProfileService::setShopListener([](const QString& shopId) {
            // An empty shop id is handed on as no value, not as an empty text.
            LocalDb::instance().setMeta(QStringLiteral("shop_id"), shopId.isEmpty() ? std::nullopt : std::optional<QString>(shopId));
        });

        // The code is asked for without naming a shop, so the owner has to be signed in for it.
        // The sign-out afterwards lets the first test start without a session.
        runTask(m_standIn.auth().signInWithPassword(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass")));
        m_inviteCode = runTask(ShopService::getOrCreateInviteCode());
        QVERIFY(!m_inviteCode.isEmpty());
        runTask(m_standIn.auth().signOut(SignOutScope::Local));
    }

    // Runs after the last test but before m_standIn is destroyed, so the shared client pointers
    // are cleared while the session object behind the tests still exists.
    void cleanupTestCase()
    {
        AuthClient::setShared(nullptr);
        BackendClient::setShared(nullptr);
    }

    // Qt Test calls this before every data row as well, so a row cannot inherit what the row
    // before it left behind.
    void init()
    {
        // Rows that switch to Myanmar do not switch back, and later tests compare English texts.
        setLanguage(QStringLiteral("en"));
        m_done = 0;
        // A fault may be left over when a test makes fewer calls than it prepared for, and it
        // would then hit the next test's calls.
        m_standIn.backend().clearFaults();
        m_standIn.backend().clearRequests();
        // codeStaysWhenPageGoesFirst ends with a code still saved. Without this line a later flow
        // would open the join page by itself.
        runTask(PendingInviteService::clear());
    }

    // ---- Create-or-join page ----

    void choicePageOpensTheTwoWays()
    {
        signInNewMember();
        auto flow = shown(std::make_unique<OnboardingFlow>(onDone()));
        OnboardingChoicePage* choice = flow->choicePage();
        // The check for a waiting code runs after the page is shown. Comparing the depth before it
        // has finished would pass even if the check went on to open the join page.
        QTRY_VERIFY(choice->pendingInviteChecked());
        QCOMPARE(flow->depth(), 1);  // nothing waiting: the page stays with its two cards

        QTest::mouseClick(choice->createCard(), Qt::LeftButton);
        QVERIFY(qobject_cast<CreateShopPage*>(flow->topPage()));
        flow->pop();
        QTest::mouseClick(choice->joinCard(), Qt::LeftButton);
        auto* join = qobject_cast<JoinShopPage*>(flow->topPage());
        QVERIFY(join);
        // Opened by its card the join page starts blank; only a code from a link or from the
        // caller fills it in.
        QVERIFY(join->codeField()->text().isEmpty());
        QTest::mouseClick(join->backLink(), Qt::LeftButton);
        // The cast gives both sides the same type, which the compare macro needs.
        QTRY_COMPARE(flow->topPage(), static_cast<QWidget*>(choice));
        // Moving between the pages must not count as finishing the onboarding.
        QCOMPARE(m_done, 0);
    }

    // Follows a code from the link handler into the pending store and on to the join page, which
    // opens without a click, at depth 2.
    void codeLeftByLinkOpensJoinOnce()
    {
        signInNewMember();
        // %20 is an encoded space, so the link carries " AB12CD " and the field is expected to
        // show "AB12CD".
        runTask(DeepLinkService::_handle(QStringLiteral("tolvane://join?code=%20AB12CD%20")));
        auto flow = shown(std::make_unique<OnboardingFlow>(onDone()));
        QTRY_COMPARE(flow->depth(), 2);
        auto* join = qobject_cast<JoinShopPage*>(flow->topPage());
        QVERIFY(join);
        QCOMPARE(join->codeField()->text(), QStringLiteral("AB12CD"));
        // The code is already gone from the store once the join page is open; that is what keeps
        // the choice page from offering it a second time.
        QVERIFY(!runTask(PendingInviteService::get()));

        // Back on the choice page, the code is not offered again.
        QTest::mouseClick(join->backLink(), Qt::LeftButton);
        QTRY_COMPARE(flow->depth(), 1);
        // That nothing happens cannot be polled for, so the test gives a second offer 50 ms to
        // appear and then looks at the depth again.
        QTest::qWait(50);
        QCOMPARE(flow->depth(), 1);
    }

    // The counterpart of codeLeftByLinkOpensJoinOnce: a choice page that goes away before it could
    // act on the code must leave it in the store for the next one.
    void codeStaysWhenPageGoesFirst()
    {
        runTask(PendingInviteService::save(QStringLiteral("ZZ9")));
        {
            // The inner scope destroys the flow before the event loop has had a turn, so work put
            // off until the first frame has not run yet.
            OnboardingFlow flow(onDone());
            flow.show();
        }  // the gate moved on before the page's first frame
        // Lets anything still queued by the destroyed flow run, so a late read that removed the
        // code would be noticed.
        QTest::qWait(50);
        QCOMPARE(runTask(PendingInviteService::get()), std::optional<QString>(QStringLiteral("ZZ9")));
    }

    void signOutEndsThisDevicesSession_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("create-or-join") << "choice";
        QTest::newRow("create shop") << "create";
        QTest::newRow("suspended") << "suspended";
    }
    // Runs the same steps on three pages, with the row's text choosing which one to build.
    void signOutEndsThisDevicesSession()
    {
        QFETCH(QString, page);
        signInNewMember();
        // The pages have different types, so the one built is moved into this base pointer. It
        // keeps the page, and with it the button that signOut points to, alive after the branch
        // ends.
        std::unique_ptr<QWidget> shownPage;
        QPushButton* signOut = nullptr;
        if (page == u"choice") {
            auto p = shown(std::make_unique<OnboardingChoicePage>());
            signOut = p->signOutButton();
            shownPage = std::move(p);
        } else if (page == u"create") {
            auto p = shown(std::make_unique<CreateShopPage>(onDone()));
            signOut = p->signOutButton();
            shownPage = std::move(p);
        } else {
            auto p = shown(std::make_unique<SuspendedPage>());
            signOut = p->signOutButton();
            shownPage = std::move(p);
        }
        QTest::mouseClick(signOut, Qt::LeftButton);
        // Sign-out finishes in the background after the click, so the end of the session is waited
        // for.
        QTRY_VERIFY(!m_standIn.auth().currentSession());
        QVERIFY(m_standIn.backend().requestCount(QStringLiteral("/auth/v1/logout")) >= 1);
    }

    // ---- Join shop page ----

    void join_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("dropNetwork");
        QTest::addColumn<QString>("sent");       // the code the backend got; empty: no call
        QTest::addColumn<QString>("error");      // the error line, or its start with "*"
        QTest::addColumn<QString>("bar");
        // The real code exists only at run time, so the rows that use it are built from the value
        // initTestCase fetched.
        const QString code = m_inviteCode;
        // Three spaces count as blank: the page answers with its own hint and the backend must see
        // no call.
        QTest::newRow("blank code") << "en" << "   " << false << "" << "Enter the invite code your admin shared with you." << "";
        QTest::newRow("blank code, Myanmar") << "my" << "" << false << "" << "သင့်မန်နေဂျာပေးထားသော ဖိတ်ခေါ်ကုဒ်ကို ထည့်ပါ။" << "";
        // A refusal by the backend appears without the "Could not join: " lead-in that the network
        // rows expect.
        QTest::newRow("refused: the backend's words alone") << "en" << "NOPE99" << false << "NOPE99" << "Invalid or expired invite code" << "";
        QTest::newRow("no network") << "en" << code << true << "" << "*Could not join: " << "";
        QTest::newRow("no network, Myanmar") << "my" << code << true << "" << "*ဝင်ရောက်၍ မရပါ: " << "";
        // The typed text has two spaces before the code and one after it. The code must go out
        // without them but still in lower case, and the join is expected to succeed that way.
        QTest::newRow("trimmed, letter case kept") << "en" << "  " + code.toLower() + " " << false << code.toLower() << ""
                                                   << "Joined Corner Shop";
        QTest::newRow("greeting in Myanmar") << "my" << code << false << code << "" << "Corner Shop သို့ ဝင်ရောက်ပြီးပါပြီ";
    }
    // An empty bar text marks a row that should fail: the page stays open with an error. Any other
    // row should succeed, close the page and show that greeting.
    void join()
    {
        QFETCH(QString, language);
        QFETCH(QString, typed);
        QFETCH(bool, dropNetwork);
        QFETCH(QString, sent);
        QFETCH(QString, error);
        QFETCH(QString, bar);
        setLanguage(language);
        const QString member = signInNewMember();
        m_standIn.backend().clearRequests();
        if (dropNetwork) {
            DevBackend::Fault f;
            f.dropConnection = true;
            // Covers two calls, so a single repeated attempt would meet the dropped connection as
            // well.
            f.count = 2;
            m_standIn.backend().injectFault(QStringLiteral("/rest/v1/rpc/join_shop_with_invite"), f);
        }
        OnboardingFlow flow(onDone());
        flow.resize(420, 860);
        flow.show();
        flow.openJoinShop(std::nullopt);
        // A successful join closes the page while the test still holds on to it. The guarded
        // pointer turns null once the page is deleted, which the wait below counts as finished.
        QPointer<JoinShopPage> page = qobject_cast<JoinShopPage*>(flow.topPage());
        QVERIFY(page);
        typeInto(page->codeField(), typed);
        QTest::keyClick(page->codeField(), Qt::Key_Return);
        QTRY_VERIFY(!page || !page->isBusy());
        // With the connection dropped, what the backend recorded is left unchecked, so the empty
        // code in those rows asserts nothing.
        if (!dropNetwork)
            QCOMPARE(sentCodes(), sent.isEmpty() ? QStringList() : QStringList{sent});
        if (bar.isEmpty()) {
            QCOMPARE(m_done, 0);
            QVERIFY(page->errorLabel()->isVisible());
            // The star is cut off by mid(1). Only the start is compared, because the rest of the
            // text describes the network error and is not fixed by the test.
            if (error.startsWith(u'*'))
                QVERIFY2(page->errorLabel()->text().startsWith(error.mid(1)), qPrintable(page->errorLabel()->text()));
            else
                QCOMPARE(page->errorLabel()->text(), error);
            QCOMPARE(page->codeField()->text(), typed);  // kept for another try
            QCOMPARE(flow.depth(), 2);
            // A picture taken during the page transition would show the two pages halfway.
            QTRY_VERIFY(!PageTransition::isRunning(&flow));
            // The first ten characters of the row's name go into the file name: "blank code,
            // Myanmar" becomes "blank_code". The English and Myanmar rows agree in those ten, so
            // the language is what keeps their pictures apart.
            saveScreenshot(&flow, QStringLiteral("join_shop_error_%1_%2").arg(language, QString::fromLatin1(QTest::currentDataTag()).left(10).replace(u' ', u'_')));
        } else {
            QCOMPARE(m_done, 1);
            QCOMPARE(barText(&flow), bar);
            QTRY_COMPARE(flow.depth(), 1);
            // The mark is stored under the member's id, so one member's shop does not count for
            // another who uses the same device.
            QVERIFY(Preferences::store().value(ShopService::kHasShopPrefix + member).toBool());
            QCOMPARE(shopOfMember(member), m_shop);
        }
    }

    // A join that finishes after its page was closed still tells the gate; one join at a time.
    void joinFinishingAfterBackStillCompletes()
    {
        const QString member = signInNewMember();
        DevBackend::Fault slow;
        // The delay holds the answer back long enough to check the busy state and leave the page
        // before it arrives.
        slow.delayMs = 400;
        m_standIn.backend().injectFault(QStringLiteral("/rest/v1/rpc/join_shop_with_invite"), slow);
        OnboardingFlow flow(onDone());
        flow.resize(420, 860);
        flow.show();
        flow.openJoinShop(m_inviteCode);
        auto* page = qobject_cast<JoinShopPage*>(flow.topPage());
        QVERIFY(page);
        QCOMPARE(page->codeField()->text(), m_inviteCode);
        QTest::mouseClick(page->joinButton(), Qt::LeftButton);
        // Checked without waiting: the page must be busy as soon as the click returns, or a second
        // start could slip in.
        QVERIFY(page->isBusy());
        QVERIFY(!page->joinButton()->isEnabled());
        QTest::keyClick(page->codeField(), Qt::Key_Return);  // ignored while busy
        // The page pointer is not used after this click, since going back removes the page from
        // the flow.
        QTest::mouseClick(page->backLink(), Qt::LeftButton);  // "Back" works while busy
        QTRY_COMPARE(flow.depth(), 1);
        // The answer arrives with the page gone, and the completion must still be reported.
        QTRY_COMPARE(m_done, 1);
        QCOMPARE(sentCodes().size(), 1);
        // The greeting is left out when the member has already gone back.
        QVERIFY(barText(&flow).isEmpty());
        QCOMPARE(shopOfMember(member), m_shop);
    }

    // ---- Create shop page ----

    void createShop_data()
    {
        // The object name of the chip's button, by which the test finds it on the page.
        QTest::addColumn<QString>("chip");  // empty: none tapped
        QTest::addColumn<QString>("dbKey");
        QTest::addColumn<QStringList>("categories");
        QTest::newRow("no chip tapped: general, nothing seeded") << "" << "general" << QStringList();
        QTest::newRow("pharmacy") << "chip_pharmacy" << "pharmacy"
                                  << QStringList{"Tablets", "Syrups", "Injections", "Medical Supplies"};
        QTest::newRow("custom") << "chip_custom" << "custom" << QStringList();
    }
    // Follows one creation from the form to the backend: the profile row, the starter categories,
    // the change signal and the has-shop mark must all fit the chosen type.
    void createShop()
    {
        QFETCH(QString, chip);
        QFETCH(QString, dbKey);
        QFETCH(QStringList, categories);
        const QString member = signInNewMember();
        // The counter is shared by the whole process and keeps growing, so only the difference is
        // compared: 4 for the pharmacy row and 0 for the two rows without categories.
        const int changedBefore = CategoryService::changed().value();
        OnboardingFlow flow(onDone());
        flow.resize(420, 860);
        flow.show();
        flow.openCreateShop();
        auto* page = qobject_cast<CreateShopPage*>(flow.topPage());
        QVERIFY(page);
        QCOMPARE(page->selectedType(), BusinessType::general);
        typeInto(page->nameField(), QStringLiteral("  Golden Pharmacy "));
        // Only the outer spaces may go; those inside the number are expected back unchanged as "09
        // 4500 1234".
        typeInto(page->phoneField(), QStringLiteral(" 09 4500 1234 "));
        // Spaces alone are expected to arrive as an empty address.
        typeInto(page->addressField(), QStringLiteral("   "));
        if (!chip.isEmpty()) {
            auto* button = page->findChild<QPushButton*>(chip);
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::mouseClick(button, Qt::LeftButton);  // the selected chip stays selected
            QVERIFY(button->isChecked());
        }
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        // Creation takes several requests in a row, one more for each starter category, hence the
        // longer limit. The categories are compared without further waiting, so completion has to
        // come after they are stored.
        QTRY_COMPARE_WITH_TIMEOUT(m_done, 1, 5000);
        QTRY_COMPARE(flow.depth(), 1);

        const QString shop = shopOfMember(member);
        QVERIFY(!shop.isEmpty());
        const QJsonObject profile = shopProfile(shop);
        QCOMPARE(profile.value(QStringLiteral("business_type")).toString(), dbKey);
        QCOMPARE(profile.value(QStringLiteral("phone")).toString(), QStringLiteral("09 4500 1234"));
        // toString gives an empty text for null as well, so the comparison below could not tell
        // the two apart; isString can.
        QVERIFY(profile.value(QStringLiteral("address")).isString());  // an empty text stays a text
        QCOMPARE(profile.value(QStringLiteral("address")).toString(), QString());
        QCOMPARE(categoryNames(shop), categories);
        QCOMPARE(CategoryService::changed().value() - changedBefore, int(categories.size()));
        QVERIFY(Preferences::store().value(ShopService::kHasShopPrefix + member).toBool());
    }

    void createShopRefused_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        // Says what to set up first: "member" puts the user into Corner Shop, "offline" drops the
        // connection, empty does neither. The underscore is there because case is a C++ keyword.
        QTest::addColumn<QString>("case_");
        QTest::addColumn<QString>("error");  // "*" leads a prefix
        QTest::newRow("blank name") << "en" << "   " << "" << "Shop name is required.";
        QTest::newRow("blank name, Myanmar") << "my" << "" << "" << "ဆိုင်နာမည် လိုအပ်ပါသည်။";
        // Unlike on the join page, the backend's refusal follows the page's own lead-in here.
        QTest::newRow("already in a shop") << "en" << "Second Shop" << "member" << "Could not create shop: You already belong to a shop";
        QTest::newRow("no network") << "en" << "Net Shop" << "offline" << "*Could not create shop: ";
        QTest::newRow("no network, Myanmar") << "my" << "Net Shop" << "offline" << "*ဆိုင်ဖန်တီး၍ မရပါ: ";
    }
    // Each row must end with a visible error, no completion and the name as it was typed, spaces
    // included, so the member can correct it and try again.
    void createShopRefused()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        QFETCH(QString, case_);
        QFETCH(QString, error);
        setLanguage(language);
        const QString member = signInNewMember();
        if (case_ == u"member")
            m_standIn.backend().addMember(m_shop, member);
        if (case_ == u"offline") {
            DevBackend::Fault f;
            f.dropConnection = true;
            f.count = 2;
            m_standIn.backend().injectFault(QStringLiteral("/rest/v1/rpc/create_shop_and_admin"), f);
        }
        // Clears what the sign-in sent, so the requests counted below come from the page.
        m_standIn.backend().clearRequests();
        auto page = shown(std::make_unique<CreateShopPage>(onDone()));
        typeInto(page->nameField(), name);
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->isBusy());
        QVERIFY(page->errorLabel()->isVisible());
        if (error.startsWith(u'*'))
            QVERIFY2(page->errorLabel()->text().startsWith(error.mid(1)), qPrintable(page->errorLabel()->text()));
        else
            QCOMPARE(page->errorLabel()->text(), error);
        // A blank name has to be stopped on the page itself, before any request goes out.
        if (name.trimmed().isEmpty())
            QCOMPARE(m_standIn.backend().requestCount(QStringLiteral("/rest/v1/rpc/create_shop_and_admin")), 0);
        QCOMPARE(m_done, 0);
        QCOMPARE(page->nameField()->text(), name);
        if (case_ == u"offline")
            saveScreenshot(page.get(), QStringLiteral("create_shop_error_%1").arg(language));
    }

    // A chip tapped while the shop is being made changes nothing of it; one creation at a time.
    void createShopWhileBusy()
    {
        const QString member = signInNewMember();
        DevBackend::Fault slow;
        // Keeps the creation open long enough for the taps below to land while it is running.
        slow.delayMs = 400;
        m_standIn.backend().injectFault(QStringLiteral("/rest/v1/rpc/create_shop_and_admin"), slow);
        auto page = shown(std::make_unique<CreateShopPage>(onDone()));
        typeInto(page->nameField(), QStringLiteral("Busy Bakery"));
        QTest::mouseClick(page->chip(BusinessType::bakery), Qt::LeftButton);
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        QVERIFY(page->isBusy());
        QTest::mouseClick(page->chip(BusinessType::motoDealer), Qt::LeftButton);  // chips stay usable
        // The tap does move the selection shown on the page, while the checks at the end expect
        // the shop to keep the type chosen when the creation started.
        QCOMPARE(page->selectedType(), BusinessType::motoDealer);
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        // Calls submit directly, so the guard is tested in the method too and not just through the
        // state of the button.
        page->submit();  // a second start while busy does nothing
        QTRY_COMPARE_WITH_TIMEOUT(m_done, 1, 5000);
        QCOMPARE(m_standIn.backend().requestCount(QStringLiteral("/rest/v1/rpc/create_shop_and_admin")), 1);
        const QString shop = shopOfMember(member);
        QCOMPARE(shopProfile(shop).value(QStringLiteral("business_type")).toString(), QStringLiteral("bakery"));
        // The starter categories come from the same early choice as the profile's type, so both
        // must say bakery.
        QCOMPARE(categoryNames(shop), (QStringList{"Bread", "Cakes", "Snacks", "Beverages"}));
    }

    // The second starter category fails: the first stays, the rest are not tried, one report
    // goes out, and the member still gets their shop.
    void seedingFailureIsReportedNotShown()
    {
        LoopbackHttpServer receiver;
        receiver.respond("/api/42/envelope/", {});
        // Sends error reports to the local receiver. The 42 at the end of the address is the one
        // in the path the receiver answers, /api/42/envelope/.
        ErrorReporting::start(QStringLiteral("http://pubkey@127.0.0.1:%1/42").arg(receiver.port()));
        const QString member = signInNewMember();
        DevBackend::Fault first;
        // Faults on one path are used up in the order they were added. This one only delays the
        // first category by 1 ms, which leaves the refusal for the second.
        first.delayMs = 1;  // the first call goes through
        m_standIn.backend().injectFault(QStringLiteral("/rest/v1/rpc/upsert_category_v1"), first);
        DevBackend::Fault refused;
        refused.status = 400;
        refused.code = QStringLiteral("P0001");
        refused.message = QStringLiteral("seeding refused");
        m_standIn.backend().injectFault(QStringLiteral("/rest/v1/rpc/upsert_category_v1"), refused);

        auto page = shown(std::make_unique<CreateShopPage>(onDone()));
        typeInto(page->nameField(), QStringLiteral("Half Pharmacy"));
        QTest::mouseClick(page->chip(BusinessType::pharmacy), Qt::LeftButton);
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_done, 1, 5000);
        // The shop exists by now, so a failure among its categories must not look to the member
        // like a failed creation.
        QVERIFY(!page->errorLabel()->isVisible());
        QCOMPARE(categoryNames(shopOfMember(member)), QStringList{"Tablets"});
        // Pharmacy has four starter categories. Two calls, one stored and one refused, show that
        // the last two were not attempted.
        QCOMPARE(m_standIn.backend().requestCount(QStringLiteral("/rest/v1/rpc/upsert_category_v1")), 2);
        // The report travels separately from the page's completion, so its arrival is waited for.
        QTRY_COMPARE(receiver.requests().size(), 1);
        const QByteArray body = receiver.requests().first().body;
        QVERIFY(body.contains("createShop.seedCategories"));
        QVERIFY(body.contains("seeding refused"));
        ErrorReporting::start(QString());
    }

    // ---- Through the authentication gate ----

    void newMemberCreatesShopAndLandsHome()
    {
        const QString member = signInNewMember();
        AuthGate gate(&m_standIn.auth(), AuthGateServices::live(), std::nullopt);
        gate.resize(420, 860);
        gate.show();
        QTRY_COMPARE_WITH_TIMEOUT(gate.route(), AuthGate::Route::Onboarding, 5000);
        // This flow was built by the gate and reports to the gate, so the tests here watch the
        // route and not m_done.
        auto* flow = qobject_cast<OnboardingFlow*>(gate.currentPage());
        QVERIFY(flow);
        QTest::mouseClick(flow->choicePage()->createCard(), Qt::LeftButton);
        auto* page = qobject_cast<CreateShopPage*>(flow->topPage());
        QVERIFY(page);
        typeInto(page->nameField(), QStringLiteral("Mini Mart 7"));
        QTest::mouseClick(page->chip(BusinessType::miniMart), Qt::LeftButton);
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        // Home is reached only if the gate learns of the new shop from the flow; the test does
        // nothing to push it there.
        QTRY_COMPARE_WITH_TIMEOUT(gate.route(), AuthGate::Route::Home, 5000);
        QCOMPARE(categoryNames(shopOfMember(member)), (QStringList{"Snacks", "Beverages", "Household", "Personal Care"}));
    }

    // The whole way from link to home shell: the code waits in the store during sign-in, the
    // choice page passes it on, and the join changes the gate's route.
    void inviteByLinkJoinsThroughTheGate()
    {
        // Handled before the new member signs in, so the code must outlast the end of the old
        // session and the start of the new one.
        runTask(DeepLinkService::_handle(QStringLiteral("tolvane://join?code=") + m_inviteCode));
        const QString member = signInNewMember();
        AuthGate gate(&m_standIn.auth(), AuthGateServices::live(), std::nullopt);
        gate.resize(420, 860);
        gate.show();
        QTRY_COMPARE_WITH_TIMEOUT(gate.route(), AuthGate::Route::Onboarding, 5000);
        auto* flow = qobject_cast<OnboardingFlow*>(gate.currentPage());
        QVERIFY(flow);
        // The choice page opens first and moves on after its check for a waiting code, so the join
        // page appears a little later than the route.
        QTRY_VERIFY(qobject_cast<JoinShopPage*>(flow->topPage()));
        auto* page = qobject_cast<JoinShopPage*>(flow->topPage());
        QCOMPARE(page->codeField()->text(), m_inviteCode);
        QTRY_VERIFY(!PageTransition::isRunning(flow));
        saveScreenshot(&gate, QStringLiteral("join_shop_from_link_en"));
        QTest::mouseClick(page->joinButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(gate.route(), AuthGate::Route::Home, 5000);
        // The greeting is looked up on the gate, as the join page it came from has been replaced
        // by then.
        QCOMPARE(barText(&gate), QStringLiteral("Joined Corner Shop"));
        QCOMPARE(shopOfMember(member), m_shop);
    }

    // This member does belong to a shop but is not active in it, so the gate must pick the
    // suspended page rather than onboarding.
    void deactivatedMemberSeesSuspendedPage()
    {
        const QString member = signInNewMember();
        // The last argument makes the membership inactive.
        m_standIn.backend().addMember(m_shop, member, QStringLiteral("staff"), false);
        AuthGate gate(&m_standIn.auth(), AuthGateServices::live(), std::nullopt);
        gate.resize(420, 860);
        gate.show();
        QTRY_COMPARE_WITH_TIMEOUT(gate.route(), AuthGate::Route::Suspended, 5000);
        auto* page = qobject_cast<SuspendedPage*>(gate.currentPage());
        QVERIFY(page);
        // No way into the shop: no back control, nothing but the one button.
        QVERIFY(!page->backButton());
        // findChildren also searches nested widgets, so a button placed deeper in the page would
        // be counted too.
        QCOMPARE(page->findChildren<QPushButton*>().size(), 1);
        QTest::mouseClick(page->signOutButton(), Qt::LeftButton);
        QTRY_COMPARE(gate.route(), AuthGate::Route::SignIn);
    }

    // ---- Screenshots of each page in both languages ----

    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("my") << "my";
    }
    // Makes no comparisons of its own beyond waiting for the pages to settle; its result is the
    // pictures.
    void screenshots()
    {
        QFETCH(QString, language);
        setLanguage(language);
        OnboardingFlow flow([] {});
        flow.resize(420, 860);
        flow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&flow));
        // Until this check is done the flow could still move to another page, and the picture
        // would show the wrong one.
        QTRY_VERIFY(flow.choicePage()->pendingInviteChecked());
        QTest::qWait(350);
        saveScreenshot(&flow, QStringLiteral("onboarding_choice_%1").arg(language));

        flow.openCreateShop();
        auto* create = qobject_cast<CreateShopPage*>(flow.topPage());
        typeInto(create->nameField(), QStringLiteral("Shwe Pharmacy"));
        QTest::mouseClick(create->chip(BusinessType::pharmacy), Qt::LeftButton);
        QTRY_VERIFY(!PageTransition::isRunning(&flow));
        saveScreenshot(&flow, QStringLiteral("create_shop_%1").arg(language));
        flow.pop();

        // A made-up code that only fills the field; the join is never started.
        flow.openJoinShop(QStringLiteral("K7P2QX"));
        QTRY_VERIFY(!PageTransition::isRunning(&flow));
        saveScreenshot(&flow, QStringLiteral("join_shop_%1").arg(language));

        auto suspended = shown(std::make_unique<SuspendedPage>());
        saveScreenshot(suspended.get(), QStringLiteral("suspended_%1").arg(language));
    }

    // Runs last: the stand-in's join answers in another shape from here on.
    void joinAnswerOfAnotherShapeIsASuccess_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<QString>("bar");
        // The id "x" belongs to no shop the tests create. The greeting needs just the name, and
        // membership is checked against m_shop at the end.
        QTest::newRow("a row with the shop's name") << QJsonValue(QJsonObject{{"shop_id", "x"}, {"shop_name", "Corner Shop"}})
                                                    << "Joined Corner Shop";
        QTest::newRow("nothing: the name comes from the shop's profile") << QJsonValue(QJsonValue::Null) << "Joined Corner Shop";
    }
    // Any answer without an error has to count as joined, whatever its shape, since the membership
    // exists on the backend by then.
    void joinAnswerOfAnotherShapeIsASuccess()
    {
        QFETCH(QJsonValue, answer);
        QFETCH(QString, bar);
        DevBackend* server = &m_standIn.backend();
        const QString shop = m_shop;
        // The handler stays registered after this function returns, so it captures copies and a
        // pointer to the long-lived backend, never a reference to a local. The second row's
        // registration takes over from the first.
        m_standIn.backend().registerRpc(QStringLiteral("join_shop_with_invite"), [server, shop, answer](RpcContext& ctx, const QJsonObject&) {
            // The handler has to make the membership itself, otherwise the check of the member's
            // shop below would find none. It ignores the code it is sent.
            server->addMember(shop, ctx.userId());
            return answer;
        });
        const QString member = signInNewMember();
        OnboardingFlow flow(onDone());
        flow.resize(420, 860);
        flow.show();
        flow.openJoinShop(m_inviteCode);
        QPointer<JoinShopPage> page = qobject_cast<JoinShopPage*>(flow.topPage());
        QVERIFY(page);
        QTest::mouseClick(page->joinButton(), Qt::LeftButton);
        QTRY_COMPARE(m_done, 1);
        // The page may already be deleted, which is fine; if it is still there, it must show no
        // error.
        QVERIFY(!page || !page->errorLabel()->isVisible());
        QCOMPARE(barText(&flow), bar);
        QCOMPARE(shopOfMember(member), m_shop);
        QTRY_COMPARE(flow.depth(), 1);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the generated moc code has to be included
// at the end, after the full class definition.
TOLVANE_TEST_MAIN(TstShopOnboarding)
#include "tst_shop_onboarding.moc"
