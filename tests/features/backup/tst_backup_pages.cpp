// The backup hub, the local backup page and the cloud backup page, driven against the stand-in:
// the reminder, exporting and saving the archive, restoring a picked file, and the cloud
// snapshots with their menus; screenshots of each page busy and idle.

#include "core/services/backup_reminder_service.h"
#include "core/services/shop_profile_service.h"
#include "data/local_db.h"
#include "data/sync_engine.h"
#include "data/local_photo_store.h"
#include "features/backup/backup_data_page.h"
#include "features/backup/backup_tile.h"
#include "features/backup/barcodes_given_up_note.h"
#include "features/backup/cloud_backup_page.h"
#include "features/backup/local_backup_page.h"
#include "l10n/tx.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/network_transport.h"
#include "shop/backup/backup_service.h"
#include "support/local_rows.h"
#include "support/offline_writes_bed.h"
#include "support/output_doubles.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "support/test_support.h"
#include "widgets/confirm_dialog.h"
#include "widgets/empty_state.h"
#include "widgets/modal_overlay.h"
#include "widgets/transient_bar.h"

#include <QDir>
#include <QFile>
#include <QGraphicsEffect>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUuid>

namespace {

// Searches the children of the window, so callers pass page->window() and not the page. An overlay
// that is not closing but holds no ConfirmDialog is passed over, and the search goes on.
ConfirmDialog* openQuestion(QWidget* window)
{
    for (ModalOverlay* overlay : window->findChildren<ModalOverlay*>()) {
        // An answered dialog can still be in the widget tree while its overlay closes. Without
        // this test a second answer() soon after the first could click the old dialog instead of
        // the new one.
        if (!overlay->isClosing())
            if (auto* dialog = overlay->findChild<ConfirmDialog*>())
                return dialog;
    }
    // Null is an ordinary result here: answer() asks again until the question has appeared.
    return nullptr;
}

// Answers the next confirmation of the window.
void answer(QWidget* window, bool yes)
{
    // Kept outside the macro because QTRY_VERIFY runs its expression many times; the dialog found
    // by the last try is then at hand for the click.
    ConfirmDialog* dialog = nullptr;
    // The inner parentheses mark the assignment as meant. When no question appears in time the
    // macro records the failure and returns from answer() alone, so the calling test runs on to
    // its own next check.
    QTRY_VERIFY((dialog = openQuestion(window)));
    (yes ? dialog->confirmButton() : dialog->cancelButton())->click();
}

// Plays the user who closes the save dialog: saveAs ends at once with an empty path, which the
// page has to take as a cancelled export and not as an error.
class CancelledShare : public ShareService {
public:
    QCoro::Task<QString> saveAs(QWidget*, QByteArray, QString, QString) override { co_return QString(); }
    void copyPicture(const QImage&) override {}
    bool openContainingFolder(const QString&) override { return true; }
};

}  // namespace

class TestBackupPages : public QObject {
    Q_OBJECT

    OfflineWritesBed m_bed;
    QTemporaryDir m_prefs;
    // Shared by the whole run and not emptied between tests. localExport counts the archives in
    // it, so a test that exported before it would upset the expected 2.
    QTemporaryDir m_saved;
    QTemporaryDir m_photos;

    // The bar's words in either language: the busy shots go through both, and on a slow machine
    // the work can end while they are in Myanmar, which words its bar in Myanmar.
    static bool barSays(QWidget* page, const Tx& words)
    {
        // The whole text is compared, so a success message with a warning added to it does not
        // pass.
        const QString text = PageDriving::barText(page);
        return text == words.en || text == words.my;
    }

private slots:
    void initTestCase()
    {
        useFreshPreferences(m_prefs);
        LocalPhotoStore::setRootDir(m_photos.path());
        QVERIFY(m_bed.start());
        // An empty lambda and an empty function differ here: [] {} makes the step do nothing,
        // while {} gives back the app's own step. With both switched off, the restore tests look
        // at the server's rows without the marking and the whole pull of the local copy.
        BackupService::setAfterRestore([] {});
        BackupService::setBeforeRestore([] {});
    }
    void cleanupTestCase()
    {
        // The hooks and the picker are static, so they are put back to their defaults instead of
        // being left pointing at this test's lambdas.
        BackupService::setAfterRestore({});
        BackupService::setBeforeRestore({});
        LocalBackupPage::setFilePicker({});
    }
    // Qt Test calls this before each test function and again before each data row. goOnline is
    // needed because restoreThatWritesNothingKeepsTheLocalCopy ends offline, and the profile is
    // loaded once the new shop is there and the server can be reached.
    void init()
    {
        useFreshPreferences(m_prefs);
        m_bed.freshShop();
        OfflineWritesBed::goOnline();
        runTask(ShopProfileService::load());
        // localExport swaps the shared service for one that cancels; this puts the saving one back
        // even if that test stopped halfway.
        ShareService::setShared(std::make_unique<FolderShareService>(m_saved.path()));
    }

