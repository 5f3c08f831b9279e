// The offline and sync page driven as a member would: the status card, the queued writes and
// their captions, retry and discard, the two fault cards, and reading the queue again when a
// sync ends.

#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "data/outbox.h"
#include "data/sync_engine.h"
#include "features/sync/sync_page.h"
#include "ground/failures.h"
#include "shop/sync/outbox_kind_caption.h"
#include "support/offline_writes_bed.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "support/test_support.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_overlay.h"
#include "widgets/transient_bar.h"

#include <QCheckBox>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

namespace {

ConfirmDialog* openQuestion(QWidget* window)
{
    for (ModalOverlay* overlay : window->findChildren<ModalOverlay*>()) {
        if (!overlay->isClosing())
            if (auto* dialog = overlay->findChild<ConfirmDialog*>())
                return dialog;
    }
    return nullptr;
}

QString opId() { return Outbox::newOpId(); }

QStringList captions(SyncPage& page)
{
    QStringList out;
    for (QWidget* card : page.writeCards())
        out << card->findChild<QLabel*>(QStringLiteral("caption"))->text();
    return out;
}

QWidget* cardOf(SyncPage& page, const QString& id)
{
    for (QWidget* card : page.writeCards())
        if (card->property("opId").toString() == id)
            return card;
    return nullptr;
}

}  // namespace

class TestSyncPage : public QObject {
    Q_OBJECT

    OfflineWritesBed m_bed;

    QString queueExpense(double amount)
    {
        const QString id = opId();
        Outbox::enqueue(OutboxKind::expense, {}, false, id, QJsonObject{{"p_title", "Rent"}, {"p_amount", amount}}, m_bed.shopId());
        return id;
    }

private slots:
    void initTestCase() { QVERIFY(m_bed.start()); }

    void init()
    {
        m_bed.freshShop();
        SyncEngine::_reset();
        SyncEngine::_setMemberShop(m_bed.shopId());
        SyncEngine::status().set(SyncStatus{});
    }
    void cleanup() { SyncEngine::_reset(); }

    void captionsOfEveryKind()
    {
        QCOMPARE(OutboxKindCaption::of(OutboxKind::checkout).en, QStringLiteral("Sale"));
        QCOMPARE(OutboxKindCaption::of(OutboxKind::applyStockTake).en, QStringLiteral("Stock take"));
        QCOMPARE(OutboxKindCaption::of(OutboxKind::unknown).en, QStringLiteral("Unrecognised write"));
        QSet<QString> distinct;
        for (int k = 0; k < OutboxKindName::kCount; ++k)
            distinct.insert(OutboxKindCaption::of(OutboxKind(k)).en);
        QCOMPARE(distinct.size(), OutboxKindName::kCount);
    }

    void nothingQueued()
    {
        auto page = PageDriving::shown(std::make_unique<SyncPage>());
        QVERIFY(!page->isLoading());
        QVERIFY(page->allSyncedLabel()->isVisible());
        QVERIFY(page->writeCards().isEmpty());
        QVERIFY(!page->setupWarning()->isVisible());
        QVERIFY(!page->storageFailure()->isVisible());
        QCOMPARE(page->lastSyncedLabel()->text(), QStringLiteral("Not synced yet"));
        savePageShots(page.get(), QStringLiteral("sync_page_all_synced"));
    }

