#pragma once

#include <QByteArray>
#include <QString>

// What an authenticator app computes, for tests that pass a second factor.

// RFC 6238: HMAC-SHA-1 over 30-second steps, `digits` digits.
QString totp(const QByteArray& key, qint64 unixTime, int digits = 6);
// The key of an enrolment's base32 secret.
QByteArray base32Decode(const QString& s);
