/*
 * Computes time-based one-time codes and decodes the base32 secrets they are keyed with.
 */
#include "support/totp_code.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

QString totp(const QByteArray& key, qint64 unixTime, int digits)
{
    qint64 step = unixTime / 30;
    QByteArray counter(8, 0);
    // Fills the counter from its last byte, giving big-endian order: time 59 is step 1, so only
    // counter[7] is set.
    for (int i = 7; i >= 0; --i, step >>= 8)
        counter[i] = char(step & 0xff);
    const QByteArray mac = QMessageAuthenticationCode::hash(counter, key, QCryptographicHash::Sha1);
    // An offset of 0 to 15 keeps o + 3 inside the 20-byte SHA-1 result.
    const int o = mac.at(mac.size() - 1) & 0x0f;
    const quint32 bin = (quint32(quint8(mac.at(o)) & 0x7f) << 24) | (quint32(quint8(mac.at(o + 1))) << 16)
                        | (quint32(quint8(mac.at(o + 2))) << 8) | quint32(quint8(mac.at(o + 3)));
    quint32 mod = 1;
    for (int i = 0; i < digits; ++i)
        mod *= 10;
    return QStringLiteral("%1").arg(bin % mod, digits, 10, QLatin1Char('0'));
}

QByteArray base32Decode(const QString& s)
{
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
    QByteArray out;
    quint32 buf = 0;
    int bits = 0;
    for (const QChar c : s) {
        const int v = alphabet.indexOf(c.toUpper());
        // Spaces, padding and other characters outside the alphabet are skipped.
        if (v < 0)
            continue;
        buf = (buf << 5) | quint32(v);
        bits += 5;
        if (bits >= 8) {
            // "MY" is 12 and 24, ten bits making 408; shifted right by 2 that is 102, the letter
            // f, and the two spare bits are dropped.
            out += char((buf >> (bits - 8)) & 0xff);
            bits -= 8;
        }
    }
    return out;
}
