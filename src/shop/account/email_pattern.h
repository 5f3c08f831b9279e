#pragma once

#include <QString>

// The plausibility check of an e-mail address on the sign-in pages: something without "@" or
// blanks, an "@", then a domain with at least one dot; the whole (already trimmed) text must
// match. Letter case matters nowhere. The backend has the last word on the address.
class EmailPattern {
public:
    static bool matches(const QString& email);
};
