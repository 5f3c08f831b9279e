#pragma once

#include <QObject>

class BackendClient;
class BackendRefusal;

// Tells the app when the backend refused a request for want of membership or rights: the
// member may have been removed from the shop, or suspended, on another device. The sign-in gate
// then reads the membership again and leaves the shop when it is gone.
class MembershipWatch : public QObject {
    Q_OBJECT
public:
    static MembershipWatch& instance();

    // Follows every refusal the client gets from now on.
    static void follow(BackendClient& client);

    // A refusal for want of privilege: HTTP 403 with the code 42501 (a row-level policy, or a
    // function that needs an active member of a shop).
    static bool isMembershipRefusal(const BackendRefusal& refusal);

    // The sync found that the server names another shop (or none) as the member's than the one
    // the device holds: the gate reads the membership again and turns the device to it.
    static void tellShopMoved();

signals:
    void refusedForMembership();
    void shopMoved();

private:
    MembershipWatch() = default;
};
