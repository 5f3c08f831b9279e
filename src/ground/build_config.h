#pragma once

#include <QString>
#include <QStringList>

// Settings fixed when the app is built, plus three that may be overridden at run time
// (TOLVANE_BACKEND_URL, TOLVANE_BACKEND_KEY so the app can be pointed at a local backend,
// TOLVANE_WEB_HOST so a trial build can name a staging web site).
class BuildConfig {
public:
    static inline const QString kAppName = QStringLiteral("Tolvane");
    static inline const QString kVersion = QStringLiteral("1.0.8");
    static constexpr int kBuildNumber = 9;
    static inline const QString kPlatform = QStringLiteral("Windows");
    static inline const QString kReleaseTag = QStringLiteral("tolvane_app@1.0.8+9");

    static QString backendUrl();
    static QString backendKey();
    static QString backendProjectRef();
    // "sb-" + project reference + "-auth-token": the key under which the auth session is kept.
    static QString authSessionKey();
    static QString errorReportEndpoint();
    static QString updateManifestUrl();
    static QStringList trustedDownloadHosts();
    static QString supportMessengerLink();
    static QString supportMessengerHandle();
    static QString supportEmail();
    // The host name of the product's web pages; empty when the build names none. A value that is
    // not a plain host name (a scheme, a path, a port, a user) counts as none.
    static QString webHost();
    // "https://" + web host + the page's path; empty without a web host.
    static QString privacyPolicyUrl();  // "/tolvane/privacy"
    static QString termsUrl();          // "/tolvane/terms"
    static QString accountDeletionUrl();  // "/tolvane/delete-account"
    static QString applicationId();
    // The app's download link put after the share text; empty when the build names none.
    static QString storeLink();
};
