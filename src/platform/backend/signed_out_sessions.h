#pragma once

#include "ground/observable.h"
#include "platform/backend/auth_session.h"

#include <QString>

// The sessions signed out of on this device, kept as marks with the preferences so that a later
// start never takes one up again, even when the secure store could not forget it (its disk was
// full) or said it had before it wrote. A sign-out marks its session before it asks the store to
// forget it; a start that finds the stored session marked drops it as signed out, and one that
// finds the store without a marked session removes the marks.
//
// A mark is an empty file named after a digest of the session's refresh token: making one needs
// no room on a full disk beyond a name in a folder, and the token itself is not written down.
class SignedOutSessions {
public:
    // Marks the session as signed out of here; answers whether the mark was made.
    static bool mark(const AuthSession& session);
    static bool isMarked(const AuthSession& session);
    // Removes every mark.
    static void forgetAll();
    // Whether the disk the marks are kept on has next to no room left.
    static bool diskIsFull();

    // Set when a sign-out of this run could not be written in full for want of disk space (the
    // session is forgotten here all the same, and marked where the disk allowed): the sign-in
    // page tells the member so and sets it back to false.
    static Observable<bool>& notSavedForWantOfSpace();
};
