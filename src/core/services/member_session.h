#pragma once

#include <QString>

class BackendClient;

// The backend client and the signed-in member, as the shop, profile and access services use them.
class MemberSession {
public:
    // The app's backend client; StateError when none is installed.
    static BackendClient& client();
    // The signed-in member's user id; empty when nobody is signed in.
    static QString userId();
};
