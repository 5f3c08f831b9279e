#pragma once

#include "data/member_standing.h"
#include "data/outbox_op.h"
#include "data/sync_status.h"
#include "ground/observable.h"
#include "ground/row.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

class RealtimeClient;
struct SyncTable;

// The one synchroniser between the local copy and the backend: the cycle pushes the outbox in
// queue order, then pulls every mirrored table's changed rows in pages, stages them and applies
// them in one transaction. Static state for the whole run, all on the UI event loop.
//
// Triggers: start-up, coming online, a 300-second timer (only while the interfaces are up, the
// work-offline switch is off, and a write is pending, the server was marked unreachable or a
// restore's whole reload is still to come), throttled requests after online writes and on
// resume (one per 120 s, measured from the end of the previous requested cycle), realtime
// changes of the catalogue, stock, customers, suppliers and their credit rows, and the realtime
// channel joined again after a drop (both debounced by 400 ms). Cycles are single-flight: a call during
// a cycle marks one rerun. A cycle runs only for a signed-in member whose shop (named by
// onShopChanged) is the one the local copy holds, and sends or pulls only once the server has
// named that shop as the member's (setStandingReader). It sends and pulls only under the session
// it began with: once that session has ended (a sign-out, another member signed in meanwhile) it
// stops, and what it had not sent waits. A write the server refuses for its session (401, a token
// missing, invalid or expired) is never set aside: it waits for a member of its shop.
//
// While the work-offline switch is on nothing is sent or pulled: syncNow does nothing and the
// realtime channel stays closed until the switch is off again, when a cycle starts by itself.
// The one exception is syncEvenWorkingOffline, the member's own choice to send the unsent
// writes before signing out.
class SyncEngine {
public:
    static constexpr int kPageSize = 1000;
    static constexpr int kOverlapSeconds = 30;
    static inline const QString kChannelName = QStringLiteral("app-realtime-sync");

    // Durations of the timers (tests shorten them).
    struct Timing {
        int periodicMs = 300000;
        int throttleMs = 120000;
        int debounceMs = 400;
    };

    // Published state.
    static Observable<SyncStatus>& status();
    static Observable<int>& dataChanged();  // raised by one whenever a pull changed the local copy
    // True from just before a backup restore's first write (or from start-up, when an earlier
    // restore was cut short) until the whole pull after it has been applied.
    static Observable<bool>& reloadingAfterRestore();
    // The customers that pulls brought back since this shop's copy was opened here, by name:
    // deleted on this device, they owe again, because a credit sale or an added debt reached them
    // after the deletion and the server brought them back. Emptied with the local copy.
    static Observable<QStringList>& customersBroughtBack();

    // Opens the local database (its pulls read every table whole while a restore's mark is still
    // there), refreshes the outbox counts, loads the last sync time, attaches
    // the online listener, (re)starts the periodic timer and, when online, starts a cycle. A
    // failure of the local database propagates.
    static void start();
    // Runs one cycle now, or marks a rerun when one is running. Never fails. Does nothing while
    // the work-offline switch is on.
    static QCoro::Task<> syncNow();
    // syncNow that runs with the work-offline switch on too (the switch stays on).
    static QCoro::Task<> syncEvenWorkingOffline();
    // syncNow at most once per throttle period.
    static QCoro::Task<> requestSync();

