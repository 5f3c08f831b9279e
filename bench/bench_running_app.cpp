// The running app driven as a cashier drives it: the main window with every tab behind the
// sign-in gate, the sync engine with its realtime channel, and the stand-in backend in a process
// of its own over a socket. A scanner types each code at 6 ms a key (key events stamped with
// the time they were typed, queued while the window is busy, as the system queues them), and a
// ping posted to the UI thread every 5 ms measures the freezes: a ping's lateness is how long
// the window could not answer.
//
// Each shop runs in a child process of its own (the same executable with --shop), so that its
// memory peak is its own: first a 200-item shop with a small history, then the big one, 60,000
// items of a 1 KB note each with a year of history (500,000 movements and 100,000 receipts).
// TOLVANE_BENCH_ITEMS, TOLVANE_BENCH_MOVEMENTS and TOLVANE_BENCH_RECEIPTS set the big shop's
// sizes for a quicker run; TOLVANE_BENCH_SALES the number of sales (default 6). With --seed-only
// DIR KEY it only seeds the big shop into a stand-in's data folder, to try the app by hand.
//
// The child seeds the stand-in's database directly (a DevBackend over the data folder in this
// process, then gone), starts the stand-in's executable over it, signs in, and waits for the
// first full pull. Then, on the Out tab:
// - sales, online: a scan, F9, the next customer's code scanned as the first dialog opens, the
//   dialogs answered; done when "Sale complete" shows. The server's copy of the sale replaces
//   its local rows at the pull the realtime channel starts; the freeze is the longest over the
//   whole sale and that pull;
// - a pull of 1,000 items changed on another device while the cashier scans a code every
//   150 ms; done when the pull is applied and the pages have followed it;
// - the first Stock visit, right after the first pull: the first switch to the Stock tab (built
//   hidden with the shell) until its list shows the items;
// - a dashboard visit, after the sales and the pull: from the Out tab to the dashboard until
//   the figures of this visit stand there (the local copy's, shown first); the freeze runs on
//   until the server's figures have replaced them;
// - the start to the first scan: the app closed (the local copy closed as at a quit), then
//   started again in a process of its own (this executable with --start) over the same folder,
//   wired as the app's start wires it (the app's scanner filter included), with the signed-in
//   session the first run kept; F2 once the home shell shows, a code scanned once the Out tab's
//   search box shows the cursor; done when the item is in the cart, counted from the process's
//   start, the freeze from the window's showing on;
// - a 500-line CSV import confirmed on the Stock tab, which is then left with F2 for the Out tab
//   while the scanner scans a code every 150 ms (every fourth one of an item the import adds);
//   done when the import's writes end, the freeze taken until the sync has sent its items.
// For each: the longest freeze, the scans lost or cut, and the time to done; then the memory
// peak from the first sign-in on (the start aside, in its own process) beside the local
// database. For the first full pull, the first Stock visit and the start also the UI thread's
// longest events (what they were for, and when), and for the pull the passes over a whole list it
// made, on stderr: what froze the window. TOLVANE_BENCH_PERF_CONTROL and TOLVANE_BENCH_PERF_SPAN
// let `perf record` profile one of those spans alone (see perfControl).
//
// The parent prints each figure of the big shop beside the small one's, with the machine's load.

#include "bench_machine_load.h"
#include "bench_memory.h"
#include "bench_own_process_stand_in.h"

#include "dev_backend.h"

#include "app/app_wiring.h"
#include "app/auth_gate.h"
#include "app/auth_gate_services.h"
#include "app/main_window.h"
#include "core/services/app_settings_service.h"
#include "core/services/terms_notice_service.h"
#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_db_recovery.h"
#include "data/local_ledger.h"
#include "data/local_query.h"
#include "data/offline_setup.h"
#include "data/outbox.h"
#include "data/sync_engine.h"
#include "features/home/dashboard_load.h"
#include "features/home/home_page.h"
#include "features/sale/stock_out_page.h"
#include "features/stock/item_import_flow.h"
#include "features/stock/stock_page.h"
#include "ground/whole_list_passes.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/preferences.h"
#include "platform/secure/memory_secure_store.h"
#include "platform/secure/secure_store.h"
#include "shop/catalogue/item_catalogue.h"
#include "shop/dashboard/dashboard_stats_service.h"
#include "shop/catalogue/item_import_run.h"
#include "shop/sales/sale_cart.h"
#include "support/test_support.h"
#include "widgets/app_scanner.h"
#include "widgets/button_enter_key.h"
#include "widgets/card_list_view.h"
#include "widgets/modal_overlay.h"
#include "widgets/premium_nav_rail.h"
#include "widgets/wheel_guard.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTime>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kSmallItems = 200;
constexpr int kSmallMovements = 1600;
constexpr int kSmallReceipts = 300;
constexpr int kBigItems = 60000;
constexpr int kBigMovements = 500000;
constexpr int kBigReceipts = 100000;
constexpr int kChangedItems = 1000;
constexpr int kKeyGapMs = 6;
constexpr int kPingEveryMs = 5;
constexpr int kNoteBytes = 1024;
const char* const kShopFlag = "--shop";
const char* const kStartFlag = "--start";
const QString kEmail = QStringLiteral("cashier@example.com");
const QString kPassword = QStringLiteral("cashier-pass-1");

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int envOr(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// ---------------------------------------------------------------------------------------------
// The instruments

// A ping posted to the UI thread every 5 ms from a thread of its own; its lateness when the UI
// thread handles it is how long the window could not answer.
class PingWatch : public QObject {
public:
    PingWatch()
    {
        m_thread = std::thread([this] {
            while (m_running.load()) {
                QCoreApplication::postEvent(this, new Ping(monotonicNs()));
                std::this_thread::sleep_for(std::chrono::milliseconds(kPingEveryMs));
            }
        });
    }
    ~PingWatch() override
    {
        m_running = false;
        m_thread.join();
        QCoreApplication::removePostedEvents(this);
    }

    // Starts a new span: the longest freeze from now on.
    void mark() { m_longestNs = 0; }
    double longestMs() const { return double(m_longestNs) / 1e6; }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != kPingType)
            return QObject::event(event);
        const qint64 late = monotonicNs() - static_cast<Ping*>(event)->postedNs;
        m_longestNs = std::max(m_longestNs, late);
        return true;
    }

private:
    static constexpr QEvent::Type kPingType = QEvent::Type(QEvent::User + 75);
    struct Ping : QEvent {
        explicit Ping(qint64 at) : QEvent(kPingType), postedNs(at) {}
        qint64 postedNs;
    };
    std::atomic<bool> m_running{true};
    std::thread m_thread;
    qint64 m_longestNs = 0;
};

// The UI thread's events timed as they are handled: the longest one of a span, with whom it was
// for and what it was, names the work that froze the window. Nested events count in the one
// that holds them (a local event loop's as its own).
class BenchApplication : public QApplication {
public:
    using QApplication::QApplication;

    struct Slow {
        qint64 ns = 0;
        QString what;
        QTime at;
    };