    void writesInTheirSections()
    {
        const QString waiting = queueExpense(10);
        const QString refused = queueExpense(20);
        Outbox::markFailed(refused, QStringLiteral("DEBT_EXCEEDED: the customer owes too much"));
        const QString offline = queueExpense(30);
        Outbox::markFailed(offline, QStringLiteral("SocketException: Connection refused"));
        Outbox::enqueue(OutboxKindName::fromWire(QStringLiteral("future_kind")), {}, false, opId(), {}, m_bed.shopId());

        auto page = PageDriving::shown(std::make_unique<SyncPage>());
        QCOMPARE(captions(*page), (QStringList{"Expense", "Expense", "Expense", "Unrecognised write"}));
        QCOMPARE(page->writeCards().first()->property("opId").toString(), refused);
        QVERIFY(!cardOf(*page, waiting)->findChild<QPushButton*>(QStringLiteral("retry")));
        QVERIFY(!cardOf(*page, waiting)->findChild<QLabel*>(QStringLiteral("attempts")));
        QCOMPARE(cardOf(*page, refused)->findChild<QLabel*>(QStringLiteral("attempts"))->text(), QStringLiteral("1 failed attempts"));
        QCOMPARE(cardOf(*page, offline)->findChild<QLabel*>(QStringLiteral("lastError"))->text(),
                 QStringLiteral("No internet connection"));
        QVERIFY(cardOf(*page, refused)->findChild<QLabel*>(QStringLiteral("lastError"))->text().startsWith("DEBT_EXCEEDED"));
        QVERIFY(!page->allSyncedLabel()->isVisible());
        savePageShots(page.get(), QStringLiteral("sync_page_writes"));

        // Discard asks; Cancel leaves it, Discard removes it.
        QPushButton* discard = cardOf(*page, refused)->findChild<QPushButton*>(QStringLiteral("discard"));
        discard->click();
        ConfirmDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = openQuestion(page->window())));
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Discard this change?"));
        dialog->cancelButton()->click();
        QTest::qWait(300);
        QVERIFY(cardOf(*page, refused));
        cardOf(*page, refused)->findChild<QPushButton*>(QStringLiteral("discard"))->click();
        QTRY_VERIFY((dialog = openQuestion(page->window())));
        dialog->confirmButton()->click();
        QTRY_VERIFY(!cardOf(*page, refused));
        QCOMPARE(Outbox::failedCount().value(), 1);
    }

    // Retry sets the write back to pending, syncs, and reads the queue once the sync ended.
    void retrySendsTheWrite()
    {
        const QString id = queueExpense(25);
        Outbox::markFailed(id, QStringLiteral("Server error"));
        OfflineWritesBed::goOnline();
        auto page = PageDriving::shown(std::make_unique<SyncPage>());
        QSignalSpy synced(page.get(), &SyncPage::syncFinished);
        cardOf(*page, id)->findChild<QPushButton*>(QStringLiteral("retry"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(synced.count() >= 1, 10000);
        QTRY_VERIFY(!cardOf(*page, id));
        QVERIFY(page->allSyncedLabel()->isVisible());
        QCOMPARE(m_bed.serverRows("expenses").size(), 1);
        QVERIFY(page->lastSyncedLabel()->text().startsWith(QStringLiteral("Last synced: ")));
        QCOMPARE(page->syncButton()->text(), QStringLiteral("Sync now"));
    }

    // Writes an older version set aside because the account was not an active member say so,
    // not that the stock was sold elsewhere, and one "Retry all" sends them all. A write waiting
    // for the membership says that it waits.
    void writesRefusedForMembershipSayWhyAndRetryAtOnce()
    {
        const QString refusal = QStringLiteral("the caller is not an active member of a shop");
        QStringList ids;
        for (int i = 0; i < 3; ++i) {
            ids << queueExpense(100 + i);
            Outbox::markFailed(ids.last(), refusal);
        }
        const QString waiting = queueExpense(200);
        Outbox::markRetryable(waiting, SyncEngine::membershipWaitMessage(), false);
        OfflineWritesBed::goOnline();
        auto page = PageDriving::shown(std::make_unique<SyncPage>());
        QVERIFY(page->failedNoteLabel());
        QVERIFY2(page->failedNoteLabel()->text().startsWith(
                     QStringLiteral("The server refused these because the signed-in account was not an active member")),
                 qPrintable(page->failedNoteLabel()->text()));
        QVERIFY(!page->failedNoteLabel()->text().contains(QStringLiteral("sold by another device")));
        QVERIFY(cardOf(*page, ids[0])->findChild<QLabel*>(QStringLiteral("lastError"))->text().startsWith(QStringLiteral("Refused: ")));
        QVERIFY(cardOf(*page, waiting)->findChild<QLabel*>(QStringLiteral("lastError"))->text().startsWith(QStringLiteral("Waits until")));
        savePageShots(page.get(), QStringLiteral("sync_page_refused_for_membership"));

        QVERIFY(page->retryAllButton());
        QSignalSpy synced(page.get(), &SyncPage::syncFinished);
        page->retryAllButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(synced.count() >= 1, 10000);
        QTRY_VERIFY(page->writeCards().isEmpty());
        QCOMPARE(m_bed.serverRows("expenses").size(), 4);
        QCOMPARE(Outbox::failedCount().value(), 0);
    }

    // Another reason keeps the usual explanation; one failed write needs no "Retry all".
    void otherRefusalsKeepTheUsualNote()
    {
        Outbox::markFailed(queueExpense(10), QStringLiteral("DEBT_EXCEEDED: the customer owes too much"));
        auto page = PageDriving::shown(std::make_unique<SyncPage>());
        QVERIFY(page->failedNoteLabel());
        QVERIFY(page->failedNoteLabel()->text().contains(QStringLiteral("Most often the stock had already been sold")));
        QVERIFY(!page->retryAllButton());
    }

    void statusCardFollowsTheState()
    {
        OfflineWritesBed::goOnline();
        auto page = PageDriving::shown(std::make_unique<SyncPage>());
        QCOMPARE(page->onlineLabel()->text(), QStringLiteral("Online"));
        page->workOfflineSwitch()->click();
        QVERIFY(ConnectivityService::workOffline());
        QCOMPARE(page->onlineLabel()->text(), QStringLiteral("Offline"));
        SyncEngine::status().set(SyncEngine::status().value().copyWith(SyncPhase::pushing));
        QCOMPARE(page->syncButton()->text(), QStringLiteral("Syncing..."));
        QVERIFY(!page->syncButton()->isEnabled());
        // A sync that ends reads the queue again without any action.
        queueExpense(5);
        QSignalSpy loaded(page.get(), &SyncPage::loaded);
        SyncEngine::status().set(SyncEngine::status().value().copyWith(SyncPhase::idle));
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(page->writeCards().size(), 1);
        page->workOfflineSwitch()->click();
        QVERIFY(!ConnectivityService::workOffline());
    }

    // A write that this shop's list leaves out still waits on the device: a write of another
    // shop, or every write while no shop is stored. The page never calls that synced.
    void waitingWritesOutsideTheListAreNotSynced_data()
    {
        QTest::addColumn<bool>("otherShop");
        QTest::newRow("another shop's write") << true;
        QTest::newRow("no shop stored") << false;
    }
    void waitingWritesOutsideTheListAreNotSynced()
    {
        QFETCH(bool, otherShop);
        if (otherShop) {
            Outbox::enqueue(OutboxKind::expense, {}, false, opId(), QJsonObject{{"p_title", "Rent"}, {"p_amount", 9}},
                            QStringLiteral("another-shop"));
        } else {
            queueExpense(9);
            LocalDb::instance().setMeta(QStringLiteral("shop_id"), std::nullopt);
        }
        auto page = PageDriving::shown(std::make_unique<SyncPage>());
        QVERIFY(page->writeCards().isEmpty());
        QVERIFY(!page->allSyncedLabel()->isVisible());
        QVERIFY(page->elsewhereLabel()->isVisible());
        QCOMPARE(page->elsewhereLabel()->text(),
                 QStringLiteral("1 write of another shop waits on this device until that shop signs in here again."));
        if (otherShop)
            savePageShots(page.get(), QStringLiteral("sync_page_other_shop_waits"));
    }

    // With "Work offline" on, "Sync now" sends nothing and says why.
    void syncNowWorkingOfflineSaysWhy()
    {
        queueExpense(15);
        auto page = PageDriving::shown(std::make_unique<SyncPage>());
        QVERIFY(ConnectivityService::workOffline());
        QSignalSpy synced(page.get(), &SyncPage::syncFinished);
        page->syncButton()->click();
        QTRY_VERIFY(synced.count() >= 1);
        TransientBar* bar = nullptr;
        QTRY_VERIFY((bar = page->window()->findChild<TransientBar*>()));
        QCOMPARE(bar->text(), QStringLiteral("Work offline is on. Turn it off to sync."));
        QCOMPARE(m_bed.serverRows("expenses").size(), 0);
        QCOMPARE(page->writes().size(), 1);
    }

    // Both fault cards: the backend lacks the schema, and the local database cannot be opened.
    void faultCards()
    {
        SyncEngine::status().set(SyncStatus{}.copyWith(std::nullopt, std::nullopt, QStringLiteral("x"), std::nullopt, true));
        LocalDb::instance().close();
        LocalDb::instance().setPath(QStringLiteral("/proc/no-such-dir/local.db"));
        auto page = PageDriving::shown(std::make_unique<SyncPage>());
        QVERIFY(page->setupWarning()->isVisible());
        QVERIFY(page->storageFailure()->isVisible());
        QVERIFY(page->loadError().has_value());
        QVERIFY(page->allSyncedLabel()->isVisible());
        QVERIFY(page->findChild<QLabel*>(QStringLiteral("migrationFiles"))->text().contains("sql/0058_sync_op_hardening.sql"));
        savePageShots(page.get(), QStringLiteral("sync_page_faults"));
        // "Try again" opens the database again.
        m_bed.freshShop();
        page->findChild<QPushButton*>(QStringLiteral("tryAgain"))->click();
        QVERIFY(!page->storageFailure()->isVisible());
        SyncEngine::status().set(SyncStatus{});
        QVERIFY(!page->setupWarning()->isVisible());
    }
};

TOLVANE_TEST_MAIN(TestSyncPage)
#include "tst_sync_page.moc"
