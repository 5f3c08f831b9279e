// A theme switch as the owner makes it: the signed-in app's main window over the stand-in, App
// Settings open, a click on a theme tile, and the time from the click to the frames the window
// shows: the first frame that shows the new theme (the old look starts to fade out over it) and
// the first frame that is wholly the new theme (the fade has ended). Aim: both under 500 ms.
// Each round switches light to dark and back; the figures are over all switches.
//
// Wall times count whatever else the machine runs. Each figure also comes as the main thread's
// own processor time over the same span (the bench's pictures of the frames left out): on a
// busy machine that is the nearer figure for a quiet one. The wall figures are the ones held to
// the aim. TOLVANE_BENCH_ROUNDS sets the number of rounds (default 5).

#include "bench_machine_load.h"
#include "app/app_wiring.h"
#include "core/services/role_service.h"
#include "core/theme/app_theme_preset.h"
#include "core/theme/theme_animator.h"
#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "features/home/home_page.h"
#include "features/settings/app_settings_page.h"
#include "features/settings/settings_page.h"
#include "features/settings/theme_preset_tile.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/secure/memory_secure_store.h"
#include "platform/secure/secure_store.h"
#include "support/image_difference.h"
#include "support/stand_in_session.h"
#include "support/test_support.h"
#include "widgets/page_stack.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr double kAimMs = 500;
constexpr int kRounds = 5;

struct ThemeFrame {
    double atMs;
    double cpuMs;  // the main thread's processor time at the frame, the bench's pictures left out
    QImage picture;
};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The application, noting the time and picture of every frame the watched window puts on screen
// (each update request the window handles flushes one).
class FrameWatchingApp : public QApplication {
public:
    using QApplication::QApplication;
    QWidget* watched = nullptr;
    const QElapsedTimer* clock = nullptr;
    std::vector<ThemeFrame> frames;
    double picturingCpuMs = 0;  // processor time the bench spent on its pictures

    bool notify(QObject* receiver, QEvent* event) override
    {
        const bool frame = watched && clock && receiver == watched && event->type() == QEvent::UpdateRequest;
        const bool done = QApplication::notify(receiver, event);
        if (frame && watched->windowHandle()) {
            const double at = double(clock->nsecsElapsed()) / 1e6;
            const double cpuBefore = threadCpuMs();
            QImage picture = watched->screen()->grabWindow(watched->winId()).toImage();
            frames.push_back({at, cpuBefore - picturingCpuMs, std::move(picture)});
            picturingCpuMs += threadCpuMs() - cpuBefore;
        }
        return done;
    }
};

