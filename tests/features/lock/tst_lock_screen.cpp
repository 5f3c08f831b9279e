/*
 * Drives the inactivity guard and its lock screen with simulated keys, clicks and waits, and
 * checks what reaches the page, who is signed out and how the app unlocks. init() puts an
 * in-memory store, fake device prompts and a fake sign-out in place before a test runs. A typical
 * lock test then stores a PIN or sets the fake device state, calls makeGuard(), and locks by
 * letting the idle limit pass or by setting isAppLocked(). That shared flag links the two sides:
 * the guard shows or removes the lock screen by it, and the tests wait on it to see an unlock.
 * Checks run asynchronously, so results are mostly awaited with QTRY macros.
 */
#include "core/services/pin_lock_service.h"
#include "core/services/stock_out_cart_count.h"
#include "core/theme/app_theme.h"
#include "data/connectivity_service.h"
#include "features/lock/inactivity_guard.h"
#include "features/lock/lock_screen_page.h"
#include "l10n/app_language.h"
#include "platform/device_auth.h"
#include "platform/secure/memory_secure_store.h"
#include "shop/lock/app_lock_state.h"
#include "shop/lock/lock_sign_out.h"
#include "support/test_support.h"

#include <functional>
#include "widgets/app_fx.h"
#include "widgets/modal_overlay.h"

#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {
const QString kSalt = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA==");
// The older hash form of "1234" with kSalt: a wrong PIN costs one SHA-256, not a derivation.
const QString kLegacy1234 = QStringLiteral("e956ad67d5622790844ee21067246de1e5701cd87aa800e270af48fc3002c276");
// Length of one auto-lock minute in most of these tests, handed to the guard by setMinuteLength().
// Waits are written as multiples of it, so a limit of 1 minute passes after 150 ms and a wait of
// three minutes takes 450 ms.
constexpr int kMinuteMs = 150;
// The right PIN derives the stored hash anew (slow on purpose, and several times slower again in
// a sanitizer build): an unlock is awaited this long at most.
constexpr int kUnlockMs = 30000;

// What the system prompt answers in a test.
struct FakeSystem {
    // The fake backend reads these fields when it is called, not when it is installed, so a test
    // may change them between two prompts.
    bool secured = false;
    bool biometrics = false;
    bool answer = false;
    // Rises before the answer is returned. A count of 1 therefore says that the prompt was opened,
    // not that its result has been handled.
    int prompts = 0;
};
// Global so that the backend lambdas in init() need no captures. init() assigns a fresh value,
// which keeps one test's answers and prompt count out of the next.
FakeSystem g_system;

// Counts key presses that reach it (a page's scanner listener installed on the application).
class KeyCounter : public QObject {
public:
    int keys = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++keys;
        // False lets the event travel on, so counting does not itself keep a key from the page.
        return false;
    }
};

// A page standing for any screen of the app: an input, a button and a shortcut.
struct Page {
    // Plain pointers: destroying a Page deletes no widget. The click and shortcut lambdas write
    // into the counters below, so the Page has to outlive the widgets it points to.
    QWidget* widget;
    QLineEdit* input;
    QPushButton* button;
    int clicks = 0;
    int shortcuts = 0;
};
}  // namespace

// One instance serves all the tests, so whatever a test changes in these members has to be put
// back by init() or cleanup().
class TstLockScreen : public QObject {
    Q_OBJECT

    MemorySecureStore* store = nullptr;
    QTemporaryDir prefsDir;
    int signOuts = 0;
    // Answer of the session probe. The fake sign-out sets it to false, so an idle limit that
    // passes after a sign-out finds nobody signed in.
    bool signedIn = true;
    std::unique_ptr<InactivityGuard> guard;
    std::unique_ptr<Page> page;

    // Writes through a borrowed pointer: the store itself was handed to SecureStore in init().
    // runTask() finishes the write before the test goes on.
    void put(const QString& key, const QString& value) { runTask(store->write(key, value)); }
    // Makes 1234 the PIN by writing the salt and hash straight to the store instead of going
    // through the PIN service. The tests call it before makeGuard(), so the PIN is there when a
    // lock can first happen.
    void setLegacyPin()
    {
        put(QStringLiteral("app_lock_pin_salt"), kSalt);
        put(QStringLiteral("app_lock_pin_hash"), kLegacy1234);
    }

