/*
 * Checks the terms notice and backup reminder services against stored preferences, and the help
 * topics and changelog as built-in data. The service tests go through the public calls and write a
 * raw preference where they need a state those calls would not produce, such as an unreadable
 * time. The help tests run queries over the whole topic list and compare the ids found, in list
 * order. The last test pins counts, ids and positions, so adding or moving a topic or a release
 * means updating it too.
 */
#include "core/rules/changelog_entry.h"
#include "core/rules/help_topic.h"
#include "core/services/backup_reminder_service.h"
#include "core/services/terms_notice_service.h"
#include "platform/preferences.h"
#include "support/test_support.h"

#include <QSet>
#include <QTemporaryDir>

class TstNotices : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // Qt Test calls this before each test function and each data row. The first assertions of the
    // service tests rely on it, since they expect that nothing has been stored yet.
    void init()
    {
        useFreshPreferences(dir);
    }

    void termsNotice()
    {
        QVERIFY(runTask(TermsNoticeService::isNoticeDue()));
        runTask(TermsNoticeService::markAccepted());
        QVERIFY(!runTask(TermsNoticeService::isNoticeDue()));
        // A stored revision is not enough to silence the notice: one that differs from the
        // accepted revision makes it due again.
        Preferences::store().setValue(QStringLiteral("terms_revision_seen"), QStringLiteral("2026-08-01"));
        QVERIFY(runTask(TermsNoticeService::isNoticeDue()));
    }

    void backupReminder()
    {
        QCOMPARE(runTask(BackupReminderService::frequencyDays()), 7);
        QVERIFY(!runTask(BackupReminderService::lastBackupAt()).has_value());
        runTask(BackupReminderService::setFrequencyDays(14));
        QCOMPARE(runTask(BackupReminderService::frequencyDays()), 14);
        // Text that cannot be read as a time counts as no backup, the same as a missing value, and
        // the next recorded backup replaces it.
        Preferences::store().setValue(QStringLiteral("backup_last_at"), QStringLiteral("not a time"));
        QVERIFY(!runTask(BackupReminderService::lastBackupAt()).has_value());
        runTask(BackupReminderService::recordBackupNow());
        const auto at = runTask(BackupReminderService::lastBackupAt());
        QVERIFY(at.has_value());
        // The clock moves on between recording and comparing, so a few seconds' difference is
        // allowed.
        QVERIFY(qAbs(at->secsTo(QDateTime::currentDateTime())) < 5);
        // Qt's ISO text for a UTC time ends in Z, so this fails if the time is written as UTC.
        QVERIFY(!Preferences::store().value(QStringLiteral("backup_last_at")).toString().contains(QLatin1Char('Z')));
    }

    void helpSearch_data()
    {
        QTest::addColumn<QString>("query");
        // An empty list means that every topic must match, so a query without results needs the
        // marker "none" instead. Other lists must equal the result, order included.
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("blank finds all") << "   " << QStringList{};
        QTest::newRow("vpn finds nothing") << "vpn" << QStringList{"none"};
        QTest::newRow("myanmar text") << "ဖိတ်ကြားကုဒ်" << QStringList{"create-or-join", "add-staff"};
    }
    void helpSearch()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        QStringList found;
        for (const HelpTopic& t : kHelpTopics()) {
            if (t.matches(query))
                found << t.id;
        }
        if (ids.isEmpty())
            QCOMPARE(found.size(), kHelpTopics().size());
        else if (ids == QStringList{"none"})
            QVERIFY(found.isEmpty());
        else
            QCOMPARE(found, ids);
    }

    void syncQueryIgnoresCaseAndBlanks()
    {
        QStringList expected;
        for (const HelpTopic& t : kHelpTopics()) {
            if ((t.titleEn + t.answerEn + t.titleMy + t.answerMy).contains(QLatin1String("sync"), Qt::CaseInsensitive))
                expected << t.id;
        }
        // Guards the comparison below, which would also pass if both lists were empty.
        QVERIFY(expected.size() >= 4);
        QStringList found;
        for (const HelpTopic& t : kHelpTopics()) {
            if (t.matches(QStringLiteral("  SYNC ")))
                found << t.id;
        }
        QCOMPARE(found, expected);
    }

    void topicsAndChangelogAreWhole()
    {
        QStringList pre;
        for (const HelpTopic& t : kPreLoginHelpTopics())
            pre << t.id;
        QCOMPARE(pre, (QStringList{"cannot-sign-in", "forgot-password", "verification-code", "sign-in-offline", "create-or-join"}));
        QCOMPARE(kHelpTopics().size(), 20);
        QSet<QString> ids;
        for (const HelpTopic& t : kHelpTopics()) {
            QVERIFY(!t.titleMy.isEmpty() && !t.answerMy.isEmpty());
            ids.insert(t.id);
        }
        // The set drops duplicates, so equal sizes prove that no two topics share an id.
        QCOMPARE(ids.size(), kHelpTopics().size());
        // The size check above returns from the test on failure, so index 16 is in range here. A
        // topic inserted before this one shifts it and fails the id check.
        const HelpTopic& permissions = kHelpTopics().at(16);
        QCOMPARE(permissions.id, QStringLiteral("staff-permissions"));
        QVERIFY(permissions.answerEn.endsWith(QStringLiteral("Management. The staff member sees the change after their next sign-in.")));
        QCOMPARE(permissions.answerFor(QStringLiteral("my")), permissions.answerMy);

        // The changelog runs from newest to oldest.
        QCOMPARE(kChangelog().first().version, QStringLiteral("1.0.8"));
        QCOMPARE(kChangelog().last().version, QStringLiteral("1.0.1"));
        for (const ChangelogEntry& e : kChangelog())
            QCOMPARE(e.notesMy.size(), e.notesEn.size());
        QCOMPARE(kChangelog().first().notesFor(QStringLiteral("en")).size(), 9);
        QCOMPARE(HelpCategoryX::label(HelpCategory::sync, QStringLiteral("en")), QStringLiteral("Offline and sync"));
    }
};

TOLVANE_TEST_MAIN(TstNotices)
#include "tst_notices.moc"
