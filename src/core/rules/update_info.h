#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// An update offered by the maker's manifest.
struct UpdateInfo {
    QString version;
    int build = 0;
    QString url;
    std::optional<QString> notesEn;
    std::optional<QString> notesMy;

    static UpdateInfo fromManifest(const QJsonObject& manifest);
    UpdateInfo withTrustedUrlOnly() const;
    // https, no explicit port, host among the trusted download hosts.
    static bool isTrustedDownloadUrl(const QString& text);
    std::optional<QString> notesFor(const QString& languageCode) const;

    // The trusted hosts come from the build settings; tests replace them.
    static void setTrustedHosts(const QStringList& hosts);

    bool operator==(const UpdateInfo&) const = default;
};