    // Builds the page, wraps it in a guard and shows it, with the input focused and the idle limit
    // set. The limit is minutes times 150 ms: makeGuard(1) locks after 150 ms, while makeGuard(30)
    // leaves 4.5 s, enough for a test to lock by hand first. Call it with no earlier guard alive,
    // because it replaces the Page that the old widgets still refer to.
    InactivityGuard* makeGuard(int minutes = 1)
    {
        PinLockService::setAutoLockMinutes(minutes);
        page = std::make_unique<Page>();
        page->widget = new QWidget;
        page->widget->setObjectName(QStringLiteral("coveredPage"));
        auto* layout = new QVBoxLayout(page->widget);
        page->input = new QLineEdit(page->widget);
        page->button = new QPushButton(QStringLiteral("Pay"), page->widget);
        layout->addWidget(page->input);
        layout->addWidget(page->button);
        layout->addStretch();
        // The lambdas keep this raw pointer. It stays valid when the unique_ptr is moved, but not
        // after page is reset or replaced.
        Page* p = page.get();
        QObject::connect(page->button, &QPushButton::clicked, page->widget, [p] { ++p->clicks; });
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), page->widget);
        // An application-wide shortcut fires wherever the focus is, also from the lock screen's
        // own input. Covering the page or moving the focus would not stop it, which makes it a
        // strict check of the lock.
        shortcut->setContext(Qt::ApplicationShortcut);
        QObject::connect(shortcut, &QShortcut::activated, page->widget, [p] { ++p->shortcuts; });

        guard = std::make_unique<InactivityGuard>(page->widget);
        guard->setMinuteLength(std::chrono::milliseconds(kMinuteMs));
        guard->resize(900, 640);
        guard->show();
        guard->activateWindow();
        // Only a warning, since QVERIFY returns without a value and cannot be used in a function
        // that returns a pointer.
        if (!QTest::qWaitForWindowExposed(guard.get()))
            qWarning("window not exposed");
        QApplication::setActiveWindow(guard.get());
        page->input->setFocus();
        return guard.get();
    }

    // Locks through the shared flag, without waiting for the idle limit, and returns the lock
    // screen once it has finished loading. The result is null if no screen appeared or it was
    // still loading after 2 s, so callers verify it before use.
    LockScreenPage* lockNow()
    {
        isAppLocked().set(true);
        LockScreenPage* screen = guard->lockScreen();
        if (screen && !QTest::qWaitFor([screen] { return !screen->isLoading(); }, 2000))
            return nullptr;
        return screen;
    }

    // Types the PIN after whatever the field already holds, then submits with Return. A test that
    // left digits there clears them first. The check may still be running on return, so callers
    // wait for isBusy() to end or for the app to unlock.
    void typePin(LockScreenPage* screen, const QString& pin)
    {
        screen->pinInput()->setFocus();
        QTest::keyClicks(screen->pinInput(), pin);
        QTest::keyClick(screen->pinInput(), Qt::Key_Return);
    }

