#pragma once

#include <QList>
#include <QString>

// The packages and the font the app is built on, each with its licence text from the app's
// resources, in the order the licence page lists them.
struct OpenSourceLicence {
    QString package;    // "Qt 6"
    QString licence;    // "LGPL-3.0"
    QString copyright;  // the holder's line shown above the text; may be empty
    QString resource;   // ":/licences/..."

    // The full licence text; empty when the resource is missing.
    QString text() const;

    static const QList<OpenSourceLicence>& all();
};