    // Starts a new span.
    void mark()
    {
        m_longest = Slow{};
        m_slow.clear();
    }
    const Slow& longest() const { return m_longest; }
    // The longest events of the span that took 50 ms or more, at most kKept, in order.
    const QList<Slow>& slow() const { return m_slow; }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0 || QThread::currentThread() != thread()) {
            ++m_depth;
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const int type = int(event->type());
        const QString name = receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QString();
        const qint64 start = monotonicNs();
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const qint64 took = monotonicNs() - start;
        if (took > m_longest.ns || took >= 50'000'000) {
            Slow slow{took, QStringLiteral("%1 event %2").arg(name).arg(type), QTime::currentTime()};
            if (took > m_longest.ns)
                m_longest = slow;
            if (took >= 50'000'000) {
                // The longest ones are kept, in the order they came.
                m_slow << slow;
                if (m_slow.size() > kKept) {
                    const auto shortest = std::min_element(m_slow.begin(), m_slow.end(),
                                                           [](const Slow& a, const Slow& b) { return a.ns < b.ns; });
                    m_slow.erase(shortest);
                }
            }
        }
        return handled;
    }

private:
    static constexpr int kKept = 12;
    int m_depth = 0;
    Slow m_longest;
    QList<Slow> m_slow;
};

BenchApplication* benchApp() { return static_cast<BenchApplication*>(QCoreApplication::instance()); }

// The span's longest UI-thread event and the slow ones, on stderr.
void noteSlowEvents(const char* span)
{
    const BenchApplication* app = benchApp();
    QStringList slow;
    for (const BenchApplication::Slow& s : app->slow())
        slow << QStringLiteral("%1 ms at %2 (%3)").arg(double(s.ns) / 1e6, 0, 'f', 0).arg(s.at.toString(Qt::ISODateWithMs), s.what);
    std::fprintf(stderr, "  %s: longest UI event %.0f ms (%s); events of 50 ms or more: %s\n", span,
                 double(app->longest().ns) / 1e6, qPrintable(app->longest().what),
                 slow.isEmpty() ? "none" : qPrintable(slow.join(QStringLiteral("; "))));
}

// With TOLVANE_BENCH_PERF_CONTROL naming the control fifo of a `perf record --control
// fifo:CTL --delay=-1` around this process, the recording runs only over the span a scenario
// names in TOLVANE_BENCH_PERF_SPAN (firstpull, stockvisit, start): a profile of just that span.
void perfControl(const char* span, bool on)
{
    const QByteArray fifo = qgetenv("TOLVANE_BENCH_PERF_CONTROL");
    if (fifo.isEmpty() || qgetenv("TOLVANE_BENCH_PERF_SPAN") != span)
        return;
    if (FILE* f = std::fopen(fifo.constData(), "w")) {
        std::fputs(on ? "enable\n" : "disable\n", f);
        std::fclose(f);
    }
}

// A wedge scanner: a thread types each code a key every 6 ms, then Enter. Each key is posted to
// the UI thread stamped with the time it was typed; the UI thread hands it, when it gets to it,
// to the widget with the keyboard, shortcuts first, as the system hands a key over.
class Scanner : public QObject {
public:
    Scanner()
    {
        m_clock.start();
        m_thread = std::thread([this] { run(); });
    }
    ~Scanner() override
    {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_running = false;
        }
        m_wake.notify_all();
        m_thread.join();
        QCoreApplication::removePostedEvents(this);
    }

    // Types the code (with Enter), after whatever is still being typed.
    void scan(const QString& code) { queue(code, true); }
    // One key, F9 say, typed after whatever is still being typed.
    void press(int key)
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_queue.push_back(Typing{QString(), false, key});
        m_wake.notify_all();
    }
    // Whether every key queued so far has reached the UI thread.
    bool idle() const { return m_typed.load() == m_delivered; }

private:
    struct Typing {
        QString text;
        bool enter = false;
        int key = 0;  // a single key without text
    };
    static constexpr QEvent::Type kKeyType = QEvent::Type(QEvent::User + 76);
    struct Key : QEvent {
        Key(int k, QString t, quint64 at) : QEvent(kKeyType), key(k), text(std::move(t)), stamp(at) {}
        int key;
        QString text;
        quint64 stamp;
    };

    void queue(const QString& text, bool enter)
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_queue.push_back(Typing{text, enter, 0});
        m_wake.notify_all();
    }

    // A key stamped at its time on the scanner's own pace (the system stamps a key as the device
    // sends it), then the wait until the next one's: a sleep that overshoots on a busy machine
    // delays the keys, never spreads their stamps apart as a person's typing would be.
    void type(int key, const QString& text, qint64 at)
    {
        ++m_typed;
        QCoreApplication::postEvent(this, new Key(key, text, quint64(at) + 10'000'000));
        const qint64 wait = at + kKeyGapMs - m_clock.elapsed();
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }

    void run()
    {
        for (;;) {
            Typing next;
            {
                std::unique_lock<std::mutex> hold(m_lock);
                m_wake.wait(hold, [this] { return !m_running || !m_queue.empty(); });
                if (!m_running)
                    return;
                next = m_queue.front();
                m_queue.pop_front();
            }
            qint64 at = m_clock.elapsed();
            if (next.key != 0) {
                type(next.key, QString(), at);
                continue;
            }
            for (const QChar c : std::as_const(next.text)) {
                type(QTest::asciiToKey(c.toLatin1()), QString(c), at);
                at += kKeyGapMs;
            }
            if (next.enter)
                type(Qt::Key_Return, QStringLiteral("\r"), at);
        }
    }

    bool event(QEvent* event) override
    {
        if (event->type() != kKeyType)
            return QObject::event(event);
        const auto* key = static_cast<Key*>(event);
        ++m_delivered;
        QWidget* to = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
        if (QApplication::activePopupWidget() && QApplication::activePopupWidget()->focusWidget())
            to = QApplication::activePopupWidget()->focusWidget();
        if (!to)
            to = QApplication::activeWindow();
        if (!to)
            return true;
        if (qt_sendShortcutOverrideEvent(to, ulong(key->stamp), key->key, Qt::NoModifier, key->text))
            return true;
        QPointer<QWidget> target = to;
        QKeyEvent down(QEvent::KeyPress, key->key, Qt::NoModifier, key->text);
        down.setTimestamp(key->stamp);
        QSpontaneKeyEvent::setSpontaneous(&down);
        QApplication::instance()->notify(target, &down);
        if (!target)
            return true;
        QKeyEvent up(QEvent::KeyRelease, key->key, Qt::NoModifier, key->text);
        up.setTimestamp(key->stamp + 1);
        QSpontaneKeyEvent::setSpontaneous(&up);
        QApplication::instance()->notify(target, &up);
        return true;
    }

    QElapsedTimer m_clock;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Typing> m_queue;
    bool m_running = true;
    std::atomic<qint64> m_typed{0};
    qint64 m_delivered = 0;
    std::thread m_thread;
};

// ---------------------------------------------------------------------------------------------
// The shop

struct ShopSize {
    int items = 0;
    int movements = 0;
    int receipts = 0;
};

QString itemId(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }
QString itemCode(int n) { return QStringLiteral("885%1").arg(n, 10, 10, QLatin1Char('0')); }

