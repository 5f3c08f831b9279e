#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <exception>

// A refusal answered in the REST error shape {code, message, details, hint} with its HTTP status.
// RPC handlers throw it (through RpcContext::refuse); the REST layer throws it for bad requests.
class DevRefusal : public std::exception {
public:
    DevRefusal(int status, QString code, QString message, QJsonValue details = QJsonValue::Null,
               QJsonValue hint = QJsonValue::Null);
    const char* what() const noexcept override { return m_what.constData(); }
    QJsonObject body() const;

    int status;
    QString code;
    QString message;
    QJsonValue details;
    QJsonValue hint;

private:
    QByteArray m_what;
};
