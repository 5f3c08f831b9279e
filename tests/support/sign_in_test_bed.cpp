/*
 * Runs one backend for a whole test class and gives each test function a new device against it.
 * start() must succeed before reset() or enrolAuthenticator(), which use the server unchecked.
 */
#include "support/sign_in_test_bed.h"

#include "dev_backend.h"

#include "core/theme/app_theme.h"
#include "support/auth_test_device.h"
#include "support/page_driving.h"
#include "support/test_support.h"
#include "widgets/support_contact_sheet.h"

#include <QApplication>
#include <QTest>
#include <QUrl>

SignInTestBed::SignInTestBed() = default;

// Defined here, where DevBackend and AuthTestDevice are complete types, because the header only
// forward-declares them and unique_ptr needs the full type to delete.
SignInTestBed::~SignInTestBed() = default;

bool SignInTestBed::start()
{
    AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
    DevBackend::Options o;
    o.testEndpoints = true;
    m_server = std::make_unique<DevBackend>(o);
    // On failure m_server stays set so errorText() can read it, but m_prefsDir is still null, so
    // reset() must not follow.
    if (!m_server->start())
        return false;
    m_prefsDir = std::make_unique<QTemporaryDir>();
    SupportContactSheet::setLinkOpener([](const QUrl&) { return false; });
    return true;
}

QString SignInTestBed::errorText() const { return m_server ? m_server->errorText() : QString(); }

void SignInTestBed::reset()
{
    PageDriving::setLanguage(QStringLiteral("en"));
    useFreshPreferences(*m_prefsDir);
    m_server->clearFaults();
    m_server->clearRequests();
    // Without finish() in between, the old device is destroyed only after the new one is built.
    m_device = std::make_unique<AuthTestDevice>(m_server->url(), m_server->key());
}

void SignInTestBed::finish()
{
    m_device.reset();
    PageDriving::setLanguage(QStringLiteral("en"));
}

QString SignInTestBed::enrolAuthenticator(const QString& email, const QString& password)
{
    return AuthTestDevice::enrolAuthenticator(m_server->url(), m_server->key(), email, password);
}

void SignInTestBed::addLanguageRows()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << "en";
    QTest::newRow("my") << "my";
}