QJsonObject shopItem(int n, const QString& note, const QString& tag = QString())
{
    return QJsonObject{{"id", itemId(n)},
                       {"name_mm", QStringLiteral("ပစ္စည်း %1%2").arg(n).arg(tag)},
                       {"brand", QStringLiteral("Brand %1").arg(n % 300)},
                       {"category", QStringLiteral("Cat %1").arg(n % 40)},
                       {"sub_category", QStringLiteral("Sub %1").arg(n % 12)},
                       {"purchase_price", 400 + n % 500},
                       {"sale_price", 500 + n % 1000},
                       {"barcode", itemCode(n)},
                       {"note", note},
                       {"is_deleted", false}};
}

QString itemNote()
{
    QString note;
    while (note.toUtf8().size() < kNoteBytes)
        note += QStringLiteral("ဆေးညွှန်း ");
    return note;
}

// A year of history ending an hour ago, spread evenly.
QString momentOf(int n, int of)
{
    const qint64 yearMs = 365LL * 24 * 3600 * 1000;
    const qint64 hourMs = 3600LL * 1000;
    const QDateTime at = QDateTime::currentDateTimeUtc().addMSecs(-yearMs - hourMs + yearMs * n / std::max(1, of));
    return at.toString(Qt::ISODateWithMs);
}

