#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One release on the what's-new page; the Myanmar notes follow the English ones note for note.
struct ChangelogEntry {
    QString version;
    QString date;  // yyyy-MM-dd
    QStringList notesEn;
    QStringList notesMy;

    QStringList notesFor(const QString& languageCode) const { return languageCode == QLatin1String("my") ? notesMy : notesEn; }
};

// Newest first.
const QList<ChangelogEntry>& kChangelog();
