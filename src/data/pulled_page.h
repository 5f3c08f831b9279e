#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// One page of a pull as the backend sent it: a JSON array of row objects. read() walks the text
// once: it checks all of it (strict JSON, valid UTF-8) and finds each row's own text and its
// "updated_at", without decoding the rows, so they can be staged as they came.
//
// A row's text is kept byte for byte, except that white space between its tokens is left out
// (a backend may indent a nested value); decoding it gives the very same map.
class PulledPage {
public:
    struct Row {
        QByteArrayView text;   // the row object's JSON text
        QByteArrayView stamp;  // the JSON text of its first "updated_at" (quotes and escapes included) when that is a text
    };

    // False, with no rows, for anything but a JSON array of objects in valid UTF-8 (an object,
    // a scalar, an empty or malformed text, a list holding something other than rows...). The
    // page's bytes are shared, not copied, and stay alive with this object.
    bool read(const QByteArray& page);

    const QList<Row>& rows() const { return m_rows; }
    qsizetype size() const { return m_rows.size(); }
    // The row's "updated_at" as a text, or an empty text when it is absent or not a text.
    static QString stampText(const Row& row);

private:
    QByteArray m_page;
    QByteArray m_compact;  // the rows that held white space, without it
    QList<Row> m_rows;
};
