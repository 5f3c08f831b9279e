#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// Raw JSON text taken apart and laid out again without decoding it, so that the members of the
// backend's rows keep the order in which the backend wrote them (QJsonObject sorts its keys).
// Every function expects well-formed JSON (an answer already accepted as JSON); anything else is
// refused with an ArgumentError, never read past its end.
class BackupJsonText {
public:
    // The elements of a top-level array, each as its own raw text (white space around it cut).
    static QList<QByteArray> arrayElements(const QByteArray& arrayText);
    // The members of an object: the key as written (with its quotes) and the raw value text.
    static QList<QPair<QByteArray, QByteArray>> objectMembers(const QByteArray& objectText);
    // The value written with two spaces per level, its first line not indented and the rest
    // indented by depth levels; empty arrays and objects stay "[]" and "{}", "key": value with one
    // blank after the colon. Strings are copied byte for byte.
    static void appendIndented(QByteArray& out, const QByteArray& valueText, int depth);
    // The same object without the members whose key is name (given without quotes).
    static QByteArray withoutMember(const QByteArray& objectText, const QByteArray& name);
    // The JSON text of a string value (quotes and escapes), UTF-8.
    static QByteArray quoted(const QString& text);
};