    void reminder_data()
    {
        // An age below zero stands for a shop that was never backed up. The frequency is in days,
        // and 0 turns the reminder off.
        QTest::addColumn<int>("hoursAgo");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<QString>("text");
        QTest::newRow("off") << 24 * 30 << 0 << QString();
        // 6 * 24 + 23 is 167 hours, one hour short of the 168 in seven days, so nothing is shown.
        // The next row is exactly 168 hours and is due: the limit itself counts.
        QTest::newRow("6 days 23 h") << 6 * 24 + 23 << 7 << QString();
        QTest::newRow("7 days") << 7 * 24 << 7
                                << "It's been 7 days since your last backup. Consider backing up your data.";
        QTest::newRow("never") << -1 << 7 << "You haven't backed up your data yet. Use Local or Cloud Backup below.";
    }
    void reminder()
    {
        QFETCH(int, hoursAgo);
        QFETCH(int, frequency);
        QFETCH(QString, text);
        // Read once and used both for the age and for the call. Two readings of the clock could
        // differ by a moment and tip the rows at the limit.
        const QDateTime now = QDateTime::currentDateTime();
        // The age is taken off in seconds: 168 hours gives -604800. Minus one hour gives no time
        // at all, which is how the page is told that there was no backup.
        const std::optional<QDateTime> last = hoursAgo < 0 ? std::nullopt : std::optional<QDateTime>(now.addSecs(-3600LL * hoursAgo));
        const std::optional<Tx> got = BackupDataPage::reminderText(last, frequency, now);
        // No reminder is compared as an empty string, so the rows that expect silence need no case
        // of their own.
        QCOMPARE(got ? got->en : QString(), text);
    }

    void hubShowsTheReminder()
    {
        auto page = PageDriving::shown(std::make_unique<BackupDataPage>());
        QTRY_VERIFY(!page->isLoading());
        // The fresh shop of init() has no backup on record, so this is the "never" case of the
        // reminder.
        QVERIFY(page->reminderBanner()->isVisible());
        savePageShots(page.get(), QStringLiteral("backup_hub_reminder"));
        runTask(BackupReminderService::recordBackupNow());
        // The test runs the status reading itself and waits for it to end, so the next check can
        // be made at once without polling.
        runTask(page->_loadReminderStatus());
        QVERIFY(!page->reminderBanner()->isVisible());
    }

