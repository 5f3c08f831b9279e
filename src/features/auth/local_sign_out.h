#pragma once

#include <QString>

// "Sign out" on the onboarding, create-shop and suspended pages: ends this device's session
// only (the auth client's local scope). It asks nothing, shows no progress and waits for
// nothing; the authentication gate hears the signed-out state and shows the sign-in page. A
// failure shows nothing and is reported under site.
class LocalSignOut {
public:
    static void start(const QString& site);
};
