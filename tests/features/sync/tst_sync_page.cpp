// The offline and sync page driven as a member would: the status card, the queued writes and
// their captions, retry and discard, the two fault cards, reading the queue again when a sync
// ends, and a queue of thousands that opens at once with each card's buttons acting on its own
// write.

#include "data/connectivity_service.h"
#include "data/failure_words.h"
#include "data/local_db.h"
#include "data/outbox.h"
#include "data/sync_engine.h"
#include "data/sqlite_transaction.h"
#include "features/sync/sync_page.h"
#include "features/sync/sync_writes_model.h"
#include "ground/failures.h"
#include "shop/sync/outbox_kind_caption.h"
#include "support/offline_writes_bed.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "support/pane_layout.h"
#include "support/test_support.h"
#include "widgets/card_list_view.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_overlay.h"
#include "widgets/transient_bar.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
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

// The op ids of the cards, top to bottom (headings left out).
QStringList shownIds(SyncPage& page)
{
    QStringList out;
    const SyncWritesModel* model = page.writesModel();
    for (int row = 0; row < model->rowCount(); ++row)
        if (const OutboxOp* op = model->writeAt(row))
            out << op->id;
    return out;
}

QStringList captions(SyncPage& page)
{
    QStringList out;
    const SyncWritesModel* model = page.writesModel();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->writeAt(row))
            out << model->index(row).data(Qt::DisplayRole).toString();
    return out;
}

QModelIndex cardOf(SyncPage& page, const QString& id)
{
    const int row = page.writesModel()->rowOfId(id);
    return row < 0 ? QModelIndex() : page.writesModel()->index(row);
}

// The lines under a card's caption: its failed attempts, then its last error.
// The explanation under "Needs your attention"; empty while no write was refused.
QString failedNote(SyncPage& page)
{
    const QModelIndex first = page.writesModel()->index(0);
    return first.isValid() ? first.data(SyncWritesModel::ExplanationRole).toString() : QString();
}

QStringList linesOf(SyncPage& page, const QString& id) { return cardOf(page, id).data(CardRoles::SubtitleRole).toStringList(); }

QStringList buttonsOf(SyncPage& page, const QString& id)
{
    QStringList keys;
    for (const CardRowButton& b : cardOf(page, id).data(CardRoles::ButtonsRole).value<QList<CardRowButton>>())
        keys << b.key;
    return keys;
}

