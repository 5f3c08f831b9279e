#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class AuthTestDevice;
class DevBackend;

// What the tests of the sign-in and account pages stand on: the stand-in backend with its test
// endpoints over a loopback socket, a folder for the preferences and, for each test function, a
// new signed-out device installed as the auth client the pages use.
class SignInTestBed {
public:
    SignInTestBed();
    ~SignInTestBed();

    // For initTestCase: the light theme, the backend started and the contact sheet's links kept
    // from opening. False when the backend did not start (errorText() says why).
    bool start();
    QString errorText() const;
    // For init: English, fresh preferences, no injected faults or recorded requests, a new device.
    void reset();
    // For cleanup: the device gone, English again.
    void finish();

    DevBackend& server() const { return *m_server; }
    AuthTestDevice& device() const { return *m_device; }

    // Signs in as the member on a device of its own and turns on an authenticator there (its code
    // one 30-second step back); answers the factor's secret.
    QString enrolAuthenticator(const QString& email, const QString& password);

    // The data rows of a test run once in each language: column "language", rows "en" and "my".
    static void addLanguageRows();

private:
    std::unique_ptr<DevBackend> m_server;
    std::unique_ptr<QTemporaryDir> m_prefsDir;
    std::unique_ptr<AuthTestDevice> m_device;
};
