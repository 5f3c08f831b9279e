/*
 * Makes the random verifier and derives its challenge, both as unpadded base64url text.
 */
#include "platform/backend/pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

QString Pkce::newVerifier()
{
    QByteArray bytes(64, Qt::Uninitialized);
    // The system generator draws on the operating system's secure random source.
    QRandomGenerator* gen = QRandomGenerator::system();
    for (char& c : bytes)
        c = char(gen->bounded(256));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString Pkce::challengeFor(const QString& verifier)
{
    // The hash covers the verifier's text, not the 64 bytes behind it.
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
