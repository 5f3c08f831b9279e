/*
 * Lists the bundled components and reads their licence texts on demand. all() holds resource
 * paths, not texts; text() opens the path of its own entry at each call and caches nothing.
 */
#include "shop/settings/open_source_licences.h"

#include <QFile>

// Outside any namespace: the resource's initialiser is declared at global scope.
static void openSourceLicencesInit() { Q_INIT_RESOURCE(licences); }

QString OpenSourceLicence::text() const
{
    // Has to come before the open: Qt resources linked in from a static library are not registered
    // by themselves, and the path would then not be found.
    openSourceLicencesInit();
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

const QList<OpenSourceLicence>& OpenSourceLicence::all()
{
    // Built on the first call and shared by later ones, so callers get a reference to one list.
    // The values fill the struct by position, and since all four fields are QString, reordering
    // the fields would still compile but put values in the wrong place.
    static const QList<OpenSourceLicence> list{
        {QStringLiteral("Qt 6"), QStringLiteral("LGPL-3.0"), QStringLiteral("Copyright (C) The Qt Company Ltd. and other contributors."),
         QStringLiteral(":/licences/lgpl-3.0.txt")},
        {QStringLiteral("QCoro"), QStringLiteral("MIT"), QString(), QStringLiteral(":/licences/qcoro-mit.txt")},
        {QStringLiteral("QtKeychain"), QStringLiteral("BSD-3-Clause"), QString(), QStringLiteral(":/licences/qtkeychain-bsd-3-clause.txt")},
        {QStringLiteral("SQLite"), QStringLiteral("Public domain"), QString(), QStringLiteral(":/licences/sqlite-public-domain.txt")},
        {QStringLiteral("libzip"), QStringLiteral("BSD-3-Clause"), QString(), QStringLiteral(":/licences/libzip-bsd-3-clause.txt")},
        {QStringLiteral("libqrencode"), QStringLiteral("LGPL-2.1-or-later"), QStringLiteral("Copyright (C) 2006-2017 Kentaro Fukuchi"),
         QStringLiteral(":/licences/lgpl-2.1.txt")},
        {QStringLiteral("zint"), QStringLiteral("BSD-3-Clause"), QString(), QStringLiteral(":/licences/zint-bsd-3-clause.txt")},
        {QStringLiteral("Noto Sans Myanmar"), QStringLiteral("SIL OFL 1.1"), QString(), QStringLiteral(":/licences/noto-ofl-1.1.txt")},
    };
    return list;
}