// Clicks a card's row button ("retry", "discard") where it is painted, scrolled into sight first.
bool press(SyncPage& page, const QString& id, const QString& key)
{
    const QModelIndex index = cardOf(page, id);
    const int button = int(buttonsOf(page, id).indexOf(key));
    if (!index.isValid() || button < 0)
        return false;
    CardListView* list = page.writeList();
    list->scrollTo(index, QAbstractItemView::PositionAtCenter);
    const QRect rect = list->buttonRect(index, button);
    if (rect.isEmpty() || !list->viewport()->rect().contains(rect.center()))
        return false;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    return true;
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
    void cleanup()
    {
        SyncEngine::_reset();
        PageDriving::setLanguage(QStringLiteral("en"));
    }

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
        QVERIFY(shownIds(*page).isEmpty());
        QVERIFY(!page->writeList()->isVisible());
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
        QCOMPARE(shownIds(*page).first(), refused);
        QCOMPARE(page->writesModel()->index(0).data(Qt::DisplayRole).toString(), QStringLiteral("Needs your attention"));
        QVERIFY(buttonsOf(*page, waiting).isEmpty());
        QVERIFY(linesOf(*page, waiting).isEmpty());
        QCOMPARE(buttonsOf(*page, refused), (QStringList{"discard", "retry"}));
        QCOMPARE(linesOf(*page, refused).first(), QStringLiteral("1 failed attempt"));
        QCOMPARE(linesOf(*page, offline).last(), QStringLiteral("No internet connection"));
        QVERIFY(linesOf(*page, refused).last().startsWith("DEBT_EXCEEDED"));
        QVERIFY(!page->allSyncedLabel()->isVisible());
        savePageShots(page.get(), QStringLiteral("sync_page_writes"));
        // A short queue's list is as tall as its cards at any width (its headings wrap).
        for (const QSize size : {QSize(1366, 768), QSize(420, 860), QSize(1366, 768), QSize(360, 860)}) {
            page->resize(size);
            const QModelIndex last = page->writesModel()->index(page->writesModel()->rowCount() - 1);
            QTRY_VERIFY(page->writeList()->visualRect(last).bottom() < page->writeList()->viewport()->height());
            QCOMPARE(page->writeList()->verticalScrollBar()->maximum(), 0);
        }
        page->resize(QSize(420, 860));

        // Discard asks; Cancel leaves it, Discard removes it.
        QVERIFY(press(*page, refused, QStringLiteral("discard")));
        ConfirmDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = openQuestion(page->window())));
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Discard this change?"));
        dialog->cancelButton()->click();
        QTest::qWait(300);
        QVERIFY(cardOf(*page, refused).isValid());
        QVERIFY(press(*page, refused, QStringLiteral("discard")));
        QTRY_VERIFY((dialog = openQuestion(page->window())));
        dialog->confirmButton()->click();
        QTRY_VERIFY(!cardOf(*page, refused).isValid());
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
        QVERIFY(press(*page, id, QStringLiteral("retry")));
        QTRY_VERIFY_WITH_TIMEOUT(synced.count() >= 1, 10000);
        QTRY_VERIFY(!cardOf(*page, id).isValid());
        QVERIFY(page->allSyncedLabel()->isVisible());
        QCOMPARE(m_bed.serverRows("expenses").size(), 1);
        QVERIFY(page->lastSyncedLabel()->text().startsWith(QStringLiteral("Last synced: ")));
        QCOMPARE(page->syncButton()->text(), QStringLiteral("Sync now"));
    }

    // A queue of thousands, as a long import made offline leaves it, opens at once; each refused
    // card's Retry and Discard act on that card's write, wherever it stands in the list.
    void longQueueOpensAtOnce()
    {
        constexpr int kWrites = 3000;
        QStringList ids;
        {
            SqliteTransaction tx(LocalDb::instance()._database());
            for (int i = 0; i < kWrites; ++i) {
                ids << opId();
                Outbox::enqueue(OutboxKind::createItem, {}, false, ids.last(),
                                QJsonObject{{"p_name", QStringLiteral("Item %1").arg(i)}}, m_bed.shopId());
            }
            tx.commit();
        }
        QStringList refused;
        for (int i = 50; i < kWrites; i += 100) {
            Outbox::markFailed(ids.at(i), QStringLiteral("Refused %1").arg(i));
            refused << ids.at(i);
        }

        QElapsedTimer clock;
        clock.start();
        auto page = PageDriving::shown(std::make_unique<SyncPage>(), QSize(1366, 768));
        (void)page->grab();
        const qint64 openMs = clock.elapsed();
        QVERIFY2(openMs < 4000, qPrintable(QStringLiteral("opened in %1 ms").arg(openMs)));
        // Read again while shown, as the end of every sync cycle does (here one that could not
        // reach the server for a waiting write): at once too.
        Outbox::markRetryable(ids.at(7), QStringLiteral("SocketException: Connection refused"), true);
        clock.restart();
        page->findChild<QToolButton*>(QStringLiteral("refresh"))->click();
        (void)page->grab();
        const qint64 readAgainMs = clock.elapsed();
        QVERIFY2(readAgainMs < 4000, qPrintable(QStringLiteral("read again in %1 ms").arg(readAgainMs)));
        QCOMPARE(linesOf(*page, ids.at(7)), (QStringList{"1 failed attempt", "No internet connection"}));
        QCOMPARE(shownIds(*page).size(), kWrites);
        QCOMPARE(shownIds(*page).mid(0, refused.size()), refused);
        QCOMPARE(linesOf(*page, refused.at(5)), (QStringList{"1 failed attempt", "Refused 550"}));
        // The list scrolls within the page's height.
        QVERIFY(page->writeList()->height() <= page->scrollArea()->viewport()->height());
        savePageShots(page.get(), QStringLiteral("sync_page_long_queue"));

        const QString retried = refused.at(17);
        QVERIFY(press(*page, retried, QStringLiteral("retry")));
        QTRY_VERIFY(cardOf(*page, retried).isValid() && !page->writesModel()->writeAt(cardOf(*page, retried).row())->isFailed());
        QCOMPARE(page->writesModel()->failedCount(), int(refused.size()) - 1);

        const QString dropped = refused.at(23);
        QVERIFY(press(*page, dropped, QStringLiteral("discard")));
        ConfirmDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = openQuestion(page->window())));
        dialog->confirmButton()->click();
        QTRY_VERIFY(!cardOf(*page, dropped).isValid());
        QCOMPARE(shownIds(*page).size(), kWrites - 1);
        QCOMPARE(Outbox::failedCount().value(), int(refused.size()) - 2);
        QVERIFY(cardOf(*page, refused.at(22)).isValid());
        QVERIFY(cardOf(*page, refused.at(24)).isValid());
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
        const QString note = failedNote(*page);
        QVERIFY2(note.startsWith(QStringLiteral("The server refused these because the signed-in account was not an active member")),
                 qPrintable(note));
        QVERIFY(!note.contains(QStringLiteral("sold by another device")));
        QVERIFY(linesOf(*page, ids[0]).last().startsWith(QStringLiteral("Refused: ")));
        QVERIFY(linesOf(*page, waiting).last().startsWith(QStringLiteral("Waits until")));
        savePageShots(page.get(), QStringLiteral("sync_page_refused_for_membership"));

        QVERIFY(page->retryAllButton()->isVisibleTo(page.get()));
        QSignalSpy synced(page.get(), &SyncPage::syncFinished);
        page->retryAllButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(synced.count() >= 1, 10000);
        QTRY_VERIFY(shownIds(*page).isEmpty());
        QCOMPARE(m_bed.serverRows("expenses").size(), 4);
        QCOMPARE(Outbox::failedCount().value(), 0);
    }

    // A write the server refused for the sign-in it went under (signed out meanwhile, a token
    // expired) says that it waits for a member of the shop, and is not among the refused ones.
    void aWriteRefusedForItsSignInSaysItWaits()
    {
        const QString waiting = queueExpense(300);
        Outbox::markRetryable(waiting, SyncEngine::sessionWaitMessage(), false);
        auto page = PageDriving::shown(std::make_unique<SyncPage>());
        QVERIFY2(linesOf(*page, waiting).last().startsWith(QStringLiteral("Waits until a member of the shop is signed in here")),
                 qPrintable(linesOf(*page, waiting).join(QLatin1Char('|'))));
        QCOMPARE(Outbox::failedCount().value(), 0);
    }

    // The explanation under "Needs your attention" names the refused writes' own reasons, each
    // once, and no cause that none of them has; one failed write needs no "Retry all".
    void refusalsNameTheirOwnReasons_data()
    {
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("a deleted item") << QStringList{"ITEM_NOT_FOUND: no item with id 7", "ITEM_NOT_FOUND: no item with id 8"}
                                        << QStringList{"an item in them is no longer on the server"};
        QTest::newRow("stock already sold") << QStringList{"STOCK_NOT_ENOUGH: Stock not enough to take back 2 of item 7"}
                                            << QStringList{"the stock had already been sold by another device"};
        QTest::newRow("a code without words, and free text")
            << QStringList{"DEBT_EXCEEDED: the customer owes too much", "HAS_RETURNS: the sale has returns", "Server error"}
            << QStringList{"a payment is more than what is owed", "HAS_RETURNS", "other reasons, shown on each write"};
        QTest::newRow("free text only") << QStringList{"Server error"} << QStringList{"each for the reason shown on it"};
    }
    void refusalsNameTheirOwnReasons()
    {
        QFETCH(QStringList, errors);
        QFETCH(QStringList, said);
        for (const QString& error : errors)
            Outbox::markFailed(queueExpense(10), error);
        auto page = PageDriving::shown(std::make_unique<SyncPage>());
        const QString note = failedNote(*page);
        for (const QString& words : said)
            QVERIFY2(note.contains(words), qPrintable(note));
        if (!said.contains(QStringLiteral("the stock had already been sold by another device")))
            QVERIFY2(!note.contains(QStringLiteral("sold by another device")), qPrintable(note));
        QVERIFY(note.endsWith(QStringLiteral("Fix the cause, then retry - or discard to remove the change from this device.")));
        QCOMPARE(page->retryAllButton()->isVisibleTo(page.get()), errors.size() > 1);
    }

    // A write the database refused shows why in plain words, in the language in force, with the
    // server's own text beneath them; its attempts are counted in the singular or the plural.
    void refusedWriteInPlainWords_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("words");
        const QString policy = QStringLiteral("new row violates row-level security policy for table \"sales_receipts\"");
        QTest::newRow("policy, en") << "en" << policy << 1 << "1 failed attempt"
                                    << "The server does not let this account change the sales_receipts rows.";
        QTest::newRow("policy, my") << "my" << policy << 1 << QString::fromUtf8("1 ကြိမ် မအောင်မြင်ပါ")
                                    << QString::fromUtf8("ဤအကောင့်ဖြင့် sales_receipts အတန်းများကို ပြင်ခွင့် ဆာဗာက မပေးပါ။");
        QTest::newRow("unique, three attempts")
            << "en" << QStringLiteral("duplicate key value violates unique constraint \"items_shop_barcode_key\"") << 3
            << "3 failed attempts" << "Two rows share a value that must be unique, so the server refused them.";
        QTest::newRow("not null, my")
            << "my" << QStringLiteral("null value in column \"name\" of relation \"customers\" violates not-null constraint")
            << 2 << QString::fromUtf8("2 ကြိမ် မအောင်မြင်ပါ")
            << QString::fromUtf8("customers ၏ အတန်းတစ်ခုတွင် ဆာဗာက လိုအပ်သော တန်ဖိုး မပါသဖြင့် ဆာဗာက လက်မခံပါ။");
    }
    void refusedWriteInPlainWords()
    {
        QFETCH(QString, language);
        QFETCH(QString, server);
        QFETCH(int, attempts);
        QFETCH(QString, count);
        QFETCH(QString, words);
        const QString id = queueExpense(10);
        for (int i = 1; i < attempts; ++i)
            Outbox::markRetryable(id, server, true);
        Outbox::markFailed(id, server);
        PageDriving::setLanguage(language);
        auto page = PageDriving::shown(std::make_unique<SyncPage>());
        QCOMPARE(linesOf(*page, id), (QStringList{count, words, server}));
        QCOMPARE(cardOf(*page, id).data(Qt::ToolTipRole).toString(), words + QLatin1Char('\n') + server);
        const QStringList faults = paneLayoutFaults(page.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        if (QTest::currentDataTag() == QLatin1String("policy, my"))
            savePageShots(page.get(), QStringLiteral("sync_refused_in_plain_words"));
    }

    // A sync whose pull fails (the device's disk full while a large pull is written) keeps its
    // failure on the status card, also while a sync runs again, until one gets through; meanwhile
    // nothing says "Everything is synced" and the time shown stays that of the last sync that got
    // through.
    void failedPullStaysOnTheCard()
    {
        OfflineWritesBed::goOnline();
        auto page = PageDriving::shown(std::make_unique<SyncPage>());
        QSignalSpy synced(page.get(), &SyncPage::syncFinished);
        const auto syncNow = [&] {
            const qsizetype before = synced.count();
            page->syncButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(synced.count() > before, 30000);
        };
        syncNow();
        QVERIFY(!page->lastFailureLabel()->isVisible());
        QVERIFY(page->allSyncedLabel()->isVisible());
        const QString lastSynced = page->lastSyncedLabel()->text();
        const std::optional<QDateTime> firstSynced = SyncEngine::status().value().lastSyncedAt;
        QVERIFY(lastSynced.startsWith(QStringLiteral("Last synced: ")));

        QJsonArray items;
        for (int i = 0; i < 3000; ++i)
            items.append(QJsonObject{{"name_mm", QStringLiteral("item %1 with a name long enough to need room").arg(i)},
                                     {"sale_price", i}});
        m_bed.backend().insertRows(m_bed.shopId(), QStringLiteral("items"), items);
        // The disk is full, for the pull's connection as for the main one.
        const auto fillDisk = [](SqliteDb& db) {
            const qint64 pages = std::get<qint64>(db.scalar(QStringLiteral("PRAGMA page_count")));
            db.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
        };
        SqliteDb& db = LocalDb::instance()._database();
        fillDisk(db);
        LocalDb::instance()._onPullConnection(fillDisk);
        syncNow();
        const QString disk = FailureWords::diskFull().en;
        QVERIFY(page->lastFailureLabel()->isVisible());
        QVERIFY2(page->lastFailureLabel()->text().contains(disk), qPrintable(page->lastFailureLabel()->text()));
        QVERIFY(!page->allSyncedLabel()->isVisible());
        QCOMPARE(page->lastSyncedLabel()->text(), lastSynced);
        QCOMPARE(page->onlineLabel()->text(), QStringLiteral("Online"));
        savePageShots(page.get(), QStringLiteral("sync_page_pull_failed"));

        // Again with the disk still full: the failure stays told while the sync runs, and after.
        QList<bool> toldWhileRunning;
        QObject watch;
        SyncEngine::status().listen(&watch, [&](const SyncStatus& s) {
            if (s.phase != SyncPhase::idle)
                toldWhileRunning << (page->lastFailureLabel()->isVisible() && !page->allSyncedLabel()->isVisible());
        });
        syncNow();
        QVERIFY(!toldWhileRunning.isEmpty());
        QVERIFY(!toldWhileRunning.contains(false));
        QVERIFY(page->lastFailureLabel()->isVisible());

        // Room again: the next sync gets through, and the failure goes.
        const auto freeDisk = [](SqliteDb& db) { db.exec(QStringLiteral("PRAGMA max_page_count = 1073741823")); };
        freeDisk(db);
        LocalDb::instance()._onPullConnection(freeDisk);
        syncNow();
        QTRY_VERIFY(!page->lastFailureLabel()->isVisible());
        QVERIFY(page->allSyncedLabel()->isVisible());
        QVERIFY(*SyncEngine::status().value().lastSyncedAt > *firstSynced);
        QCOMPARE(LocalDb::instance()._database().scalar(QStringLiteral("SELECT count(*) FROM items")), SqlValue(qint64(3000)));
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
        QCOMPARE(shownIds(*page).size(), 1);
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
        QVERIFY(shownIds(*page).isEmpty());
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
        // The sync failed for want of the schema: nothing is "synced".
        QVERIFY(!page->allSyncedLabel()->isVisible());
        QVERIFY(page->lastFailureLabel()->isVisible());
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
