#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

// The device's network interfaces as a list of results, "none" meaning no connection
// ("wifi", "ethernet", "mobile", "bluetooth", "other", "none"), with a change notice.
class NetworkStatus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The current results. May throw when the platform cannot be read.
    virtual QStringList interfaces() const = 0;

    // The platform's facility (QNetworkInformation). Where the platform offers no backend the
    // facility reports one "other" interface and never changes: the device counts as connected.
    static std::shared_ptr<NetworkStatus> createDefault();

signals:
    void changed(const QStringList& interfaces);
};
