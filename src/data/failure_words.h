#pragma once

#include "l10n/tx.h"

#include <QString>

#include <exception>
#include <optional>

// The user's words for the failures that mean the same to every screen: the server could not be
// reached, its answer was too large to take, this computer has no password store, the device's
// disk is full, and a write kept nowhere here whose answer never came. Library and transport texts
// ("Connection refused by 127.0.0.1", "Unknown error") go to the error report, never on a screen.
class FailureWords {
public:
    static Tx serverUnreachable();
    // The server answered, but with more than this app takes in one answer.
    static Tx answerTooLarge();
    static Tx noPasswordStore();
    // The device's own database could not grow, or a file of the device could not be written:
    // its disk is full.
    static Tx diskFull();
    // A write kept nowhere on this device, which failed with notKept, whose answer never came: it
    // may be on the server. A full disk is named; another failure's own text goes to the error
    // report only.
    static Tx unsettledWrite(const std::exception_ptr& notKept);
    // A write that only the server takes (never kept on the device), whose answer never came: it
    // may be on the server.
    static Tx answerLost();

    // Our words for the failure when it is one of the kinds above; nothing otherwise.
    static std::optional<Tx> of(const std::exception_ptr& error);
    // Our words when we have them, in the app language; otherwise the failure's own text.
    static QString text(const std::exception_ptr& error);
    // The prefix followed by the failure's words, in both languages.
    static Tx line(const Tx& prefix, const std::exception_ptr& error);
    // "Load error: " before the failure's words: the line of a page that could not load.
    static Tx loadError(const std::exception_ptr& error);
};
