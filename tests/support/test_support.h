#pragma once

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <utility>

// Runs a task to its end inside a test, spinning the event loop meanwhile.
template <typename T>
T runTask(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}
inline void runTask(QCoro::Task<>&& task) { QCoro::waitFor(std::move(task)); }

// Points the preferences store at an empty file in dir, so each test starts from a fresh device.
void useFreshPreferences(const QTemporaryDir& dir);

// Folder for screenshots and other files tests leave to be looked at.
QString testOutputDir();

// Saves the widget as build/test-output/<name>.png and returns the path.
QString saveScreenshot(QWidget* widget, const QString& name);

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
        return QTest::qExec(&tc, argc, argv);                         \
    }
