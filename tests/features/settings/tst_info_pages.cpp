// The information pages: about (facts, update check against a loopback manifest, share,
// open-or-copy), what's new, the licences, help (search in both languages, the pre-sign-in
// topics, the remembered open cards, support details) and the terms (both documents, the "**"
// runs, the language switch, sideways tables, the web copy). Screenshots go to build/test-output.

#include "core/rules/changelog_entry.h"
#include "core/rules/help_topic.h"
#include "core/rules/terms_document.h"
#include "core/rules/update_info.h"
#include "core/services/update_check_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_preset.h"
#include "features/auth/help_page.h"
#include "features/auth/terms_page.h"
#include "features/settings/about_page.h"
#include "features/settings/changelog_page.h"
#include "features/settings/licences_page.h"
#include "ground/build_config.h"
#include "l10n/app_language.h"
#include "shop/settings/open_source_licences.h"
#include "support/loopback_http_server.h"
#include "support/page_driving.h"
#include "support/test_support.h"
#include "support/page_shots.h"
#include "widgets/busy_button.h"
#include "widgets/link_tile.h"
#include "widgets/modal_overlay.h"
#include "widgets/open_or_copy.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

using namespace PageDriving;

namespace {

// Searches every overlay at any depth under the window and passes over those already closing, so a
// dialog counts as gone as soon as its closing begins. Gives null when no open overlay holds a
// frame of that name. The frame still belongs to its overlay, so callers must not delete it or
// keep it past the dialog.
QFrame* openDialog(QWidget* window, const QString& name)
{
    for (ModalOverlay* overlay : window->findChildren<ModalOverlay*>())
        if (!overlay->isClosing())
            if (auto* panel = overlay->findChild<QFrame*>(name))
                return panel;
    return nullptr;
}

// Every shown text of the page that a QLabel holds.
QStringList labelTexts(QWidget* page)
{
    QStringList out;
    // isVisibleTo asks whether a label would show if the page itself were shown. Labels inside a
    // hidden part of the page are left out, while labels merely scrolled out of sight are kept.
    for (QLabel* l : page->findChildren<QLabel*>())
        if (l->isVisibleTo(page))
            out << l->text();
    return out;
}

}  // namespace

// Qt Test runs initTestCase once, then init and cleanup around each test function and around each
// row of a data-driven one. A slot ending in _data fills the rows for the slot of the same name.
// The tests share a loopback server, a fake link opener and the clipboard, all of which init
// resets, so no test may count on what an earlier one did.
class TstInfoPages : public QObject {
    Q_OBJECT
    QTemporaryDir prefsDir;
    // Made anew by init. It is null once a test has taken the server down on purpose, so code
    // after that point has to check it before use.
    std::unique_ptr<LoopbackHttpServer> server;
    // Addresses the pages asked to open, in order, since the start of the current test or row.
    QList<QUrl> opened;
    // What the fake opener answers. False makes the pages take their copy-the-link path.
    bool openerWorks = true;

private slots:
    void initTestCase()
    {
        // The expected privacy, account deletion and terms addresses all carry this host, so
        // changing it means changing those checks as well.
        qputenv("TOLVANE_WEB_HOST", "example.org");
        useTheme(AppThemeSettings::lightDefault());
        // This list decides whether the update dialog offers a download: the "available" row uses
        // the listed host, the "untrusted address" row another one.
        UpdateInfo::setTrustedHosts({QStringLiteral("dl.example.com")});
    }
    void init()
    {
        useFreshPreferences(prefsDir);
        setLanguage(QStringLiteral("en"));
        opened.clear();
        openerWorks = true;
        // Stands in for the system's way of opening links, so no browser starts during the tests.
        // The lambda reads openerWorks at each call, which lets a test flip the flag halfway
        // through.
        OpenOrCopy::setOpener([this](const QUrl& url) {
            opened << url;
            return openerWorks;
        });
        // Without this a text left by an earlier test could satisfy a clipboard check here.
        QGuiApplication::clipboard()->clear();
        // A new server also starts with no recorded requests, which the request count in
        // updateCheck relies on.
        server = std::make_unique<LoopbackHttpServer>();
        // The address comes from the server just made, so this has to follow its creation. One
        // kept from the previous test would belong to a server that cleanup destroyed.
        UpdateCheckService::setManifestUrl(server->url(QStringLiteral("/tolvane/latest.json")));
    }
    void cleanup()
    {
        // The opener is shared by the whole program and its lambda holds this object, so it is
        // taken out after each test. Qt Test calls cleanup after a failed test too.
        OpenOrCopy::setOpener(nullptr);
        server.reset();
    }

