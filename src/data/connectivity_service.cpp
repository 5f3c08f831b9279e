/*
 * Folds three inputs, the network interfaces, the server's last outcome and the manual switch,
 * into one published online flag. Interface changes arrive from NetworkStatus, and server outcomes
 * through reportSuccess() and reportFailure(), which followBackend() ties to a client's requests.
 * Each path changes the shared _State first and then calls _recompute(), the one place here that
 * sets the flag.
 */
#include "data/connectivity_service.h"

#include "data/error_text.h"
#include "ground/failures.h"
#include "ground/online_notifier.h"
#include "platform/backend/backend_client.h"
#include "platform/network_status.h"

#include <QStringList>

#include <algorithm>

namespace {

// The defaults mean "online", which holds until init() has read the interfaces or a request has
// failed.
struct _State {
    bool networkUp = true;
    bool serverDown = false;
    bool workOffline = false;
    std::shared_ptr<NetworkStatus> connectivity;
    QMetaObject::Connection subscription;
};

_State& _state()
{
    static _State s;
    return s;
}

// Must follow every change of the three flags, or the published value goes stale. Any one of them
// is enough for offline: network up and server fine, but workOffline on, gives false.
void _recompute()
{
    const _State& s = _state();
    ConnectivityService::online().set(s.networkUp && !s.serverDown && !s.workOffline);
}

bool _readInterfacesUp(const NetworkStatus* facility)
{
    // Catches everything because init() must not fail on an unreadable facility.
    try {
        return facility ? ConnectivityService::interfacesUp(facility->interfaces()) : true;
    } catch (...) {
        return true;
    }
}

const QStringList& _networkPhrases()
{
    // Compared as substrings of lower-cased text, so every entry must be in lower case.
    static const QStringList phrases{
        QStringLiteral("failed host lookup"),
        QStringLiteral("socketexception"),
        QStringLiteral("clientexception"),
        QStringLiteral("connection closed"),
        QStringLiteral("connection refused"),
        QStringLiteral("connection reset"),
        QStringLiteral("connection timed out"),
        QStringLiteral("network is unreachable"),
        QStringLiteral("software caused connection abort"),
        QStringLiteral("timeoutexception"),
        QStringLiteral("no address associated with hostname"),
        QStringLiteral("operation not permitted"),
    };
    return phrases;
}

}  // namespace

Observable<bool>& ConnectivityService::online() { return onlineNotifier(); }

bool ConnectivityService::isOnline() { return online().value(); }

bool ConnectivityService::interfacesUp(const QStringList& interfaces)
{
    if (interfaces.isEmpty())
        return false;
    // One real connection is enough: "none" with "wifi" is up, "none" alone is down.
    return std::any_of(interfaces.begin(), interfaces.end(),
                       [](const QString& r) { return r.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0; });
}

void ConnectivityService::init(std::shared_ptr<NetworkStatus> facility)
{
    _State& s = _state();
    // A facility passed in replaces the held one; without one the held one stays. If making the
    // default failed, the next init() tries again.
    if (facility) {
        s.connectivity = std::move(facility);
    } else if (!s.connectivity) {
        try {
            s.connectivity = NetworkStatus::createDefault();
        } catch (...) {
            s.connectivity.reset();
        }
    }
    s.networkUp = _readInterfacesUp(s.connectivity.get());
    _recompute();

    // Without this a second init() on the same facility would run the handler twice per change.
    QObject::disconnect(s.subscription);
    if (!s.connectivity)
        return;
    NetworkStatus* source = s.connectivity.get();
    s.subscription = QObject::connect(source, &NetworkStatus::changed, source, [](const QStringList& interfaces) {
        _State& st = _state();
        const bool wasUp = st.networkUp;
        st.networkUp = interfacesUp(interfaces);
        // Only the step from down to up forgives the server. A change from one working interface
        // to another keeps serverDown until a request is answered.
        if (!wasUp && st.networkUp)
            st.serverDown = false;
        _recompute();
    });
}

void ConnectivityService::reportSuccess()
{
    _State& s = _state();
    if (!s.serverDown && s.networkUp)
        return;
    s.serverDown = false;
    // An answer proves the network works, whatever the interfaces last said. The manual switch is
    // left alone, so the app can still be offline after this.
    s.networkUp = true;
    _recompute();
}

void ConnectivityService::reportFailure(const std::exception_ptr& error)
{
    // A null error is no network error either and so counts as success.
    if (!isNetworkError(error)) {
        reportSuccess();
        return;
    }
    _state().serverDown = true;
    _recompute();
}

bool ConnectivityService::isNetworkError(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const NetworkFailure&) {
        // Socket errors, time-outs, HTTP protocol errors and edge pages all arrive as this.
        return true;
    } catch (...) {
    }
    // Failures of other types are judged by their text: "Connection refused by host" matches
    // "connection refused".
    const QString text = errorText(error).toLower();
    const auto& phrases = _networkPhrases();
    return std::any_of(phrases.begin(), phrases.end(), [&](const QString& p) { return text.contains(p); });
}

bool ConnectivityService::workOffline() { return _state().workOffline; }

void ConnectivityService::setWorkOffline(bool on)
{
    _state().workOffline = on;
    _recompute();
    workOfflineSwitch().set(on);
}

Observable<bool>& ConnectivityService::workOfflineSwitch()
{
    static Observable<bool> value(false);
    return value;
}

bool ConnectivityService::networkUp() { return _state().networkUp; }
bool ConnectivityService::serverDown() { return _state().serverDown; }

void ConnectivityService::followBackend(BackendClient& client)
{
    // The handler captures nothing and works on static state, so it depends on no object's
    // lifetime.
    client.setReachListener([](const std::exception_ptr& failure) {
        if (failure)
            reportFailure(failure);
        else
            reportSuccess();
    });
}