    // Export: the archive is saved, the backup time recorded; cancelled or skipped: nothing recorded.
    void localExport()
    {
        m_bed.backend().insertRows(m_bed.shopId(), "customers", {QJsonObject{{"id", 1}, {"name", "Ma Hla"}}});
        auto page = PageDriving::shown(std::make_unique<LocalBackupPage>());
        // The spy must exist before the first click, and its count is never reset: the 1, 2 and 3
        // waited for below are running totals over the three exports.
        QSignalSpy done(page.get(), &LocalBackupPage::operationFinished);

        ShareService::setShared(std::make_unique<CancelledShare>());
        page->backupTile()->click();
        // A cancelled export reports its end as well; without that signal the page's users could
        // not tell that it is ready again.
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(!runTask(BackupReminderService::lastBackupAt()));
        QCOMPARE(PageDriving::barText(page.get()), QString());

        ShareService::setShared(std::make_unique<FolderShareService>(m_saved.path()));
        // One read fails and the export goes on without that table. The fault is used up here: the
        // third export reads expenses with no clearing in between.
        m_bed.backend().injectFault(QStringLiteral("/rest/v1/expenses"), {1, 500, QStringLiteral("XX000"), QStringLiteral("boom")});
        page->backupTile()->click();
        QTRY_COMPARE(done.count(), 2);
        QVERIFY(PageDriving::barText(page.get()).contains(QStringLiteral("expenses")));
        // An archive that lacks a table does not count as a backup, so the reminder is not
        // silenced by it.
        QVERIFY(!runTask(BackupReminderService::lastBackupAt()));

        // Busy while the reads are slow.
        m_bed.backend().injectFault(QStringLiteral("/rest/v1/customers"), {1, 0, {}, {}, false, 1500});
        page->backupTile()->click();
        // The customers read is held back for 1500 ms, which leaves time to see the busy state,
        // the disabled restore tile and the screenshots before the work ends.
        QTRY_VERIFY(page->isBusy());
        QVERIFY(!page->restoreTile()->isEnabled());
        savePageShots(page.get(), QStringLiteral("local_backup_busy"));
        // A longer wait than the usual one, since the delayed read and the screenshots come on top
        // of the export itself.
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 3, 10000);
        QVERIFY2(barSays(page.get(), Tx{"Backup exported successfully", "အရန်ဖိုင် ထုတ်ယူပြီးပါပြီ"}), qPrintable(PageDriving::barText(page.get())));
        QVERIFY(runTask(BackupReminderService::lastBackupAt()));
        // The archive with a table missing was saved too (with the warning); this one beside it.
        QCOMPARE(QDir(m_saved.path()).entryList(QStringList{"*_backup_*.zip"}).size(), 2);
        QVERIFY(!page->isBusy());
        savePageShots(page.get(), QStringLiteral("local_backup_idle"));
    }

    void localRestore()
    {
        QTemporaryDir dir;
        const QString json = dir.filePath(QStringLiteral("shop.json"));
        // The same file is rewritten for each case below. The picker hands out its path, so every
        // restore reads what was written last.
        QFile f(json);
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(QJsonObject{{"app", "Tolvane"}, {"version", 3},
                                          {"customers", QJsonArray{QJsonObject{{"id", 701}, {"name", "Ko Ko"}, {"shop_id", m_bed.shopId()}}}}})
                    .toJson());
        f.close();
        auto page = PageDriving::shown(std::make_unique<LocalBackupPage>());
        QSignalSpy done(page.get(), &LocalBackupPage::operationFinished);

        // Cancelling the file dialog or the question does nothing.
        LocalBackupPage::setFilePicker([](QWidget*) { return QString(); });
        page->restoreTile()->click();
        // An empty path means that the file dialog was cancelled. The operation still reports its
        // end, and no question is asked, so there is nothing to answer.
        QTRY_COMPARE(done.count(), 1);
        LocalBackupPage::setFilePicker([json](QWidget*) { return json; });
        page->restoreTile()->click();
        answer(page->window(), false);
        QTRY_COMPARE(done.count(), 2);
        // Saying no comes after the file was picked, so this shows that picking alone writes
        // nothing to the server.
        QCOMPARE(m_bed.serverRows("customers").size(), 0);
        QCOMPARE(PageDriving::barText(page.get()), QString());

        page->restoreTile()->click();
        answer(page->window(), true);
        QTRY_COMPARE(done.count(), 3);
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Restore completed"));
        QCOMPARE(m_bed.serverRows("customers").size(), 1);

        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // Valid JSON without the app's mark, so the refusal is about the content and not about the
        // syntax.
        f.write("{}");
        f.close();
        page->restoreTile()->click();
        // The question comes before the file is judged: even a file that will be refused has to be
        // confirmed first, or done would stay at 3.
        answer(page->window(), true);
        QTRY_COMPARE(done.count(), 4);
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Restore error: Not a Tolvane backup"));

        // A row the tables would not take: the page says which, and nothing is written.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The category is good and the item is bad, with a word for a price. If rows were written
        // as they were checked, "Drinks" could be on the server before "abc" was met; the empty
        // categories table below shows that it is not. Rows are counted from 1 in the message.
        f.write(QJsonDocument(QJsonObject{{"app", "Tolvane"}, {"version", 3},
                                          {"categories", QJsonArray{QJsonObject{{"id", 702}, {"name", "Drinks"},
                                                                                {"shop_id", m_bed.shopId()}}}},
                                          {"items", QJsonArray{QJsonObject{{"name_mm", "Tea"}, {"sale_price", "abc"},
                                                                           {"shop_id", m_bed.shopId()}}}}})
                    .toJson());
        f.close();
        page->restoreTile()->click();
        answer(page->window(), true);
        QTRY_COMPARE(done.count(), 5);
        QCOMPARE(PageDriving::barText(page.get()),
                 QStringLiteral("Restore error: items, row 1: sale_price must be a number, not \"abc\""));
        QCOMPARE(m_bed.serverRows("categories").size(), 0);
    }

    // Items that came back without their barcode (another item holds it now) stay listed on the
    // page until the user closes the list; the restore's passing message points at it.
    void barcodesGivenUpStayOnThePage()
    {
        const QString shop = m_bed.shopId();
        const QString soap = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The server's "New soap" has the barcode but another id than the "Soap" in the file. The
        // restore therefore meets a clash between two items and not an update of one.
        m_bed.backend().insertRows(shop, "items", {QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                                               {"name_mm", "New soap"}, {"barcode", "8851000008"}}});
        QTemporaryDir dir;
        const QString json = dir.filePath(QStringLiteral("shop.json"));
        QFile f(json);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"app", "Tolvane"}, {"version", 3},
                                          {"items", QJsonArray{QJsonObject{{"id", soap}, {"name_mm", "Soap"},
                                                                           {"barcode", "8851000008"}, {"shop_id", shop}}}}})
                    .toJson());
        f.close();
        auto page = PageDriving::shown(std::make_unique<LocalBackupPage>());
        QSignalSpy done(page.get(), &LocalBackupPage::operationFinished);
        LocalBackupPage::setFilePicker([json](QWidget*) { return json; });
        BarcodesGivenUpNote* note = page->barcodesGivenUp();
        QVERIFY(!note->isVisible());
        page->restoreTile()->click();
        answer(page->window(), true);
        QTRY_COMPARE(done.count(), 1);
        // The item is named together with the barcode it lost, so the user can find it and give it
        // a new one.
        QCOMPARE(note->items(), QStringList{QStringLiteral("Soap (8851000008)")});
        QVERIFY(note->isVisible());
        QVERIFY(note->text().endsWith(QStringLiteral(": Soap (8851000008)")));
        QVERIFY(PageDriving::barText(page.get()).endsWith(BarcodesGivenUpNote::pointer()));
        savePageShots(page.get(), QStringLiteral("backup_barcodes_given_up"));
        // The passing message goes; the list stays, in the language in force.
        for (auto* bar : page->window()->findChildren<TransientBar*>())
            delete bar;
        // Lets the event loop run after the bars are deleted, so that a note tied to their end
        // would have had its chance to disappear.
        QTest::qWait(50);
        QVERIFY(note->isVisible());
        PageDriving::setLanguage(QStringLiteral("my"));
        // The list is an inline one after a colon in English and has dashes in Myanmar, so a text
        // built once and kept would fail here.
        QVERIFY(note->text().endsWith(QStringLiteral("- Soap (8851000008)")));
        PageDriving::setLanguage(QStringLiteral("en"));
        note->closeButton()->click();
        QVERIFY(!note->isVisible());
        LocalBackupPage::setFilePicker({});
    }

    // A restore that writes nothing leaves the device's copy as it was. Offline it does not start
    // (no file is asked for) and says why, in either language; when the server refuses its first
    // write it fails before the server took anything, and the mark is taken away again. Either way
    // the copy keeps its items, customers and receipts, and so does a restart while offline.
    void restoreThatWritesNothingKeepsTheLocalCopy()
    {
        BackupService::setAfterRestore({});  // the app's own: mark the copy, then a whole pull
        BackupService::setBeforeRestore({});
        const QString shop = m_bed.shopId();
        m_bed.backend().insertRows(shop, "items", {QJsonObject{{"id", m_bed.itemId(1)}, {"name_mm", "Tea"},
                                                               {"category", "Drinks"}, {"sale_price", 500}}});
        m_bed.backend().insertRows(shop, "customers", {QJsonObject{{"id", 801}, {"name", "Ma Hla"}}});
        m_bed.backend().insertRows(shop, "sales_receipts",
                                   {QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                                {"receipt_no", "R-0001"}, {"total", 500}}});
        // Rows put on the server are not yet on the device. This pull fills the local copy that
        // the rest of the test watches.
        m_bed.sync({"items", "customers", "sales_receipts"});
        // Reads the local tables afresh at each call. Exactly one row in each is asked for, so a
        // lost row fails and so does a customer 802 that slipped in.
        const auto copyHeld = [] {
            return localRowsOf("items").size() == 1 && localRowsOf("customers").size() == 1
                   && localRowsOf("sales_receipts").size() == 1;
        };
        QVERIFY(copyHeld());
        QTemporaryDir dir;
        const QString json = dir.filePath(QStringLiteral("shop.json"));
        QFile f(json);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"app", "Tolvane"}, {"version", 3},
                                          {"customers", QJsonArray{QJsonObject{{"id", 802}, {"name", "Ko Ko"}, {"shop_id", shop}}}}})
                    .toJson());
        f.close();
        int picks = 0;
        // The counter is held by reference and lives on this function's stack, so the picker has
        // to be replaced before the test returns.
        LocalBackupPage::setFilePicker([&picks, json](QWidget*) {
            ++picks;
            return json;
        });
        auto page = PageDriving::shown(std::make_unique<LocalBackupPage>());
        QSignalSpy done(page.get(), &LocalBackupPage::operationFinished);

        OfflineWritesBed::goOffline();
        page->restoreTile()->click();
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(PageDriving::barText(page.get()),
                 QStringLiteral("A restore needs a connection to the server. Connect to the internet and try again."));
        PageDriving::setLanguage(QStringLiteral("my"));
        page->restoreTile()->click();
        QTRY_COMPARE(done.count(), 2);
        QCOMPARE(PageDriving::barText(page.get()),
                 QStringLiteral("ပြန်ယူရန် ဆာဗာနှင့် ချိတ်ဆက်ထားရန် လိုပါသည်။ အင်တာနက် ချိတ်ဆက်ပြီး ထပ်မံကြိုးစားပါ။"));
        savePageShots(page.get(), QStringLiteral("local_backup_restore_offline"));
        PageDriving::setLanguage(QStringLiteral("en"));
        // Two clicks and no file asked for: the connection is checked before the picker opens.
        QCOMPARE(picks, 0);
        QVERIFY(copyHeld());

        // Online, but the server refuses the first write.
        OfflineWritesBed::goOnline();
        // Meant to outlast repeated tries by the client, unlike the single faults of the other
        // tests; what is left of it is taken away by clearFaults below.
        DevBackend::Fault unavailable{100, 503, QString(), QStringLiteral("Service Unavailable")};
        m_bed.backend().injectFault(QStringLiteral("/rest/v1/customers"), unavailable);
        page->restoreTile()->click();
        answer(page->window(), true);
        QTRY_COMPARE(done.count(), 3);
        QVERIFY2(PageDriving::barText(page.get()).startsWith(QStringLiteral("Restore error: ")),
                 qPrintable(PageDriving::barText(page.get())));
        m_bed.backend().clearFaults();
        QVERIFY(copyHeld());
        QVERIFY(!LocalDb::instance().getMeta(QStringLiteral("restore_under_way")));
        // Still one customer, the 801 from the start: 802 from the file did not reach the server.
        QVERIFY(m_bed.serverRows("customers").size() == 1);

        // A restart while offline keeps the copy.
        OfflineWritesBed::goOffline();
        // Resetting and starting the engine over the same local database plays the restart. Going
        // offline first matters, because a start with a connection could pull the rows again and
        // hide that they had been lost.
        SyncEngine::_reset();
        SyncEngine::_setMemberShop(shop);
        SyncEngine::start();
        QVERIFY(!SyncEngine::reloadingAfterRestore().value());
        QVERIFY(copyHeld());
        // Stops the engine for the tests that follow, and the lines below bring back the
        // do-nothing hooks of initTestCase.
        SyncEngine::_reset();
        BackupService::setAfterRestore([] {});
        BackupService::setBeforeRestore([] {});
        LocalBackupPage::setFilePicker({});
    }

    void cloudPage()
    {
        m_bed.backend().insertRows(m_bed.shopId(), "customers", {QJsonObject{{"id", 501}, {"name", "Ma Hla"}}});
        auto page = PageDriving::shown(std::make_unique<CloudBackupPage>());
        QSignalSpy loaded(page.get(), &CloudBackupPage::loadFinished);
        QSignalSpy done(page.get(), &CloudBackupPage::operationFinished);
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(page->emptyState()->isVisible());
        QVERIFY(!page->restoreLatestCard()->isEnabled());  // nothing to restore, and the tile says so
        QCOMPARE(page->restoreLatestCard()->subtitle(), QStringLiteral("No cloud backup yet. Create one first."));
        QVERIFY(page->restoreLatestCard()->graphicsEffect()->isEnabled());  // drawn faded
        savePageShots(page.get(), QStringLiteral("cloud_backup_empty"));

        // Holds back one read of the snapshot for 1500 ms so that the busy page can be seen and
        // photographed.
        m_bed.backend().injectFault(QStringLiteral("/rest/v1/items_readable"), {1, 0, {}, {}, false, 1500});
        page->createCard()->click();
        QTRY_VERIFY(page->isBusy());
        savePageShots(page.get(), QStringLiteral("cloud_backup_busy"));
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
        QVERIFY2(barSays(page.get(), Tx{"Cloud backup created", "Cloud အရန် ပြုလုပ်ပြီးပါပြီ"}), qPrintable(PageDriving::barText(page.get())));
        QVERIFY(runTask(BackupReminderService::lastBackupAt()));
        // Polled, because the card comes from reading the list again and may appear after the
        // operation has reported its end.
        QTRY_COMPARE(page->backupCards().size(), 1);
        QVERIFY(page->restoreLatestCard()->isEnabled());
        QVERIFY(!page->restoreLatestCard()->graphicsEffect()->isEnabled());
        QCOMPARE(page->restoreLatestCard()->subtitle(), QStringLiteral("Recover data from the latest cloud snapshot"));
        // One customer was put in and nothing else, so the counts are 0, 1 and 0.
        QCOMPARE(page->backupCards().first()->findChild<QLabel*>("counts")->text(),
                 QStringLiteral("Items: 0 • Customers: 1 • Movements: 0"));
        savePageShots(page.get(), QStringLiteral("cloud_backup_list"));

        // Restore from the card's menu.
        m_bed.backend().insertRows(m_bed.shopId(), "customers", {QJsonObject{{"id", 501}, {"name", "changed"}}});
        QMenu* menu = page->backupCards().first()->findChild<QToolButton*>("menu")->menu();
        // The action is triggered directly by its object name, without opening the menu as a
        // popup.
        menu->findChild<QAction*>("restore")->trigger();
        answer(page->window(), true);
        QTRY_COMPARE(done.count(), 2);
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Cloud backup restored"));
        QCOMPARE(m_bed.serverRows("customers").first().toObject().value("name").toString(), QStringLiteral("Ma Hla"));

        // The latest, then a delete that fails keeps the card, one that works removes it.
        page->restoreLatestCard()->click();
        answer(page->window(), true);
        QTRY_COMPARE(done.count(), 3);
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Latest cloud backup restored"));
        m_bed.backend().injectFault(QStringLiteral("/rest/v1/backup_snapshots"), {1, 500, QStringLiteral("XX000"), QStringLiteral("boom")});
        // The card is looked up again for each step and not kept in a variable, since reading the
        // list again can replace the cards.
        page->backupCards().first()->findChild<QToolButton*>("menu")->menu()->findChild<QAction*>("delete")->trigger();
        answer(page->window(), true);
        QTRY_COMPARE(done.count(), 4);
        QVERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("Delete error: ")));
        QCOMPARE(page->backupCards().size(), 1);
        page->backupCards().first()->findChild<QToolButton*>("menu")->menu()->findChild<QAction*>("delete")->trigger();
        answer(page->window(), true);
        QTRY_COMPARE(done.count(), 5);
        QTRY_COMPARE(page->backupCards().size(), 0);
        QVERIFY(page->emptyState()->isVisible());
    }

    // The server stores a snapshot and answers late. The wait for the answer grows with the
    // upload's size, so a late answer still comes in; when it never comes the page says the backup
    // may have been saved and reads the list again, which shows it.
    void cloudCreateWithALateAnswer()
    {
        // A snapshot past an ordinary request's body.
        QJsonArray customers;
        // Each row has at least 65 characters of name and address, so the 800 together pass 52,000
        // bytes before keys and ids are counted.
        for (int i = 0; i < 800; ++i)
            customers.append(QJsonObject{{"id", 70000 + i}, {"name", QStringLiteral("Customer %1 of the corner shop").arg(i)},
                                         {"address", QStringLiteral("No. %1, Bogyoke Aung San Road, Yangon").arg(i)}});
        m_bed.backend().insertRows(m_bed.shopId(), "customers", customers);
        BackendClient& client = *BackendClient::shared();
        // The client is shared by the whole program. Its transport and limits are kept here and
        // put back at the end, or the one-second timeout would follow into later tests.
        const std::shared_ptr<HttpTransport> before = client.transport();
        const BackendClient::Limits limitsBefore = client.limits();
        auto transport = std::make_shared<NetworkTransport>();
        transport->setTimeout(std::chrono::milliseconds(1000));
        client.setTransport(transport);
        auto page = PageDriving::shown(std::make_unique<CloudBackupPage>());
        QSignalSpy done(page.get(), &CloudBackupPage::operationFinished);
        QTRY_VERIFY(!page->isLoading());

        // Stored at once, answered 2.5 s later: past the second of silence the transport allows,
        // within what a body of this size may take the server.
        BackendClient::Limits slowServer = limitsBefore;
        // 8 * 1024 is 8192 bytes a second. The customers' text alone, over 52,000 bytes as plain
        // JSON, comes to more than 6 s at that rate, well beyond the 2.5 s the answer is late.
        slowServer.serverBytesPerSecond = 8 * 1024;
        client.setLimits(slowServer);
        m_bed.backend().injectFault(QStringLiteral("/rest/v1/backup_snapshots"), {1, 0, {}, {}, false, 2500});
        page->createCard()->click();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Cloud backup created"));
        QTRY_COMPARE(page->backupCards().size(), 1);

        // Stored, and its answer never comes.
        client.setLimits(limitsBefore);
        // The minute of delay is longer than the 20 s the test waits, so the end it sees must come
        // from the client giving up and not from the answer arriving after all.
        m_bed.backend().injectFault(QStringLiteral("/rest/v1/backup_snapshots"), {1, 0, {}, {}, false, 60000});
        page->createCard()->click();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, 20000);
        QCOMPARE(PageDriving::barText(page.get()),
                 QStringLiteral("The server's answer did not arrive, so the backup may have been saved all the same. The "
                                "list shows the backups the server holds."));
        // The first snapshot and the one whose answer was lost: the second card shows that the
        // list was read again from the server.
        QTRY_COMPARE(page->backupCards().size(), 2);
        savePageShots(page.get(), QStringLiteral("cloud_backup_answer_lost"));

        m_bed.backend().clearFaults();
        client.setTransport(before);
        client.setLimits(limitsBefore);
    }

    // A list answer that is not rows is a failure shown as such, never "No cloud backups yet".
    void cloudListThatIsNotRowsFails_data()
    {
        // Four answers that are valid JSON but not a list of rows. The last is an array, so
        // looking for an array is not enough: its elements have to be objects too.
        QTest::addColumn<QJsonValue>("answer");
        QTest::newRow("object") << QJsonValue(QJsonObject{{"id", 1}, {"label", "x"}});
        QTest::newRow("null") << QJsonValue();
        QTest::newRow("number") << QJsonValue(42);
        QTest::newRow("numbers") << QJsonValue(QJsonArray{1, 2});
    }
    void cloudListThatIsNotRowsFails()
    {
        QFETCH(QJsonValue, answer);
        m_bed.backend().registerRpc(QStringLiteral("list_backup_snapshots"), [answer](auto&, const QJsonObject&) { return answer; });
        auto page = PageDriving::shown(std::make_unique<CloudBackupPage>());
        QSignalSpy loaded(page.get(), &CloudBackupPage::loadFinished);
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(PageDriving::barText(page.get()),
                 QStringLiteral("Cloud backup history error: The server answered a read of \"list_backup_snapshots\" "
                                "with something other than rows"));
        // The empty state would tell the user that there are no backups when in truth the list
        // could not be read.
        QVERIFY(!page->emptyState()->isVisible());
        QVERIFY(page->backupCards().isEmpty());
        // One screenshot is enough, as all four rows expect the same message and the same page.
        if (QByteArray(QTest::currentDataTag()) == "object")
            savePageShots(page.get(), QStringLiteral("cloud_backup_list_failed"));
    }
};

TOLVANE_TEST_MAIN(TestBackupPages)
#include "tst_backup_pages.moc"
