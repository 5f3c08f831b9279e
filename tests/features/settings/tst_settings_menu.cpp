// The settings menu: its entries by access, one or two columns, the guarded Logout and the
// privacy policy's open-or-copy.

#include "core/rules/staff_access.h"
#include "core/theme/app_theme.h"
#include "features/settings/settings_page.h"
#include "ground/build_config.h"
#include "support/page_driving.h"
#include "support/test_support.h"
#include "support/page_shots.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_overlay.h"
#include "widgets/open_or_copy.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace PageDriving;

namespace {

// The order counts, since entriesByAccess compares this list with the page's ids element by
// element. The number of entries counts too: 22 is even, so with two columns Logout closes the
// last row on the right, which columnsByWidth checks. A 23rd entry would move it to the left
// column.
const QStringList kAllIds{"myAccount",      "appSettings",  "offlineSync",    "salesReport",  "advancedReport", "staffReport",
                          "dayClose",       "receiptHistory", "movementHistory", "supplierCredit", "expense",     "returnRefund",
                          "categories",     "restockList",  "stockTake",      "staffManagement", "photoStorage", "backupData",
                          "privacyPolicy",  "helpSupport",  "appInfo",        "logout"};
// The six entries a staff member has without any permission, plus the three that "sales" brings:
// salesReport, dayClose and receiptHistory.
const QStringList kSalesOnly{"myAccount",      "offlineSync", "salesReport", "dayClose", "receiptHistory",
                             "privacyPolicy", "helpSupport", "appInfo",     "logout"};

// Permissions that are not named stay out of the map instead of being stored as false, so the
// tests also cover how the page takes a missing key.
StaffAccess accessOf(const QString& role, const QStringList& on)
{
    StaffAccess access;
    access.role = role;
    for (const QString& m : on)
        access.permissions.insert(m, true);
    return access;
}

// The confirmation open now (not one that is closing), or null.
ConfirmDialog* openQuestion(QWidget* window)
{
    // The search goes through the whole tree below window, so the caller may pass the page or a
    // host above it. An overlay that is closing can still be in that tree; without the isClosing()
    // test, the first logout question could be taken for the second.
    for (ModalOverlay* overlay : window->findChildren<ModalOverlay*>()) {
        if (!overlay->isClosing())
            if (auto* dialog = overlay->findChild<ConfirmDialog*>())
                return dialog;
    }
    return nullptr;
}

// The app's theme, as the settings set it: the notifier first, then the application's look.
}  // namespace

// The counters stand in for the app's cart, its queue of unsent writes and its sign-out. A test
// sets the first two before it activates Logout and reads the third afterwards.
class TstSettingsMenu : public QObject {
    Q_OBJECT
    int m_cart = 0;
    int m_writes = 0;
    // Counts the runs of the sign-out, so a test can tell "not signed out" (0) from "signed out
    // once" (1) and would also notice a second run.
    int m_signOuts = 0;

    // The lambdas capture the test object and not a page, so they see the counters' values at the
    // time of the call and still work after the page that got them is deleted.
    SettingsPage::Services services()
    {
        SettingsPage::Services s;
        s.cartLines = [this] { return m_cart; };
        s.unsentWrites = [this] { return m_writes; };
        // The co_return is what makes this lambda a coroutine, and a coroutine needs its return
        // type written out. It awaits nothing, so the count goes up during the call itself.
        s.signOut = [this]() -> QCoro::Task<> {
            ++m_signOuts;
            co_return;
        };
        return s;
    }

private slots:
    void initTestCase()
    {
        useTheme(AppThemeSettings::lightDefault());
        // The page addresses are built from this variable, and the expected addresses in the tests
        // below all rest on this host.
        qputenv("TOLVANE_WEB_HOST", "example.org");
    }
    // Runs before every data row. columnsByWidth leaves the language on Myanmar after its
    // screenshots, and an empty clipboard at the start is what lets privacyPolicyOpenOrCopy read
    // "empty" as "nothing was copied".
    void init()
    {
        setLanguage(QStringLiteral("en"));
        m_cart = m_writes = m_signOuts = 0;
        OpenOrCopy::setOpener(nullptr);
        QGuiApplication::clipboard()->clear();
    }