    // ---- about ----

    void aboutFacts()
    {
        auto page = shown(std::make_unique<AboutPage>());
        // The name may arrive only after the page is shown, so the test waits for it before
        // comparing the facts that include it.
        QTRY_VERIFY(page->shopName().has_value());
        // No shop profile read (nothing signed in here): the default profile's name.
        QCOMPARE(page->facts(), (QStringList{"Version: 1.0.8 (build 9)", "Build: Windows", "This shop: My Shop"}));
        QCOMPARE(AboutPage::shareText(), QStringLiteral("Tolvane - inventory, sales and credit for your shop, works offline: ") +
                                             BuildConfig::storeLink());
        // Sharing goes through the clipboard: the tile copies the text and a bar says so.
        QTest::mouseClick(page->tile(QStringLiteral("share")), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), AboutPage::shareText());
        QCOMPARE(barText(page.get()), QStringLiteral("Share text copied - paste it into a chat or message"));

        // From here on the opener reports failure, so each tile must put its address on the
        // clipboard and name the failure in the bar.
        openerWorks = false;
        QTest::mouseClick(page->tile(QStringLiteral("privacy")), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.org/tolvane/privacy"));
        QCOMPARE(barText(page.get()), QStringLiteral("Couldn't open the privacy policy. The link was copied instead."));
        QTest::mouseClick(page->tile(QStringLiteral("deleteAccount")), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.org/tolvane/delete-account"));
        QCOMPARE(barText(page.get()), QStringLiteral("Couldn't open the page. The link was copied instead."));
        saveScreenshot(page.get(), QStringLiteral("about_en"));
        // Switches the language under a page that is already showing. The labels must change in
        // place while the version, platform and shop name stay as they were.
        setLanguage(QStringLiteral("my"));
        // Every fact label has its Myanmar form.
        QCOMPARE(page->facts(), (QStringList{"ဗားရှင်း: 1.0.8 (build 9)", "တည်ဆောက်မှု: Windows", "ဤဆိုင်: My Shop"}));
        saveScreenshot(page.get(), QStringLiteral("about_my"));
    }

    void updateCheck_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("message");   // a bar, or empty for the dialog
        // True when the dialog must hold a download button. It has no bearing on rows that expect
        // a bar.
        QTest::addColumn<bool>("download");
        // Version 1.0.9 with build 10 is above the running 1.0.8 with build 9, and the download
        // host is on the list, so the dialog offers both the notes and the button.
        QTest::newRow("available") << QByteArray("{\"windows_version\":\"1.0.9\",\"windows_build\":10,"
                                                 "\"windows_url\":\"https://dl.example.com/tolvane.exe\",\"notes_en\":\"Faster sync\"}")
                                   << QString() << true;
        // The same newer version, but its download host is not on the list. The update is still
        // announced, only without a download button, and this manifest has no notes to show.
        QTest::newRow("untrusted address") << QByteArray("{\"windows_version\":\"1.0.9\",\"windows_build\":10,"
                                                         "\"windows_url\":\"https://evil.example.net/t.exe\"}")
                                           << QString() << false;
        // Version and build equal the running ones, so nothing is offered and a bar says so.
        QTest::newRow("up to date") << QByteArray("{\"windows_version\":\"1.0.8\",\"windows_build\":9}")
                                    << QStringLiteral("You are on the latest version") << false;
        // An empty manifest is the signal for updateCheck to shut the server down instead of
        // answering.
        QTest::newRow("unreachable") << QByteArray() << QStringLiteral("Couldn't check for updates. Try again when you are online.") << false;
    }
    void updateCheck()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QString, message);
        QFETCH(bool, download);
        if (manifest.isEmpty()) {
            // The address has to be read while the server still exists. It then points at a port
            // that has been given up, so the check fails as it would offline.
            const QString url = server->url(QStringLiteral("/tolvane/latest.json"));
            server.reset();  // nobody listens there any more
            UpdateCheckService::setManifestUrl(url);
        } else {
            server->respond("/tolvane/latest.json", {200, "application/json", manifest, 150, {}});
        }
        auto page = shown(std::make_unique<AboutPage>());
        LinkTile* tile = page->tile(QStringLiteral("update"));
        QTest::mouseClick(tile, Qt::LeftButton);
        // Checked straight after the click with no polling, so the page must enter its checking
        // state while handling the click and not when the request gets going.
        QVERIFY(page->isChecking());
        QVERIFY(tile->isBusy());
        QCOMPARE(tile->subtitleLabel()->text(), QStringLiteral("Checking..."));
        QTest::mouseClick(tile, Qt::LeftButton);  // a second tap while checking does nothing
        // Ten seconds instead of the five QTRY_VERIFY allows by default, as a failing connection
        // can take a while to be reported.
        QTRY_VERIFY_WITH_TIMEOUT(!page->isChecking(), 10000);
        // The server is null in the unreachable row. In the others a count of one proves that the
        // second click sent no request of its own.
        if (server)
            QCOMPARE(server->requests().size(), 1);
        // An outcome with a message ends in a bar alone, and no dialog may open beside it.
        if (!message.isEmpty()) {
            QCOMPARE(barText(page.get()), message);
            QVERIFY(!openDialog(page.get(), QStringLiteral("updateDialog")));
            return;
        }
        QFrame* dialog = nullptr;
        // QTRY_VERIFY evaluates its expression again at each poll, so the assignment inside it
        // leaves the panel in dialog once the wait succeeds.
        QTRY_VERIFY((dialog = openDialog(page.get(), QStringLiteral("updateDialog"))));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("updateTitle"))->text(), QStringLiteral("Version 1.0.9 is available"));
        // The pointer is turned into a bool because QCOMPARE needs both sides to be of the same
        // type.
        QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("updateDownload")) != nullptr, download);
        if (download) {
            QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("updateNotes"))->text(), QStringLiteral("Faster sync"));
            // Gives the dialog time to settle for the picture; the checks themselves do not need
            // the pause.
            QTest::qWait(400);
            saveScreenshot(page.get(), QStringLiteral("about_update_dialog_en"));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("updateDownload")), Qt::LeftButton);
            // Comparing the whole list also proves that the address was opened once and nothing
            // else was.
            QTRY_COMPARE(opened, (QList<QUrl>{QUrl(QStringLiteral("https://dl.example.com/tolvane.exe"))}));
        } else {
            // With no notes in the manifest the label is missing altogether, not just empty.
            QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("updateNotes")));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("updateClose")), Qt::LeftButton);
            QTRY_VERIFY(!openDialog(page.get(), QStringLiteral("updateDialog")));
            // Closing the dialog must not open the address that was held back.
            QVERIFY(opened.isEmpty());
        }
    }

    void updateCheckDroppedWhenThePageCloses()
    {
        // Delivers a newer version, so a check that outlived its page would have a dialog to show.
        server->respond("/tolvane/latest.json", {200, "application/json", "{\"windows_version\":\"1.0.9\",\"windows_build\":10}", 300, {}});
        QWidget window;
        window.resize(420, 800);
        // Made with plain new because the test deletes it by hand. Deleting a child takes it off
        // its parent's list, so the window will not delete it a second time.
        auto* page = new AboutPage(&window);
        window.show();
        QTest::mouseClick(page->tile(QStringLiteral("update")), Qt::LeftButton);
        delete page;
        // Keeps the event loop running so that an answer arriving after the page's end is really
        // handled. The window outlives the page and is searched for any dialog or bar that answer
        // produced.
        QTest::qWait(600);
        QVERIFY(!openDialog(&window, QStringLiteral("updateDialog")));
        QVERIFY(barText(&window).isEmpty());
    }

    void changelog()
    {
        auto page = shown(std::make_unique<ChangelogPage>());
        const QStringList headings = page->headings();
        QCOMPARE(headings.size(), 8);
        // Newest first: eight headings run from 1.0.8 down to 1.0.1, and only the first may be
        // marked as the current version.
        QCOMPARE(headings.first(), QStringLiteral("Version 1.0.8 - 2026-09-27"));
        QVERIFY(headings.last().startsWith(QStringLiteral("Version 1.0.1 - ")));
        QVERIFY(page->isMarkedCurrent(0));
        for (int i = 1; i < 8; ++i)
            QVERIFY(!page->isMarkedCurrent(i));
        // The page puts the bullet and two spaces in front; the changelog entries hold the bare
        // text.
        QCOMPARE(page->notesOf(0).first(), QString::fromUtf8("•  ") + kChangelog().first().notesEn.first());
        saveScreenshot(page.get(), QStringLiteral("whats_new_en"));
        setLanguage(QStringLiteral("my"));
        for (int i = 0; i < 8; ++i) {
            const QStringList notes = page->notesOf(i);
            // The sizes are compared first because QCOMPARE leaves the test on a mismatch, which
            // keeps the index below within both lists.
            QCOMPARE(notes.size(), kChangelog()[i].notesMy.size());
            for (int n = 0; n < notes.size(); ++n)
                QCOMPARE(notes[n], QString::fromUtf8("•  ") + kChangelog()[i].notesMy[n]);
        }
        saveScreenshot(page.get(), QStringLiteral("whats_new_my"));
    }

    void licences()
    {
        // Each package is paired with a phrase its licence text must contain. The order counts,
        // since the list is compared with the licences and the tiles index by index.
        const QList<QPair<QString, QString>> expected{
            {"Qt 6", "GNU LESSER GENERAL PUBLIC LICENSE"},       {"QCoro", "Permission is hereby granted"},
            {"QtKeychain", "Redistribution and use"},            {"SQLite", "public domain"},
            {"libzip", "Redistribution and use"},                {"libqrencode", "GNU Lesser General Public"},
            {"zint", "Redistribution and use"},                  {"Noto Sans Myanmar", "SIL OPEN FONT LICENSE Version 1.1"}};
        QCOMPARE(OpenSourceLicence::all().size(), expected.size());
        auto page = shown(std::make_unique<LicencesPage>(), QSize(1366, 768));
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("appLogo")));
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(OpenSourceLicence::all()[i].package, expected[i].first);
            QCOMPARE(page->tiles()[i]->titleLabel()->text(), expected[i].first);
            const QString text = OpenSourceLicence::all()[i].text();
            // A text of 500 characters or fewer is taken for an empty or cut-off one; the package
            // name is printed on failure.
            QVERIFY2(text.size() > 500, qPrintable(expected[i].first));
            QVERIFY2(text.contains(expected[i].second, Qt::CaseInsensitive), qPrintable(expected[i].first));
            // Every licence starts folded away, and the click on the second tile further down
            // opens its text.
            QVERIFY(!page->textOf(i)->isVisible());
        }
        QCOMPARE(page->tiles()[0]->subtitleLabel()->text(), QStringLiteral("LGPL-3.0"));
        QCOMPARE(page->tiles()[7]->subtitleLabel()->text(), QStringLiteral("SIL OFL 1.1"));
        QTest::mouseClick(page->tiles()[1], Qt::LeftButton);
        QVERIFY(page->textOf(1)->isVisible());
        // The accented letter makes this an encoding check as well: a text decoded the wrong way
        // would not match.
        QVERIFY(page->textOf(1)->toPlainText().contains(QStringLiteral("Daniel Vrátil")));
        QVERIFY(page->aboutQtButton());
        saveScreenshot(page.get(), QStringLiteral("licences_en"));
    }

    // ---- help ----

    void helpPreSignIn()
    {
        // True asks for the pre-sign-in page, with these five topics under two headings. With
        // false, as in the tests below, every topic is listed.
        auto page = shown(std::make_unique<HelpPage>(true));
        QCOMPARE(page->shownTopicIds(), (QStringList{"cannot-sign-in", "forgot-password", "verification-code", "sign-in-offline", "create-or-join"}));
        QCOMPARE(page->shownHeadings(), (QStringList{"SIGNING IN", "GETTING STARTED"}));
        typeInto(page->searchInput(), QStringLiteral("backup"));
        QVERIFY(page->shownTopicIds().isEmpty());  // the signed-in topics are never reached here
        QVERIFY(page->isNothingShown());
    }

    void helpSearch()
    {
        auto page = shown(std::make_unique<HelpPage>(false));
        QCOMPARE(page->shownTopicIds().size(), kHelpTopics().size());
        for (const QString& id : page->shownTopicIds())
            QVERIFY(!page->isExpanded(id));
        // Blanks must count as no search at all. Were they treated as one, the cards would open,
        // as they do for real search words.
        typeInto(page->searchInput(), QStringLiteral("   "));
        QCOMPARE(page->shownTopicIds().size(), kHelpTopics().size());  // blanks: every topic, collapsed
        QVERIFY(!page->isExpanded(QStringLiteral("backup")));

        typeInto(page->searchInput(), QStringLiteral("sync"));
        const QStringList lower = page->shownTopicIds();
        QVERIFY(!lower.isEmpty());
        typeInto(page->searchInput(), QStringLiteral("SYNC"));
        // Capitals must find the same topics in the same order as small letters.
        QCOMPARE(page->shownTopicIds(), lower);
        for (const QString& id : lower)
            QVERIFY(page->isExpanded(id));
        saveScreenshot(page.get(), QStringLiteral("help_search_en"));

        // A word only a Myanmar answer holds finds its topic in English too, shown in English.
        QString myanmarWord;
        QString topicId;
        // Looks for a suitable word in the help texts themselves instead of fixing one here, so
        // the test survives a rewording of the answers.
        for (const HelpTopic& topic : kHelpTopics()) {
            for (const QString& word : topic.answerMy.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                // Very short words would match too widely, and words with Latin letters or digits
                // could also be found in English text. The size counts UTF-16 units, not visible
                // characters.
                if (word.size() < 4 || word.contains(QRegularExpression(QStringLiteral("[A-Za-z0-9]"))))
                    continue;
                int hits = 0;
                for (const HelpTopic& other : kHelpTopics())
                    hits += other.matches(word) ? 1 : 0;
                // The count includes the topic the word came from, so exactly one hit means that
                // no other topic matches it.
                if (hits == 1) {
                    myanmarWord = word;
                    topicId = topic.id;
                    break;
                }
            }
            // The break above leaves only the loop over words; this one ends the loop over topics.
            if (!myanmarWord.isEmpty())
                break;
        }
        // Stops here if no such word exists, since an empty search would list every topic and say
        // nothing about matching.
        QVERIFY(!myanmarWord.isEmpty());
        page->searchInput()->setText(myanmarWord);  // pasted: the test keyboard types ASCII only
        QCOMPARE(page->shownTopicIds(), QStringList{topicId});
        auto* card = page->findChild<QFrame*>(QStringLiteral("topic_") + topicId);
        // Latin letters in the title show that a match found through the Myanmar answer does not
        // change the language of the card.
        QVERIFY(card->findChild<QPushButton*>(QStringLiteral("topicTitle"))->text().contains(QRegularExpression(QStringLiteral("[A-Za-z]"))));

        typeInto(page->searchInput(), QStringLiteral("zzqqxx"));
        QVERIFY(page->shownTopicIds().isEmpty());
        QVERIFY(page->shownHeadings().isEmpty());
        QVERIFY(page->isNothingShown());
        // The ways to reach support must stay on the page even when a search finds nothing.
        QVERIFY(page->copyDetailsButton()->isVisible());
        QVERIFY(page->messengerTile()->isVisible() && page->emailTile()->isVisible());
        QVERIFY(!page->testReportButton()->isVisible());  // error reporting is off here
        setLanguage(QStringLiteral("my"));
        typeInto(page->searchInput(), QStringLiteral("sync"));
        saveScreenshot(page.get(), QStringLiteral("help_search_my"));
    }

    void helpRemembersOpenCards()
    {
        auto page = shown(std::make_unique<HelpPage>(false));
        page->toggle(QStringLiteral("backup"));
        QVERIFY(page->isExpanded(QStringLiteral("backup")));
        // The key is built from the topic id and whether a search is on, so each card remembers
        // two states: one for browsing, ending in false, and one for searching, ending in true.
        QCOMPARE(page->expansionKey(QStringLiteral("backup")), QStringLiteral("help-backup-false"));
        typeInto(page->searchInput(), QStringLiteral("back"));
        QCOMPARE(page->expansionKey(QStringLiteral("backup")), QStringLiteral("help-backup-true"));
        for (const QString& id : page->shownTopicIds())
            QVERIFY(page->isExpanded(id));
        page->toggle(QStringLiteral("backup"));  // closed during the search
        QVERIFY(!page->isExpanded(QStringLiteral("backup")));
        // Emptying the field goes back to the browsing state, which closing the card during the
        // search must not have touched.
        typeInto(page->searchInput(), QString());
        QVERIFY(page->isExpanded(QStringLiteral("backup")));  // as it was before the search
        QVERIFY(!page->isExpanded(QStringLiteral("new-phone")));
        typeInto(page->searchInput(), QStringLiteral("back"));
        // The search state lasts too: the card closed in the earlier search is still closed,
        // although matching cards open by default.
        QVERIFY(!page->isExpanded(QStringLiteral("backup")));
        // A click on a card's title opens and closes it.
        typeInto(page->searchInput(), QString());
        auto* card = page->findChild<QFrame*>(QStringLiteral("topic_tabs"));
        QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("topicTitle")), Qt::LeftButton);
        QTRY_VERIFY(page->isExpanded(QStringLiteral("tabs")));
    }

    void helpCopiesSupportDetails()
    {
        auto page = shown(std::make_unique<HelpPage>(false));
        QTest::mouseClick(page->copyDetailsButton(), Qt::LeftButton);
        // Polled because the details may reach the clipboard some time after the click.
        QTRY_VERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("App: Tolvane 1.0.8+9 (Windows)")));
        // Twelve pieces means eleven line breaks. A break at the very end would add an empty piece
        // and fail the count.
        QCOMPARE(QGuiApplication::clipboard()->text().split(QLatin1Char('\n')).size(), 12);
        QCOMPARE(barText(page.get()), QStringLiteral("Support details copied - paste them into the chat"));
    }

    // ---- terms ----

    void termsDocumentsPair()
    {
        const TermsDocument& en = kTermsEn();
        const TermsDocument& my = kTermsMy();
        QCOMPARE(en.sections.size(), 14);
        QCOMPARE(my.sections.size(), 14);
        QCOMPARE(en.title, QStringLiteral("Terms and Conditions"));
        QCOMPARE(en.revision, QStringLiteral("Last updated: 25 September 2026"));
        // Myanmar digits in order from zero to nine, so a digit's value is its index. Each takes a
        // single QChar, which is what makes the indexing work.
        const QString digits = QString::fromUtf8("၀၁၂၃၄၅၆၇၈၉");
        for (int s = 0; s < 14; ++s) {
            QVERIFY2(en.sections[s].title.startsWith(QStringLiteral("%1. ").arg(s + 1)), qPrintable(en.sections[s].title));
            QString number;
            // Turns the section number into Myanmar digits one by one: section 14 gives "14", then
            // the characters at indexes 1 and 4, which make "၁၄".
            for (QChar c : QString::number(s + 1))
                number += digits[c.digitValue()];
            QVERIFY2(my.sections[s].title.startsWith(number + QString::fromUtf8("။")), qPrintable(my.sections[s].title));
            QCOMPARE(en.sections[s].blocks.size(), my.sections[s].blocks.size());
            for (int b = 0; b < en.sections[s].blocks.size(); ++b) {
                // The index of a variant tells which kind of block it holds, so both languages
                // must have the same kind in the same place.
                QCOMPARE(en.sections[s].blocks[b].index(), my.sections[s].blocks[b].index());
                // Lists must also have equally many items. The std::get cannot throw, because the
                // check above has already left the test if the kinds differ.
                if (const auto* bullets = std::get_if<TermsBullets>(&en.sections[s].blocks[b]))
                    QCOMPARE(bullets->items.size(), std::get<TermsBullets>(my.sections[s].blocks[b]).items.size());
            }
        }
    }

    void termsRichText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::newRow("no markers") << "plain words" << "plain words";
        QTest::newRow("one bold word") << "keep **your** data" << "keep <b>your</b> data";
        // An opening marker without a partner makes everything to the end bold.
        QTest::newRow("unclosed") << "a **rest is bold" << "a <b>rest is bold</b>";
        // Cutting at the markers gives two empty pieces and then "x". The empty ones are dropped,
        // so no empty bold tags appear, and "x" comes after the second marker and is therefore
        // plain.
        QTest::newRow("empty pieces") << "****x" << "x";
        QTest::newRow("starts bold") << "**Bold** then" << "<b>Bold</b> then";
        // The text of each run is escaped but the bold tags are not, so signs typed in the
        // document can never act as markup.
        QTest::newRow("escaped") << "a < b **&**" << "a &lt; b <b>&amp;</b>";
    }
    void termsRichText()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QCOMPARE(TermsRichText::html(text), html);
        QCOMPARE(TermsRichText::runs(QStringLiteral("a **b** c")),
                 (QList<TermsRun>{{QStringLiteral("a "), false}, {QStringLiteral("b"), true}, {QStringLiteral(" c"), false}}));
    }

    void termsPage()
    {
        setLanguage(QStringLiteral("my"));
        auto page = shown(std::make_unique<TermsPage>(), QSize(1366, 768));
        QVERIFY(page->showsMyanmar());
        QCOMPARE(page->sectionCards().size(), 14);
        QVERIFY(labelTexts(page.get()).contains(kTermsMy().sections[0].title));
        saveScreenshot(page.get(), QStringLiteral("terms_my_document"));
        QTest::mouseClick(page->englishSegment(), Qt::LeftButton);
        QVERIFY(!page->showsMyanmar());
        // The English text may appear only after the click has been handled, so it is polled for.
        QTRY_VERIFY(labelTexts(page.get()).contains(kTermsEn().sections[0].title));
        QCOMPARE(appLanguageNotifier().value(), AppLanguage::my);  // the switch leaves the app language
        saveScreenshot(page.get(), QStringLiteral("terms_en_document"));
        QTest::mouseClick(page->myanmarSegment(), Qt::LeftButton);
        QVERIFY(page->showsMyanmar());
        // Capped at 760 and centred.
        QWidget* first = page->sectionCards().first();
        QTRY_VERIFY(first->isVisible());
        // Lets pending layout work finish, as the width and position are measured next.
        QApplication::processEvents();
        QVERIFY(first->width() <= 760);
        // Brings the card's centre into page coordinates. On a page 1366 wide the middle is 683,
        // so anything from 654 to 712 passes.
        const int centre = first->mapTo(page.get(), first->rect().center()).x();
        QVERIFY2(qAbs(centre - page->width() / 2) < 30, qPrintable(QStringLiteral("centre %1 of %2").arg(centre).arg(page->width())));

        // Until the reader chooses, the document follows the app language.
        setLanguage(QStringLiteral("en"));
        // A new page on which no language has been picked, unlike the one above where both
        // segments were clicked.
        auto fresh = shown(std::make_unique<TermsPage>());
        QVERIFY(!fresh->showsMyanmar());
        setLanguage(QStringLiteral("my"));
        QVERIFY(fresh->showsMyanmar());
        // Looks for the last section, so the whole document must have changed over and not just
        // its beginning.
        QTRY_VERIFY(labelTexts(fresh.get()).contains(kTermsMy().sections[13].title));

        // The web copy: no browser, so the address goes to the clipboard.
        openerWorks = false;
        setLanguage(QStringLiteral("en"));
        QTest::mouseClick(fresh->webLink(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.org/tolvane/terms"));
        QCOMPARE(barText(fresh.get()), QStringLiteral("Couldn't open the page. The link was copied instead."));
    }

    void termsBlocks()
    {
        QWidget holder;
        // Kept narrow on purpose, so that the five columns of the table cannot fit.
        holder.resize(300, 600);
        auto* column = new QVBoxLayout(&holder);
        TermsTable table;
        table.headers = {"What", "Kept where", "For how long", "Who can see it", "Why"};
        table.rows = {{"Sales", "Server and this device", "While the shop exists", "The shop's members", "Reports and receipts"},
                      {"Error reports", "Error-report service", "90 days", "The developers", "Fixing faults"}};
        // Blocks can be built without a page. The holder is their parent and destroys them when
        // the test ends.
        QWidget* tableWidget = TermsPage::blockWidget(table, &holder);
        QWidget* note = TermsPage::blockWidget(TermsNote{QStringLiteral("A **note**")}, &holder);
        QWidget* sub = TermsPage::blockWidget(TermsSubheading{QStringLiteral("Sub **heading**")}, &holder);
        for (QWidget* w : {tableWidget, note, sub})
            column->addWidget(w);
        holder.show();
        // Scroll bar ranges mean something only after the window has been laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        auto* scroll = qobject_cast<QScrollArea*>(tableWidget);
        QVERIFY(scroll);
        QVERIFY(scroll->horizontalScrollBar()->maximum() > 0);  // wider than its room: it scrolls sideways
        // The table takes its full height, so it never scrolls up and down inside itself.
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QCOMPARE(note->property("termsBlock").toString(), QStringLiteral("note"));
        QCOMPARE(qobject_cast<QLabel*>(sub)->text(), QStringLiteral("Sub **heading**"));  // plain text
        saveScreenshot(&holder, QStringLiteral("terms_blocks"));
    }
};

// Q_OBJECT is used in a .cpp file here, so the generated moc code has to be included at the end,
// after the class is complete.
TOLVANE_TEST_MAIN(TstInfoPages)
#include "tst_info_pages.moc"
