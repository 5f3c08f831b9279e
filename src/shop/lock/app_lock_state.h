#pragma once

#include "ground/observable.h"

// The process-wide state of the app lock, both false at start.
//
// isAppLocked: true while the lock screen covers the app. While it is true no idle timer runs
// and no keyboard, scanner, shortcut or pointer input reaches the pages beneath.
Observable<bool>& isAppLocked();

// Set true just before the inactivity guard signs the member out by itself; the sign-in page
// reads it when it opens, sets it back to false and tells the member why.
Observable<bool>& loggedOutDueToInactivity();

// True when an automatic sign-out would lose nothing: the sale screen's cart holds no line and
// the system is online.
bool mayAutoSignOut();