    // Shop, role, session and foreground changes.
    static void onShopChanged(const std::optional<QString>& shopId);
    static void invalidateMirror();
    static void onSignedOut();
    // A backup restore writes to the backend: its rows may come back with change times older
    // than the last pull. beginRestore marks the local copy on disk before the first write
    // (a failure to mark fails, so nothing is written unmarked). While the mark is there every
    // pull reads each table whole, and the first such pull that began after the restore's
    // writes ended takes it away; the copy stays in use until that pull replaces it, so the
    // till is never empty. endRestore (the server took some of the restore, or may have) keeps
    // the mark and starts a sync; a restore cut short (the app killed) leaves the mark for the
    // next start. cancelRestore (the server took nothing: every write refused or never sent)
    // puts the mark back as the restore found it.
    // Beside the mark beginRestore writes a note that the pull does not take away: only a
    // restore that ran to its end (restoreCompleted) or one the server took nothing of
    // (cancelRestore) does. restoreCutOff tells whether it stands while no restore of this run
    // is writing: an earlier restore was cut off and the server may hold part of it.
    static void beginRestore();
    static void endRestore();
    static void cancelRestore();
    static void restoreCompleted();
    static bool restoreCutOff();
    // A member with a shop has signed in (also again in the same run, after a sign-out emptied
    // the local copy, and a member let back into the shop after a suspension): the realtime
    // channel of the member's shop opens again unless it is joined, and a cycle starts at once,
    // a full pull when the copy was emptied.
    static void onSignedIn();
    static void onResumed();
    // A member with a shop is signed in (onSignedIn since the last sign-out) but no shop was
    // named to the engine yet: the profile could not be read (offline, with the local copy
    // emptied by a sign-out), so no cycle can run until it is read from the server.
    static bool awaitsMemberShop();
    // Reads the member's shop from the server (the app's shop profile load, which names the shop
    // through onShopChanged). A cycle asked for while awaitsMemberShop runs it instead, so the
    // periodic retry and Sync now recover by themselves once the server answers; its failure is
    // published as a cycle's is, saying why no sync can run.
    static void setMemberShopReader(std::function<QCoro::Task<>()> reader);
    static QCoro::Task<> _readMemberShop();
    // Reads the signed-in member's standing from the server, never from what the device keeps;
    // none when no member is known to ask about. With one installed, a cycle asks it once before it sends anything: when the server names
    // another shop (or none) than the local copy's, the cycle sends and pulls nothing and tells
    // the shop-moved listener, so that the app turns the device to the member's shop; the
    // copy's writes stay queued for a member of its shop. It is asked again once the pull has
    // read its pages, before any is applied: another shop named then (moved while the pages were
    // read) applies nothing and is told the same way. A write refused for want of privilege
    // (403 / 42501) is asked about again: it waits for the member only when the member is not
    // an active member of the write's shop now (or the session it went under has ended since), and
    // is otherwise set aside as any refused write.
    // Without one, cycles run unchecked and every such refusal waits.
    static void setStandingReader(std::function<QCoro::Task<std::optional<MemberStanding>>()> reader);
    static void setShopMovedListener(std::function<void()> listener);
    // The shop of the local copy when a cycle has completed over it since it was last emptied
    // (a sign-out and leaving a shop empty it): that shop's rows are here as the session of the
    // member signed in since then pulled them. None otherwise, and without a local store.
    static std::optional<QString> shopSyncedHere();

    // Realtime. The channel's client is handed the session's token whenever it is renewed (and
    // at each cycle), so a join after a drop uses a token the server still takes.
    static void _openRealtime(const QString& shopId);
    static void _closeRealtime();
    static void _onRealtimeEvent();
    static QCoro::Task<> pullForRealtime();

    // The pieces of the cycle.
    static QCoro::Task<> _cycle(bool evenWorkingOffline);
    struct FetchResult {
        int count = 0;
        std::optional<QString> watermark;
    };
    static QCoro::Task<int> _push();
    // The member's standing read from the server just now (see setStandingReader); none when no
    // reader is installed or it knows no member.
    static QCoro::Task<std::optional<MemberStanding>> _freshStanding();
    // Who the requests go out for now: the signed-in member, or the token where no auth client
    // is set up; empty without a session.
    static QString _sessionHolder();
    static QCoro::Task<QJsonValue> _sendOp(OutboxOp op);
    static std::optional<QString> _serverIdOf(const QJsonValue& answer);
    // A sent category or sub-category deletion that the backend refused because items use the
    // row: the next pull reads the category tables whole, bringing the kept rows back.
    static void _afterCategoryDeletion(const OutboxOp& op, const QJsonValue& answer);
    static QCoro::Task<> _pull();
    static QCoro::Task<FetchResult> _fetchTable(const SyncTable& table, std::optional<QString> since, bool keyset);
    // The rows of one pulled page; StateError when the answer is not a JSON array of objects.
    static Rows _pageRows(const QString& table, const QJsonValue& answer);
    static QString _withOverlap(const QString& watermark);
    static bool _looksLikeBadFilter(const std::exception_ptr& error);
    static void _loadLastSyncedAt();

    // The text an op of an unknown kind and an op without a shop fail with.
    static const QString& unknownKindMessage();
    static const QString& noShopMessage();
    // The last error of a write the server refused for want of membership; it stays waiting.
    static const QString& membershipWaitMessage();
    // The last error of a write the server refused for the session it went under (signed out
    // meanwhile, a token refused or expired); it stays waiting, uncounted.
    static const QString& sessionWaitMessage();
    // The last error of a cycle that found the member's shop on the server is not the copy's.
    static const QString& shopMovedMessage();
    // The failure of a pull that read rows of another shop than the copy's (the member moved away
    // and back while it read): it applied nothing.
    static const QString& otherShopReadMessage();

    // Set-up and tests.
    static void setTiming(const Timing& timing);
    static const Timing& timing();
    // The realtime client of the backend client; without one the engine makes its own from
    // BackendClient::shared() when it first opens the channel. Not owned.
    static void setRealtimeClient(RealtimeClient* client);
    // The member's shop without loading a profile (tests); onShopChanged sets it in the app.
    static void _setMemberShop(const std::optional<QString>& shopId);
    // The clock of the throttle (tests move it); the default is the system clock.
    static void _setClock(std::function<QDateTime()> now);
    static bool isRunning();
    static int _cycleCount();  // cycles begun since the last _reset()
    static int _mirrorGeneration();
    // Stops the timers, closes the channel and forgets every flag (tests).
    static void _reset();
};
