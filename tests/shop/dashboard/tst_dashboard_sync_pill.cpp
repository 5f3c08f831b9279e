// What the dashboard's sync pill says: offline before anything else, then a running load, then
// writes left on the device, a copy still to be reloaded or a last sync that did not get through;
// synced only when none of these holds.

#include "shop/dashboard/dashboard_sync_pill.h"
#include "support/test_support.h"

using State = DashboardSyncPill::State;
Q_DECLARE_METATYPE(DashboardSyncPill::State)

class TstDashboardSyncPill : public QObject {
    Q_OBJECT
private slots:
    void stateOf_data()
    {
        QTest::addColumn<bool>("loadFailed");
        QTest::addColumn<bool>("syncing");
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("unsent");
        QTest::addColumn<bool>("copyBehind");
        QTest::addColumn<bool>("syncFailed");
        QTest::addColumn<State>("state");
        QTest::newRow("all sent") << false << false << true << 0 << false << false << State::synced;
        QTest::newRow("a write left") << false << false << true << 1 << false << false << State::notSynced;
        QTest::newRow("copy reloaded after a restore") << false << false << true << 0 << true << false << State::notSynced;
        QTest::newRow("a load runs with writes left") << false << true << true << 3 << false << false << State::syncing;
        QTest::newRow("device offline during a load") << false << true << false << 0 << false << false << State::offline;
        QTest::newRow("device offline with writes left") << false << false << false << 2 << false << false << State::offline;
        QTest::newRow("server pass failed") << true << false << true << 0 << false << false << State::offline;
        QTest::newRow("last sync failed, server answering") << false << false << true << 0 << false << true << State::notSynced;
        QTest::newRow("last sync failed, device offline") << false << false << false << 0 << false << true << State::offline;
    }
    void stateOf()
    {
        QFETCH(bool, loadFailed);
        QFETCH(bool, syncing);
        QFETCH(bool, online);
        QFETCH(int, unsent);
        QFETCH(bool, copyBehind);
        QFETCH(bool, syncFailed);
        QFETCH(State, state);
        QCOMPARE(DashboardSyncPill::of(loadFailed, syncing, online, unsent, copyBehind, syncFailed), state);
    }
};

TOLVANE_TEST_MAIN(TstDashboardSyncPill)
#include "tst_dashboard_sync_pill.moc"
