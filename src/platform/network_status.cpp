/*
 * Translates Qt's network information into the one-element lists that NetworkStatus reports. A
 * change of reachability or medium makes the object read both values again and emit the fresh
 * list.
 */
#include "platform/network_status.h"

#include <QNetworkInformation>

namespace {

class _QtNetworkStatus final : public NetworkStatus {
public:
    _QtNetworkStatus()
    {
        // Leaving early keeps m_info null and connects nothing, so interfaces() answers "other"
        // and changed is not emitted.
        if (!QNetworkInformation::loadDefaultBackend())
            return;
        m_info = QNetworkInformation::instance();
        if (!m_info)
            return;
        connect(m_info, &QNetworkInformation::reachabilityChanged, this, [this] { emit changed(interfaces()); });
        // Going from Wi-Fi to cable can alter the medium alone, so reachability is not enough to
        // watch; when both change, listeners may get the same list twice.
        connect(m_info, &QNetworkInformation::transportMediumChanged, this, [this] { emit changed(interfaces()); });
    }

    QStringList interfaces() const override
    {
        if (!m_info)
            return {QStringLiteral("other")};
        // Tested before the medium, so a disconnected device gives "none" whichever medium Qt
        // still names.
        if (m_info->reachability() == QNetworkInformation::Reachability::Disconnected)
            return {QStringLiteral("none")};
        switch (m_info->transportMedium()) {
        case QNetworkInformation::TransportMedium::Ethernet: return {QStringLiteral("ethernet")};
        case QNetworkInformation::TransportMedium::WiFi: return {QStringLiteral("wifi")};
        case QNetworkInformation::TransportMedium::Cellular: return {QStringLiteral("mobile")};
        case QNetworkInformation::TransportMedium::Bluetooth: return {QStringLiteral("bluetooth")};
        case QNetworkInformation::TransportMedium::Unknown: break;
        }
        // Reachability unknown or medium unknown: count as connected; backend calls settle it.
        return {QStringLiteral("other")};
    }

private:
    QNetworkInformation* m_info = nullptr;
};

}  // namespace

std::shared_ptr<NetworkStatus> NetworkStatus::createDefault()
{
    return std::make_shared<_QtNetworkStatus>();
}