void settle(ThemeAnimator& animator, int quietMs)
{
    QElapsedTimer wait;
    wait.start();
    while (animator.isRunning() && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(quietMs);
}

struct SwitchFigure {
    double handled;   // click to the end of its handling (the theme applied at once)
    double firstNew;  // click to the first frame that differs from the old look
    double wholeNew;  // click to the first frame that is the settled new look
    double handledCpu, firstNewCpu, wholeNewCpu;  // the same spans in main-thread processor time
};

SwitchFigure clickTile(FrameWatchingApp& app, ThemeAnimator& animator, HomePage& home, ThemePresetTile* tile)
{
    const QImage before = home.screen()->grabWindow(home.winId()).toImage();
    QElapsedTimer clock;
    app.frames.clear();
    app.clock = &clock;
    app.picturingCpuMs = 0;
    const double cpuStart = threadCpuMs();
    clock.start();
    QTest::mouseClick(tile, Qt::LeftButton);
    const double handled = double(clock.nsecsElapsed()) / 1e6;
    const double handledCpu = threadCpuMs() - cpuStart;
    settle(animator, 400);
    app.clock = nullptr;
    const QImage after = home.screen()->grabWindow(home.winId()).toImage();
    SwitchFigure figure{handled, -1, -1, handledCpu, -1, -1};
    for (const ThemeFrame& frame : app.frames) {
        if (figure.firstNew < 0 && changedShare(before, frame.picture) > 0.2) {
            figure.firstNew = frame.atMs;
            figure.firstNewCpu = frame.cpuMs - cpuStart;
        }
        if (figure.wholeNew < 0 && changedShare(after, frame.picture) < 0.01) {
            figure.wholeNew = frame.atMs;
            figure.wholeNewCpu = frame.cpuMs - cpuStart;
            break;
        }
    }
    return figure;
}

ThemePresetTile* tileOf(AppSettingsPage& page, const AppThemeSettings& settings)
{
    for (ThemePresetTile* tile : page.themeTiles())
        if (tile->preset().settings == settings)
            return tile;
    return nullptr;
}

void printFigure(const char* name, std::vector<double> values, bool held = true)
{
    std::sort(values.begin(), values.end());
    if (values.empty() || values.front() < 0) {
        std::printf("%-40s no such frame seen (aim %.0f ms)\n", name, kAimMs);
        return;
    }
    const double median = values[values.size() / 2];
    std::printf("%-40s best %7.1f  median %7.1f  worst %7.1f ms", name, values.front(), median, values.back());
    if (held)
        std::printf("   aim %.0f ms  %s", kAimMs, values.back() <= kAimMs ? "met" : "MISSED");
    std::printf("\n");
}

using BenchMachineLoad::loadAverage;

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    FrameWatchingApp app(argc, argv);
    QTemporaryDir dir;
    const AppThemePreset& light = appThemePresets().at(0);
    const AppThemePreset& dark = appThemePresets().at(1);
    appThemeNotifier().set(light.settings);
    ThemeAnimator animator(app);
    animator.start();
    useFreshPreferences(dir);
    SecureStore::setShared(std::make_unique<MemorySecureStore>());
    StandInSession standIn;
    if (!standIn.start()) {
        std::fprintf(stderr, "stand-in backend did not start: %s\n", qPrintable(standIn.backend().errorText()));
        return 1;
    }
    const QString owner = standIn.backend().createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass"));
    standIn.backend().createShop(QStringLiteral("Corner Shop"), owner);
    LocalDb::instance().setPath(dir.filePath(QStringLiteral("local.db")));
    LocalDb::instance().init();
    ConnectivityService::reportSuccess();
    runTask(standIn.auth().signInWithPassword(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass")));
    runTask(RoleService::fetchAccess());

    HomeServices services = AppWiring::homeServices();
    services.refreshUpdate = {};
    services.loadShopProfile = {};
    services.termsNoticeDue = []() -> QCoro::Task<bool> { co_return false; };
    HomePage home(std::nullopt, services);
    home.resize(1366, 768);
    home.show();
    if (!QTest::qWaitForWindowExposed(&home)) {
        std::fprintf(stderr, "main window not shown\n");
        return 1;
    }
    // Every tab visited once, as in a day's work, so their pages are made and styled.
    for (int i = 0; i < home.tabs().size(); ++i) {
        home.selectTab(i);
        QTest::qWait(300);
    }
    auto* menu = qobject_cast<SettingsPage*>(home.tabPage(HomeTab::more));
    if (!menu) {
        std::fprintf(stderr, "no settings menu\n");
        return 1;
    }
    home.selectTab(home.tabs().indexOf(HomeTab::more));
    menu->activate(QStringLiteral("appSettings"));
    if (!QTest::qWaitFor([&home] { return home.pages()->depth() == 2; }, 10000)) {
        std::fprintf(stderr, "App Settings did not open\n");
        return 1;
    }
    auto* settings = qobject_cast<AppSettingsPage*>(home.pages()->topPage());
    ThemePresetTile* toDark = settings ? tileOf(*settings, dark.settings) : nullptr;
    ThemePresetTile* toLight = settings ? tileOf(*settings, light.settings) : nullptr;
    if (!toDark || !toLight) {
        std::fprintf(stderr, "no theme tiles\n");
        return 1;
    }
    QTest::qWait(1000);

    const int rounds = qEnvironmentVariableIsSet("TOLVANE_BENCH_ROUNDS") ? std::max(1, qEnvironmentVariableIntValue("TOLVANE_BENCH_ROUNDS")) : kRounds;
    const double loadBefore = loadAverage();
    app.watched = &home;
    std::vector<double> handled, firstNew, wholeNew, handledCpu, firstNewCpu, wholeNewCpu;
    for (int round = 0; round < rounds; ++round) {
        for (ThemePresetTile* tile : {toDark, toLight}) {
            const SwitchFigure figure = clickTile(app, animator, home, tile);
            handled.push_back(figure.handled);
            firstNew.push_back(figure.firstNew);
            wholeNew.push_back(figure.wholeNew);
            handledCpu.push_back(figure.handledCpu);
            firstNewCpu.push_back(figure.firstNewCpu);
            wholeNewCpu.push_back(figure.wholeNewCpu);
        }
    }
    app.watched = nullptr;
    std::printf("theme switch, %d switches (load average %.2f before, %.2f after), click on a tile to:\n", int(firstNew.size()),
                loadBefore, loadAverage());
    printFigure("  end of the click's handling", handled);
    printFigure("  first frame in the new theme", firstNew);
    printFigure("  frame wholly in the new theme", wholeNew);
    std::printf("the same spans in main-thread processor time:\n");
    printFigure("  end of the click's handling (cpu)", handledCpu, false);
    printFigure("  first frame in the new theme (cpu)", firstNewCpu, false);
    printFigure("  frame wholly in the new theme (cpu)", wholeNewCpu, false);

    home.close();
    AuthClient::setShared(nullptr);
    BackendClient::setShared(nullptr);
    return 0;
}
