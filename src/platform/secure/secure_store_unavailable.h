#pragma once

#include "ground/failures.h"

// The system's password store cannot be reached (none installed or running, as on a fresh or
// headless machine), so nothing secret can be kept. message() is the library's own words, for
// the error report; screens word it themselves (SecureStoreUnavailable::plainWords).
class SecureStoreUnavailable : public StateError {
public:
    explicit SecureStoreUnavailable(QString libraryText)
        : StateError(QStringLiteral("Secure store unavailable: ") + libraryText)
    {
    }
};
