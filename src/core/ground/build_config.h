#pragma once

#include <QString>
#include <QStringList>

// Settings fixed when the app is built, plus the two that may be overridden at run time
// (TOLVANE_BACKEND_URL, TOLVANE_BACKEND_KEY) so the app can be pointed at a local backend.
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
    static QString accountDeletionUrl();
    static QString applicationId();
};