    void entriesByAccess_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QStringList>("ids");
        // The admin row passes no permissions at all: the role alone opens all 22 entries.
        QTest::newRow("admin") << "admin" << QStringList{} << kAllIds;
        QTest::newRow("staff without permissions")
            << "staff" << QStringList{} << QStringList{"myAccount", "offlineSync", "privacyPolicy", "helpSupport", "appInfo", "logout"};
        QTest::newRow("staff with sales only") << "staff" << QStringList{"sales"} << kSalesOnly;
        // The role is compared with its exact case. "Admin" is not "admin", so this member gets
        // the list of a staff member with sales.
        QTest::newRow("role Admin is staff") << "Admin" << QStringList{"sales"} << kSalesOnly;
        // Even with all these permissions, six of the 22 entries stay with the admin: appSettings,
        // staffReport, stockTake, staffManagement, photoStorage and backupData.
        QTest::newRow("staff with every module")
            << "staff"
            << QStringList{"dashboard", "stock", "customers", "customerCredit", "sales", "reports", "movementHistory",
                           "supplierCredit", "expenses", "returns", "categories", "restockList"}
            << QStringList{"myAccount",      "offlineSync",    "salesReport", "advancedReport", "dayClose",
                           "receiptHistory", "movementHistory", "supplierCredit", "expense",     "returnRefund",
                           "categories",     "restockList",    "privacyPolicy", "helpSupport", "appInfo", "logout"};
    }
    void entriesByAccess()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, permissions);
        QFETCH(QStringList, ids);
        SettingsPage page(accessOf(role, permissions), services());
        QCOMPARE(page.entryIds(), ids);
        // Both report subtitles exist in both languages.
        for (const SettingsEntry& e : page.entries()) {
            QVERIFY(!e.title.en.isEmpty() && !e.title.my.isEmpty());
            // Besides being present, the two subtitles must differ, which catches an English text
            // that was put into the Myanmar field.
            QVERIFY(!e.subtitle.en.isEmpty() && !e.subtitle.my.isEmpty() && e.subtitle.en != e.subtitle.my);
        }
    }

    void columnsByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("two");
        // 1149 and 1150 pin the exact width at which the second column starts; the other two rows
        // are an ordinary desktop and a phone.
        QTest::newRow("1149") << 1149 << false;
        QTest::newRow("1150") << 1150 << true;
        QTest::newRow("1366") << 1366 << true;
        QTest::newRow("phone") << 420 << false;
    }
    void columnsByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, two);
        auto page = shown(std::make_unique<SettingsPage>(accessOf(QStringLiteral("admin"), {}), services()), QSize(width, 768));
        QCOMPARE(page->isTwoColumns(), two);
        QFrame* first = page->card(QStringLiteral("myAccount"));
        QFrame* second = page->card(QStringLiteral("appSettings"));
        QFrame* last = page->card(QStringLiteral("logout"));
        // The first two entries share a row just when there are two columns, so one comparison
        // covers both layouts.
        QCOMPARE(first->y() == second->y(), two);
        // Centred and capped in the scrolled area.
        const int room = page->list()->parentWidget()->width();
        QCOMPARE(page->list()->width(), std::min(room, two ? SettingsPage::kTwoColumnMaxWidth : SettingsPage::kOneColumnMaxWidth));
        // One pixel of play, because an odd remainder cannot be halved: with 3 pixels left over,
        // the list may start at 1 or at 2.
        QVERIFY(qAbs(page->list()->x() - (room - page->list()->width()) / 2) <= 1);
        if (two) {
            // QRect::right() is x + width - 1, hence the extra 1. A card at x 0 with width 500 has
            // right() 499; if its neighbour starts at 516, the gap is 516 - 499 - 1 = 16.
            QCOMPARE(second->x() - first->geometry().right() - 1, 16);
            QVERIFY(qAbs(first->width() - second->width()) <= 1);
            QCOMPARE(last->x(), second->x());  // 22 entries: Logout closes the last row on the right
        } else {
            QCOMPARE(first->x(), second->x());
        }
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // One width per layout is enough for the pictures, and the file name carries only "one" or
        // "two", so a second width of the same layout would write to the same name.
        if (tag == u"1150" || tag == u"phone") {
            saveScreenshot(page.get(), QStringLiteral("settings_menu_%1_en").arg(two ? "two" : "one"));
            // The language changes while the page is shown, so this picture also shows that a live
            // page takes up the new texts. The short wait gives it time to lay itself out again.
            setLanguage(QStringLiteral("my"));
            QTest::qWait(50);
            saveScreenshot(page.get(), QStringLiteral("settings_menu_%1_my").arg(two ? "two" : "one"));
        }
    }

    // answers and questions run in parallel: answers[i] is given to the dialog titled
    // questions[i]. The sale is asked about before the writes, and a count of 0 skips its
    // question.
    void logoutGuards_data()
    {
        QTest::addColumn<int>("cart");
        QTest::addColumn<int>("writes");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<bool>("signedOut");
        const QString sale = QStringLiteral("Unfinished Sale");
        const QString unsent = QStringLiteral("Unsent writes on this device");
        QTest::newRow("nothing to lose") << 0 << 0 << QStringList{} << QStringList{} << true;
        QTest::newRow("one line, three writes, both confirmed") << 1 << 3 << QStringList{"yes", "yes"} << QStringList{sale, unsent} << true;
        // There are three unsent writes here as well, but the list holds one question: refusing
        // the first must end the logout without asking the second.
        QTest::newRow("sale: Cancel") << 1 << 3 << QStringList{"cancel"} << QStringList{sale} << false;
        QTest::newRow("sale: click outside") << 1 << 3 << QStringList{"outside"} << QStringList{sale} << false;
        QTest::newRow("sale: Esc") << 2 << 0 << QStringList{"esc"} << QStringList{sale} << false;
        QTest::newRow("writes: Cancel") << 1 << 3 << QStringList{"yes", "cancel"} << QStringList{sale, unsent} << false;
        QTest::newRow("writes: click outside") << 0 << 3 << QStringList{"outside"} << QStringList{unsent} << false;
        QTest::newRow("writes only, confirmed") << 0 << 1 << QStringList{"yes"} << QStringList{unsent} << true;
    }
    void logoutGuards()
    {
        QFETCH(int, cart);
        QFETCH(int, writes);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, questions);
        QFETCH(bool, signedOut);
        m_cart = cart;
        m_writes = writes;
        auto page = shown(std::make_unique<SettingsPage>(accessOf(QStringLiteral("staff"), {}), services()), QSize(900, 700));
        page->activate(QStringLiteral("logout"));
        // The row's answers set the number of rounds. With "nothing to lose" the loop does not
        // run, and the checks after it prove that Logout signed out without asking.
        for (int i = 0; i < answers.size(); ++i) {
            ConfirmDialog* dialog = nullptr;
            QTRY_VERIFY((dialog = openQuestion(page.get())));
            QCOMPARE(dialog->titleLabel()->text(), questions[i]);
            if (questions[i] == u"Unfinished Sale")
                QCOMPARE(dialog->messageLabel()->text(),
                         QStringLiteral("You have %1 item(s) in the Stock Out cart. Signing out now will lose them (unless already "
                                        "held). Sign out anyway?")
                             .arg(cart));
            else
                QCOMPARE(dialog->messageLabel()->text(),
                         QStringLiteral("%1 writes have not reached the server yet. They stay on this device and are sent the "
                                        "next time this shop signs in here.")
                             .arg(writes));
            QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Sign out"));
            QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Cancel"));
            // Comparing with a QByteArray compares the text; two plain char pointers would be
            // compared by address.
            if (QTest::currentDataTag() == QByteArray("one line, three writes, both confirmed")) {
                QTest::qWait(300);
                saveScreenshot(page.get(), QStringLiteral("logout_dialog_%1_en").arg(i + 1));
            }
            // Esc and the click outside have to reach the overlay around the dialog, not the
            // dialog. The cast also proves that the dialog sits directly in its overlay.
            auto* overlay = qobject_cast<ModalOverlay*>(dialog->parentWidget());
            QVERIFY(overlay);
            // "outside" has no branch of its own and falls to the last one, which clicks at (4,
            // 4), in the overlay's corner and away from the dialog.
            const QString answer = answers[i];
            if (answer == u"yes")
                QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
            else if (answer == u"cancel")
                QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            else if (answer == u"esc")
                QTest::keyClick(overlay, Qt::Key_Escape);
            else
                QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(4, 4));
            // The next round must not start before this overlay is closing, or openQuestion would
            // hand back the dialog that was just answered.
            QTRY_VERIFY(overlay->isClosing());
        }
        // The checks below are about things that must not happen, so a late question or sign-out
        // first gets time to show up.
        QTest::qWait(300);
        QVERIFY(!openQuestion(page.get()));
        QCOMPARE(m_signOuts, signedOut ? 1 : 0);
    }

    void logoutDialogsInMyanmar()
    {
        setLanguage(QStringLiteral("my"));
        m_cart = 1;
        m_writes = 3;
        auto page = shown(std::make_unique<SettingsPage>(accessOf(QStringLiteral("staff"), {}), services()));
        page->activate(QStringLiteral("logout"));
        for (int i = 1; i <= 2; ++i) {
            ConfirmDialog* dialog = nullptr;
            QTRY_VERIFY((dialog = openQuestion(page.get())));
            QTest::qWait(300);
            saveScreenshot(page.get(), QStringLiteral("logout_dialog_%1_my").arg(i));
            // Confirms the sale and cancels the writes, so both dialogs get their picture and the
            // logout still ends without a sign-out.
            QTest::mouseClick(i == 1 ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
            // After the first answer the second question may already be up, so a different dialog
            // counts as done just as much as none.
            QTRY_VERIFY(!openQuestion(page.get()) || openQuestion(page.get()) != dialog);
        }
        QCOMPARE(m_signOuts, 0);
    }

    // The shell replaced the menu while the first question was up: no second question, the
    // sign-out goes on.
    void logoutGoesOnWhenTheMenuIsGone()
    {
        m_cart = 1;
        m_writes = 3;
        auto host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        // The host owns the page through its layout. The QPointer turns null when the page is
        // deleted below and so cannot dangle.
        QPointer<SettingsPage> page = new SettingsPage(accessOf(QStringLiteral("staff"), {}), services());
        layout->addWidget(page);
        host = shown(std::move(host), QSize(900, 700));
        page->activate(QStringLiteral("logout"));
        ConfirmDialog* dialog = nullptr;
        // Searched from the host, since the question has to outlive the page: it must hang above
        // the page in the widget tree, or the delete below would take it along.
        QTRY_VERIFY((dialog = openQuestion(host.get())));
        delete page.data();
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        // m_writes is still 3, so with a living page the second question would come next. Here the
        // one confirmation leads straight to the sign-out.
        QTRY_COMPARE(m_signOuts, 1);
        QTest::qWait(300);
        QVERIFY(!openQuestion(host.get()));
    }

    void privacyPolicyOpenOrCopy_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("pageCloses");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("message");
        // An empty clipboard and message mean that the page neither copied nor reported anything.
        // The last row refuses to open as well, but its page is gone by then and must stay silent.
        QTest::newRow("opens") << true << false << "" << "";
        QTest::newRow("cannot open") << false << false << "https://example.org/tolvane/privacy"
                                     << "Couldn't open the privacy policy. The link was copied instead.";
        QTest::newRow("page closed meanwhile") << false << true << "" << "";
    }
    void privacyPolicyOpenOrCopy()
    {
        QFETCH(bool, opens);
        QFETCH(bool, pageCloses);
        QFETCH(QString, clipboard);
        QFETCH(QString, message);
        auto host = shown(std::make_unique<QWidget>(), QSize(900, 700));
        QPointer<SettingsPage> page = new SettingsPage(accessOf(QStringLiteral("staff"), {}), services(), host.get());
        page->resize(900, 700);
        page->show();
        QUrl asked;
        // The opener captures this function's locals by reference, so it is taken out again at the
        // end. With pageCloses it deletes the page from inside the page's own call, the hardest
        // moment for it: whatever runs after the opener returns may no longer touch the page.
        OpenOrCopy::setOpener([&](const QUrl& url) {
            asked = url;
            if (pageCloses)
                delete page.data();
            return opens;
        });
        page->activate(QStringLiteral("privacyPolicy"));
        // The checks follow activate() without any waiting, so opening, copying and the message
        // all have to happen within that call.
        QCOMPARE(asked, QUrl(QStringLiteral("https://example.org/tolvane/privacy")));
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        QCOMPARE(barText(host.get()), message);
        OpenOrCopy::setOpener(nullptr);
    }

    void webHostMakesThePageAddresses()
    {
        QCOMPARE(BuildConfig::privacyPolicyUrl(), QStringLiteral("https://example.org/tolvane/privacy"));
        QCOMPARE(BuildConfig::termsUrl(), QStringLiteral("https://example.org/tolvane/terms"));
        QCOMPARE(BuildConfig::accountDeletionUrl(), QStringLiteral("https://example.org/tolvane/delete-account"));
        // A setting that would add a path, a port or a user names no host at all.
        for (const char* bad : {"evil.example/x?", "example.org:8080", "user@example.org", "https://example.org"}) {
            // Each bad value has to give an empty address, not one repaired from its usable part.
            // The value itself is the failure text, which tells which one got through.
            qputenv("TOLVANE_WEB_HOST", bad);
            QVERIFY2(BuildConfig::privacyPolicyUrl().isEmpty(), bad);
        }
        // The environment belongs to the whole process, so the good host is put back for whatever
        // runs next.
        qputenv("TOLVANE_WEB_HOST", "example.org");
    }
};

// The class with Q_OBJECT stands in a .cpp file, so the moc output has to be included below it,
// where the class is already complete.
TOLVANE_TEST_MAIN(TstSettingsMenu)
#include "tst_settings_menu.moc"