private slots:
    void initTestCase() { AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium); }

    void init()
    {
        auto s = std::make_unique<MemorySecureStore>();
        // The raw pointer has to be taken before the move below, which leaves s empty.
        store = s.get();
        SecureStore::setShared(std::move(s));
        useFreshPreferences(prefsDir);
        // The lock flag, cart count, offline switch and language are application-wide and outlive
        // a guard, so a value left by an earlier test would change the outcome of the next.
        isAppLocked().set(false);
        loggedOutDueToInactivity().set(false);
        stockOutCartCountNotifier().set(0);
        ConnectivityService::setWorkOffline(false);
        appLanguageNotifier().set(AppLanguage::en);
        g_system = FakeSystem{};
        DeviceAuth::setBackend({[]() -> QCoro::Task<bool> { co_return g_system.secured; },
                                []() -> QCoro::Task<bool> { co_return g_system.biometrics; },
                                [](const QString&) -> QCoro::Task<bool> {
                                    ++g_system.prompts;
                                    co_return g_system.answer;
                                }});
        signOuts = 0;
        signedIn = true;
        LockSignOut::setSessionProbe([this] { return signedIn; });
        // Stands for the real sign-out: it counts the call and ends the session, so the probe
        // above answers false from then on.
        LockSignOut::setHandler([this]() -> QCoro::Task<> {
            ++signOuts;
            signedIn = false;
            co_return;
        });
    }

    void cleanup()
    {
        // The guard goes first: the page's connections point into the Page object, and resetting
        // the lock flag afterwards finds no guard left to react.
        guard.reset();
        page.reset();
        isAppLocked().set(false);
        DeviceAuth::resetBackend();
        LockSignOut::reset();
    }

    // The rows fix upward rounding, first to seconds and then, from 60 seconds on, to minutes. 0.2
    // s gives 1s and never 0s; 59.5 s becomes 60 seconds and so 1m; 61 s is past one minute and
    // gives 2m.
    void formatWait_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("29.4 s") << 29400 << "30s";
        QTest::newRow("0.2 s") << 200 << "1s";
        QTest::newRow("58.9 s") << 58900 << "59s";
        QTest::newRow("59.5 s") << 59500 << "1m";
        QTest::newRow("61 s") << 61000 << "2m";
        QTest::newRow("899.9 s") << 899900 << "15m";
    }
    void formatWait()
    {
        QFETCH(int, ms);
        QFETCH(QString, text);
        QCOMPARE(LockScreenPage::_formatWait(std::chrono::milliseconds(ms)), text);
    }

    // What the idle limit leads to, by the lock available and what a sign-out would lose.
    void idleLimitOutcome_data()
    {
        QTest::addColumn<bool>("pin");
        QTest::addColumn<bool>("deviceSecured");
        QTest::addColumn<int>("cartLines");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("session");
        QTest::addColumn<bool>("locks");
        QTest::addColumn<bool>("signsOut");
        QTest::newRow("PIN locks") << true << false << 0 << true << true << true << false;
        QTest::newRow("PIN locks even with a cart") << true << false << 3 << true << true << true << false;
        QTest::newRow("device verification locks") << false << true << 0 << true << true << true << false;
        QTest::newRow("no lock, empty cart, online: signed out") << false << false << 0 << true << true << false << true;
        QTest::newRow("no lock, lines in the cart: stays") << false << false << 2 << true << true << false << false;
        QTest::newRow("no lock, offline: stays") << false << false << 0 << false << true << false << false;
        // Both locks are available here, yet nothing happens: without a session there is nothing
        // to lock or to sign out of.
        QTest::newRow("nobody signed in") << true << true << 0 << true << false << false << false;
    }
    void idleLimitOutcome()
    {
        QFETCH(bool, pin);
        QFETCH(bool, deviceSecured);
        QFETCH(int, cartLines);
        QFETCH(bool, online);
        QFETCH(bool, session);
        QFETCH(bool, locks);
        QFETCH(bool, signsOut);
        if (pin)
            setLegacyPin();
        // The device state, cart, connection and session are all set before the guard exists,
        // because its timer is running by the time makeGuard() returns and the limit is only 150
        // ms.
        g_system.secured = deviceSecured;
        stockOutCartCountNotifier().set(cartLines);
        ConnectivityService::setWorkOffline(!online);
        signedIn = session;

        makeGuard(1);
        QVERIFY(guard->idleTimerRunning());
        QCOMPARE(guard->idleLimit().count(), qint64(kMinuteMs));
        // 450 ms spans three limits. The sign-out count must still be exactly 1 afterwards, which
        // holds because the first sign-out ends the session.
        QTest::qWait(kMinuteMs * 3);
        QCOMPARE(isAppLocked().value(), locks);
        QCOMPARE(guard->lockScreen() != nullptr, locks);
        QCOMPARE(signOuts, signsOut ? 1 : 0);
        // The flag marks a sign-out caused by idling. signOutInstead() checks that one chosen by
        // the user leaves it off.
        QCOMPARE(loggedOutDueToInactivity().value(), signsOut);
        // No timer runs while locked; otherwise it started again.
        QCOMPARE(guard->idleTimerRunning(), !locks);
        if (locks && !pin) {
            // Without a PIN the device prompt opens together with the lock screen; a refusal says so.
            QTRY_COMPARE(g_system.prompts, 1);
            QTRY_COMPARE(guard->lockScreen()->message(), QStringLiteral("Couldn't verify. Try again."));
            QVERIFY(guard->lockScreen()->unlockButton()->isEnabled());
            QVERIFY(!guard->lockScreen()->pinInput()->isVisible());
            // The first prompt was refused; the same button now opens a second one that succeeds,
            // so a refusal does not end the chance to unlock.
            g_system.answer = true;
            QTest::mouseClick(guard->lockScreen()->unlockButton(), Qt::LeftButton);
            QTRY_VERIFY(!isAppLocked().value());
            QVERIFY(guard->idleTimerRunning());
        }
    }

    // A cashier working only from the keyboard (or a scanner) is not locked out mid-sale; a
    // pointer press counts too, hovering does not.
    void activityRestartsTheIdleTimer()
    {
        setLegacyPin();
        guard.reset();
        makeGuard(1);
        guard->setMinuteLength(std::chrono::milliseconds(2000));
        PinLockService::setAutoLockMinutes(2);  // restarts the timer with the new minute
        QCOMPARE(guard->idleLimit().count(), qint64(4000));
        // The time left only shrinks unless the timer restarts. Each step waits long enough
        // (1.5 s of the 4 s limit) that a restart shows clearly even on a busy machine.
        const auto restartedBy = [this](const std::function<void()>& action) {
            // Compares the time left just before and just after the action. After 1.5 s of a 4 s
            // limit about 2500 ms are left; a restart lifts that to about 4000, while without one
            // the value can only stay or fall.
            const qint64 before = guard->idleRemaining().count();
            action();
            return guard->idleRemaining().count() > before;
        };
        QTest::qWait(1500);
        QVERIFY(restartedBy([this] { QTest::keyClick(page->input, Qt::Key_5); }));
        QCOMPARE(page->input->text(), QStringLiteral("5"));
        QTest::qWait(1500);
        QVERIFY(!restartedBy([this] {
            QTest::mouseMove(page->button);
            // Sent straight to the button as well, with no mouse button held, so the check does
            // not rest on the platform delivering the simulated move.
            QMouseEvent hover(QEvent::MouseMove, QPointF(5, 5), page->button->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                              Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(page->button, &hover);
        }));
        // Needs no wait of its own: the hover did not restart the timer, so about 1.5 s are still
        // used up and a restart shows.
        QVERIFY(restartedBy([this] {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), page->button->mapToGlobal(QPointF(5, 5)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(page->button, &press);
        }));
        QVERIFY(!isAppLocked().value());
    }

    void zeroMinutesNeverLocks()
    {
        setLegacyPin();
        makeGuard(0);
        QVERIFY(!guard->idleTimerRunning());
        // Activity restarts the timer in other tests; with a limit of zero it must not start one.
        QTest::mouseClick(page->button, Qt::LeftButton);
        QTest::keyClick(page->input, Qt::Key_1);
        QVERIFY(!guard->idleTimerRunning());
        QTest::qWait(kMinuteMs * 2);
        QVERIFY(!isAppLocked().value());
        QCOMPARE(signOuts, 0);
        // Choosing minutes again starts the timer at once with the new limit.
        PinLockService::setAutoLockMinutes(2);
        QVERIFY(guard->idleTimerRunning());
        QCOMPARE(guard->idleLimit().count(), qint64(2 * kMinuteMs));
        // The new limit is 2 x 150 = 300 ms; the timeout of 900 ms leaves room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(isAppLocked().value(), kMinuteMs * 6);
    }

    void backgroundTimeCounts_data()
    {
        QTest::addColumn<int>("awayMs");
        QTest::addColumn<bool>("locks");
        // Against a limit of 150 ms, 300 ms away is too long and 50 ms is not.
        QTest::newRow("longer than the limit") << kMinuteMs * 2 << true;
        QTest::newRow("shorter") << kMinuteMs / 3 << false;
    }
    void backgroundTimeCounts()
    {
        QFETCH(int, awayMs);
        QFETCH(bool, locks);
        setLegacyPin();
        makeGuard(1);
        guard->didChangeAppLifecycleState(Qt::ApplicationInactive);
        // The timer stops while the app is away, so the lock on return comes from the time spent
        // away and not from a timer that ran out.
        QVERIFY(!guard->idleTimerRunning());
        guard->didChangeAppLifecycleState(Qt::ApplicationHidden);  // the first leaving moment counts
        QTest::qWait(awayMs);
        guard->didChangeAppLifecycleState(Qt::ApplicationActive);
        if (locks) {
            // Awaited, since the lock need not be in place when the lifecycle call returns.
            QTRY_VERIFY_WITH_TIMEOUT(isAppLocked().value(), 500);
            QVERIFY(!guard->idleTimerRunning());
        } else {
            QVERIFY(!isAppLocked().value());
            QVERIFY(guard->idleTimerRunning());
        }
    }

    // Nothing typed, scanned or pressed reaches the page beneath while the app is locked.
    void lockedPageGetsNoInput()
    {
        setLegacyPin();
        makeGuard(30);
        KeyCounter scanner;
        // Qt runs the application filter installed last first. A listener installed after the lock
        // would see keys ahead of the filters already there, so the order matters for what this
        // test shows.
        qApp->installEventFilter(&scanner);  // a page's scanner listener, installed before the lock
        page->input->setText(QStringLiteral("draft"));
        page->input->setFocus();
        LockScreenPage* screen = lockNow();
        QVERIFY(screen);
        QVERIFY(screen->isVisible());
        QCOMPARE(screen->geometry(), guard->rect());

        const int before = scanner.keys;
        // QTest delivers to the widget it is given, even a covered one without focus. The text
        // stays "draft" only if the keys are actively held back, and the unchanged counter shows
        // that the scanner listener did not get them either.
        QTest::keyClicks(page->input, QStringLiteral("4006381333931"));
        QTest::keyClick(page->input, Qt::Key_Return);
        QCOMPARE(page->input->text(), QStringLiteral("draft"));
        QCOMPARE(scanner.keys, before);
        // Tried from the window and from the lock screen's own input, because the shortcut is
        // application-wide and could fire from both.
        QTest::keyClick(guard.get(), Qt::Key_K, Qt::ControlModifier);
        QTest::keyClick(screen->pinInput(), Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(page->shortcuts, 0);
        QTest::mouseClick(page->button, Qt::LeftButton);
        QCOMPARE(page->clicks, 0);
        // The lock screen itself takes the keys.
        QTest::keyClicks(screen->pinInput(), QStringLiteral("12"));
        QCOMPARE(screen->pinInput()->text(), QStringLiteral("12"));
        qApp->removeEventFilter(&scanner);

        // After the unlock the page has its state and its input back.
        screen->pinInput()->clear();
        typePin(screen, QStringLiteral("1234"));
        QTRY_VERIFY_WITH_TIMEOUT(!isAppLocked().value(), kUnlockMs);
        // Awaited separately: the flag may change before the lock screen is gone.
        QTRY_VERIFY(!guard->lockScreen());
        QCOMPARE(page->input->text(), QStringLiteral("draft"));
        QTest::keyClick(page->input, Qt::Key_X);
        QCOMPARE(page->input->text(), QStringLiteral("draftx"));
        QTest::keyClick(guard.get(), Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(page->shortcuts, 1);
        QVERIFY(guard->idleTimerRunning());
    }

    // A dialog opened over the page (before or during the lock) stays under the lock screen.
    void dialogsStayCovered()
    {
        setLegacyPin();
        makeGuard(30);
        auto makeDialog = [](ModalOverlay&) -> QWidget* {
            auto* panel = new QFrame;
            panel->setProperty("dialog", true);
            auto* layout = new QVBoxLayout(panel);
            auto* edit = new QLineEdit(panel);
            edit->setObjectName(QStringLiteral("dialogInput"));
            layout->addWidget(new QLabel(QStringLiteral("Discount"), panel));
            layout->addWidget(edit);
            return panel;
        };
        // A QPointer turns null when its object is deleted, so the check after the unlock proves
        // that the lock only covered the dialogs and did not destroy them.
        QPointer<ModalOverlay> before = openBlurredDialog(page->input, makeDialog, {});
        QVERIFY(before);
        // A dialog in a window of its own, modal to the page's window.
        auto* ownWindow = new QDialog(page->widget);
        ownWindow->setWindowTitle(QStringLiteral("Receipt"));
        // open() makes the dialog window-modal. While it is visible Qt blocks input to the window
        // it belongs to, so a lock screen there could not be used unless the dialog is hidden.
        ownWindow->open();
        QTest::qWait(300);
        LockScreenPage* screen = lockNow();
        QVERIFY(screen);
        // Opened after the lock screen, so by plain stacking order it would lie on top of it.
        QPointer<ModalOverlay> during = openBlurredDialog(page->input, makeDialog, {});
        QVERIFY(during);
        QTest::qWait(300);
        const QPoint centre = guard->rect().center();
        // childAt() gives the topmost widget at the centre of the window; it must belong to the
        // lock screen and to neither dialog.
        QVERIFY(screen->owns(guard->childAt(centre)));
        // The page's dialogs do not pull the keyboard back to themselves.
        QTRY_VERIFY(screen->pinInput()->hasFocus());
        auto* dialogInput = during->findChild<QLineEdit*>(QStringLiteral("dialogInput"));
        QTest::keyClicks(dialogInput, QStringLiteral("99"));
        QCOMPARE(dialogInput->text(), QString());
        QTest::keyClick(dialogInput, Qt::Key_Escape);
        // Escape would normally close a dialog; under the lock it must neither delete it nor start
        // closing it.
        QVERIFY(during && !during->isClosing());
        QVERIFY(!ownWindow->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);  // nothing keeps the lock screen from input
        saveScreenshot(guard.get(), QStringLiteral("lock_screen_over_dialog"));

        // The lock screen takes input although a modal window was open; after the unlock the
        // dialogs are back as they were.
        typePin(screen, QStringLiteral("1234"));
        QTRY_VERIFY_WITH_TIMEOUT(!isAppLocked().value(), kUnlockMs);
        QVERIFY(ownWindow->isVisible());
        QVERIFY(during && before);
        delete ownWindow;
        delete during.data();
        delete before.data();
    }

    void pinInputTakesSixDigitsOnly()
    {
        setLegacyPin();
        makeGuard(30);
        LockScreenPage* screen = lockNow();
        QVERIFY(screen);
        // The letters are dropped without using up a place: 1, 2, 3, 4, 5 and 6 fill the field and
        // the 7 is one digit too many.
        QTest::keyClicks(screen->pinInput(), QStringLiteral("1a2b34567"));
        QCOMPARE(screen->pinInput()->text(), QStringLiteral("123456"));
        QCOMPARE(screen->pinInput()->echoMode(), QLineEdit::Password);
        QVERIFY(screen->pinInput()->hasFocus());
    }

    // Wrong PINs: the message, then the lockout with its wait counting down, then a longer one.
    void wrongPinsFollowTheLockout()
    {
        setLegacyPin();
        makeGuard(30);
        LockScreenPage* screen = lockNow();
        QVERIFY(screen);
        // Four misses cost no wait; the fifth, after the loop, starts the first lockout. The field
        // is emptied after a miss, so the next typePin() begins with an empty one.
        for (int i = 1; i <= 4; ++i) {
            typePin(screen, QStringLiteral("0000"));
            QTRY_VERIFY(!screen->isBusy());
            QCOMPARE(screen->message(), QStringLiteral("Incorrect PIN. Try again."));
            QCOMPARE(screen->pinInput()->text(), QString());
            QVERIFY(!screen->lockoutTicking());
        }
        typePin(screen, QStringLiteral("0000"));
        QTRY_VERIFY(!screen->isBusy());
        // 30 s from now: "30s", or "31s" when not a millisecond has passed yet (whole seconds + 1).
        QVERIFY2(QRegularExpression(QStringLiteral("^Too many wrong attempts\\. Try again in 3[01]s\\.$")).match(screen->message()).hasMatch(),
                 qPrintable(screen->message()));
        QVERIFY(screen->lockoutTicking());
        saveScreenshot(guard.get(), QStringLiteral("lock_screen_lockout_en"));

        // The right PIN during the lockout is refused and shows the wait.
        typePin(screen, QStringLiteral("1234"));
        QTRY_VERIFY(!screen->isBusy());
        QVERIFY(isAppLocked().value());
        QVERIFY(screen->message().startsWith(QStringLiteral("Too many wrong attempts. Try again in ")));
        // Still 5: an attempt refused because of the lockout is not checked and does not count as
        // another miss.
        QCOMPARE(runTask(PinLockService::failedAttempts()), 5);

        // The lockout ends: the ticker clears the message and stops.
        put(QStringLiteral("app_lock_locked_until"), QString::number(QDateTime::currentMSecsSinceEpoch() - 1));
        QTRY_COMPARE_WITH_TIMEOUT(screen->message(), QString(), 2500);
        QVERIFY(!screen->lockoutTicking());

        // The end of a lockout does not clear the count, so this is the sixth miss and it locks
        // again at once, for longer.
        typePin(screen, QStringLiteral("9999"));
        QTRY_VERIFY(!screen->isBusy());
        // Whole seconds plus one again: exactly 60 s counts as 61 and shows 2m, while a
        // millisecond less counts as 60 and shows 1m.
        QVERIFY2(QRegularExpression(QStringLiteral("^Too many wrong attempts\\. Try again in [12]m\\.$")).match(screen->message()).hasMatch(),
                 qPrintable(screen->message()));

        put(QStringLiteral("app_lock_locked_until"), QString::number(QDateTime::currentMSecsSinceEpoch() - 1));
        QTRY_COMPARE_WITH_TIMEOUT(screen->message(), QString(), 2500);
        typePin(screen, QStringLiteral("1234"));
        QTRY_VERIFY_WITH_TIMEOUT(!isAppLocked().value(), kUnlockMs);
        // Only the right PIN sets the count back to 0; the next miss is then a first one again.
        QCOMPARE(runTask(PinLockService::failedAttempts()), 0);
    }

    void biometricUnlock_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("cancelled: PIN entry stays") << false;
        QTest::newRow("accepted: unlocks") << true;
    }
    void biometricUnlock()
    {
        QFETCH(bool, answer);
        setLegacyPin();
        // Biometrics need both this stored choice and a device that offers them, which the fake
        // supplies below.
        runTask(PinLockService::setBiometricEnabled(true));
        g_system.secured = true;
        g_system.biometrics = true;
        g_system.answer = answer;
        makeGuard(30);
        // Set directly and not with lockNow(), which would keep polling a lock screen that an
        // accepted prompt may already have removed.
        isAppLocked().set(true);
        QTRY_COMPARE(g_system.prompts, 1);
        if (answer) {
            QTRY_VERIFY(!isAppLocked().value());
            return;
        }
        LockScreenPage* screen = guard->lockScreen();
        QVERIFY(screen->usesBiometrics());
        QVERIFY(screen->biometricButton()->isVisible());
        QVERIFY(screen->pinInput()->isVisible());
        // With a PIN to fall back on, a refused prompt stays silent. Without one,
        // idleLimitOutcome() expects "Couldn't verify. Try again."
        QCOMPARE(screen->message(), QString());
        QTest::mouseClick(screen->biometricButton(), Qt::LeftButton);
        QTRY_COMPARE(g_system.prompts, 2);
        QVERIFY(isAppLocked().value());
    }

    void signOutInstead_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("signsOut");
        // The first column holds the object name by which the test finds the button in the dialog.
        QTest::newRow("Cancel keeps the lock") << "lockSignOutCancel" << false;
        QTest::newRow("OK signs out") << "lockSignOutOk" << true;
    }
    void signOutInstead()
    {
        QFETCH(QString, button);
        QFETCH(bool, signsOut);
        setLegacyPin();
        makeGuard(30);
        LockScreenPage* screen = lockNow();
        QVERIFY(screen);
        QTest::mouseClick(screen->signOutButton(), Qt::LeftButton);
        QVERIFY(screen->signOutDialog());
        QTest::qWait(300);
        // The question is above the lock screen and takes clicks.
        auto* choice = screen->signOutDialog()->findChild<QPushButton*>(button);
        QVERIFY(choice);
        QVERIFY(screen->signOutDialog()->panel()->isVisible());
        // Maps the button's centre to the guard's coordinates and asks what lies on top there.
        // owns() has to count the question as part of the lock screen, or its clicks would be held
        // back like the page's.
        QVERIFY(screen->owns(guard->childAt(choice->mapTo(guard.get(), choice->rect().center()))));
        if (!signsOut)
            saveScreenshot(guard.get(), QStringLiteral("lock_screen_sign_out_question"));
        QTest::mouseClick(choice, Qt::LeftButton);
        if (signsOut) {
            QTRY_VERIFY(!isAppLocked().value());
            QCOMPARE(signOuts, 1);
            QVERIFY(!loggedOutDueToInactivity().value());
        } else {
            QTRY_VERIFY(!screen->signOutDialog());
            QVERIFY(isAppLocked().value());
            QCOMPARE(signOuts, 0);
        }
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("pin");
        QTest::newRow("en pin") << int(AppLanguage::en) << true;
        QTest::newRow("my pin") << int(AppLanguage::my) << true;
        QTest::newRow("en device") << int(AppLanguage::en) << false;
        QTest::newRow("my device") << int(AppLanguage::my) << false;
    }
    void screenshots()
    {
        QFETCH(int, language);
        QFETCH(bool, pin);
        appLanguageNotifier().set(AppLanguage(language));
        // Of the four rows only the one in Burmese without a PIN is taken in the dark theme.
        const bool dark = !pin && language == int(AppLanguage::my);
        AppTheme::from(dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        if (pin) {
            setLegacyPin();
            runTask(PinLockService::setBiometricEnabled(true));
            g_system.biometrics = true;
        }
        // The fake answer stays false, so a prompt that opens with the lock is refused and the
        // lock screen remains for the picture.
        g_system.secured = true;
        makeGuard(30);
        LockScreenPage* screen = lockNow();
        QVERIFY(screen);
        if (pin) {
            typePin(screen, QStringLiteral("0000"));
            QTRY_VERIFY(!screen->isBusy());
            // Leaves two digits in the field for the picture. The error message must survive this
            // typing, as the comparison below checks.
            QTest::keyClicks(screen->pinInput(), QStringLiteral("12"));
            const QString wrong = language == int(AppLanguage::my) ? QStringLiteral("PIN မှားနေပါသည်။ ထပ်စမ်းပါ။")
                                                                   : QStringLiteral("Incorrect PIN. Try again.");
            QCOMPARE(screen->message(), wrong);
        } else {
            QTRY_VERIFY(!screen->isBusy());
        }
        const QString name = QStringLiteral("lock_screen_%1_%2").arg(pin ? "pin" : "device", language == int(AppLanguage::my) ? "my" : "en");
        saveScreenshot(guard.get(), name);
        // The theme applies to the whole application and initTestCase() sets it only once, so it
        // is put back here. The language needs no such step, as init() resets it.
        if (dark)
            AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
    }
};

TOLVANE_TEST_MAIN(TstLockScreen)
#include "tst_lock_screen.moc"
