#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Failures are exceptions. Every failure of the system's own derives from AppFailure, whose
// message() is the text a screen shows after its prefix ("Load error: " + message()).
class AppFailure : public std::exception {
public:
    explicit AppFailure(QString message);
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The backend could not be reached: connection refused or reset, time-out, DNS, TLS, or an
// edge page in place of the backend's answer.
class NetworkFailure : public AppFailure {
public:
    using AppFailure::AppFailure;
};

// The request never reached the server (connection refused, host not found, no network): the
// server did nothing with it, which a write that may not be repeated needs to know.
class NotReached : public NetworkFailure {
public:
    using NetworkFailure::NetworkFailure;
};

// An answer refused for its size: the server was reached, but what it sent is not taken.
class AnswerTooLarge : public NetworkFailure {
public:
    using NetworkFailure::NetworkFailure;
};

// The backend answered and refused: HTTP status with the body's code, message, details and hint.
class BackendRefusal : public AppFailure {
public:
    BackendRefusal(int status, QString code, QString message, QString details = {}, QString hint = {});
    int status() const { return m_status; }
    const QString& code() const { return m_code; }
    const QString& details() const { return m_details; }
    const QString& hint() const { return m_hint; }

private:
    int m_status;
    QString m_code;
    QString m_details;
    QString m_hint;
};

// The auth service refused: wrong password, expired code, missing session...
class AuthFailure : public AppFailure {
public:
    AuthFailure(QString message, int status = 0, QString code = {});
    int status() const { return m_status; }
    const QString& code() const { return m_code; }

private:
    int m_status;
    QString m_code;
};

// An operation called in a state that does not allow it.
class StateError : public AppFailure {
public:
    using AppFailure::AppFailure;
};

// An argument that the operation cannot take.
class ArgumentError : public AppFailure {
public:
    using AppFailure::AppFailure;
};

// Categories can only be rebuilt or changed in some ways with a connection.
class CategoryNeedsInternet : public AppFailure {
public:
    CategoryNeedsInternet() : AppFailure(QStringLiteral("CategoryNeedsInternet")) {}
};

// A file of the device could not be written because its disk is full.
class DiskFull : public AppFailure {
public:
    using AppFailure::AppFailure;
};

// A write that could be kept neither on this device (its disk full, say) nor known to be on the
// server (its answer never came, sent twice under one operation): it may have been saved there all
// the same, so entering it again may count it twice. It carries its words in both languages, since
// they name why it could not be kept here.
class UnsettledWrite : public AppFailure {
public:
    UnsettledWrite(QString english, QString myanmar);
    const QString& myanmar() const { return m_myanmar; }

private:
    QString m_myanmar;
};

// The text of any exception, for screens and reports.
QString failureText(const std::exception_ptr& error);
