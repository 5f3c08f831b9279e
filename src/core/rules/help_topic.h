#pragma once

#include <QList>
#include <QString>

// The help page's topics (all of them signed in; some also before sign-in).
enum class HelpCategory { signIn, gettingStarted, stock, sync, credit, staff, data };

class HelpCategoryX {
public:
    static QString label(HelpCategory category, const QString& languageCode);
};

struct HelpTopic {
    QString id;
    HelpCategory category;
    QString titleEn;
    QString titleMy;
    QString answerEn;
    QString answerMy;
    bool preLogin = false;

    QString titleFor(const QString& languageCode) const { return languageCode == QLatin1String("my") ? titleMy : titleEn; }
    QString answerFor(const QString& languageCode) const { return languageCode == QLatin1String("my") ? answerMy : answerEn; }
    // Blank query: every topic; otherwise a case-insensitive search of both titles and answers.
    bool matches(const QString& query) const;
};

const QList<HelpTopic>& kHelpTopics();
// A new list of the topics also shown before sign-in, in order.
QList<HelpTopic> kPreLoginHelpTopics();