// The stand-in's database made directly: a DevBackend over the data folder in this process
// makes the member, the shop and every row, and is gone before the app starts.
bool seedStandIn(const QString& dataDir, const QString& key, const ShopSize& size, QString* user, QString* shop)
{
    DevBackend::Options options;
    options.dataDir = dataDir;
    options.key = key;
    // The rows keep the change times they are given, spread over the year as a real shop's
    // are: stamped all at once, every later pull would read them again within its overlap.
    options.keepGivenUpdatedAt = true;
    DevBackend backend(options);
    if (!backend.start()) {
        std::fprintf(stderr, "seeding stand-in did not start: %s\n", qPrintable(backend.errorText()));
        return false;
    }
    *user = backend.createUser(kEmail, kPassword);
    *shop = backend.createShop(QStringLiteral("Big shop"), *user);
    const QString note = itemNote();
    constexpr int kBatch = 5000;
    for (int from = 0; from < size.items; from += kBatch) {
        QJsonArray rows;
        for (int n = from; n < std::min(size.items, from + kBatch); ++n) {
            QJsonObject item = shopItem(n, note);
            item.insert(QStringLiteral("updated_at"), momentOf(n, 2 * size.items));
            rows.append(item);
        }
        backend.insertRows(*shop, QStringLiteral("items"), rows);
    }
    // Each item's opening stock, then sales of one piece each over the year.
    for (int from = 0; from < size.movements; from += kBatch) {
        QJsonArray rows;
        for (int m = from; m < std::min(size.movements, from + kBatch); ++m) {
            const bool opening = m < size.items;
            const int item = m % size.items;
            rows.append(QJsonObject{{"id", QStringLiteral("10000000-0000-4000-8000-%1").arg(m, 12, 10, QLatin1Char('0'))},
                                    {"item_id", itemId(item)},
                                    {"direction", opening ? "IN" : "OUT"},
                                    {"reason", opening ? "PURCHASE" : "SALE"},
                                    {"qty", opening ? 100000 : 1},
                                    {"unit_price", 500 + item % 1000},
                                    {"cost_price", 400 + item % 500},
                                    {"line_total", opening ? 0 : 500 + item % 1000},
                                    {"payment_type", "CASH"},
                                    {"moved_at", momentOf(m, size.movements)},
                                    {"updated_at", momentOf(m, size.movements)}});
        }
        backend.insertRows(*shop, QStringLiteral("stock_movements"), rows);
    }
    for (int from = 0; from < size.receipts; from += kBatch) {
        QJsonArray rows;
        for (int r = from; r < std::min(size.receipts, from + kBatch); ++r)
            rows.append(QJsonObject{{"id", QStringLiteral("20000000-0000-4000-8000-%1").arg(r, 12, 10, QLatin1Char('0'))},
                                    {"receipt_no", QStringLiteral("S-%1").arg(r, 7, 10, QLatin1Char('0'))},
                                    {"payment_type", "CASH"},
                                    {"subtotal", 1500},
                                    {"total", 1500},
                                    {"amount_paid", 1500},
                                    {"lines", QJsonArray{}},
                                    {"created_at", momentOf(r, size.receipts)},
                                    {"updated_at", momentOf(r, size.receipts)}});
        backend.insertRows(*shop, QStringLiteral("sales_receipts"), rows);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The figures a shop's child prints, one line each: "FIGURE <name> <freeze ms> <lost> <cut> <done ms>".

// A line of progress on stderr, with the figures of the shop run so far.
void note(const QString& line)
{
    std::fprintf(stderr, "  [%s] %s\n", qPrintable(QTime::currentTime().toString(Qt::ISODateWithMs)), qPrintable(line));
}

void printFigure(const char* name, double freezeMs, int lost, int cut, double doneMs)
{
    note(QStringLiteral("%1: freeze %2 ms, lost %3, cut %4, done %5 ms").arg(QLatin1String(name)).arg(freezeMs).arg(lost).arg(cut).arg(doneMs));
    std::printf("FIGURE %s %.1f %d %d %.1f\n", name, freezeMs, lost, cut, doneMs);
    std::fflush(stdout);
}

void waitUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void settle(int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The button of that name in an overlay open now (not one closing). Looked for at most every
// 50 ms: a search through every tab's widgets is no small cost to the UI thread it measures.
QPushButton* panelButton(QWidget* window, const QString& name)
{
    static QElapsedTimer since;
    static QHash<QString, qint64> lookedAt;
    if (!since.isValid())
        since.start();
    const qint64 now = since.elapsed();
    if (lookedAt.contains(name) && now - lookedAt.value(name) < 50)
        return nullptr;
    lookedAt.insert(name, now);
    for (ModalOverlay* overlay : window->findChildren<ModalOverlay*>()) {
        if (overlay->isClosing())
            continue;
        if (auto* b = overlay->findChild<QPushButton*>(name); b && b->isVisible())
            return b;
    }
    return nullptr;
}

bool cartHolds(StockOutPage* out, const QString& code)
{
    for (const auto& line : out->cart().lines())
        if (line.item.value(QStringLiteral("barcode")).toString() == code)
            return true;
    return false;
}

// Rows sent to the stand-in from a thread of its own (another device's change), so that the
// UI thread waits for nothing.
void sendFromAnotherDevice(const BenchOwnProcessStandIn& standIn, const QString& table, const QJsonArray& rows)
{
    const QString url = standIn.url();
    const QString key = standIn.key();
    const QString shop = standIn.shop();
    QThread* sender = QThread::create([url, key, shop, table, rows] {
        QString error;
        if (!BenchOwnProcessStandIn::insertRowsAt(url, key, shop, table, rows, &error))
            std::fprintf(stderr, "another device's change failed: %s\n", qPrintable(error));
    });
    QObject::connect(sender, &QThread::finished, sender, &QObject::deleteLater);
    sender->start();
}

// The sales: each sale's item is in the cart; F9, the next customer's code scanned as the
// first dialog opens, the dialogs answered, "Sale complete" closed; then the pull that brings
// the server's copy of the sale and drops its local rows. Prints the median sale.
void runSales(StockOutPage* out, Scanner& scanner, PingWatch& ping, QWidget* window, const ShopSize& size)
{
    const int sales = envOr("TOLVANE_BENCH_SALES", 6);
    std::vector<double> doneMs;
    std::vector<double> freezeMs;
    int lost = 0;
    int cut = 0;
    out->cart().resetSale();
    const auto code = [&size](int round) { return itemCode((round * 7919 + 11) % size.items); };
    scanner.scan(code(0));
    waitUntil([&] { return scanner.idle() && cartHolds(out, code(0)); }, 20000);
    note(QStringLiteral("first scan %1 in the cart: %2 (box \"%3\", focus %4)")
             .arg(code(0)).arg(cartHolds(out, code(0))).arg(out->searchBox()->text())
             .arg(QApplication::focusWidget() ? QString::fromLatin1(QApplication::focusWidget()->metaObject()->className()) : QStringLiteral("none")));
    for (int round = 0; round < sales; ++round) {
        const QString next = code(round + 1);
        if (!cartHolds(out, code(round))) {
            scanner.scan(code(round));
            waitUntil([&] { return scanner.idle() && cartHolds(out, code(round)); }, 20000);
        }
        settle(500);
        LocalDb& local = LocalDb::instance();
        const int dataChanges = SyncEngine::dataChanged().value();
        ping.mark();
        QElapsedTimer sale;
        sale.start();
        scanner.press(Qt::Key_F9);
        // The next customer's code, typed as the first dialog opens.
        waitUntil([&] { return out->isProcessing(); }, 5000);
        scanner.scan(next);
        double done = -1;
        waitUntil(
            [&] {
                if (QPushButton* ok = panelButton(window, QStringLiteral("okButton")))
                    ok->click();
                if (done < 0 && panelButton(window, QStringLiteral("doneButton")))
                    done = double(sale.nsecsElapsed()) / 1e6;
                return done >= 0;
            },
            60000);
        note(QStringLiteral("sale %1: Sale complete after %2 ms").arg(round).arg(done));
        QPushButton* closing = nullptr;
        waitUntil([&] { return (closing = panelButton(window, QStringLiteral("doneButton"))) != nullptr; }, 5000);
        if (closing)
            closing->click();
        // The server's copy replaces the local rows at the next pull.
        waitUntil([&] { return SyncEngine::dataChanged().value() > dataChanges && local.pendingDropCount() == 0 && !SyncEngine::isRunning(); },
                  60000);
        note(QStringLiteral("sale %1: pulled (drops left %2, changes %3); whole catalogue reads %4, whole ledger sums %5 so far")
                 .arg(round)
                 .arg(local.pendingDropCount())
                 .arg(SyncEngine::dataChanged().value() - dataChanges)
                 .arg(ItemCatalogue::shared().wholeReads())
                 .arg(LocalLedger::wholeSums()));
        settle(1500);
        freezeMs.push_back(ping.longestMs());
        doneMs.push_back(done);
        waitUntil([&] { return scanner.idle() && !out->isProcessing(); }, 20000);
        settle(300);
        if (!cartHolds(out, next)) {
            if (out->searchBox()->text().isEmpty())
                ++lost;
            else
                ++cut;
            out->searchBox()->clear();
        }
    }
    std::sort(doneMs.begin(), doneMs.end());
    const double longest = freezeMs.empty() ? -1 : *std::max_element(freezeMs.begin(), freezeMs.end());
    printFigure("sale", longest, lost, cut, doneMs.empty() ? -1 : doneMs[doneMs.size() / 2]);
    out->cart().resetSale();
}

// A pull of 1,000 items changed on another device while the cashier scans a code every 150 ms.
void runPullWhileScanning(StockOutPage* out, Scanner& scanner, PingWatch& ping, const BenchOwnProcessStandIn& standIn,
                          const ShopSize& size)
{
    constexpr int kScans = 40;
    out->cart().resetSale();
    settle(1000);
    const QString longNote = itemNote();
    QJsonArray changed;
    const int step = std::max(1, size.items / kChangedItems);
    for (int i = 0; i < kChangedItems && i * step < size.items; ++i)
        changed.append(shopItem(i * step, longNote, QStringLiteral(" new")));
    const int dataChanges = SyncEngine::dataChanged().value();
    ping.mark();
    QElapsedTimer pull;
    pull.start();
    sendFromAnotherDevice(standIn, QStringLiteral("items"), changed);
    QStringList scanned;
    QElapsedTimer scanning;
    scanning.start();
    double done = -1;
    while (pull.elapsed() < 120000) {
        if (scanned.size() < kScans && scanning.elapsed() >= 150 * scanned.size()) {
            const QString code = itemCode((scanned.size() * 104729 + 23) % size.items);
            scanned << code;
            scanner.scan(code);
        }
        if (done < 0 && SyncEngine::dataChanged().value() > dataChanges && !SyncEngine::isRunning())
            done = double(pull.nsecsElapsed()) / 1e6;
        if (done >= 0 && scanned.size() >= kScans && scanner.idle())
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    settle(1500);
    waitUntil([&] { return scanner.idle() && !out->isProcessing(); }, 20000);
    settle(500);
    int lost = 0;
    for (const QString& code : std::as_const(scanned)) {
        if (!cartHolds(out, code)) {
            ++lost;
            note(QStringLiteral("pull: scan %1 not in the cart").arg(code));
        }
    }
    note(QStringLiteral("pull: whole catalogue reads %1, whole ledger sums %2 so far")
             .arg(ItemCatalogue::shared().wholeReads())
             .arg(LocalLedger::wholeSums()));
    printFigure("pull", ping.longestMs(), lost, out->searchBox()->text().isEmpty() ? 0 : 1, done);
    out->searchBox()->clear();
    out->cart().resetSale();
}

// The first switch to the Stock tab (built hidden with the shell, never shown yet) until its
// list shows the items.
void runFirstStockVisit(HomePage* home, PingWatch& ping)
{
    const int index = int(home->tabs().indexOf(HomeTab::stock));
    auto* stock = qobject_cast<StockPage*>(home->tabPage(HomeTab::stock));
    if (index < 0 || !stock) {
        note(QStringLiteral("stock visit: no Stock tab"));
        return;
    }
    int loads = 0;
    const QMetaObject::Connection counting = QObject::connect(stock, &StockPage::itemsLoaded, [&loads] { ++loads; });
    settle(1000);
    ping.mark();
    benchApp()->mark();
    perfControl("stockvisit", true);
    QElapsedTimer visit;
    visit.start();
    // Clicked, as a cashier picks the tab.
    PremiumNavRail* rail = home->navRail();
    if (rail && rail->isVisible())
        QTest::mouseClick(rail, Qt::LeftButton, {}, rail->destinationRect(index).center());
    else
        home->selectTab(index);
    const auto shown = [&] {
        const QAbstractItemModel* model = stock->listView() ? stock->listView()->model() : nullptr;
        return loads > 0 && !stock->isLoading() && model && model->rowCount() > 0 && stock->listView()->isVisible();
    };
    waitUntil(shown, 600000);
    const double done = shown() ? double(visit.nsecsElapsed()) / 1e6 : -1;
    settle(1500);  // the list laid out and painted after its rows came
    perfControl("stockvisit", false);
    noteSlowEvents("first Stock visit");
    QObject::disconnect(counting);
    note(QStringLiteral("stock visit: %1 items read, %2 loads").arg(stock->items().size()).arg(loads));
    printFigure("stockvisit", ping.longestMs(), 0, 0, done);
}

// The dashboard's passes as the dashboard runs them, with the time each one ended.
struct DashboardPassTimes {
    QElapsedTimer clock;
    double localMs = -1;
    double serverMs = -1;
};

QCoro::Task<DashboardStats> timedDashboardPass(std::shared_ptr<DashboardPassTimes> times, bool preferLocal,
                                               std::function<void(int, int)> progress)
{
    const DashboardStatsService service(preferLocal);
    QCoro::Task<DashboardStats> run = service.loadStats(std::move(progress));
    DashboardStats stats = co_await std::move(run);
    if (times->clock.isValid())
        (preferLocal ? times->localMs : times->serverMs) = double(times->clock.nsecsElapsed()) / 1e6;
    co_return stats;
}

// A switch from the Out tab to the dashboard until its figures are shown: done when this
// visit's first figures (the local copy's) stand on the dashboard; the freeze runs on until the
// server's figures have replaced them.
void runDashboardVisit(HomePage* home, PingWatch& ping)
{
    const int index = int(home->tabs().indexOf(HomeTab::dashboard));
    DashboardLoad* load = home->dashboard();
    if (index < 0 || !load) {
        note(QStringLiteral("dashboard visit: no Dashboard tab"));
        return;
    }
    auto times = std::make_shared<DashboardPassTimes>();
    load->setPass([times](bool preferLocal, std::function<void(int, int)> progress) {
        return timedDashboardPass(times, preferLocal, std::move(progress));
    });
    settle(1000);
    const int before = load->state().loadGeneration;
    double shownMs = -1;
    QElapsedTimer visit;
    const QMetaObject::Connection watching = QObject::connect(load, &DashboardLoad::changed, [&] {
        const DashboardLoad::State& state = load->state();
        if (shownMs < 0 && state.loadGeneration > before && (times->localMs >= 0 || times->serverMs >= 0) && state.stats
            && !state.loading)
            shownMs = double(visit.nsecsElapsed()) / 1e6;
    });
    ping.mark();
    visit.start();
    times->clock.start();
    home->selectTab(index);
    waitUntil([&] { return shownMs >= 0 && (load->state().lastServerGeneration > before || load->state().error); }, 600000);
    settle(1500);
    QObject::disconnect(watching);
    note(QStringLiteral("dashboard visit: local figures at %1 ms, server figures at %2 ms, shown at %3 ms, error %4")
             .arg(times->localMs).arg(times->serverMs).arg(shownMs).arg(load->state().error));
    printFigure("dashboard", ping.longestMs(), 0, 0, shownMs);
}

// The secrets of the signed-in member (the session above all), kept in a file for the next
// start of the app, as the system's credential store keeps them between runs.
void keepSecrets(const QString& file)
{
    auto* store = dynamic_cast<MemorySecureStore*>(&SecureStore::shared());
    QJsonObject kept;
    if (store)
        for (auto it = store->values().cbegin(); it != store->values().cend(); ++it)
            kept.insert(it.key(), it.value());
    QFile out(file);
    if (out.open(QIODevice::WriteOnly))
        out.write(QJsonDocument(kept).toJson(QJsonDocument::Compact));
}

std::unique_ptr<MemorySecureStore> keptSecrets(const QString& file)
{
    auto store = std::make_unique<MemorySecureStore>();
    QFile in(file);
    if (in.open(QIODevice::ReadOnly)) {
        const QJsonObject kept = QJsonDocument::fromJson(in.readAll()).object();
        for (auto it = kept.begin(); it != kept.end(); ++it)
            runTask(store->write(it.key(), it.value().toString()));
    }
    return store;
}

// The app closed, then started again in a process of its own over the same signed-in copy;
// that process prints its figure, which this process's output carries to the parent.
void runStart(MainWindow& window, const QTemporaryDir& dir, const BenchOwnProcessStandIn& standIn, const ShopSize& size)
{
    keepSecrets(dir.filePath(QStringLiteral("secrets.json")));
    Preferences::store().sync();
    window.close();
    settle(1000);
    LocalDb::instance().close();  // the last connection closes: the log is written back, as at a quit
    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    const qint64 startedNs = monotonicNs();
    app.start(QCoreApplication::applicationFilePath(),
              {QString::fromLatin1(kStartFlag), dir.path(), standIn.url(), standIn.key(), QString::number(startedNs),
               itemCode(4242 % size.items)});
    if (!app.waitForFinished(15 * 60 * 1000)) {
        note(QStringLiteral("start: the restarted app did not end"));
        app.kill();
        app.waitForFinished();
    } else if (app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0) {
        note(QStringLiteral("start: the restarted app ended with %1").arg(app.exitCode()));
    }
}

// The restarted app (this executable with --start): wired as the app's own start wires it, over
// the folder the shop's run left (preferences, the local copy, the kept session). The cashier
// presses F2 once the home shell shows, and scans a code once the Out tab is shown; done when
// the item is in the cart, counted from the process's start. The freeze is the longest from the
// window's showing on.
int runStartedApp(const QStringList& args)
{
    const QDir dir(args.at(2));
    const QString url = args.at(3);
    const QString key = args.at(4);
    const qint64 startedNs = args.at(5).toLongLong();
    const QString code = args.at(6);
    Preferences::setStore(std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
    PingWatch ping;
    Scanner scanner;

    // As the app's start does it, in its order.
    WheelGuard::install();
    ButtonEnterKey::install();
    AppScanner::install();
    BackendClient backend(url, key);
    BackendClient::setShared(&backend);
    ConnectivityService::followBackend(backend);
    OfflineSetup::install();
    SecureStore::setShared(keptSecrets(dir.filePath(QStringLiteral("secrets.json"))));
    AuthClient auth(&backend, &SecureStore::shared());
    AuthClient::setShared(&auth);
    runTask(auth.restore());
    Db::setLocalRunner(localQueryRunner());
    LocalDb::instance().setPath(dir.filePath(QStringLiteral("local.db")));
    LocalDb::instance().init();
    ConnectivityService::reportSuccess();
    SyncEngine::start();
    LocalDbRecovery::install();
    AppWiring::install();
    AppSettingsService::loadAll();

    MainWindow window(&auth, AuthGateServices::live());
    double gateMs = -1;  // the splash handed over
    QObject::connect(&window, &MainWindow::gateShown, [&gateMs, startedNs] { gateMs = double(monotonicNs() - startedNs) / 1e6; });
    window.resize(1366, 768);
    window.show();
    QApplication::setActiveWindow(&window);
    ping.mark();
    benchApp()->mark();
    perfControl("start", true);
    QPointer<HomePage> home;
    QElapsedTimer told;
    told.start();
    waitUntil(
        [&] {
            home = window.gate() ? qobject_cast<HomePage*>(window.gate()->currentPage()) : nullptr;
            if (told.elapsed() > 10000) {
                told.restart();
                note(QStringLiteral("start: waiting for the home shell: gate %1, route %2, session %3, syncing %4")
                         .arg(window.gate() != nullptr)
                         .arg(window.gate() ? int(window.gate()->route()) : -1)
                         .arg(auth.currentSession().has_value())
                         .arg(SyncEngine::isRunning()));
            }
            return home && home->isVisible();
        },
        600000);
    if (!home) {
        std::fprintf(stderr, "the restarted app did not reach the home shell\n");
        return 1;
    }
    const double homeMs = double(monotonicNs() - startedNs) / 1e6;
    scanner.press(Qt::Key_F2);
    // The shell and its pages are the gate's: one that goes meanwhile (built again) is noticed.
    QPointer<StockOutPage> out;
    double readMs = -1;  // the Out tab has read its items
    const auto cursorInBox = [&] { return out && out->isVisible() && out->searchBox()->hasFocus(); };
    waitUntil(
        [&] {
            out = home && home->currentTab() == HomeTab::stockOut ? qobject_cast<StockOutPage*>(home->tabPage(HomeTab::stockOut))
                                                                  : nullptr;
            if (readMs < 0 && out && !out->isLoading())
                readMs = double(monotonicNs() - startedNs) / 1e6;
            // The tab is there for the cashier once its search box shows the cursor.
            return cursorInBox();
        },
        60000);
    if (!out) {
        std::fprintf(stderr, "F2 did not bring the Out tab\n");
        return 1;
    }
    const double outMs = double(monotonicNs() - startedNs) / 1e6;
    if (!cursorInBox()) {
        // The cashier scans all the same: the figure after "Out tab at" is then when they gave up waiting.
        const QWidget* focus = QApplication::focusWidget();
        note(QStringLiteral("start: the search box had no cursor after 60 s on the Out tab: loading %1, focus %2 \"%3\"")
                 .arg(out->isLoading())
                 .arg(focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("none"))
                 .arg(focus ? focus->objectName() : QString()));
    }
    scanner.scan(code);
    double done = -1;
    waitUntil(
        [&] {
            if (done < 0 && out && cartHolds(out, code))
                done = double(monotonicNs() - startedNs) / 1e6;
            return !out || (done >= 0 && scanner.idle());
        },
        120000);
    settle(1500);
    if (!out) {
        std::fprintf(stderr, "the Out tab the code was scanned on is gone\n");
        printFigure("start", ping.longestMs(), 1, 0, -1);
        return 1;
    }
    int lost = 0;
    int cut = 0;
    if (done < 0) {
        if (out->searchBox()->text().isEmpty())
            ++lost;
        else
            ++cut;
    }
    note(QStringLiteral("start: splash gone at %1 ms, home shown at %2 ms, Out tab's items read at %3 ms, Out tab at %4 ms, "
                        "catalogue %5 items (loading %6), scan in the cart at %7 ms")
             .arg(gateMs).arg(homeMs).arg(readMs).arg(outMs).arg(out->catalogue().size()).arg(out->isLoading()).arg(done));
    if (done < 0) {
        QStringList overlays;
        for (ModalOverlay* overlay : window.findChildren<ModalOverlay*>())
            overlays << QStringLiteral("%1%2").arg(QString::fromLatin1(overlay->metaObject()->className()), overlay->isClosing() ? QStringLiteral(" (closing)") : QString());
        const QWidget* focus = QApplication::focusWidget();
        note(QStringLiteral("start: the scan is not in the cart: focus %1 \"%2\", box \"%3\", cart %4 lines, overlays [%5], current tab %6")
                 .arg(focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("none"))
                 .arg(focus ? focus->objectName() : QString())
                 .arg(out->searchBox()->text())
                 .arg(out->cart().lines().size())
                 .arg(overlays.join(QStringLiteral(", ")))
                 .arg(int(home->currentTab())));
    }
    perfControl("start", false);
    noteSlowEvents("start");
    printFigure("start", ping.longestMs(), lost, cut, done);
    // The start's own sync and page check end before the app does.
    waitUntil([] { return !SyncEngine::isRunning(); }, 120000);
    settle(500);
    window.close();
    AuthClient::setShared(nullptr);
    BackendClient::setShared(nullptr);
    return 0;
}

// A 500-line CSV import started on the Stock tab, confirmed, then left with F2 for the Out tab,
// where the scanner scans a code every 150 ms until the import has ended and the sync has sent
// its items: most codes are items on the shelf, every fourth one an item the import adds (kept
// until it can be read, then added). Done when the import's writes have ended; the freeze spans
// the sync that sends the items too.
void runImportWhileScanning(HomePage* home, StockOutPage* out, Scanner& scanner, PingWatch& ping, QWidget* window,
                            const ShopSize& size)
{
    constexpr int kLines = 500;
    constexpr int kScanEveryMs = 150;
    const auto importedCode = [](int line) { return QStringLiteral("990%1").arg(line, 10, 10, QLatin1Char('0')); };
    QString csv = QStringLiteral("name,category,sub_category,brand,barcode,purchase_price,sale_price,opening_qty,alert_qty,unit,note\n");
    for (int i = 0; i < kLines; ++i)
        csv += QStringLiteral("ထည့်သွင်း ပစ္စည်း %1,Imported %2,Sub %3,Brand %4,%5,400,650,24,5,pcs,\n")
                   .arg(i)
                   .arg(i % 5)
                   .arg(i % 3)
                   .arg(i % 7)
                   .arg(importedCode(i));
    ItemImportFlow::setFilePicker([bytes = csv.toUtf8()](QWidget*) -> std::optional<QByteArray> { return bytes; });
    out->cart().resetSale();
    out->searchBox()->clear();

    home->selectTab(int(home->tabs().indexOf(HomeTab::stock)));
    auto* stock = qobject_cast<StockPage*>(home->tabPage(HomeTab::stock));
    if (!stock || !stock->importButton()) {
        note(QStringLiteral("import: no Stock tab with an import menu"));
        return;
    }
    waitUntil([&] { return stock->itemsLoadSucceeded() && !stock->isLoading(); }, 600000);
    settle(1500);
    QAction* entry = nullptr;
    for (QAction* a : stock->importButton()->menu()->actions())
        if (a->objectName() == u"importCsv")
            entry = a;
    if (!entry) {
        note(QStringLiteral("import: no import entry"));
        return;
    }
    const int loadsBefore = out->itemLoads();
    ping.mark();
    QElapsedTimer run;
    run.start();
    entry->trigger();
    QPushButton* add = nullptr;
    waitUntil([&] { return (add = panelButton(window, QStringLiteral("previewAdd"))) != nullptr; }, 600000);
    if (!add) {
        note(QStringLiteral("import: no preview"));
        return;
    }
    const double previewMs = double(run.nsecsElapsed()) / 1e6;
    settle(300);  // the member reads the preview
    add->click();
    QElapsedTimer writes;
    writes.start();
    waitUntil([&] { return ItemImportRun::running(); }, 60000);
    scanner.press(Qt::Key_F2);
    waitUntil([&] { return home->currentTab() == HomeTab::stockOut; }, 3000);
    if (home->currentTab() != HomeTab::stockOut)
        note(QStringLiteral("import: F2 did not reach the Out tab"));
    const double outAtMs = double(writes.nsecsElapsed()) / 1e6;
    QStringList scanned;
    QList<double> scannedAt;  // ms after Add
    QElapsedTimer scanning;
    scanning.start();
    double done = -1;
    int scannedDuringWrites = 0;
    bool syncSeen = false;
    double syncedMs = -1;
    while (writes.elapsed() < 600000) {
        if (done < 0 && !ItemImportRun::running()) {
            done = double(writes.nsecsElapsed()) / 1e6;
            scannedDuringWrites = int(scanned.size());
        }
        syncSeen = syncSeen || SyncEngine::isRunning();
        if (done >= 0 && syncedMs < 0 && syncSeen && !SyncEngine::isRunning() && Outbox::pendingCount().value() == 0)
            syncedMs = double(writes.nsecsElapsed()) / 1e6;
        if (done < 0 && scanning.elapsed() >= kScanEveryMs * scanned.size()) {
            const int n = int(scanned.size());
            const QString code = n % 4 == 3 ? importedCode((n * 37) % kLines) : itemCode((n * 104729 + 7) % size.items);
            scanned << code;
            scannedAt << double(writes.nsecsElapsed()) / 1e6;
            scanner.scan(code);
        }
        if (done >= 0 && (syncedMs >= 0 || writes.elapsed() - qint64(done) > 120000) && scanner.idle())
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    settle(1500);
    waitUntil([&] { return scanner.idle() && !out->isProcessing(); }, 20000);
    settle(1000);
    int lost = 0;
    for (qsizetype i = 0; i < scanned.size(); ++i) {
        const QString& code = scanned.at(i);
        if (!cartHolds(out, code)) {
            ++lost;
            note(QStringLiteral("import: scan %1 (the %2th, at %3 ms) not in the cart; its item %4")
                     .arg(code)
                     .arg(i)
                     .arg(scannedAt.value(i), 0, 'f', 0)
                     .arg(out->catalogue().indexOfBarcode(code) >= 0 ? QStringLiteral("is held") : QStringLiteral("is unknown")));
        }
    }
    note(QStringLiteral("import: preview after %1 ms; Out tab %2 ms after Add; writes done %3 ms after Add with %4 scans "
                        "made meanwhile; sync sent them at %5 ms; item loads on the Out tab %6; whole catalogue reads %7")
             .arg(previewMs, 0, 'f', 0)
             .arg(outAtMs, 0, 'f', 0)
             .arg(done, 0, 'f', 0)
             .arg(scannedDuringWrites)
             .arg(syncedMs, 0, 'f', 0)
             .arg(out->itemLoads() - loadsBefore)
             .arg(ItemCatalogue::shared().wholeReads()));
    printFigure("import", ping.longestMs(), lost, out->searchBox()->text().isEmpty() ? 0 : 1, done);
    ItemImportFlow::setFilePicker({});
    out->searchBox()->clear();
    out->cart().resetSale();
}

double fileMb(const QString& path)
{
    double bytes = 0;
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        bytes += double(QFileInfo(path + suffix).size());
    return bytes / (1024.0 * 1024.0);
}

// One shop, in this (child) process.
int runShop(const ShopSize& size)
{
    QTemporaryDir dir;
    useFreshPreferences(dir);
    runTask(TermsNoticeService::markAccepted());  // a cashier who has seen the terms
    SecureStore::setShared(std::make_unique<MemorySecureStore>());
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString data = dir.filePath(QStringLiteral("stand-in"));
    QString user;
    QString shop;
    QElapsedTimer seeding;
    seeding.start();
    if (!seedStandIn(data, key, size, &user, &shop))
        return 1;
    std::fprintf(stderr, "seeded %d items, %d movements, %d receipts in %.1f s\n", size.items, size.movements, size.receipts,
                 double(seeding.elapsed()) / 1000.0);
    BenchOwnProcessStandIn standIn;
    QString error;
    if (!standIn.startOn(data, key, user, shop, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The seeding's memory is not the app's: handed back before the peak is forgotten.
    BenchMemory::returnFreedNow();
    BenchMemory::resetPeak();

    // The app, wired as at its start.
    BackendClient backend(standIn.url(), standIn.key());
    BackendClient::setShared(&backend);
    ConnectivityService::followBackend(backend);
    OfflineSetup::install();
    AuthClient auth(&backend, &SecureStore::shared());
    AuthClient::setShared(&auth);
    Db::setLocalRunner(localQueryRunner());
    LocalDb::instance().setPath(dir.filePath(QStringLiteral("local.db")));
    LocalDb::instance().init();
    ConnectivityService::reportSuccess();
    SyncEngine::start();
    AppWiring::install();
    AppSettingsService::loadAll();

    PingWatch ping;
    Scanner scanner;

    // The first sign-in: the gate, the home shell and the first full pull.
    ping.mark();
    benchApp()->mark();
    QElapsedTimer signIn;
    signIn.start();
    perfControl("firstpull", true);
    runTask(auth.signInWithPassword(kEmail, kPassword));
    MainWindow window(&auth, AuthGateServices::live());
    window.resize(1366, 768);
    window.show();
    QApplication::setActiveWindow(&window);  // the keyboard's window, as the system makes it
    if (!QTest::qWaitForWindowActive(&window))
        std::fprintf(stderr, "the window did not become active\n");
    HomePage* home = nullptr;
    QElapsedTimer told;
    told.start();
    waitUntil(
        [&] {
            home = window.gate() ? qobject_cast<HomePage*>(window.gate()->currentPage()) : nullptr;
            if (told.elapsed() > 10000) {
                told.restart();
                const SyncStatus status = SyncEngine::status().value();
                std::fprintf(stderr, "waiting for the first pull: route %d, home %d, syncing %d, synced %d, error %s\n",
                             window.gate() ? int(window.gate()->route()) : -1, home != nullptr, SyncEngine::isRunning(),
                             status.lastSyncedAt.has_value(), qPrintable(status.lastError.value_or(QString())));
            }
            return home && SyncEngine::status().value().lastSyncedAt.has_value() && !SyncEngine::isRunning();
        },
        3600000);
    if (!home) {
        std::fprintf(stderr, "the home shell was not reached\n");
        return 1;
    }
    const double signInMs = double(signIn.nsecsElapsed()) / 1e6;
    perfControl("firstpull", false);
    noteSlowEvents("first full pull");
    note(QStringLiteral("first full pull: passes over a whole list on the UI thread %1").arg(WholeListPasses::onUiThread()));
    printFigure("firstpull", ping.longestMs(), 0, 0, signInMs);
    runFirstStockVisit(home, ping);

    // Every tab visited once, as in a day's work; then the Out tab.
    for (int i = 0; i < home->tabs().size(); ++i) {
        home->selectTab(i);
        settle(1500);
    }
    home->selectTab(int(home->tabs().indexOf(HomeTab::stockOut)));
    auto* out = qobject_cast<StockOutPage*>(home->tabPage(HomeTab::stockOut));
    if (!out) {
        std::fprintf(stderr, "no Out tab\n");
        return 1;
    }
    waitUntil([&] { return !out->isLoading() && out->catalogue().size() > 0; }, 600000);
    settle(3000);
    if (qEnvironmentVariableIsSet("TOLVANE_BENCH_SHOT"))
        window.grab().save(qEnvironmentVariable("TOLVANE_BENCH_SHOT"));
    out->searchBox()->setFocus();

    runSales(out, scanner, ping, &window, size);
    runPullWhileScanning(out, scanner, ping, standIn, size);
    runDashboardVisit(home, ping);
    runImportWhileScanning(home, out, scanner, ping, &window, size);

    std::printf("MEMORY %.1f %.1f\n", BenchMemory::peakMb(), fileMb(LocalDb::instance().path()));
    std::fflush(stdout);
    runStart(window, dir, standIn, size);
    window.close();
    AuthClient::setShared(nullptr);
    BackendClient::setShared(nullptr);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The parent: a child per shop, the figures side by side.

struct Figure {
    double freezeMs = -1;
    int lost = 0;
    int cut = 0;
    double doneMs = -1;
};

struct ShopRun {
    std::map<QString, Figure> figures;
    double peakMb = -1;
    double databaseMb = -1;
    double load = -1;
    bool ran = false;
};

ShopRun runChild(const ShopSize& size)
{
    ShopRun run;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kShopFlag), QString::number(size.items), QString::number(size.movements),
                 QString::number(size.receipts)});
    QByteArray printed;
    while (child.state() != QProcess::NotRunning || child.bytesAvailable() > 0) {
        child.waitForReadyRead(1000);
        printed += child.readAllStandardOutput();
    }
    child.waitForFinished(-1);
    run.load = BenchMachineLoad::loadAverage();
    run.ran = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    for (const QByteArray& line : printed.split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() == 6 && words[0] == "FIGURE")
            run.figures[QString::fromLatin1(words[1])] = Figure{words[2].toDouble(), words[3].toInt(), words[4].toInt(), words[5].toDouble()};
        else if (words.size() == 3 && words[0] == "MEMORY") {
            run.peakMb = words[1].toDouble();
            run.databaseMb = words[2].toDouble();
        }
    }
    return run;
}

void printRow(const char* title, const QString& name, const ShopRun& small, const ShopRun& big, double doneAim)
{
    const auto it = big.figures.find(name);
    const auto was = small.figures.find(name);
    if (it == big.figures.end()) {
        std::printf("  %-34s not measured yet\n", title);
        return;
    }
    const Figure& b = it->second;
    std::printf("  %-34s freeze %7.0f ms (aim <= 100) %s; scans lost %d, cut %d; done %8.0f ms", title, b.freezeMs,
                b.freezeMs <= 100 ? "met" : "MISSED", b.lost, b.cut, b.doneMs);
    if (was != small.figures.end() && was->second.doneMs > 0 && b.doneMs > 0) {
        const double ratio = b.doneMs / was->second.doneMs;
        std::printf(" = %.2f x the small shop's %.0f ms", ratio, was->second.doneMs);
        if (doneAim > 0)
            std::printf(" (aim <= %.1f) %s", doneAim, ratio <= doneAim ? "met" : "MISSED");
        std::printf(" [small: freeze %.0f ms, lost %d, cut %d]", was->second.freezeMs, was->second.lost, was->second.cut);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 5 && args.at(1) == QLatin1String(kShopFlag))
        return runShop(ShopSize{args.at(2).toInt(), args.at(3).toInt(), args.at(4).toInt()});
    if (args.size() >= 7 && args.at(1) == QLatin1String(kStartFlag))
        return runStartedApp(args);
    if (args.size() >= 4 && args.at(1) == QLatin1String("--seed-only")) {
        // The big shop in a stand-in's data folder, for trying the app by hand against it:
        //   bench_running_app --seed-only DIR KEY, then devbackend --data DIR --key KEY.
        const ShopSize size{envOr("TOLVANE_BENCH_ITEMS", kBigItems), envOr("TOLVANE_BENCH_MOVEMENTS", kBigMovements),
                            envOr("TOLVANE_BENCH_RECEIPTS", kBigReceipts)};
        QString user;
        QString shop;
        if (!seedStandIn(args.at(2), args.at(3), size, &user, &shop))
            return 1;
        std::printf("seeded %s: sign in as %s / %s\n", qPrintable(args.at(2)), qPrintable(kEmail), qPrintable(kPassword));
        return 0;
    }

    const ShopSize small{kSmallItems, kSmallMovements, kSmallReceipts};
    const ShopSize big{envOr("TOLVANE_BENCH_ITEMS", kBigItems), envOr("TOLVANE_BENCH_MOVEMENTS", kBigMovements),
                       envOr("TOLVANE_BENCH_RECEIPTS", kBigReceipts)};
    const ShopRun smallRun = runChild(small);
    const ShopRun bigRun = runChild(big);
    std::printf("\nThe running app (main window, sign-in gate, sync engine with realtime, stand-in in its own process),\n"
                "%d items / %d movements / %d receipts against %d / %d / %d; load %.2f (small shop's run) and %.2f (big shop's run):\n",
                big.items, big.movements, big.receipts, small.items, small.movements, small.receipts, smallRun.load, bigRun.load);
    if (!smallRun.ran || !bigRun.ran)
        std::printf("  (a shop's run did not end cleanly: small %s, big %s)\n", smallRun.ran ? "ok" : "failed",
                    bigRun.ran ? "ok" : "failed");
    printRow("a sale, F9 to \"Sale complete\"", QStringLiteral("sale"), smallRun, bigRun, 1.5);
    printRow("the start to the first scan", QStringLiteral("start"), smallRun, bigRun, 0);
    printRow("a 500-line import", QStringLiteral("import"), smallRun, bigRun, 0);
    printRow("a dashboard visit", QStringLiteral("dashboard"), smallRun, bigRun, 0);
    printRow("the first Stock visit", QStringLiteral("stockvisit"), smallRun, bigRun, 0);
    printRow("a pull of 1,000 changed items", QStringLiteral("pull"), smallRun, bigRun, 0);
    printRow("the first sign-in's full pull", QStringLiteral("firstpull"), smallRun, bigRun, 0);
    if (bigRun.peakMb > 0) {
        const double aim = 2 * bigRun.databaseMb + 150;
        std::printf("  memory peak from the first sign-in on: %.0f MB beside a %.0f MB database (aim <= %.0f) %s; small shop %.0f MB\n",
                    bigRun.peakMb, bigRun.databaseMb, aim, bigRun.peakMb <= aim ? "met" : "MISSED", smallRun.peakMb);
    }
    return 0;
}
