#pragma once

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <exception>
#include <optional>
#include <utility>

// A wait for a state ends as soon as the state arrives, so its limit costs nothing on a quiet
// machine; Qt's five seconds failed tests on a busy one (two suites at once, the sanitizers).
// Every QTRY_ check without its own limit waits up to 30 seconds.
constexpr int kTestTryTimeoutMs = 30000;
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, kTestTryTimeoutMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, kTestTryTimeoutMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, kTestTryTimeoutMs)

namespace test_detail {
// Awaits the task and records its value or its failure, then stops the loop.
template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::optional<T>& value, std::exception_ptr& error, bool& done,
                     QEventLoop& loop)
{
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
inline QCoro::Task<> settle(QCoro::Task<> task, std::exception_ptr& error, bool& done, QEventLoop& loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
}  // namespace test_detail

// Runs a task to its end inside a test, spinning the event loop meanwhile, and rethrows its
// failure. (QCoro::waitFor never returns when the task throws.)
template <typename T>
T runTask(QCoro::Task<T>&& task)
{
    QEventLoop loop;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    test_detail::settle(std::move(task), value, error, done, loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}
inline void runTask(QCoro::Task<>&& task)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    test_detail::settle(std::move(task), error, done, loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

// Points the preferences store at an empty file in dir, so each test starts from a fresh device.
void useFreshPreferences(const QTemporaryDir& dir);

// The failure a body throws, or null when it throws none.
template <typename F>
std::exception_ptr failureOf(F&& body)
{
    try {
        body();
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

// For a test that makes rows of "today" and reads the day's figures over the next while: when
// the local day ends within withinMs, or began less than a second ago, waits until a second into
// the next one, so the rows made and the figures read fall in one day whenever the test runs.
void waitClearOfMidnight(int withinMs);

// Folder for screenshots and other files tests leave to be looked at.
QString testOutputDir();

// Saves the widget as build/test-output/<name>.png and returns the path.
QString saveScreenshot(QWidget* widget, const QString& name);

// Lets work the last test left under way end before the process does: a sync cycle, a read whose
// answer is on its way, a wake-up queued for a wait. Left suspended, their coroutine frames are
// reported as leaks at exit on a loaded machine, where the answer comes after the last check.
// Runs the event loop until the sync engine is idle and nothing has arrived for a while (at most
// a few seconds), with the test object and whatever stand-in it holds still alive.
void settleBeforeExit();

// Starts a QApplication on the offscreen platform (unless another is chosen) and runs the test.
#define TOLVANE_TEST_MAIN(TestClass)                                  \
    int main(int argc, char** argv)                                   \
    {                                                                 \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))           \
            qputenv("QT_QPA_PLATFORM", "offscreen");                  \
        QApplication app(argc, argv);                                 \
        app.setAttribute(Qt::AA_Use96Dpi, true);                      \
        TestClass tc;                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                    \
        const int failed = QTest::qExec(&tc, argc, argv);             \
        settleBeforeExit();                                           \
        return failed;                                                \
    }
