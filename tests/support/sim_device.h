#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// One simulated till of the shop simulation: this test's own executable run as a child
// ("--sim-device DIR URL KEY") with its own local database, preferences and receipt counters
// under DIR, the app's sign-in gate, wiring and sync engine, over the stand-in at URL. It takes
// one JSON command a line on its standard input and answers one JSON line (see
// runSimDevice). A kill is a real kill of the process; the next start finds what the disk kept.
class SimDevice {
public:
    SimDevice(QString program, QString dir, QString url, QString key);
    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    // Starts the process and waits for it to be ready; false (see error()) when it did not.
    bool start();
    // Kills the process at once, between two commands.
    void kill();
    // Lets the process end by itself; answers what it wrote to its error output over its life
    // (a sanitizer's report among it).
    QString quit();
    bool running() const;
    // Sends the command and waits for its answer; {"error": ...} when the device gave none.
    QJsonObject call(const QJsonObject& command);
    // Sends the command and kills the process when no answer came within afterMs, inside the
    // command's work; the answer when it came first, nothing when the kill cut the command off.
    std::optional<QJsonObject> callCutOff(const QJsonObject& command, int afterMs);
    // Sends the command and kills the process as soon as when() holds (asked as this process's
    // events run, the stand-in's among them), inside the command's work; the answer when it came
    // first, nothing when the kill cut the command off. Waits at most limitMs for either.
    std::optional<QJsonObject> callKilledWhen(const QJsonObject& command, const std::function<bool()>& when, int limitMs);
    // Sends the command and, as soon as when() holds inside the command's work, runs act() (in this
    // process, the stand-in's events running); then waits for the answer as call() does.
    QJsonObject callActing(const QJsonObject& command, const std::function<bool()>& when, const std::function<void()>& act);
    const QString& error() const { return m_error; }
    const QString& dir() const { return m_dir; }

private:
    QString m_program;
    QString m_dir;
    QString m_url;
    QString m_key;
    QString m_error;
    std::unique_ptr<QProcess> m_process;
};

// The child's side: runs the device until its input ends. args: DIR URL KEY.
int runSimDevice(int argc, char** argv);
