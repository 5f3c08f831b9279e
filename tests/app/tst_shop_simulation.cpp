// A simulated shop: two shops on the stand-in and three tills, each its own process with the
// app's sign-in gate, wiring, local copy, outbox and sync engine (tests/support/sim_device). A
// seeded random walk makes sales (cash and credit), payments, counts, expenses (edited and deleted
// later), stock in, new items (barcodes used again), item deletions, category renames (names
// swapped among a few), drawer opens and closes, returns and reversals of sale lines; syncs, turns
// Work offline on and off, kills tills between two steps and, now and then, a few milliseconds
// into a write or a sync; signs members out and others in, at times while a sync runs; damages or
// removes a till's receipt counters file; on another device removes, suspends,
// re-admits and moves staff to the other shop; injects server faults (500s with a code and without,
// answers lost after the commit, dropped connections, on writes, pulls, the member's standing read,
// returns and reversals; answers that come after the till's deadline or late; a row refused by a
// row-level policy while its member stays); fills a till's disk for a few steps (its database and
// its small files); sends writes made offline inside a shift after the shift closed; takes backups
// and restores earlier ones; later moves, from a stream of their own: lets time pass on the
// stand-in's clock of row changes, swaps two categories' names, runs a write beside its till's own
// sync, hands a till working offline over to another member, has the server find a token expired,
// and moves a staff member signed in at a till to the other shop; the latest moves, from a stream
// of their own: the server refuses a queued write for its session, a till is killed between its pull's pages
// and their apply, a member signs out while the first pull is applied, a staff member at a till is
// suspended and let back in and must hear of the owner's next price change as the till stands
// open, and a till that lost its receipt counters file sells while the first pull is applied; the
// newest, from a stream of its own: a member of the other shop signs in at a till whose disk is
// full, the disk has room again, and the till syncs; and, from one more stream, a staff member at a
// till is moved to the other shop and back while its pull reads the tables; from another, the other
// shop's owner signs in at a till as its sync reads the member's standing for a queued write. The stand-in takes the published parameters or a migrated backend's,
// drawn for each seed. After each sync that ended well with nothing left to send, the till's copy
// must equal its shop's rows; after every sync it holds no row of the other shop; after the sync
// that follows a sign-in on a full disk the copy holds the new member's shop; a sale that reads
// a damaged receipt counters file keeps the file aside. Then every till comes online with a member of each shop it holds
// writes for, and the rules are checked: every write a till took is on the server once, in the
// shop it was taken in, or set aside with its reason, and in the name of the member who made it; a
// write refused at the till or set aside was so for a reason the walk's moves or faults can cause
// (listedRefusals); no queue waits; each copy equals the server's rows of its shop; receipt numbers
// are unique per shop; each item's stock is its last count plus the movements after it; each closed
// shift expects the cash its window holds; every backup restores, and export = restore = export;
// a copy emptied by a sign-out stays empty.
//
// TOLVANE_SIM_SEED=n runs one seed; TOLVANE_SIM_SEEDS=a-b a range (scripts/shop-simulation);
// TOLVANE_SIM_STEPS the steps of each; TOLVANE_SIM_DISKS=0 leaves out the full disks, as the walks
// were before tills' disks filled up; TOLVANE_SIM_FAULTS=0 the faults and cuts of their own stream
// and the later and latest moves; TOLVANE_SIM_LATEST=0 the latest moves and the newest;
// TOLVANE_SIM_SWITCH=0 the sign-in as a queued write's standing is read;
// TOLVANE_SIM_FORM=published or migrated sets the stand-in's form, else drawn for each seed. A
// failing seed prints its steps and what broke (every seed does with TOLVANE_SIM_VERBOSE set).

#include "support/test_support.h"

#include "dev_backend.h"
#include "dev_store.h"
#include "ground/failures.h"
#include "platform/backend/backend_client.h"
#include "shop/backup/backup_service.h"
#include "support/sim_device.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QDirIterator>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int kDevices = 3;
constexpr int kDefaultSteps = 45;
// A till's deadline for a write whose answer comes late, and how late it comes: the app's own
// deadline is a minute, too long for a walk.
constexpr int kShortDeadlineMs = 300;
constexpr int kLateAnswerMs = 600;
constexpr quint32 kFixedSeeds = 16;
// A till's disk fills up at a step with this chance (in percent), for 1 to kDiskFullSteps steps;
// these moves draw from their own stream, seeded with the seed mixed with kDiskStream.
constexpr int kDiskFullPercent = 4;
constexpr int kDiskFullSteps = 6;
constexpr quint32 kDiskStream = 0x5a17d15c;
// The stand-in's form for a seed, drawn from a stream of its own (seeded with the seed mixed with
// kFormStream): its published functions, or a migrated backend's, whose offline writes also take
// the shop and the member who made the write.
constexpr quint32 kFormStream = 0x0f0a3e11;
// At a step, with this chance (in percent), a fault is laid on the way of a till's next calls: a
// 500 with no code, an answer lost after the commit, a dropped connection, on the writes, the
// pulls, the member's standing read, returns and reversals. These draw from a stream of their own
// too (kFaultStream), so the walk's other moves are drawn as before.
constexpr int kFaultPercent = 15;
// At a step, with this chance (in percent), the step's write or sync is cut off by a kill of its
// till a few milliseconds in (at times behind a slow answer), from the same stream.
constexpr int kCutPercent = 6;
// At a step, with this chance (in percent), a till starts a sync and, while it runs, its member
// signs out and another signs in (a shared till), from the same stream.
constexpr int kSwitchInSyncPercent = 4;
// At a step, with this chance (in percent), a till's receipt counters' file is damaged or removed.
constexpr int kCountersPercent = 3;
constexpr quint32 kFaultStream = 0x3a7bf00d;
// Moves that came after the faults, from a stream of their own (kMoreStream), drawn with the
// faults: at a step, with these chances (in percent), time passes on the server's clock of row
// changes (kTimePassesMicros, longer than a till's pull reads back over its cursor); a till swaps
// two categories' names; the step's write runs beside a sync of its own till; a till working
// offline hands over to another member of its shop; the server finds a till's token expired on
// one of the next writes; a staff member signed in at a till is moved to the other shop on another
// device, and the till syncs as it does by itself now and then.
constexpr int kTimePassesPercent = 10;
constexpr qint64 kTimePassesMicros = qint64(5) * 60 * 1000000;
constexpr int kSwapPercent = 4;
constexpr int kAlongsidePercent = 15;
constexpr int kHandOverPercent = 3;
constexpr int kExpiredTokenPercent = 4;
constexpr int kMoveAtTillPercent = 4;
constexpr quint32 kMoreStream = 0x6d0e5eed;
// The latest moves, from a stream of their own (kLatestStream), drawn with the faults: at a step,
// with these chances (in percent), a till working offline queues an expense whose sending the
// server refuses for its session (a token expired, or no token); a till is killed while it reads its member's standing after
// its pull has read the pages, before they are applied, once the owner added two customers with
// time passing between them on the server's clock; a member signs in at a till and out again
// while the first pull is applied; a staff member signed in at a till is suspended and let back
// in, and the till must then hear of a price the owner changes on another device within
// kPriceHeardMs, as it stands open, without a sync asked for; a till that sold before loses its
// receipt counters file, and its shop's owner signs in there and sells while the first pull is
// applied; a suspended staff member's queued expense is refused while the shop's owner signs in;
// a staff member at a till is moved to the other shop while the till's pull reads the tables.
constexpr int kQueuedSessionPercent = 3;
constexpr int kKillBeforeApplyPercent = 3;
constexpr int kSignOutInApplyPercent = 3;
constexpr int kBackAfterSuspensionPercent = 3;
constexpr int kSellWhileLoadingPercent = 3;
constexpr int kRefusedAtSwitchPercent = 4;
constexpr int kMovedInPullPercent = 4;
constexpr int kPriceHeardMs = 5000;
constexpr quint32 kLatestStream = 0x1a7e5700;
// The newest move, from a stream of its own (kTurnStream), drawn with the latest: at a step, with
// this chance (in percent), a member of the other shop signs in at a till whose disk is full, so
// neither the sign-out before nor the sign-in can empty the copy of the shop it holds; the disk has
// room again and the till syncs, and its copy must then be the new member's shop's.
constexpr int kSignInOnFullDiskPercent = 3;
constexpr quint32 kTurnStream = 0x7c0b1e55;
// From a stream of its own too (kRetryStream), drawn after the newest: at a step, with this chance
// (in percent), a till working offline queues an expense, and the sync that sends it once the line
// is back meets a 500 with no code on it (once or twice): the server's failure, nothing ran, so the
// expense waits for a later sync and is never set aside for it.
constexpr int kQueuedServerFailurePercent = 4;
constexpr quint32 kRetryStream = 0x5e7f0500;
// From a stream of its own too (kAwayBackStream), drawn after that: at a step, with this chance
// (in percent), a staff member signed in at a till is moved to the other shop on another device as
// the till's pull reads the customers, and back once it reads the expenses, after the items: the
// standing read before the cycle and after the last page both name the copy's shop, while the
// items read in between (one of them just changed on the server) are the other shop's. None may go
// into the copy ("foreign rows"). Seed 30065 met this by chance; this meets it every time.
constexpr int kAwayAndBackPercent = 6;
constexpr quint32 kAwayBackStream = 0x0a3a7bac;
// From a stream of its own too (kCheckSwitchStream), drawn last: at a step, with this chance (in
// percent), a till working offline queues an expense; the line comes back, and as the sync reads
// the member's standing a second time (on the published form, for the expense before it goes out)
// the owner of the other shop signs in there. The standing answered for the member before; the
// expense must not go out in the new member's name ("wrong shop from the queue").
constexpr int kSwitchInCheckPercent = 6;
constexpr quint32 kCheckSwitchStream = 0x5c4ec4ed;
// Seeds beyond the fixed ones that found a fault, or reach the state where one was found, run with
// them without the faults and cuts of their own stream (which came after them), on the stand-in
// taking the writes' shop and maker as it did then; those found before tills' disks filled up run
// without full disks. Each checks that its walk still reaches the state it is kept for (reaches,
// over its steps' log). 38 reversed a cash sale line of a shift closed before, and the closed shift
// kept its old figures; 8604 restored an older backup whose expense inside a closed shift had been
// edited since, and the closed shift kept the edited figures; 7711 did the same with a sale line
// reversed since; 7647 restored a backup taken after a count, whose adjustment a late sale made
// before the count had changed since, and the item's stock no longer matched the count. 62 makes an
// online expense on a till whose copy names no shop (35 did, until the sign-in's timing changed),
// and 93 loses the answer of an expense the server took, which is queued: the states where 76 and 1192 found faults, which those seeds no
// longer reach. (Seed 16 of the fixed set lost the answer of a count on a full disk, which could not
// be queued either; no seed up to 100 reaches that now.)
// 5006, 5022 and 5023 came with the later moves and run with every stream: 5006 moves a staff member
// signed in at a till to the other shop; 5022 loses the answer of an expense taken as its member
// is moved (its sale from a damaged receipt counters file is cut off by a kill on a busy machine,
// so the counters are left to the fresh seeds); 5023 takes a backup after two
// categories swapped names, and kills a till after time passed on the server's clock. 22 came with
// the newest move and runs with every stream, the latest moves too: at its first step a member of
// the other shop signs in at a till whose disk is full, and the sync after the disk has room must
// turn the copy to their shop (an engine that takes the new shop before the copy turns leaves the
// old shop's copy on show there). 30065 came with the queued expense that meets a 500, and runs
// with every stream too: a staff member signed in at a till is moved to the other shop and, as the
// till's pull reads the tables, back again; the pages read in between held the other shop's
// categories, which went into the copy ("foreign rows") though the member's standing named the
// copy's shop before and after. 30636 runs with every stream too: a sale line reversed after a
// backup was taken is reversed again once that backup is restored, which brought the line back
// unreversed: two reversals of the line on the server, each a write of its own. 31376 runs with every
// stream too: a till working offline has a reversal of a line refused, and later reverses the same
// line online and is killed inside the call; the reversal it made is the killed write's, not the
// refused one's (the walk now learns a killed reversal's line from the till). 31845 and 32214 run
// with every stream too: a staff member's expense queued offline is refused for its session, and the
// member is moved to the other shop before the till sends it again; a standing read kept from just
// before the move let it go out in the published form, into the new shop. 33547 has a sale line
// reversed by one member, brought back unreversed by a restore, and reversed again by another:
// each reversal row stands for one of the two writes, under its own maker (the walk had asked it
// of both rows for each write). Only these three draw the sign-in as a queued write's standing is
// read, which came after the seeds kept before them.
struct FoundSeed {
    quint32 seed;
    bool disks;
    bool faults = true;       // faults and cuts drawn from their own stream
    int form = -1;            // the stand-in's form: -1 drawn for the seed, 0 published, 1 migrated
    const char* reaches = nullptr;  // a pattern its steps' log must hold
    const char* purpose = nullptr;
    bool latest = false;      // the latest moves and the newest (kLatestStream, kTurnStream, kRetryStream), which came after the seeds kept before 22
    bool switchInCheck = false;  // the sign-in as a queued write's standing is read (kCheckSwitchStream), which came after the seeds kept before 31845
};
const FoundSeed kFoundSeeds[] = {
    {38, false, false, 1, R"(close_shift sim c\d+ counted \d+ -> applied[\s\S]*\) reverse \S+ -> applied)",
     "a sale line reversed after a shift closed"},
    {62, true, false, 1, R"(shop none\) expense sim e\d+ -> )", "an online expense on a till whose copy names no shop"},
    {93, true, false, 1, R"(insert_expense_v2: its answer is lost after its commit[\s\S]*\) expense sim e\d+ -> queued)",
     "an expense whose answer is lost, queued"},
    {7647, false, false, 1, R"(count sim c\d+ -> (applied|queued)[\s\S]*restore of shop \w's backup of step \d+ -> restored)",
     "a backup restored after a count"},
    {7711, false, false, 1, R"(reverse \S+ -> applied[\s\S]*restore of shop \w's backup of step \d+ -> restored)",
     "a backup restored after a sale line was reversed"},
    {8604, false, false, 1, R"(edits expense \S+ \S+ -> \S+ \S+ -> applied[\s\S]*restore of shop \w's backup of step \d+ -> restored)",
     "a backup restored after an expense was edited"},
    {5006, true, true, -1, R"(signed in at d\d, moved from shop \w to shop \w)", "a staff member at a till moved to the other shop"},
    {5022, true, true, -1,
     R"(signed in at d(\d), moved from shop \w to shop \w\n[^\n]*drops its connection after \d+ ms\n[^\n]*d\1 \([^)]*\) expense sim m\d+ -> queued)",
     "an expense whose answer is lost while its member is moved, queued"},
    {5023, true, true, -1,
     R"(^(?=[\s\S]*swap \S+ <-> \S+ -> (applied|queued)[\s\S]*backup of shop)(?=[\s\S]*minutes pass on the server's clock of row changes[\s\S]*d\d killed))",
     "a backup taken after two categories swapped names; a till killed after time passed on the server"},
    {22, true, true, -1,
     R"(signs in at d(\d) over its copy of shop \w, on a full disk[\s\S]*d\1's copy holds shop \w \(\S+ on the home page\))",
     "a member of the other shop signed in on a full disk, the copy's turn checked after a sync with room", true},
    {30065, true, true, -1,
     R"(staff-(\w) moved from shop (\w) to shop \w\n[\s\S]*staff-\1, signed in at d\d, moved from shop \w to shop \2)",
     "a staff member signed in at a till moved to the other shop and back while the till's pull read the tables", true},
    {30636, true, true, -1,
     R"(backup of shop (\w)\n[\s\S]*reverse (\S+) -> applied[\s\S]*restore of shop \1's backup of step \d+ -> restored[\s\S]*reverse \2 -> applied)",
     "a sale line reversed again after a restore of a backup taken before its reversal", true},
    {31376, true, true, -1, R"(reverse (\S+) -> refused No internet connection[\s\S]*reverse \1 -> killed \d+ ms in)",
     "a sale line whose reversal was refused offline, reversed again by a till killed inside the call", true},
    {31845, true, true, -1,
     R"(is refused for its session \(JWT expired\), and d(\d)'s line comes back\n(?:[^\n]*\n){0,8}[^\n]*staff-\w moved from shop \w to shop \w\n)",
     "a queued expense refused for its session, its member moved before it is sent again", true, true},
    {32214, true, true, -1,
     R"(is refused for its session \(JWT expired\), and d(\d)'s line comes back\n(?:[^\n]*\n){0,9}[^\n]*staff-\w, signed in at d\1, moved from shop \w to shop \w\n)",
     "a queued expense refused for its session, its member moved before it is sent again", true, true},
    {33547, true, true, -1,
     R"(\((\w+-\w), shop \w\) reverse (\S+) -> applied[\s\S]*restore of shop \w's backup of step \d+ -> restored[\s\S]*\((?!\1)\w+-\w, shop \w\) reverse \2 -> applied)",
     "a sale line reversed again by another member after a restore of a backup taken before its reversal", true, true},
};

// Fixed seeds that check they still reach a state a move is there to make: a move whose timing
// depends on how the app works inside can stop reaching its state while every seed still holds.
// (The sign-out meant to land inside the first pull's apply fell inside the staging of its pages
// once the staging moved to the apply's connection, and no seed met an apply cut by a sign-out.)
struct FixedSeedReach {
    quint32 seed;
    const char* reaches;
    const char* purpose;
};
const FixedSeedReach kFixedSeedReaches[] = {
    {13, R"(signs in and out again while the first pull is applied)", "a sign-out while the first pull is applied"},
    {15, R"(moved from shop \w to shop \w and back while its pull reads the tables)",
     "a staff member at a till moved to the other shop and back while its pull reads the tables"},
};

// Whether walks fill tills' disks: yes unless TOLVANE_SIM_DISKS is 0.
bool disksFromEnvironment() { return qEnvironmentVariable("TOLVANE_SIM_DISKS", QStringLiteral("1")) != u"0"; }
// Whether walks draw faults and cuts from their own stream: yes unless TOLVANE_SIM_FAULTS is 0.
bool faultsFromEnvironment() { return qEnvironmentVariable("TOLVANE_SIM_FAULTS", QStringLiteral("1")) != u"0"; }
// Whether walks draw the sign-in as a queued write's standing is read: yes unless TOLVANE_SIM_SWITCH is 0.
bool switchInCheckFromEnvironment() { return qgetenv("TOLVANE_SIM_SWITCH") != "0"; }

// Whether walks draw the latest moves: yes unless TOLVANE_SIM_LATEST is 0.
bool latestFromEnvironment() { return qEnvironmentVariable("TOLVANE_SIM_LATEST", QStringLiteral("1")) != u"0"; }
// The stand-in's form TOLVANE_SIM_FORM names (published or migrated), else -1: drawn for each seed.
int formFromEnvironment()
{
    const QString form = qEnvironmentVariable("TOLVANE_SIM_FORM");
    return form == u"published" ? 0 : form == u"migrated" ? 1 : -1;
}

const QStringList& categoryNames()
{
    static const QStringList names{QStringLiteral("Drinks"), QStringLiteral("Juice"), QStringLiteral("Snacks"),
                                   QStringLiteral("Cold drinks"), QStringLiteral("Tea")};
    return names;
}

QString barcodeOf(int n) { return QStringLiteral("885100000%1").arg(n); }

// A refusal the walk's own moves and faults can cause, and so the only reasons a write may end
// refused at the till or set aside in a queue: words its reason holds, the writes that can meet
// it (the walk's moves and the queue's kinds), and the fault it needs injected in the seed first
// (none: a move of the walk causes it). Any other reason is a broken rule.
struct ListedRefusal {
    QString words;
    QStringList writes;
    QString fault;  // the fault it needs, or several separated by '|' (any of them)
    bool tillOnly;  // told at the till only: a queued write never ends set aside for it
    QString cause;
};

const QList<ListedRefusal>& listedRefusals()
{
    const QString any;
    static const QList<ListedRefusal> list{
        {QStringLiteral("row-level security policy"), {QStringLiteral("expense")}, QStringLiteral("policy"), false,
         QStringLiteral("the row the server's policy refuses")},
        {QStringLiteral("internal error"), {}, QStringLiteral("coded 500"), false, QStringLiteral("a 500 whose code names a refusal")},
        {QStringLiteral("SHIFT_ALREADY_OPEN"), {QStringLiteral("open_shift")}, any, false, QStringLiteral("a drawer another till opened first")},
        {QStringLiteral("SHIFT_NOT_OPEN"), {QStringLiteral("close_shift")}, any, false, QStringLiteral("a drawer another till closed first")},
        {QStringLiteral("ITEM_NOT_FOUND"), {}, any, false, QStringLiteral("an item another till deleted")},
        {QStringLiteral("unique constraint \"items_shop_id_barcode_key\""), {QStringLiteral("new_item")}, any, false,
         QStringLiteral("a barcode another item holds")},
        {QStringLiteral("not synced yet"), {QStringLiteral("edit_expense")}, any, true, QStringLiteral("an expense still queued")},
        {QStringLiteral("No internet connection"), {QStringLiteral("edit_expense"), QStringLiteral("return"), QStringLiteral("reverse")},
         any, true, QStringLiteral("a till working offline")},
        {QStringLiteral("not an active member of"), {}, QStringLiteral("member"), true,
         QStringLiteral("a member removed, suspended or moved on another device")},
        // The till refuses a write for the shop its copy holds when the server names another as
        // the member's: a member of the other shop signed in while the till's disk was full, so
        // the copy could not turn to their shop (the published functions would take the write there).
        {QStringLiteral("not an active member of the shop this write is for"), {}, QStringLiteral("disk"), true,
         QStringLiteral("a member of the other shop signed in while the till's disk was full, its copy left on the old shop")},
        {QStringLiteral("has not yet loaded the signed-in account's shop"), {}, any, true,
         QStringLiteral("a member whose shop the till has not loaded yet")},
        {QStringLiteral("disk is full"), {}, QStringLiteral("disk"), true, QStringLiteral("a full disk")},
        {QStringLiteral("MOVEMENT_NOT_FOUND"), {QStringLiteral("return"), QStringLiteral("reverse")}, any, true,
         QStringLiteral("a sale line the copy holds under the till's own key until the next pull, or one a restore took away")},
        {QStringLiteral("ALREADY_REVERSED"), {QStringLiteral("return"), QStringLiteral("reverse")}, any, true,
         QStringLiteral("a sale line another till reversed first")},
        {QStringLiteral("QTY_EXCEEDS_REMAINING"), {QStringLiteral("return")}, any, true, QStringLiteral("a sale line another till returned first")},
        {QStringLiteral("HAS_RETURNS"), {QStringLiteral("reverse")}, any, true,
         QStringLiteral("a sale line returned in part before, on this till or another (the movement page tells it as returned)")},
        {QStringLiteral("CATEGORY_NAME_TAKEN"), {QStringLiteral("rename")}, any, false,
         QStringLiteral("a name another till gave a category first")},
        {QStringLiteral("This record no longer exists"), {QStringLiteral("edit_expense")}, QStringLiteral("restore|member"), true,
         QStringLiteral("an expense a restore of an older backup took away, or one the server shows no more to a member "
                        "suspended, removed or moved on another device since the till last read their standing")},
        // The online-only moves (an expense's edit, a return, a reversal) tell a failed call as it
        // is; a lost answer among them is caught by the write checks (refused but stored).
        {QStringLiteral("Connection closed"), {QStringLiteral("edit_expense"), QStringLiteral("return"), QStringLiteral("reverse")},
         QStringLiteral("drop|lost"), true, QStringLiteral("a dropped connection on an online-only move")},
        {QStringLiteral("HTTP 500"), {QStringLiteral("edit_expense"), QStringLiteral("return"), QStringLiteral("reverse")},
         QStringLiteral("500"), true, QStringLiteral("a server failing an online-only move")},
        {QStringLiteral("receipt counters file"), {QStringLiteral("sale")}, QStringLiteral("counters"), true,
         QStringLiteral("a receipt counters file damaged, kept aside and the number refused once")},
        {QStringLiteral("DEBT_EXCEEDED"), {QStringLiteral("pay")}, any, false, QStringLiteral("a debt another till collected first")},
        {QStringLiteral("JWT expired"), {}, QStringLiteral("token"), true, QStringLiteral("a token the server found expired")},
    };
    return list;
}

// The walk's move for a queued write's kind.
QString moveOfKind(const QString& kind)
{
    static const QMap<QString, QString> moves{{QStringLiteral("checkout"), QStringLiteral("sale")},
                                              {QStringLiteral("stock_in"), QStringLiteral("stockin")},
                                              {QStringLiteral("expense"), QStringLiteral("expense")},
                                              {QStringLiteral("create_item"), QStringLiteral("new_item")},
                                              {QStringLiteral("update_item"), QStringLiteral("delete_item")},
                                              {QStringLiteral("customer_credit_txn"), QStringLiteral("pay")},
                                              {QStringLiteral("rename_category"), QStringLiteral("rename")},
                                              {QStringLiteral("open_shift"), QStringLiteral("open_shift")},
                                              {QStringLiteral("close_shift"), QStringLiteral("close_shift")},
                                              {QStringLiteral("apply_stock_take"), QStringLiteral("count")}};
    return moves.value(kind, kind);
}

QString keyText(const QJsonValue& v)
{
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return v.toString();
}

// A backup's tables with the change times left out, each table's rows in one order.
QMap<QString, QStringList> backupContent(const QByteArray& text)
{
    QMap<QString, QStringList> out;
    const QJsonObject doc = QJsonDocument::fromJson(text).object();
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (!it.value().isArray())
            continue;
        QStringList rows;
        for (const QJsonValue& v : it.value().toArray()) {
            QJsonObject row = v.toObject();
            row.remove(QStringLiteral("updated_at"));
            rows << QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
        }
        rows.sort();
        out.insert(it.key(), rows);
    }
    return out;
}

// One write a till took, and where it must end.
struct TakenWrite {
    int step = 0;
    QString kind;
    QString table;
    QString field;
    QString marker;
    int device = 0;
    QString user;
    QString shop;
    QString status;  // applied, queued, refused or unsettled (kept nowhere on a full disk, possibly saved)
    bool deleted = false;  // an expense deleted since (the row stays, marked deleted)
    QStringList titles;    // an edited expense's other titles: earlier ones (a restore of an older backup brings one back), and one an edit whose answer was lost may have made
};

struct Backup {
    int step = 0;
    QString shop;
    QByteArray text;
};

// A backup restored: at which step, and the step the backup was taken at.
struct Restored {
    int step = 0;
    int backupStep = 0;
    QString shop;
};

class ShopSimulation {
public:
    ShopSimulation(DevBackend& backend, quint32 seed, int steps, bool disks, bool faults, bool latest, QString program,
                   QString dir)
        : m_backend(backend), m_rng(seed), m_diskRng(seed ^ kDiskStream), m_faultRng(seed ^ kFaultStream),
          m_moreRng(seed ^ kMoreStream), m_latestRng(seed ^ kLatestStream), m_turnRng(seed ^ kTurnStream),
          m_retryRng(seed ^ kRetryStream), m_awayBackRng(seed ^ kAwayBackStream), m_checkSwitchRng(seed ^ kCheckSwitchStream), m_seed(seed), m_steps(steps), m_disks(disks),
          m_faultsOn(faults), m_latestOn(latest),
          m_program(std::move(program)), m_dir(std::move(dir))
    {
    }

    // The stand-in takes a queued write's maker only in its migrated form; the published functions
    // record whoever sends it.
    void setMigratedForm(bool migrated) { m_migrated = migrated; }
    // Whether the walk draws the sign-in as a queued write's standing is read (kCheckSwitchStream).
    void setSwitchInCheck(bool on) { m_switchInCheckOn = on; }

    // The rules that broke, each as "kind: text"; empty when all held.
    QStringList run()
    {
        BackupService::setBeforeRestore([] {});
        BackupService::setAfterRestore([] {});
        BackupService::setNothingRestored([] {});
        m_backend.clearFaults();
        m_clock.start();
        if (!setUp())
            return m_violations;
        for (int step = 1; step <= m_steps && !harnessFailed(); ++step) {
            m_step = step;
            if (m_disks)
                diskMove();
            if (m_faultsOn) {
                faultMove();
                moreMove();
                if (m_latestOn)
                    latestMove();
            }
            move(step);
        }
        finish();
        return m_violations;
    }

    const QStringList& steps() const { return m_log; }

private:
    // The walk goes on after a broken rule, to its end; a till that stopped answering ends it.
    bool harnessFailed() const { return !m_violations.filter(QStringLiteral("harness:")).isEmpty(); }

    // ---- set-up ----

    QString newUser(const QString& name)
    {
        return m_backend.createUser(QStringLiteral("sim%1-%2@example.com").arg(m_seed).arg(name),
                                    QStringLiteral("secret-pass-1"));
    }

    void seedShop(const QString& shop)
    {
        QJsonArray categories;
        for (int i = 0; i < 3; ++i)
            categories.append(QJsonObject{{"name", categoryNames()[i]}});
        m_backend.insertRows(shop, QStringLiteral("categories"), categories);
        QJsonArray items;
        for (int i = 1; i <= 4; ++i)
            items.append(QJsonObject{{"name_mm", QStringLiteral("Item %1").arg(i)},
                                     {"barcode", barcodeOf(i + (shop == m_shopY ? 4 : 0))},
                                     {"category", categoryNames()[i % 3]},
                                     {"purchase_price", 40},
                                     {"sale_price", 100}});
        m_backend.insertRows(shop, QStringLiteral("items"), items);
        m_backend.insertRows(shop, QStringLiteral("customers"),
                             QJsonArray{QJsonObject{{"name", "Daw Mya"}, {"debt", 0}}, QJsonObject{{"name", "U Ba"}, {"debt", 0}}});
    }

    bool setUp()
    {
        m_ownerX = newUser(QStringLiteral("owner-x"));
        m_ownerY = newUser(QStringLiteral("owner-y"));
        m_staff = {newUser(QStringLiteral("staff-a")), newUser(QStringLiteral("staff-b"))};
        m_shopX = m_backend.createShop(QStringLiteral("Shop X"), m_ownerX);
        m_shopY = m_backend.createShop(QStringLiteral("Shop Y"), m_ownerY);
        m_names = {{m_ownerX, QStringLiteral("owner-x")}, {m_ownerY, QStringLiteral("owner-y")},
                   {m_staff[0], QStringLiteral("staff-a")}, {m_staff[1], QStringLiteral("staff-b")},
                   {m_shopX, QStringLiteral("X")}, {m_shopY, QStringLiteral("Y")}};
        for (const QString& staff : m_staff)
            m_backend.addMember(m_shopX, staff);
        seedShop(m_shopX);
        seedShop(m_shopY);
        for (const QString& owner : {m_ownerX, m_ownerY}) {
            m_admins[owner] = std::make_unique<BackendClient>(m_backend.url(), m_backend.key());
            m_admins[owner]->setAccessToken(m_backend.accessTokenFor(owner, QStringLiteral("aal1"), 86400));
        }
        const QStringList firstUsers{m_staff[0], m_ownerX, m_ownerY};
        for (int d = 0; d < kDevices; ++d) {
            m_devices.push_back(std::make_unique<SimDevice>(m_program, QStringLiteral("%1/device%2").arg(m_dir).arg(d),
                                                            m_backend.url(), m_backend.key()));
            m_users << QString();
            m_offline << false;
            m_diskFullUntil << 0;
            m_countersDamaged << -1;
            if (!m_devices.back()->start()) {
                m_violations << QStringLiteral("harness: device %1 did not start: %2").arg(d).arg(m_devices.back()->error());
                return false;
            }
            signIn(d, firstUsers[d]);
            call(d, QJsonObject{{"op", "sync"}});
        }
        return true;
    }

    // ---- the till ----

    QJsonObject call(int d, const QJsonObject& command)
    {
        const QJsonObject answer = m_devices[d]->call(command);
        if (answer.contains(QStringLiteral("error")))
            m_violations << QStringLiteral("harness: device %1: %2").arg(d).arg(answer.value(QStringLiteral("error")).toString());
        return answer;
    }

    void signIn(int d, const QString& user)
    {
        if (!m_users[d].isEmpty())
            call(d, QJsonObject{{"op", "signout"}});
        m_users[d] = user;
        const QJsonObject answer = call(d, QJsonObject{{"op", "signin"}, {"session", m_backend.sessionFor(user)}});
        log(QStringLiteral("d%1 signs in %2 -> %3").arg(d).arg(m_names.value(user), answer.value(QStringLiteral("page")).toString()));
    }

    void log(const QString& line)
    {
        m_log << QStringLiteral("step %1 (%2 s): %3").arg(m_step).arg(double(m_clock.elapsed()) / 1000, 0, 'f', 1).arg(line);
    }

    QString deviceShop(int d) { return call(d, QJsonObject{{"op", "shop"}}).value(QStringLiteral("shop")).toString(); }

    void write(int d, const QString& op, const QString& table, const QString& field, QJsonObject command)
    {
        if (m_users[d].isEmpty())
            return;
        const QString marker = QStringLiteral("sim %1%2").arg(op.left(1)).arg(m_step);
        if (!command.contains(QStringLiteral("marker")))
            command.insert(QStringLiteral("marker"), marker);
        command.insert(QStringLiteral("op"), op);
        command.insert(QStringLiteral("pick"), int(m_rng.bounded(1000)));
        if (std::exchange(m_alongside, false))
            command.insert(QStringLiteral("alongside"), true);
        QString shop = deviceShop(d);
        QJsonObject answer;
        if (m_cutAfterMs >= 0) {
            const int after = std::exchange(m_cutAfterMs, -1);
            const std::optional<QJsonObject> got = m_devices[d]->callCutOff(command, after);
            if (!got) {
                // Killed inside the write: it may be queued, sent, or nowhere; on the server at
                // most once. A sale's number is drawn on the till, so only its number's
                // uniqueness is checked. A return or reversal is known by the line it took back,
                // which the till noted before its call.
                QString marker = command.value(QStringLiteral("marker")).toString();
                if (op == u"reverse") {
                    QFile picked(m_devices[d]->dir() + QStringLiteral("/picked_line.txt"));
                    if (picked.open(QIODevice::ReadOnly))
                        marker = QString::fromUtf8(picked.readAll()).trimmed();
                    QFile::remove(picked.fileName());
                }
                log(QStringLiteral("d%1 (%2, shop %3) %4 %5 -> killed %6 ms in")
                        .arg(d)
                        .arg(m_names.value(m_users[d]), m_names.value(shop, QStringLiteral("none")), op, marker)
                        .arg(after));
                if (op == u"sale")
                    m_countersDamaged[d] = -1;  // read or not before the kill: not known
                if (!table.isEmpty() && op != u"sale")
                    m_writes << TakenWrite{m_step, op, op == u"count" ? QStringLiteral("stock_takes") : table, field, marker, d,
                                           m_users[d], shop, QStringLiteral("cut off"), false, {}};
                restartDevice(d);
                return;
            }
            answer = *got;
        } else {
            answer = call(d, command);
        }
        // A write that reads the server first names the shop its copy held when it wrote.
        if (answer.contains(QStringLiteral("shop")))
            shop = answer.value(QStringLiteral("shop")).toString();
        const QString status = answer.value(QStringLiteral("status")).toString();
        QString what = answer.value(QStringLiteral("marker")).toString(command.value(QStringLiteral("marker")).toString());
        log(QStringLiteral("d%1 (%2, shop %3%4) %5 %6 -> %7 %8")
                .arg(d)
                .arg(m_names.value(m_users[d]), m_names.value(shop, QStringLiteral("none")),
                     m_offline[d] ? QStringLiteral(", offline") : QString(), op,
                     answer.value(QStringLiteral("what")).toString(what), status,
                     answer.value(QStringLiteral("reason")).toString()));
        if (op == u"sale" && status != u"skipped" && m_countersDamaged[d] >= 0) {
            // The sale read the damaged counters file: it is kept aside where it can be looked at,
            // never read as no counters and written over.
            if (countersKeptAside(d) <= m_countersDamaged[d])
                m_violations << QStringLiteral("counters lost: d%1's receipt counters file, damaged before step %2, was not kept "
                                               "aside by its sale")
                                    .arg(d)
                                    .arg(m_step);
            m_countersDamaged[d] = -1;
        }
        if (status == u"refused")
            // A swap of two categories' names is three renames.
            checkRefusal(op == u"swap" ? QStringLiteral("rename") : op, answer.value(QStringLiteral("reason")).toString(),
                         QStringLiteral("%1 '%2' taken by %3 on d%4 at step %5 was refused at the till")
                             .arg(op, what, m_names.value(m_users[d]))
                             .arg(d)
                             .arg(m_step));
        if (table.isEmpty() || status == u"skipped" || status.isEmpty())
            return;
        const QString where = op == u"count" ? QStringLiteral("stock_takes") : table;
        m_writes << TakenWrite{m_step, op, where, field, what, d, m_users[d], shop, status, false, {}};
    }

    // ---- the moves ----

    void move(int step)
    {
        m_step = step;
        const int d = int(m_rng.bounded(kDevices));
        const int roll = int(m_rng.bounded(100));
        if (roll < 13)
            write(d, QStringLiteral("sale"), QStringLiteral("sales_receipts"), QStringLiteral("receipt_no"),
                  QJsonObject{{"credit", m_rng.bounded(3) == 0}});
        else if (roll < 19)
            write(d, QStringLiteral("expense"), QStringLiteral("expenses"), QStringLiteral("title"), {});
        else if (roll < 23)
            editExpense(d);
        else if (roll < 27)
            write(d, QStringLiteral("stockin"), QStringLiteral("stock_movements"), QStringLiteral("note"), {});
        else if (roll < 31)
            write(d, m_rng.bounded(2) ? QStringLiteral("pay") : QStringLiteral("count"),
                  QStringLiteral("credit_payments"), QStringLiteral("note"), {});
        else if (roll < 39) {
            const bool open = m_rng.bounded(2) == 0;
            write(d, open ? QStringLiteral("open_shift") : QStringLiteral("close_shift"), QStringLiteral("shift_sessions"),
                  open ? QStringLiteral("open_note") : QStringLiteral("close_note"), {});
        } else if (roll < 43) {
            if (m_rng.bounded(2))
                write(d, QStringLiteral("return"), QStringLiteral("sales_returns"), QStringLiteral("note"), {});
            else
                write(d, QStringLiteral("reverse"), QStringLiteral("stock_movements"), QStringLiteral("reversed_of"), {});
        } else if (roll < 46)
            write(d, QStringLiteral("rename"), {}, {}, QJsonObject{{"names", QJsonArray::fromStringList(categoryNames())}});
        else if (roll < 49)
            write(d, QStringLiteral("delete_item"), {}, {}, {});
        else if (roll < 53)
            write(d, QStringLiteral("new_item"), QStringLiteral("items"), QStringLiteral("name_mm"),
                  QJsonObject{{"barcode", barcodeOf(1 + int(m_rng.bounded(8)))}, {"reuse", m_rng.bounded(2) == 0}});
        else if (roll < 61)
            syncDevice(d);
        else if (roll < 67)
            toggleOffline(d);
        else if (roll < 71)
            takeBackup();
        else if (roll < 75)
            restoreBackup();
        else if (roll < 81)
            changeMember();
        else if (roll < 85)
            switchMember(d);
        else if (roll < 89)
            killDevice(d);
        else if (roll < 92)
            lateWrite(d);
        else
            injectFault(d);
    }

    // A till's disk fills up for a few steps, then has room again. These moves draw from a stream
    // of their own, so the other moves of a seed stay what they were without them.
    void diskMove()
    {
        for (int d = 0; d < kDevices; ++d) {
            if (m_diskFullUntil[d] > 0 && m_diskFullUntil[d] <= m_step)
                setDisk(d, false);
        }
        if (int(m_diskRng.bounded(100)) >= kDiskFullPercent)
            return;
        const int d = int(m_diskRng.bounded(kDevices));
        const int steps = 1 + int(m_diskRng.bounded(kDiskFullSteps));
        if (m_diskFullUntil[d] == 0)
            setDisk(d, true, m_step + steps);
    }

    // A fault on the way of the calls to come, drawn from its own stream: the next call (or one of
    // the next few) of a write function, a pulled table, the member's standing read, a return or a
    // reversal answers 500 with no code (a server's failure, to be retried), loses its answer after
    // its commit, or drops its connection.
    void faultMove()
    {
        m_cutAfterMs = -1;
        if (int(m_faultRng.bounded(100)) < kCutPercent) {
            m_cutAfterMs = 5 + int(m_faultRng.bounded(300));
            if (m_faultRng.bounded(2)) {
                DevBackend::Fault slow;
                slow.delayMs = 100 + int(m_faultRng.bounded(400));
                m_backend.injectFault(QStringLiteral("/rest/v1/"), slow);
                log(QStringLiteral("the next call to the server answers %1 ms late").arg(slow.delayMs));
            }
        }
        if (int(m_faultRng.bounded(100)) < kSwitchInSyncPercent)
            switchInSync(int(m_faultRng.bounded(kDevices)));
        if (int(m_faultRng.bounded(100)) < kCountersPercent) {
            const int d = int(m_faultRng.bounded(kDevices));
            const bool remove = m_faultRng.bounded(2) == 0;
            call(d, QJsonObject{{"op", "counters"}, {"how", remove ? "remove" : "damage"}});
            m_countersDamaged[d] = remove ? -1 : countersKeptAside(d);
            m_faults << QStringLiteral("counters");
            log(QStringLiteral("d%1's receipt counters file is %2").arg(d).arg(remove ? QStringLiteral("removed") : QStringLiteral("damaged")));
        }
        if (int(m_faultRng.bounded(100)) >= kFaultPercent)
            return;
        static const QStringList paths{
            QStringLiteral("/rest/v1/rpc/checkout_v1"), QStringLiteral("/rest/v1/rpc/insert_expense_v2"),
            QStringLiteral("/rest/v1/rpc/stock_in_v2"), QStringLiteral("/rest/v1/rpc/record_customer_credit_txn_v2"),
            QStringLiteral("/rest/v1/rpc/update_item_v1"), QStringLiteral("/rest/v1/rpc/create_item_v2"),
            QStringLiteral("/rest/v1/rpc/rename_category_v1"), QStringLiteral("/rest/v1/rpc/apply_stock_take_v1"),
            QStringLiteral("/rest/v1/rpc/open_shift_v1"), QStringLiteral("/rest/v1/rpc/close_shift_v1"),
            QStringLiteral("/rest/v1/rpc/process_return_v1"), QStringLiteral("/rest/v1/rpc/reverse_movement_v1"),
            QStringLiteral("/rest/v1/rpc/get_my_access"), QStringLiteral("/rest/v1/items"), QStringLiteral("/rest/v1/categories"),
            QStringLiteral("/rest/v1/customers"), QStringLiteral("/rest/v1/expenses"), QStringLiteral("/rest/v1/sales_receipts"),
            QStringLiteral("/rest/v1/stock_movements"), QStringLiteral("/rest/v1/shift_sessions")};
        const QString path = paths[int(m_faultRng.bounded(paths.size()))];
        DevBackend::Fault f;
        f.skip = int(m_faultRng.bounded(3));
        const int kind = int(m_faultRng.bounded(3));
        QString what;
        if (kind == 0) {
            f.count = 1 + int(m_faultRng.bounded(2));
            f.status = 500;
            what = QStringLiteral("answer%1 500 with no code").arg(f.count > 1 ? QStringLiteral(" twice") : QString());
            m_faults << QStringLiteral("500");
        } else if (kind == 1) {
            f.dropConnection = true;
            f.applyBeforeDrop = true;
            what = QStringLiteral("loses its answer after the commit");
            m_faults << QStringLiteral("lost");
        } else {
            f.dropConnection = true;
            what = QStringLiteral("drops its connection");
            m_faults << QStringLiteral("drop");
        }
        m_backend.injectFault(path, f);
        log(QStringLiteral("the call of %1 after the next %2 %3").arg(path).arg(f.skip).arg(what));
    }

    // The moves of the stream that came after the faults (kMoreStream).
    void moreMove()
    {
        m_alongside = false;
        if (int(m_moreRng.bounded(100)) < kTimePassesPercent) {
            m_backend.store().moveStampsOn(kTimePassesMicros);
            log(QStringLiteral("%1 minutes pass on the server's clock of row changes").arg(kTimePassesMicros / 60000000));
        }
        if (int(m_moreRng.bounded(100)) < kSwapPercent) {
            const int d = int(m_moreRng.bounded(kDevices));
            write(d, QStringLiteral("swap"), {}, {}, QJsonObject{{"names", QJsonArray::fromStringList(categoryNames())}});
        }
        if (int(m_moreRng.bounded(100)) < kHandOverPercent)
            handOverOffline(int(m_moreRng.bounded(kDevices)));
        if (int(m_moreRng.bounded(100)) < kExpiredTokenPercent) {
            static const QStringList writes{QStringLiteral("checkout_v1"), QStringLiteral("insert_expense_v2"),
                                            QStringLiteral("stock_in_v2"), QStringLiteral("record_customer_credit_txn_v2"),
                                            QStringLiteral("update_item_v1"), QStringLiteral("create_item_v2"),
                                            QStringLiteral("rename_category_v1"), QStringLiteral("apply_stock_take_v1"),
                                            QStringLiteral("open_shift_v1"), QStringLiteral("close_shift_v1")};
            const QString rpc = QStringLiteral("/rest/v1/rpc/") + writes[int(m_moreRng.bounded(writes.size()))];
            DevBackend::Fault f;
            f.skip = int(m_moreRng.bounded(3));
            f.status = 401;
            f.code = QStringLiteral("PGRST301");
            f.message = QStringLiteral("JWT expired");
            m_faults << QStringLiteral("token");
            m_backend.injectFault(rpc, f);
            log(QStringLiteral("the call of %1 after the next %2 finds the till's token expired").arg(rpc).arg(f.skip));
        }
        if (int(m_moreRng.bounded(100)) < kMoveAtTillPercent)
            moveStaffAtTill(int(m_moreRng.bounded(kDevices)));
        // Drawn last: the step's own write runs beside a sync of its till.
        m_alongside = int(m_moreRng.bounded(100)) < kAlongsidePercent;
    }

    // The latest moves (kLatestStream). They leave the step's own cut and its write beside a sync
    // to the step's move.
    void latestMove()
    {
        const bool alongside = std::exchange(m_alongside, false);
        const int cut = std::exchange(m_cutAfterMs, -1);
        if (int(m_latestRng.bounded(100)) < kQueuedSessionPercent)
            queuedWriteMeetsEndedSession(int(m_latestRng.bounded(kDevices)));
        if (int(m_latestRng.bounded(100)) < kKillBeforeApplyPercent)
            killBeforeApply(int(m_latestRng.bounded(kDevices)));
        if (int(m_latestRng.bounded(100)) < kSignOutInApplyPercent)
            signOutInApply(int(m_latestRng.bounded(kDevices)));
        if (int(m_latestRng.bounded(100)) < kBackAfterSuspensionPercent)
            backAfterSuspension(int(m_latestRng.bounded(kDevices)));
        if (int(m_latestRng.bounded(100)) < kSellWhileLoadingPercent)
            sellWhileCopyLoads(int(m_latestRng.bounded(kDevices)));
        if (int(m_latestRng.bounded(100)) < kRefusedAtSwitchPercent)
            refusedWhileOwnerSignsIn(int(m_latestRng.bounded(kDevices)));
        if (int(m_latestRng.bounded(100)) < kMovedInPullPercent)
            movedWhileTablesRead(int(m_latestRng.bounded(kDevices)));
        if (int(m_turnRng.bounded(100)) < kSignInOnFullDiskPercent)
            signInOnFullDisk(int(m_turnRng.bounded(kDevices)));
        if (int(m_retryRng.bounded(100)) < kQueuedServerFailurePercent)
            queuedWriteMeetsServerFailure(int(m_retryRng.bounded(kDevices)));
        if (int(m_awayBackRng.bounded(100)) < kAwayAndBackPercent)
            movedAwayAndBackWhileTablesRead(int(m_awayBackRng.bounded(kDevices)));
        if (m_switchInCheckOn && int(m_checkSwitchRng.bounded(100)) < kSwitchInCheckPercent)
            switchWhileQueuedWriteChecked(int(m_checkSwitchRng.bounded(kDevices)));
        m_alongside = alongside;
        m_cutAfterMs = cut;
    }

    // The till works offline and takes an expense under a marker of its own, "sim " with tag and
    // the step: it is queued. Answers the marker.
    QString queueOfflineExpense(int d, QChar tag)
    {
        if (!m_offline[d])
            toggleOffline(d);
        const QString marker = QStringLiteral("sim %1%2").arg(tag).arg(m_step);
        write(d, QStringLiteral("expense"), QStringLiteral("expenses"), QStringLiteral("title"), QJsonObject{{"marker", marker}});
        return marker;
    }

    // Whether the till's member is signed in and an active member of the shop its copy holds, on
    // a disk with room.
    bool memberAtHome(int d)
    {
        if (m_users[d].isEmpty() || m_diskFullUntil[d] > 0)
            return false;
        const QString shop = deviceShop(d);
        return !shop.isEmpty() && (ownerOf(shop) == m_users[d] || membership(m_users[d]) == qMakePair(shop, true));
    }

    // A till working offline queues an expense, and when the sync sends it once the line is back,
    // the server refuses it for its session: a token it finds expired, or a call that reached it
    // without the session's token (as after a sign-out). Nothing ran: it waits (for a member of its
    // shop) and is never set aside for it.
    void queuedWriteMeetsEndedSession(int d)
    {
        if (!memberAtHome(d))
            return;
        const bool anonymous = m_latestRng.bounded(2) == 0;
        const QString marker = queueOfflineExpense(d, u'q');
        DevBackend::Fault f;
        f.status = 401;
        f.code = anonymous ? QStringLiteral("PGRST302") : QStringLiteral("PGRST301");
        f.message = anonymous ? QStringLiteral("Anonymous access is disabled") : QStringLiteral("JWT expired");
        f.bodyContains = marker.toUtf8();
        m_backend.injectFault(QStringLiteral("/rest/v1/rpc/insert_expense_v2"), f);
        log(QStringLiteral("the next call of insert_expense_v2 with '%1' is refused for its session (%2), and d%3's line comes back")
                .arg(marker, f.message)
                .arg(d));
        toggleOffline(d);
    }

    // A till working offline queues an expense; the line comes back and the sync that sends it meets
    // a 500 with no code on it, once or twice. The server failed and nothing ran: the expense waits,
    // uncounted as a refusal, and a later sync sends it; never set aside for it ("unlisted refusal"
    // at the end otherwise, the till-only words "HTTP 500" on a queued write).
    void queuedWriteMeetsServerFailure(int d)
    {
        if (!memberAtHome(d))
            return;
        const QString marker = queueOfflineExpense(d, u'f');
        DevBackend::Fault f;
        f.count = 1 + int(m_retryRng.bounded(2));
        f.status = 500;
        f.bodyContains = marker.toUtf8();
        m_backend.injectFault(QStringLiteral("/rest/v1/rpc/insert_expense_v2"), f);
        log(QStringLiteral("the next %1 calls of insert_expense_v2 with '%2' answer 500 with no code, and d%3's line comes back")
                .arg(f.count)
                .arg(marker)
                .arg(d));
        toggleOffline(d);
        syncDevice(d);
    }

    // A staff member working offline queues an expense and is suspended on another device; the line
    // comes back and, while the server's refusal of the expense (for want of membership) is on its
    // slow way, the shop's owner signs in at the till. The standing read then is the owner's, not
    // the sender's: the expense waits for a member of its shop, and is never set aside for it.
    void refusedWhileOwnerSignsIn(int d)
    {
        const QString user = m_users[d];
        if (!m_staff.contains(user) || !memberAtHome(d))
            return;
        const QString shop = deviceShop(d);
        const QString marker = queueOfflineExpense(d, u'w');
        m_backend.clearFaults();
        reinjectPoison();
        m_faults << QStringLiteral("member");
        adminCall(shop, QStringLiteral("set_staff_active"), QJsonObject{{"p_user_id", user}, {"p_active", false}});
        DevBackend::Fault slow;
        slow.delayMs = 300;
        slow.bodyContains = marker.toUtf8();
        m_backend.injectFault(QStringLiteral("/rest/v1/rpc/insert_expense_v2"), slow);
        const QString owner = ownerOf(shop);
        const int after = 100 + int(m_latestRng.bounded(150));
        m_offline[d] = false;
        m_users[d] = owner;
        const QJsonObject answer = call(d, QJsonObject{{"op", "switch_in_sync"},
                                                       {"session", m_backend.sessionFor(owner)},
                                                       {"after", after},
                                                       {"online", true}});
        log(QStringLiteral("%1 suspended in shop %2 with '%3' queued on d%4; its line comes back and, %5 ms into the sync, %6 "
                           "signs in -> %7")
                .arg(m_names.value(user), m_names.value(shop), marker)
                .arg(d)
                .arg(after)
                .arg(m_names.value(owner), answer.value(QStringLiteral("page")).toString()));
    }

    // A till working offline queues an expense; the line comes back, and as the sync reads the
    // member's standing the second time (see kSwitchInCheckPercent) the other shop's owner signs in
    // at the till. The answer names the expense's shop, yet it was read for the member before.
    void switchWhileQueuedWriteChecked(int d)
    {
        if (!memberAtHome(d))
            return;
        const QString user = m_users[d];
        const QString shop = deviceShop(d);
        const QString other = ownerOf(shop == m_shopX ? m_shopY : m_shopX);
        const QString marker = queueOfflineExpense(d, u'k');
        m_backend.clearFaults();
        reinjectPoison();
        m_offline[d] = false;
        m_users[d] = other;
        const QJsonObject answer =
            call(d, QJsonObject{{"op", "switch_in_check"}, {"session", m_backend.sessionFor(other)}});
        log(QStringLiteral("%1 queued '%2' on d%3; the line comes back and %4 signs in %5 -> %6")
                .arg(m_names.value(user), marker)
                .arg(d)
                .arg(m_names.value(other),
                     answer.value(QStringLiteral("in_check")).toBool()
                         ? QStringLiteral("as the sync reads its standing the second time")
                         : QStringLiteral("after a sync that read the standing %1 times").arg(answer.value(QStringLiteral("reads")).toInt()),
                     answer.value(QStringLiteral("page")).toString()));
    }

    // A staff member signed in at a till is moved to the other shop on another device while the
    // till's pull reads the tables, after the items: the pages read since are the other shop's
    // rows, and none of them may go into this shop's copy ("foreign rows" after the sync).
    void movedWhileTablesRead(int d)
    {
        const QString user = m_users[d];
        if (!m_staff.contains(user) || !memberAtHome(d) || m_offline[d])
            return;
        const QString shop = deviceShop(d);
        const QString to = shop == m_shopX ? m_shopY : m_shopX;
        m_backend.clearFaults();
        reinjectPoison();
        m_faults << QStringLiteral("member");
        const QString items = QStringLiteral("/rest/v1/items");
        const int before = m_backend.requestCount(items);
        bool moved = false;
        const QJsonObject answer = m_devices[d]->callActing(
            QJsonObject{{"op", "sync"}}, [this, &items, before] { return m_backend.requestCount(items) > before; },
            [this, &moved, &user, &to] {
                m_backend.addMember(to, user);
                m_movedAt[user] = m_step;
                moved = true;
            });
        if (answer.contains(QStringLiteral("error")))
            m_violations << QStringLiteral("harness: device %1: %2").arg(d).arg(answer.value(QStringLiteral("error")).toString());
        if (!moved) {
            m_backend.addMember(to, user);
            m_movedAt[user] = m_step;
        }
        log(QStringLiteral("%1, signed in at d%2, moved from shop %3 to shop %4 %5; the sync -> %6")
                .arg(m_names.value(user))
                .arg(d)
                .arg(m_names.value(shop), m_names.value(to),
                     moved ? QStringLiteral("while its pull reads the tables") : QStringLiteral("after its sync"),
                     answer.value(QStringLiteral("error_text")).toString()));
        if (harnessFailed())
            return;
        checkForeign(d, call(d, QJsonObject{{"op", "dump"}}), QStringLiteral(" after its sync at step %1").arg(m_step));
    }

    // The user a request was made in the name of: the subject of its bearer token, if any.
    static QString requestUser(const DevBackend::RecordedRequest& request)
    {
        const QByteArray bearer = request.headers.value(QByteArrayLiteral("authorization"));
        const QList<QByteArray> parts = bearer.mid(bearer.indexOf(' ') + 1).split('.');
        if (parts.size() != 3)
            return {};
        const QByteArray payload = QByteArray::fromBase64(parts.at(1), QByteArray::Base64UrlEncoding);
        return QJsonDocument::fromJson(payload).object().value(QStringLiteral("sub")).toString();
    }

    // The till's staff member is moved to the other shop on another device as its pull reads the
    // customers, and back once it reads the expenses (see kAwayAndBackPercent). One of the other
    // shop's items is changed on the server first, so that a pull reading changes since its last
    // one meets it. The items' answer waits a little, so the move is in place when it is made.
    void movedAwayAndBackWhileTablesRead(int d)
    {
        const QString user = m_users[d];
        if (!m_staff.contains(user) || !memberAtHome(d) || m_offline[d])
            return;
        const QString shop = deviceShop(d);
        const QString to = shop == m_shopX ? m_shopY : m_shopX;
        const QJsonArray theirs = m_backend.rows(QStringLiteral("items"), to);
        if (theirs.isEmpty())
            return;
        m_backend.clearFaults();
        reinjectPoison();
        m_faults << QStringLiteral("member");
        m_backend.insertRows(to, QStringLiteral("items"), QJsonArray{theirs.last()});
        DevBackend::Fault slow;
        slow.delayMs = 200;
        m_backend.injectFault(QStringLiteral("/rest/v1/items"), slow);
        // The requests made in the member's name from here on: the other tills sync meanwhile too.
        const qsizetype from = m_backend.requests().size();
        const auto asked = [this, from, &user](const QString& path) {
            const QList<DevBackend::RecordedRequest> seen = m_backend.requests();
            for (qsizetype i = from; i < seen.size(); ++i)
                if (seen.at(i).path == path && requestUser(seen.at(i)) == user)
                    return true;
            return false;
        };
        bool away = false, back = false;
        // Both moves are made from the wait itself, as the till's requests come in.
        const QJsonObject answer = m_devices[d]->callActing(
            QJsonObject{{"op", "sync"}},
            [&] {
                if (!away && asked(QStringLiteral("/rest/v1/customers"))) {
                    m_backend.addMember(to, user);
                    away = true;
                }
                if (away && !back && asked(QStringLiteral("/rest/v1/expenses"))) {
                    m_backend.addMember(shop, user);
                    back = true;
                }
                return false;
            },
            [] {});
        if (answer.contains(QStringLiteral("error")))
            m_violations << QStringLiteral("harness: device %1: %2").arg(d).arg(answer.value(QStringLiteral("error")).toString());
        if (away && !back)
            m_backend.addMember(shop, user);
        if (away)
            m_movedAt[user] = m_step;
        m_backend.clearFaults();
        reinjectPoison();
        log(QStringLiteral("%1, signed in at d%2, %3; the sync -> %4")
                .arg(m_names.value(user))
                .arg(d)
                .arg(away && back ? QStringLiteral("moved from shop %1 to shop %2 and back while its pull reads the tables")
                                        .arg(m_names.value(shop), m_names.value(to))
                                  : QStringLiteral("not moved (its pull read no tables)"),
                     answer.value(QStringLiteral("error_text")).toString()));
        if (harnessFailed())
            return;
        checkForeign(d, call(d, QJsonObject{{"op", "dump"}}), QStringLiteral(" after its sync at step %1").arg(m_step));
    }

    // A member of the other shop than the one the till's copy holds signs in there while its disk
    // is full: the sign-out cannot empty the copy, nor the sign-in turn it to the new member's
    // shop. Then the disk has room again and the till syncs (twice at most, the gate's read of
    // the membership being on its way after the first): the copy must hold the new member's shop
    // now, none of the old one's rows left on show to them ("unturned copy" otherwise: the engine
    // took the new shop before the copy turned, and no cycle turns it again).
    void signInOnFullDisk(int d)
    {
        const QString held = deviceShop(d);
        if (m_offline[d] || held.isEmpty() || harnessFailed())
            return;
        const QString to = held == m_shopX ? m_shopY : m_shopX;
        QStringList members{ownerOf(to)};
        for (const QString& staff : std::as_const(m_staff)) {
            if (membership(staff) == qMakePair(to, true))
                members << staff;
        }
        const QString user = members[int(m_turnRng.bounded(members.size()))];
        m_backend.clearFaults();
        reinjectPoison();
        if (m_diskFullUntil[d] == 0)
            setDisk(d, true, m_step + 1);
        log(QStringLiteral("%1 of shop %2 signs in at d%3 over its copy of shop %4, on a full disk")
                .arg(m_names.value(user), m_names.value(to))
                .arg(d)
                .arg(m_names.value(held)));
        signIn(d, user);
        setDisk(d, false);
        syncDevice(d);
        if (harnessFailed())
            return;
        QJsonObject dump = call(d, QJsonObject{{"op", "dump"}});
        QString now = dump.value(QStringLiteral("shop")).toString();
        QString page = dump.value(QStringLiteral("page")).toString();
        log(QStringLiteral("d%1's copy holds shop %2 (%3 on the %4 page)")
                .arg(d)
                .arg(m_names.value(now, QStringLiteral("none")), m_names.value(user), page));
        if (page == u"home" && now != to) {
            // The cycle that found the member in another shop hands the turn to the gate, which
            // reads the membership over the network first: on a slow machine that read can still
            // be on its way when the sync's answer comes (the device runs nothing between two
            // commands). One more sync gives it its time; a copy no cycle turns stays unturned.
            syncDevice(d);
            if (harnessFailed())
                return;
            dump = call(d, QJsonObject{{"op", "dump"}});
            now = dump.value(QStringLiteral("shop")).toString();
            page = dump.value(QStringLiteral("page")).toString();
            log(QStringLiteral("d%1's copy holds shop %2 after one more sync (%3 on the %4 page)")
                    .arg(d)
                    .arg(m_names.value(now, QStringLiteral("none")), m_names.value(user), page));
        }
        // A member who reached the shop's page: the sync that ran with room on the disk read their
        // shop and turned the copy to it.
        if (page == u"home" && now != to) {
            int rows = 0;
            const QJsonObject tables = dump.value(QStringLiteral("tables")).toObject();
            for (auto it = tables.begin(); it != tables.end(); ++it)
                rows += int(it.value().toObject().size());
            m_violations << QStringLiteral("unturned copy: d%1's copy holds shop %2 (%3 rows) with %4 of shop %5 signed in, "
                                           "after %4 signed in on a full disk at step %6 and two syncs ran with room on it")
                                .arg(d)
                                .arg(m_names.value(now, QStringLiteral("none")))
                                .arg(rows)
                                .arg(m_names.value(user), m_names.value(to))
                                .arg(m_step);
        }
    }

    // The owner adds a customer on another device, time passes on the server's clock, the owner
    // adds another; then a till of the shop syncs and is killed while it reads its member's
    // standing after its pull read the pages, before it applied them. The next pull must still
    // bring both customers: the copy is compared after a later sync and at the end.
    void killBeforeApply(int d)
    {
        if (!memberAtHome(d) || m_offline[d])
            return;
        const QString shop = deviceShop(d);
        m_backend.insertRows(shop, QStringLiteral("customers"),
                             QJsonArray{QJsonObject{{"name", QStringLiteral("sim k%1a").arg(m_step)}, {"debt", 0}}});
        m_backend.store().moveStampsOn(kTimePassesMicros);
        m_backend.insertRows(shop, QStringLiteral("customers"),
                             QJsonArray{QJsonObject{{"name", QStringLiteral("sim k%1b").arg(m_step)}, {"debt", 0}}});
        log(QStringLiteral("the owner of shop %1 adds a customer, %2 minutes pass on the server's clock of row changes, and "
                           "another")
                .arg(m_names.value(shop))
                .arg(kTimePassesMicros / 60000000));
        // The cycle reads the standing before it sends anything, and again after the pages: that
        // second answer comes late, and the till is killed as it waits for it.
        const QString standing = QStringLiteral("/rest/v1/profiles");
        m_backend.clearFaults();
        reinjectPoison();
        DevBackend::Fault slow;
        slow.skip = 1;
        slow.delayMs = 3000;
        m_backend.injectFault(standing, slow);
        const int before = m_backend.requestCount(standing);
        const std::optional<QJsonObject> got = m_devices[d]->callKilledWhen(
            QJsonObject{{"op", "sync"}}, [this, &standing, before] { return m_backend.requestCount(standing) >= before + 2; }, 20000);
        m_backend.clearFaults();
        reinjectPoison();
        if (got) {
            log(QStringLiteral("d%1 syncs before it could be killed reading its standing after its pages %2")
                    .arg(d)
                    .arg(got->value(QStringLiteral("error_text")).toString()));
            return;
        }
        log(QStringLiteral("d%1 killed while it reads its standing after its pull's pages").arg(d));
        restartDevice(d);
    }

    // A member signs in at the till and out again while the first pull of their shop is applied:
    // the copy the sign-out emptied holds nothing afterwards. Then another member signs in.
    void signOutInApply(int d)
    {
        if (m_offline[d] || m_diskFullUntil[d] > 0)
            return;
        const QString user = m_latestRng.bounded(2) ? m_ownerX : m_ownerY;
        const QJsonObject answer =
            call(d, QJsonObject{{"op", "signin_out_in_apply"}, {"session", m_backend.sessionFor(user)}});
        const bool inApply = answer.value(QStringLiteral("in_apply")).toBool();
        m_users[d].clear();
        log(QStringLiteral("d%1: %2 signs in and out again %3 -> %4")
                .arg(d)
                .arg(m_names.value(user),
                     inApply ? QStringLiteral("while the first pull is applied") : QStringLiteral("(no pull applied meanwhile)"),
                     answer.value(QStringLiteral("page")).toString()));
        if (harnessFailed())
            return;
        if (inApply) {
            const QJsonObject dump = call(d, QJsonObject{{"op", "dump"}});
            const QJsonObject tables = dump.value(QStringLiteral("tables")).toObject();
            for (auto it = tables.begin(); it != tables.end(); ++it) {
                if (!it.value().toObject().isEmpty())
                    m_violations << QStringLiteral("kept after sign-out: d%1's %2 holds %3 rows after %4 signed out at step %5 "
                                                   "while the first pull was applied")
                                        .arg(d)
                                        .arg(it.key())
                                        .arg(it.value().toObject().size())
                                        .arg(m_names.value(user))
                                        .arg(m_step);
            }
        }
        const QStringList everyone{m_ownerX, m_ownerY, m_staff[0], m_staff[1]};
        signIn(d, everyone[int(m_latestRng.bounded(everyone.size()))]);
    }

    // The till's receipt counters file is removed; its shop's owner signs in there and, while the
    // first pull is applied, takes an expense and a sale at once: the sale's number, drawn before
    // the till's own receipts are back in the copy, must not be one the till handed out before.
    void sellWhileCopyLoads(int d)
    {
        if (m_offline[d] || m_diskFullUntil[d] > 0)
            return;
        // The shop of the till's first sale, which took the first number of its day.
        QString shop;
        for (const TakenWrite& w : std::as_const(m_writes)) {
            if (w.kind == u"sale" && w.device == d && (w.status == u"applied" || w.status == u"queued")) {
                shop = w.shop;
                break;
            }
        }
        if (shop.isEmpty())
            return;
        call(d, QJsonObject{{"op", "counters"}, {"how", "remove"}});
        m_countersDamaged[d] = -1;
        m_faults << QStringLiteral("counters");
        const QString owner = ownerOf(shop);
        const QString expense = QStringLiteral("sim y%1").arg(m_step);
        const QJsonObject answer = call(d, QJsonObject{{"op", "signin_sell_in_apply"},
                                                       {"session", m_backend.sessionFor(owner)},
                                                       {"expense", expense},
                                                       {"credit", false},
                                                       {"pick", int(m_latestRng.bounded(1000))}});
        m_users[d] = owner;
        const QJsonObject spent = answer.value(QStringLiteral("expense")).toObject();
        const QJsonObject sold = answer.value(QStringLiteral("sale")).toObject();
        const QString copyShop = deviceShop(d);
        log(QStringLiteral("d%1's receipt counters file is removed; %2 signs in and, while the first pull is applied (at %3), "
                           "takes expense %4 -> %5 %6 and sale %7 -> %8 %9 -> %10")
                .arg(d)
                .arg(m_names.value(owner), answer.value(QStringLiteral("stage")).toString(), expense,
                     spent.value(QStringLiteral("status")).toString(), spent.value(QStringLiteral("reason")).toString(),
                     sold.value(QStringLiteral("marker")).toString(), sold.value(QStringLiteral("status")).toString(),
                     sold.value(QStringLiteral("reason")).toString())
                .arg(answer.value(QStringLiteral("page")).toString()));
        const auto taken = [&](const QString& op, const QString& table, const QString& field, const QString& marker,
                               const QJsonObject& outcome) {
            const QString status = outcome.value(QStringLiteral("status")).toString();
            if (status == u"refused")
                checkRefusal(op, outcome.value(QStringLiteral("reason")).toString(),
                             QStringLiteral("%1 '%2' taken by %3 on d%4 at step %5 was refused at the till")
                                 .arg(op, marker, m_names.value(owner))
                                 .arg(d)
                                 .arg(m_step));
            if (status.isEmpty() || status == u"skipped" || marker.isEmpty())
                return;
            m_writes << TakenWrite{m_step, op, table, field, marker, d, owner, copyShop, status, false, {}};
        };
        taken(QStringLiteral("expense"), QStringLiteral("expenses"), QStringLiteral("title"), expense, spent);
        taken(QStringLiteral("sale"), QStringLiteral("sales_receipts"), QStringLiteral("receipt_no"),
              sold.value(QStringLiteral("marker")).toString(), sold);
    }

    // A staff member signed in at the till is suspended on another device, and the owner changes
    // an item's price meanwhile (the server stops telling the member's channel); the till, back at
    // the front, shows the member the suspension. Let back in, the member is back on the shop's
    // page when the till comes to the front again, and the price the owner changes next reaches
    // the till's copy within kPriceHeardMs, as it stands open: the realtime channel is joined again.
    void backAfterSuspension(int d)
    {
        const QString user = m_users[d];
        if (!m_staff.contains(user) || !memberAtHome(d) || m_offline[d])
            return;
        const QString shop = deviceShop(d);
        if (call(d, QJsonObject{{"op", "dump"}}).value(QStringLiteral("page")).toString() != u"home")
            return;
        QString item;
        for (const QJsonValue& v : m_backend.rows(QStringLiteral("items"), shop)) {
            if (!v.toObject().value(QStringLiteral("is_deleted")).toBool()) {
                item = keyText(v.toObject().value(QStringLiteral("id")));
                break;
            }
        }
        if (item.isEmpty())
            return;
        m_backend.clearFaults();
        reinjectPoison();
        m_faults << QStringLiteral("member");
        const auto setPrice = [this, &shop, &item](double price) {
            try {
                runTask(m_admins[ownerOf(shop)]->restUpdate(QStringLiteral("items"), QJsonObject{{"sale_price", price}},
                                                            {{QStringLiteral("id"), QStringLiteral("eq.") + item}}));
            } catch (...) {
                m_violations << QStringLiteral("harness: the price change failed: %1").arg(failureText(std::current_exception()));
            }
        };
        adminCall(shop, QStringLiteral("set_staff_active"), QJsonObject{{"p_user_id", user}, {"p_active", false}});
        setPrice(1000 + m_step * 10 + 1);
        const QString away =
            call(d, QJsonObject{{"op", "front"}, {"expect", "suspended"}}).value(QStringLiteral("page")).toString();
        adminCall(shop, QStringLiteral("set_staff_active"), QJsonObject{{"p_user_id", user}, {"p_active", true}});
        const QJsonObject back = call(d, QJsonObject{{"op", "front"}, {"expect", "home"}});
        const QString page = back.value(QStringLiteral("page")).toString();
        log(QStringLiteral("%1, signed in at d%2, suspended in shop %3 and let back in -> %4, then %5")
                .arg(m_names.value(user))
                .arg(d)
                .arg(m_names.value(shop), away, page));
        if (away != u"suspended" || page != u"home")
            return;
        const double price = 1000 + m_step * 10 + 2;
        setPrice(price);
        const QJsonObject heard = call(d, QJsonObject{{"op", "await_price"}, {"id", item}, {"price", price}, {"ms", kPriceHeardMs}});
        log(QStringLiteral("the owner of shop %1 changes an item's price to %2 -> d%3 %4 after %5 ms")
                .arg(m_names.value(shop))
                .arg(price)
                .arg(d)
                .arg(heard.value(QStringLiteral("seen")).toBool() ? QStringLiteral("holds it") : QStringLiteral("does not hold it"))
                .arg(heard.value(QStringLiteral("ms")).toInt()));
        if (!heard.value(QStringLiteral("seen")).toBool())
            m_violations << QStringLiteral("old price: d%1 still holds an item of shop %2 at %3 %4 ms after its owner changed "
                                           "it to %5, with %6 back in the shop after a suspension at step %7")
                                .arg(d)
                                .arg(m_names.value(shop))
                                .arg(heard.value(QStringLiteral("price")).toDouble())
                                .arg(kPriceHeardMs)
                                .arg(price)
                                .arg(m_names.value(user))
                                .arg(m_step);
    }

    // The till's line is down (Work offline) and its member hands over to another member of the
    // till's shop, who signs in there.
    void handOverOffline(int d)
    {
        const QString shop = deviceShop(d);
        if (m_users[d].isEmpty() || shop.isEmpty())
            return;
        QStringList members{ownerOf(shop)};
        for (const QString& staff : std::as_const(m_staff)) {
            if (membership(staff) == qMakePair(shop, true))
                members << staff;
        }
        members.removeAll(m_users[d]);
        if (members.isEmpty())
            return;
        if (!m_offline[d])
            toggleOffline(d);
        log(QStringLiteral("d%1 hands over, working offline").arg(d));
        signIn(d, members[int(m_moreRng.bounded(members.size()))]);
    }

    // The till's member, when staff of a shop, is moved to the other shop on another device while
    // the till works, and the till syncs or takes a write.
    void moveStaffAtTill(int d)
    {
        const QString user = m_users[d];
        if (!m_staff.contains(user) || m_offline[d])
            return;
        const QString shop = membership(user).first;
        if (shop.isEmpty())
            return;
        m_backend.clearFaults();
        reinjectPoison();
        const QString to = shop == m_shopX ? m_shopY : m_shopX;
        m_faults << QStringLiteral("member");
        adminCall(shop, QStringLiteral("remove_staff"), QJsonObject{{"p_user_id", user}});
        m_backend.addMember(to, user);
        m_movedAt[user] = m_step;
        log(QStringLiteral("%1, signed in at d%2, moved from shop %3 to shop %4").arg(m_names.value(user)).arg(d).arg(m_names.value(shop), m_names.value(to)));
        if (m_moreRng.bounded(2)) {
            syncDevice(d);
            return;
        }
        // Or the member takes an expense at the counter just then, over a slow line that drops
        // its answer, while the till's own sync runs.
        DevBackend::Fault f;
        f.delayMs = 200 + int(m_moreRng.bounded(300));
        f.dropConnection = true;
        m_faults << QStringLiteral("drop");
        m_backend.injectFault(QStringLiteral("/rest/v1/rpc/insert_expense_v2"), f);
        log(QStringLiteral("the next call of insert_expense_v2 drops its connection after %1 ms").arg(f.delayMs));
        m_alongside = true;
        // A marker of its own: the step's move may take an expense of the same shop too.
        write(d, QStringLiteral("expense"), QStringLiteral("expenses"), QStringLiteral("title"),
              QJsonObject{{"marker", QStringLiteral("sim m%1").arg(m_step)}});
    }

    // How many receipt counters files the till has kept aside as damaged.
    int countersKeptAside(int d) const
    {
        int n = 0;
        QDirIterator it(m_devices[d]->dir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            n += it.fileName().contains(QLatin1String("counters.json.damaged-"));
        }
        return n;
    }

    void setDisk(int d, bool full, int until = 0)
    {
        m_diskFullUntil[d] = full ? until : 0;
        if (full)
            m_faults << QStringLiteral("disk");
        call(d, QJsonObject{{"op", "disk"}, {"full", full}});
        log(full ? QStringLiteral("d%1's disk is full until step %2").arg(d).arg(until) : QStringLiteral("d%1's disk has room again").arg(d));
    }

    // A write made offline inside an open shift reaches the server after another till closed that
    // shift: the till stays offline until a later step turns it back on (or the end does).
    void lateWrite(int d)
    {
        const int e = (d + 1 + int(m_rng.bounded(kDevices - 1))) % kDevices;
        log(QStringLiteral("d%1 writes offline inside d%2's shift, which closes before the write is sent").arg(d).arg(e));
        write(e, QStringLiteral("open_shift"), QStringLiteral("shift_sessions"), QStringLiteral("open_note"), {});
        if (!m_offline[d])
            toggleOffline(d);
        if (m_rng.bounded(2))
            write(d, QStringLiteral("sale"), QStringLiteral("sales_receipts"), QStringLiteral("receipt_no"), QJsonObject{{"credit", false}});
        else
            write(d, QStringLiteral("expense"), QStringLiteral("expenses"), QStringLiteral("title"), {});
        write(e, QStringLiteral("close_shift"), QStringLiteral("shift_sessions"), QStringLiteral("close_note"), {});
    }

    // The expense page edits or deletes an expense this till took earlier (online only: a till
    // working offline is refused). An edit gives the row a new title, which the write checks follow.
    void editExpense(int d)
    {
        QList<int> mine;
        for (int i = 0; i < m_writes.size(); ++i) {
            const TakenWrite& w = m_writes[i];
            if (w.kind == u"expense" && w.device == d && w.status != u"refused" && !w.deleted)
                mine << i;
        }
        if (mine.isEmpty() || m_users[d].isEmpty())
            return;
        const int i = mine[int(m_rng.bounded(mine.size()))];
        const bool remove = m_rng.bounded(3) == 0;
        const QString marker = QStringLiteral("sim x%1").arg(m_step);
        const QJsonObject answer = call(d, QJsonObject{{"op", "edit_expense"},
                                                       {"title", m_writes[i].marker},
                                                       {"marker", marker},
                                                       {"delete", remove},
                                                       {"pick", int(m_rng.bounded(1000))}});
        const QString status = answer.value(QStringLiteral("status")).toString();
        log(QStringLiteral("d%1 (%2%3) %4 expense %5 -> %6 %7")
                .arg(d)
                .arg(m_names.value(m_users[d]), m_offline[d] ? QStringLiteral(", offline") : QString(),
                     remove ? QStringLiteral("deletes") : QStringLiteral("edits"), answer.value(QStringLiteral("what")).toString(m_writes[i].marker),
                     status, answer.value(QStringLiteral("reason")).toString()));
        if (status == u"refused")
            checkRefusal(QStringLiteral("edit_expense"), answer.value(QStringLiteral("reason")).toString(),
                         QStringLiteral("the %1 of expense '%2' by %3 on d%4 at step %5 was refused at the till")
                             .arg(remove ? QStringLiteral("deletion") : QStringLiteral("edit"), m_writes[i].marker,
                                  m_names.value(m_users[d]))
                             .arg(d)
                             .arg(m_step));
        if (status != u"applied") {
            // A dropped connection may have lost the answer of an edit the server made: the row
            // may hold either title now.
            if (status == u"refused" && !remove && answer.value(QStringLiteral("reason")).toString().contains(QStringLiteral("Connection closed")))
                m_writes[i].titles << marker;
            return;
        }
        if (remove) {
            m_writes[i].deleted = true;
        } else {
            m_writes[i].titles << m_writes[i].marker;
            m_writes[i].marker = marker;
        }
    }

    // A write refused or set aside must be so for a reason the walk's moves or its faults can cause.
    void checkRefusal(const QString& move, const QString& reason, const QString& what, bool setAside = false)
    {
        for (const ListedRefusal& r : listedRefusals()) {
            const QStringList faults = r.fault.split(QLatin1Char('|'), Qt::SkipEmptyParts);
            const bool injected =
                faults.isEmpty() || std::any_of(faults.cbegin(), faults.cend(), [this](const QString& f) { return m_faults.contains(f); });
            if (reason.contains(r.words, Qt::CaseInsensitive) && (r.writes.isEmpty() || r.writes.contains(move)) && injected
                && !(setAside && r.tillOnly))
                return;
        }
        m_violations << QStringLiteral("unlisted refusal: %1: %2").arg(what, reason);
    }

    void syncDevice(int d, bool compare = true)
    {
        QJsonObject answer;
        if (m_cutAfterMs >= 0) {
            const int after = std::exchange(m_cutAfterMs, -1);
            const std::optional<QJsonObject> got = m_devices[d]->callCutOff(QJsonObject{{"op", "sync"}}, after);
            if (!got) {
                log(QStringLiteral("d%1 killed %2 ms into its sync").arg(d).arg(after));
                restartDevice(d);
                return;
            }
            answer = *got;
        } else {
            answer = call(d, QJsonObject{{"op", "sync"}});
        }
        const QString error = answer.value(QStringLiteral("error_text")).toString();
        log(QStringLiteral("d%1 syncs%2 %3").arg(d).arg(m_offline[d] ? QStringLiteral(" (offline: nothing)") : QString(), error));
        if (harnessFailed())
            return;
        // Whatever the sync met, the copy holds no row of another shop than the one it names.
        const QJsonObject held = call(d, QJsonObject{{"op", "dump"}});
        checkForeign(d, held, QStringLiteral(" after its sync at step %1").arg(m_step));
        // A sync that ended well, online with nothing left to send: the copy is the server's rows
        // of its shop now (the other tills wait for their next command meanwhile).
        if (!compare || !error.isEmpty() || m_offline[d] || m_users[d].isEmpty() || m_diskFullUntil[d] > 0 || harnessFailed())
            return;
        const QJsonObject& dump = held;
        const QString shop = dump.value(QStringLiteral("shop")).toString();
        // A member suspended or moved on another device reads none of the shop's rows now. A
        // till whose gate shows no shop's page (a member of no shop when they signed in, since
        // added to one) runs no sync at all: its copy keeps the shop it was last filled for,
        // emptied by the sign-out, until a sign-in names the member's shop.
        if (shop.isEmpty() || membership(m_users[d]) != qMakePair(shop, true) || dump.value(QStringLiteral("page")).toString() != u"home")
            return;
        for (const QJsonValue& v : dump.value(QStringLiteral("outbox")).toArray()) {
            if (!v.toObject().value(QStringLiteral("status")).toString().isEmpty())
                return;
        }
        checkCopy(d, dump, QStringLiteral(" after its sync at step %1").arg(m_step));
    }

    void toggleOffline(int d)
    {
        m_offline[d] = !m_offline[d];
        call(d, QJsonObject{{"op", "offline"}, {"on", m_offline[d]}});
        log(QStringLiteral("d%1 Work offline %2").arg(d).arg(m_offline[d] ? QStringLiteral("on") : QStringLiteral("off")));
    }

    QString ownerOf(const QString& shop) const { return shop == m_shopX ? m_ownerX : m_ownerY; }

    QByteArray exportShop(const QString& shop)
    {
        BackupService service(*m_admins[ownerOf(shop)], shop);
        return runTask(service.exportData());
    }

    // Restores text into shop; the failure's words, or empty.
    QString restore(const QString& shop, const QByteArray& text)
    {
        try {
            BackupService service(*m_admins[ownerOf(shop)], shop);
            runTask(service.importData(text));
        } catch (...) {
            return failureText(std::current_exception());
        }
        return {};
    }

    void takeBackup()
    {
        const QString shop = m_rng.bounded(3) == 0 ? m_shopY : m_shopX;
        m_backend.clearFaults();
        reinjectPoison();
        QByteArray text;
        try {
            text = exportShop(shop);
        } catch (...) {
            m_violations << QStringLiteral("backup: shop %1's backup at step %2 failed: %3")
                                .arg(m_names.value(shop)).arg(m_step).arg(failureText(std::current_exception()));
            return;
        }
        // At once: export = restore = export.
        const QString failed = restore(shop, text);
        if (!failed.isEmpty()) {
            m_violations << QStringLiteral("restore: shop %1's backup of step %2 did not restore at once: %3")
                                .arg(m_names.value(shop)).arg(m_step).arg(failed);
            return;
        }
        const auto before = backupContent(text);
        const auto after = backupContent(exportShop(shop));
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (after.value(it.key()) != it.value())
                m_violations << QStringLiteral("round trip: shop %1's %2 after restoring its own backup of step %3 differ")
                                    .arg(m_names.value(shop), it.key()).arg(m_step);
        }
        m_backups << Backup{m_step, shop, text};
        log(QStringLiteral("backup of shop %1").arg(m_names.value(shop)));
    }

    void restoreBackup()
    {
        if (m_backups.isEmpty())
            return;
        const Backup& b = m_backups[int(m_rng.bounded(m_backups.size()))];
        m_backend.clearFaults();
        reinjectPoison();
        const QString failed = restore(b.shop, b.text);
        m_faults << QStringLiteral("restore");
        log(QStringLiteral("restore of shop %1's backup of step %2 -> %3")
                .arg(m_names.value(b.shop)).arg(b.step).arg(failed.isEmpty() ? QStringLiteral("restored") : failed));
        if (!failed.isEmpty())
            m_violations << QStringLiteral("restore: shop %1's backup of step %2 did not restore at step %3: %4")
                                .arg(m_names.value(b.shop)).arg(b.step).arg(m_step).arg(failed);
        else
            m_restored << Restored{m_step, b.step, b.shop};
    }

    // Where a staff member stands on the server: their shop and whether active ("" when none).
    QPair<QString, bool> membership(const QString& user)
    {
        for (const QString& shop : {m_shopX, m_shopY}) {
            for (const QJsonValue& v : m_backend.rows(QStringLiteral("profiles"), shop)) {
                if (v.toObject().value(QStringLiteral("id")).toString() == user)
                    return {shop, v.toObject().value(QStringLiteral("is_active")).toBool(true)};
            }
        }
        return {QString(), false};
    }

    void adminCall(const QString& shop, const QString& function, const QJsonObject& args)
    {
        try {
            runTask(m_admins[ownerOf(shop)]->rpc(function, args));
        } catch (...) {
            m_violations << QStringLiteral("harness: %1 failed: %2").arg(function, failureText(std::current_exception()));
        }
    }

    // On another device, an admin changes a staff member's membership.
    void changeMember()
    {
        m_backend.clearFaults();
        reinjectPoison();
        const QString user = m_staff[int(m_rng.bounded(m_staff.size()))];
        const auto [shop, active] = membership(user);
        const QString name = m_names.value(user);
        const int what = int(m_rng.bounded(4));
        m_faults << QStringLiteral("member");
        if (shop.isEmpty()) {
            const QString to = m_rng.bounded(2) ? m_shopX : m_shopY;
            m_backend.addMember(to, user);
            m_movedAt[user] = m_step;
            log(QStringLiteral("%1 joins shop %2").arg(name, m_names.value(to)));
        } else if (what == 0) {
            adminCall(shop, QStringLiteral("set_staff_active"), QJsonObject{{"p_user_id", user}, {"p_active", !active}});
            log(QStringLiteral("%1 %2 in shop %3").arg(name, active ? QStringLiteral("suspended") : QStringLiteral("let back in"),
                                                       m_names.value(shop)));
        } else if (what == 1) {
            adminCall(shop, QStringLiteral("remove_staff"), QJsonObject{{"p_user_id", user}});
            m_movedAt[user] = m_step;
            log(QStringLiteral("%1 removed from shop %2").arg(name, m_names.value(shop)));
        } else {
            const QString to = shop == m_shopX ? m_shopY : m_shopX;
            adminCall(shop, QStringLiteral("remove_staff"), QJsonObject{{"p_user_id", user}});
            m_backend.addMember(to, user);
            m_movedAt[user] = m_step;
            log(QStringLiteral("%1 moved from shop %2 to shop %3").arg(name, m_names.value(shop), m_names.value(to)));
        }
    }

    // A sync starts on the till and, a few milliseconds in, its member signs out and another signs in.
    void switchInSync(int d)
    {
        if (m_users[d].isEmpty() || m_offline[d])
            return;
        const QStringList everyone{m_ownerX, m_ownerY, m_staff[0], m_staff[1]};
        const QString user = everyone[int(m_faultRng.bounded(everyone.size()))];
        const int after = int(m_faultRng.bounded(60));
        m_users[d] = user;
        const QJsonObject answer =
            call(d, QJsonObject{{"op", "switch_in_sync"}, {"session", m_backend.sessionFor(user)}, {"after", after}});
        log(QStringLiteral("d%1 syncs, and %2 ms in %3 signs in -> %4")
                .arg(d)
                .arg(after)
                .arg(m_names.value(user), answer.value(QStringLiteral("page")).toString()));
    }

    void switchMember(int d)
    {
        const QStringList everyone{m_ownerX, m_ownerY, m_staff[0], m_staff[1]};
        signIn(d, everyone[int(m_rng.bounded(everyone.size()))]);
    }

    void killDevice(int d)
    {
        m_devices[d]->kill();
        log(QStringLiteral("d%1 killed").arg(d));
        restartDevice(d);
    }

    void restartDevice(int d)
    {
        if (!m_devices[d]->start()) {
            m_violations << QStringLiteral("harness: device %1 did not start again: %2").arg(d).arg(m_devices[d]->error());
            return;
        }
        // The app comes back with its stored session, and the switch as it was, on the disk as it was.
        if (m_offline[d])
            call(d, QJsonObject{{"op", "offline"}, {"on", true}});
        if (m_diskFullUntil[d] > 0)
            call(d, QJsonObject{{"op", "disk"}, {"full", true}});
    }

    void injectFault(int d)
    {
        const int kind = int(m_rng.bounded(5));
        DevBackend::Fault f;
        // A fault hits a write's function, never the reads the tills make by themselves at times
        // of their own: a seed replays the same way.
        static const QStringList writes{QStringLiteral("checkout_v1"), QStringLiteral("insert_expense_v2"),
                                        QStringLiteral("stock_in_v2"), QStringLiteral("record_customer_credit_txn_v2"),
                                        QStringLiteral("update_item_v1"), QStringLiteral("create_item_v2"),
                                        QStringLiteral("rename_category_v1"), QStringLiteral("apply_stock_take_v1"),
                                        QStringLiteral("open_shift_v1"), QStringLiteral("close_shift_v1")};
        const QString rpc = QStringLiteral("/rest/v1/rpc/") + writes[int(m_rng.bounded(writes.size()))];
        if (kind == 0) {
            f.count = 1 + int(m_rng.bounded(2));
            f.status = 500;
            f.code = QStringLiteral("XX000");
            f.message = QStringLiteral("internal error");
            m_faults << QStringLiteral("coded 500");
            m_backend.injectFault(rpc, f);
            log(QStringLiteral("the next %1 calls of %2 answer 500").arg(f.count).arg(rpc));
        } else if (kind == 1) {
            f.dropConnection = true;
            f.applyBeforeDrop = true;
            m_backend.injectFault(rpc, f);
            log(QStringLiteral("the next call of %1: its answer is lost after its commit").arg(rpc));
        } else if (kind == 2) {
            f.dropConnection = true;
            m_backend.injectFault(rpc, f);
            log(QStringLiteral("the next call of %1: its connection drops").arg(rpc));
        } else if (kind == 3) {
            // A write's answer comes after the till gave up on it: the server commits at once and
            // answers past the till's deadline, shortened for this one write (the app's is a minute).
            static const QMap<QString, QString> opOf{{QStringLiteral("checkout_v1"), QStringLiteral("sale")},
                                                     {QStringLiteral("insert_expense_v2"), QStringLiteral("expense")},
                                                     {QStringLiteral("stock_in_v2"), QStringLiteral("stockin")},
                                                     {QStringLiteral("record_customer_credit_txn_v2"), QStringLiteral("pay")},
                                                     {QStringLiteral("apply_stock_take_v1"), QStringLiteral("count")},
                                                     {QStringLiteral("open_shift_v1"), QStringLiteral("open_shift")},
                                                     {QStringLiteral("close_shift_v1"), QStringLiteral("close_shift")}};
            const QString function = rpc.mid(rpc.lastIndexOf(QLatin1Char('/')) + 1);
            const QString op = opOf.value(function, QStringLiteral("expense"));
            const QString late = QStringLiteral("/rest/v1/rpc/") + opOf.key(op);
            f.delayMs = kLateAnswerMs;
            m_backend.injectFault(late, f);
            log(QStringLiteral("the next call of %1 answers after %2 ms, past d%3's deadline").arg(late).arg(f.delayMs).arg(d));
            call(d, QJsonObject{{"op", "deadline"}, {"ms", kShortDeadlineMs}});
            static const QMap<QString, QPair<QString, QString>> where{
                {QStringLiteral("sale"), {QStringLiteral("sales_receipts"), QStringLiteral("receipt_no")}},
                {QStringLiteral("expense"), {QStringLiteral("expenses"), QStringLiteral("title")}},
                {QStringLiteral("stockin"), {QStringLiteral("stock_movements"), QStringLiteral("note")}},
                {QStringLiteral("pay"), {QStringLiteral("credit_payments"), QStringLiteral("note")}},
                {QStringLiteral("count"), {QStringLiteral("stock_takes"), QStringLiteral("note")}},
                {QStringLiteral("open_shift"), {QStringLiteral("shift_sessions"), QStringLiteral("open_note")}},
                {QStringLiteral("close_shift"), {QStringLiteral("shift_sessions"), QStringLiteral("close_note")}}};
            write(d, op, where.value(op).first, where.value(op).second,
                  op == u"sale" ? QJsonObject{{"credit", false}} : QJsonObject{});
            call(d, QJsonObject{{"op", "deadline"}, {"ms", 0}});
        } else {
            // One row the backend's row-level policy refuses, every time, while its member stays.
            // It comes before every other fault: the server refuses it whatever else happens.
            const QString marker = QStringLiteral("sim policy%1").arg(m_step);
            m_poison << marker.toUtf8();
            m_faults << QStringLiteral("policy");
            m_backend.clearFaults();
            reinjectPoison();
            log(QStringLiteral("the server's policy refuses the expense '%1'").arg(marker));
            write(d, QStringLiteral("expense"), QStringLiteral("expenses"), QStringLiteral("title"),
                  QJsonObject{{"marker", marker}});
        }
    }

    void reinjectPoison()
    {
        for (const QByteArray& marker : std::as_const(m_poison)) {
            DevBackend::Fault f;
            f.count = 1000000;
            f.status = 403;
            f.code = QStringLiteral("42501");
            f.message = QStringLiteral("new row violates row-level security policy for table \"expenses\"");
            f.bodyContains = marker;
            m_backend.injectFault(QStringLiteral("/rest/v1/rpc/"), f);
        }
    }

    // ---- the end: every till online, then the rules ----

    void finish()
    {
        m_step = m_steps + 1;
        m_cutAfterMs = -1;
        m_backend.clearFaults();
        reinjectPoison();
        QList<QJsonObject> dumps;
        for (int d = 0; d < kDevices && !harnessFailed(); ++d) {
            if (m_diskFullUntil[d] > 0)
                setDisk(d, false);
            if (m_offline[d])
                toggleOffline(d);
            // A member of each shop this till holds writes for signs in and syncs.
            QJsonObject dump = call(d, QJsonObject{{"op", "dump"}});
            QStringList shops;
            for (const QJsonValue& v : dump.value(QStringLiteral("outbox")).toArray()) {
                const QString shop = v.toObject().value(QStringLiteral("shop_id")).toString();
                if (!shop.isEmpty() && !shops.contains(shop) && shop != dump.value(QStringLiteral("shop")).toString())
                    shops << shop;
            }
            QString home = dump.value(QStringLiteral("shop")).toString();
            if (home.isEmpty())
                home = m_shopX;
            shops << home;
            for (const QString& shop : shops) {
                signIn(d, ownerOf(shop));
                syncDevice(d);
                syncDevice(d);
            }
        }
        // Once every till has sent what it held, each pulls what the others sent.
        for (int d = 0; d < kDevices && !harnessFailed(); ++d) {
            syncDevice(d);
            dumps << call(d, QJsonObject{{"op", "dump"}});
        }
        if (harnessFailed())
            return;
        for (int d = 0; d < kDevices; ++d) {
            checkQueue(d, dumps[d]);
            checkSetAside(d, dumps[d]);
        }
        checkWrites(dumps);
        checkMakers();
        for (const QString& shop : {m_shopX, m_shopY}) {
            checkStock(shop);
            checkShifts(shop);
        }
        for (int d = 0; d < kDevices; ++d)
            checkCopy(d, dumps[d]);
        for (const QString& shop : {m_shopX, m_shopY})
            checkReceiptNumbers(shop);
        for (const Backup& b : std::as_const(m_backups)) {
            const QString failed = restore(b.shop, b.text);
            if (!failed.isEmpty())
                m_violations << QStringLiteral("restore: shop %1's backup of step %2 did not restore at the end: %3")
                                    .arg(m_names.value(b.shop)).arg(b.step).arg(failed);
        }
        // The tills end by themselves: a sanitizer's report of theirs fails the seed too.
        for (int d = 0; d < kDevices; ++d) {
            const QString errors = m_devices[d]->quit();
            for (const QString& mark : {QStringLiteral("ERROR: AddressSanitizer"), QStringLiteral("ERROR: LeakSanitizer"),
                                        QStringLiteral("runtime error:")}) {
                const qsizetype at = errors.indexOf(mark);
                if (at >= 0)
                    m_violations << QStringLiteral("sanitizer: d%1 reported %2").arg(d).arg(errors.mid(at, 400));
            }
        }
    }

    // Nothing waits: each shop's member has signed in and synced with the server answering.
    void checkQueue(int d, const QJsonObject& dump)
    {
        for (const QJsonValue& v : dump.value(QStringLiteral("outbox")).toArray()) {
            const QJsonObject op = v.toObject();
            if (op.value(QStringLiteral("status")).toString() == u"pending")
                m_violations << QStringLiteral("queue waits: d%1's %2 write of shop %3 still waits with its shop's owner signed in "
                                               "and the server answering; its last error: %4")
                                    .arg(d)
                                    .arg(op.value(QStringLiteral("kind")).toString(),
                                         m_names.value(op.value(QStringLiteral("shop_id")).toString()),
                                         op.value(QStringLiteral("last_error")).toString());
        }
    }

    // Every write set aside was set aside for a listed reason.
    void checkSetAside(int d, const QJsonObject& dump)
    {
        for (const QJsonValue& v : dump.value(QStringLiteral("outbox")).toArray()) {
            const QJsonObject op = v.toObject();
            if (op.value(QStringLiteral("status")).toString() != u"failed")
                continue;
            const QString kind = op.value(QStringLiteral("kind")).toString();
            const QString payload = op.value(QStringLiteral("payload")).toString();
            // Named as the walk took it, where a write it recorded is in the payload.
            QString what = payload.left(200);
            for (const TakenWrite& w : std::as_const(m_writes)) {
                if (w.device == d && payload.contains(w.marker))
                    what = QStringLiteral("%1 '%2' taken by %3 at step %4 (%5)").arg(w.kind, w.marker, m_names.value(w.user)).arg(w.step).arg(w.status);
            }
            checkRefusal(moveOfKind(kind), op.value(QStringLiteral("last_error")).toString(),
                         QStringLiteral("d%1's %2 write of shop %3, %4, was set aside")
                             .arg(d)
                             .arg(kind, m_names.value(op.value(QStringLiteral("shop_id")).toString()), what),
                         true);
        }
    }

    static int countOf(const QJsonArray& rows, const QString& field, const QStringList& markers)
    {
        int n = 0;
        for (const QJsonValue& v : rows)
            n += markers.contains(v.toObject().value(field).toString());
        return n;
    }

    // How many times a write may stand on the server. A reversal once per time its line stood
    // unreversed: a restore of a backup taken before a reversal brings the line back as it was (a
    // restore deletes nothing, so the reversal's row stays), and a reversal of the line after that
    // restore is a write of its own.
    int timesAllowed(const TakenWrite& w) const
    {
        if (w.kind != u"reverse")
            return 1;
        QList<int> steps;
        for (const TakenWrite& o : std::as_const(m_writes)) {
            if (o.kind == w.kind && o.shop == w.shop && o.marker == w.marker && o.status != u"refused")
                steps << o.step;
        }
        std::sort(steps.begin(), steps.end());
        int allowed = 1;
        for (qsizetype i = 1; i < steps.size(); ++i) {
            allowed += std::any_of(m_restored.cbegin(), m_restored.cend(), [&](const Restored& r) {
                return r.shop == w.shop && r.backupStep < steps[i - 1] && steps[i - 1] < r.step && r.step < steps[i];
            });
        }
        return allowed;
    }

    // Every write is on the server once, in the shop it was taken in, or set aside.
    void checkWrites(const QList<QJsonObject>& dumps)
    {
        for (const TakenWrite& w : std::as_const(m_writes)) {
            const QString other = w.shop == m_shopX ? m_shopY : m_shopX;
            const QStringList markers = QStringList{w.marker} + w.titles;
            const int here = countOf(m_backend.rows(w.table, w.shop), w.field, markers);
            // Two tills of different shops may draw the same receipt tag, so the same receipt
            // number can stand once in each shop: a row of the other shop that one of its own
            // tills took is not this write.
            const bool takenThereToo = std::any_of(m_writes.cbegin(), m_writes.cend(), [&](const TakenWrite& t) {
                return t.shop == other && t.table == w.table && t.field == w.field && t.marker == w.marker;
            });
            const int there = takenThereToo ? 0 : countOf(m_backend.rows(w.table, other), w.field, markers);
            QString setAside;
            for (const QJsonValue& v : dumps[w.device].value(QStringLiteral("outbox")).toArray()) {
                const QJsonObject op = v.toObject();
                if (op.value(QStringLiteral("payload")).toString().contains(w.marker))
                    setAside = op.value(QStringLiteral("status")).toString();
            }
            const QString what = QStringLiteral("%1 '%2' taken by %3 on d%4 in shop %5 at step %6 (%7)")
                                     .arg(w.kind, w.marker, m_names.value(w.user))
                                     .arg(w.device)
                                     .arg(m_names.value(w.shop))
                                     .arg(w.step)
                                     .arg(w.status);
            if (there > 0)
                m_violations << QStringLiteral("wrong shop %1: %2 is in shop %3")
                                    .arg(w.status == u"queued" ? QStringLiteral("from the queue") : QStringLiteral("at the till"),
                                         what, m_names.value(other));
            if (w.status == u"refused") {
                // A reversal refused because the line was reversed already names the line of the one that went through.
                bool another = false;
                for (const TakenWrite& o : std::as_const(m_writes))
                    another = another || (o.table == w.table && o.marker == w.marker && o.status != u"refused");
                if (here > 0 && !another)
                    m_violations << QStringLiteral("refused but stored: %1 is on the server").arg(what);
                continue;
            }
            if (here > timesAllowed(w))
                m_violations << QStringLiteral("duplicate: %1 is on the server %2 times").arg(what).arg(here);
            else if (w.status == u"unsettled" || w.status == u"cut off")
                continue;  // told as possibly saved, or killed inside: on the server once or not at all
            else if (here == 0 && there == 0 && setAside != u"failed")
                m_violations << QStringLiteral("lost: %1 is neither on the server nor set aside%2")
                                    .arg(what, setAside.isEmpty() ? QString() : QStringLiteral(" (it is %1)").arg(setAside));
        }
    }

    // Each write stands on the server in the name of the member who made it on the till. The server
    // records the maker when, at the time the write is sent, the maker is a member of the sender's
    // shop (active or not), else the sender; when the write goes out is the till's own business, so
    // only writes whose maker was a member of their shop from the write to the end are checked.
    void checkMakers()
    {
        if (!m_migrated)
            return;
        for (const TakenWrite& w : std::as_const(m_writes)) {
            if (w.status == u"refused" || w.table == u"items")
                continue;
            if (m_movedAt.value(w.user, 0) >= w.step || membership(w.user).first != w.shop)
                continue;
            // A line reversed again after a restore brought it back has a reversal row for each
            // time: one of them, not each, is this write's.
            const bool another = std::any_of(m_writes.cbegin(), m_writes.cend(), [&w](const TakenWrite& o) {
                return &o != &w && o.kind == w.kind && o.shop == w.shop && o.marker == w.marker && o.status != u"refused";
            });
            QStringList bys;
            for (const QJsonValue& v : m_backend.rows(w.table, w.shop)) {
                const QJsonObject row = v.toObject();
                if (row.value(w.field).toString() != w.marker && !w.titles.contains(row.value(w.field).toString()))
                    continue;
                const QString column = w.kind == u"open_shift"    ? QStringLiteral("opened_by")
                                       : w.kind == u"close_shift" ? QStringLiteral("closed_by")
                                                                  : QStringLiteral("created_by");
                bys << row.value(column).toString();
            }
            if (another && (bys.isEmpty() || bys.contains(w.user)))
                continue;
            for (const QString& by : std::as_const(bys)) {
                if (by != w.user)
                    m_violations << QStringLiteral("wrong maker: %1 '%2' taken by %3 on d%4 in shop %5 at step %6 (%7) is recorded "
                                                   "under %8")
                                        .arg(w.kind, w.marker, m_names.value(w.user))
                                        .arg(w.device)
                                        .arg(m_names.value(w.shop))
                                        .arg(w.step)
                                        .arg(w.status, m_names.value(by, by.isEmpty() ? QStringLiteral("nobody") : by));
            }
        }
    }

    // A time as the server writes it, in microseconds as the server reads it; none when it holds none.
    static std::optional<qint64> microsOf(const QJsonValue& v) { return DevTime::parse(v.toString()); }

    static double signedQty(const QJsonObject& movement)
    {
        const QString direction = movement.value(QStringLiteral("direction")).toString().toLower();
        const double qty = movement.value(QStringLiteral("qty")).toDouble();
        return direction == u"in" ? qty : direction == u"out" ? -qty : 0;
    }

    // Each item's stock on the server is its last count as of the count's time plus the movements
    // dated after it; with no count, the sum of its movements.
    void checkStock(const QString& shop)
    {
        QMap<QString, double> stock;
        try {
            const QJsonValue answer = runTask(m_admins[ownerOf(shop)]->rpc(QStringLiteral("item_stock_balances_v1")));
            for (const QJsonValue& v : answer.toArray())
                stock[v.toObject().value(QStringLiteral("item_id")).toString()] = v.toObject().value(QStringLiteral("qty")).toDouble();
        } catch (...) {
            m_violations << QStringLiteral("harness: shop %1's stock did not read: %2").arg(m_names.value(shop), failureText(std::current_exception()));
            return;
        }
        // The last count of each item: its time and quantity (of two at one time, the one recorded later).
        QMap<QString, QPair<qint64, double>> counts;
        for (const QJsonValue& v : m_backend.rows(QStringLiteral("stock_take_lines"), shop)) {
            const QJsonObject line = v.toObject();
            const std::optional<qint64> at = microsOf(line.value(QStringLiteral("counted_at")));
            if (!at)
                continue;
            const QString item = line.value(QStringLiteral("item_id")).toString();
            if (!counts.contains(item) || counts.value(item).first <= *at)
                counts[item] = {*at, line.value(QStringLiteral("counted_qty")).toDouble()};
        }
        QMap<QString, double> expected;
        for (const QJsonValue& v : m_backend.rows(QStringLiteral("stock_movements"), shop)) {
            const QJsonObject movement = v.toObject();
            const QString item = movement.value(QStringLiteral("item_id")).toString();
            std::optional<qint64> at = microsOf(movement.value(QStringLiteral("moved_at")));
            if (!at)
                at = microsOf(movement.value(QStringLiteral("created_at")));
            // A count saw every movement dated at or before it (one with no time at all too).
            if (counts.contains(item) && (!at || *at <= counts.value(item).first))
                continue;
            expected[item] += signedQty(movement);
        }
        for (auto it = counts.begin(); it != counts.end(); ++it)
            expected[it.key()] += it.value().second;
        for (const QJsonValue& v : m_backend.rows(QStringLiteral("items"), shop)) {
            const QString item = v.toObject().value(QStringLiteral("id")).toString();
            if (stock.value(item) != expected.value(item))
                m_violations << QStringLiteral("stock differs: shop %1's '%2' holds %3 on the server, its last count and the movements "
                                               "after it make %4%5")
                                    .arg(m_names.value(shop), v.toObject().value(QStringLiteral("name_mm")).toString())
                                    .arg(stock.value(item))
                                    .arg(expected.value(item))
                                    .arg(counts.contains(item) ? QString() : QStringLiteral(" (no count)"));
        }
    }

    // The cash of the shop's rows of table dated in [from, to) that pass keep, by the server's rule:
    // a missing or blank tender is cash.
    double cashOf(const QString& shop, const QString& table, const QString& timeColumn, const QString& column, qint64 from,
                  qint64 to, const std::function<bool(const QJsonObject&)>& keep)
    {
        double sum = 0;
        for (const QJsonValue& v : m_backend.rows(table, shop)) {
            const QJsonObject row = v.toObject();
            const std::optional<qint64> at = microsOf(row.value(timeColumn));
            const QJsonValue tender = row.value(QStringLiteral("tender"));
            const bool cash = tender.isNull() || tender.isUndefined()
                              || (tender.isString() && (tender.toString().trimmed().isEmpty() || tender.toString().trimmed().toUpper() == u"CASH"));
            if (at && *at >= from && *at < to && cash && keep(row))
                sum += row.value(column).toDouble();
        }
        return sum;
    }

    // Each closed shift expects the cash of its window as the server's rows hold it now: the
    // opening float, plus cash sales (less their lines reversed) and cash debt payments, less cash
    // expenses not deleted and cash paid to suppliers; and its variance is the counted cash less that.
    void checkShifts(const QString& shop)
    {
        const auto pay = [](const QJsonObject& r) { return r.value(QStringLiteral("kind")).toString() == u"PAY"; };
        for (const QJsonValue& v : m_backend.rows(QStringLiteral("shift_sessions"), shop)) {
            const QJsonObject shift = v.toObject();
            const std::optional<qint64> from = microsOf(shift.value(QStringLiteral("opened_at")));
            const std::optional<qint64> to = microsOf(shift.value(QStringLiteral("closed_at")));
            if (!from || !to)
                continue;
            const double sales = cashOf(shop, QStringLiteral("sales_receipts"), QStringLiteral("created_at"), QStringLiteral("total"),
                                        *from, *to, [](const QJsonObject& r) { return r.value(QStringLiteral("payment_type")).toString() == u"CASH"; });
            const double reversed =
                cashOf(shop, QStringLiteral("stock_movements"), QStringLiteral("moved_at"), QStringLiteral("line_total"), *from, *to,
                       [](const QJsonObject& r) {
                           return r.value(QStringLiteral("reason")).toString() == u"SALE" && r.value(QStringLiteral("payment_type")).toString() == u"CASH"
                                  && r.value(QStringLiteral("is_reversed")).toBool();
                       });
            const double collected = cashOf(shop, QStringLiteral("credit_payments"), QStringLiteral("paid_at"), QStringLiteral("amount"),
                                            *from, *to, pay);
            const double expenses = cashOf(shop, QStringLiteral("expenses"), QStringLiteral("spent_at"), QStringLiteral("amount"), *from,
                                           *to, [](const QJsonObject& r) { return r.value(QStringLiteral("is_deleted")) != QJsonValue(true); });
            const double supplierPaid = cashOf(shop, QStringLiteral("supplier_credit_payments"), QStringLiteral("paid_at"),
                                               QStringLiteral("amount"), *from, *to, pay);
            const double expected = shift.value(QStringLiteral("opening_float")).toDouble() + sales - reversed + collected - expenses - supplierPaid;
            const double counted = shift.value(QStringLiteral("counted_cash")).toDouble();
            if (shift.value(QStringLiteral("expected_cash")).toDouble() != expected
                || shift.value(QStringLiteral("variance")).toDouble() != counted - expected)
                m_violations << QStringLiteral("shift cash: shop %1's shift '%2' closed with '%3' expects %4 (variance %5); its window "
                                               "holds %6 (float %7, cash sales %8 less %9 reversed, payments %10, expenses %11)")
                                    .arg(m_names.value(shop), shift.value(QStringLiteral("open_note")).toString(),
                                         shift.value(QStringLiteral("close_note")).toString())
                                    .arg(shift.value(QStringLiteral("expected_cash")).toDouble())
                                    .arg(shift.value(QStringLiteral("variance")).toDouble())
                                    .arg(expected)
                                    .arg(shift.value(QStringLiteral("opening_float")).toDouble())
                                    .arg(sales)
                                    .arg(reversed)
                                    .arg(collected)
                                    .arg(expenses);
        }
    }

    // The till's copy holds no row of the other shop.
    void checkForeign(int d, const QJsonObject& dump, const QString& when)
    {
        const QString shop = dump.value(QStringLiteral("shop")).toString();
        if (shop.isEmpty())
            return;
        const QString other = shop == m_shopX ? m_shopY : m_shopX;
        const QJsonObject tables = dump.value(QStringLiteral("tables")).toObject();
        for (auto it = tables.begin(); it != tables.end(); ++it) {
            const QJsonObject local = it.value().toObject();
            QStringList foreign;
            for (const QJsonValue& v : m_backend.rows(it.key(), other)) {
                const QString key = keyText(v.toObject().value(QStringLiteral("id")));
                if (local.contains(key))
                    foreign << key;
            }
            if (!foreign.isEmpty())
                m_violations << QStringLiteral("foreign rows: d%1's %2 of shop %3%4 holds %5 rows of shop %6 (%7)")
                                    .arg(d)
                                    .arg(it.key(), m_names.value(shop), when)
                                    .arg(foreign.size())
                                    .arg(m_names.value(other), foreign.mid(0, 3).join(QStringLiteral(", ")));
        }
    }

    // The till's copy holds the server's rows of its shop, each as the server last changed it.
    void checkCopy(int d, const QJsonObject& dump, const QString& when = QString())
    {
        const QString shop = dump.value(QStringLiteral("shop")).toString();
        const QJsonObject tables = dump.value(QStringLiteral("tables")).toObject();
        for (auto it = tables.begin(); it != tables.end(); ++it) {
            const QJsonObject local = it.value().toObject();
            QMap<QString, QString> server;
            for (const QJsonValue& v : m_backend.rows(it.key(), shop))
                server.insert(keyText(v.toObject().value(QStringLiteral("id"))), v.toObject().value(QStringLiteral("updated_at")).toString());
            QStringList extra, missing, stale;
            for (auto row = local.begin(); row != local.end(); ++row) {
                if (!server.contains(row.key()))
                    extra << row.key();
                else if (server.value(row.key()) != row.value().toObject().value(QStringLiteral("updated_at")).toString())
                    stale << row.key();
            }
            for (auto row = server.begin(); row != server.end(); ++row) {
                if (!local.contains(row.key()))
                    missing << row.key();
            }
            if (!extra.isEmpty() || !missing.isEmpty() || !stale.isEmpty())
                m_violations << QStringLiteral("copy differs: d%1's %2 of shop %3%8: %4 rows the shop lacks, %5 rows missing, %6 "
                                               "older than the server's (%7)")
                                    .arg(d)
                                    .arg(it.key(), m_names.value(shop))
                                    .arg(extra.size())
                                    .arg(missing.size())
                                    .arg(stale.size())
                                    .arg((extra + missing + stale).mid(0, 3).join(QStringLiteral(", ")), when);
        }
    }

    void checkReceiptNumbers(const QString& shop)
    {
        QMap<QString, int> seen;
        for (const QJsonValue& v : m_backend.rows(QStringLiteral("sales_receipts"), shop))
            ++seen[v.toObject().value(QStringLiteral("receipt_no")).toString()];
        for (auto it = seen.begin(); it != seen.end(); ++it) {
            if (it.value() > 1)
                m_violations << QStringLiteral("receipt repeats: %1 is %2 receipts of shop %3").arg(it.key()).arg(it.value()).arg(m_names.value(shop));
        }
    }

    DevBackend& m_backend;
    QRandomGenerator m_rng;
    QRandomGenerator m_diskRng;
    QRandomGenerator m_faultRng;
    QRandomGenerator m_moreRng;
    QRandomGenerator m_latestRng;
    QRandomGenerator m_turnRng;
    QRandomGenerator m_retryRng;
    QRandomGenerator m_awayBackRng;
    QRandomGenerator m_checkSwitchRng;
    bool m_switchInCheckOn = true;
    bool m_alongside = false;  // the step's write runs beside a sync of its till
    QList<int> m_countersDamaged;  // the files a till had kept aside when its counters were damaged; -1 when not damaged
    int m_cutAfterMs = -1;  // the step's write or sync is cut off by a kill this long in (-1: none)
    quint32 m_seed;
    int m_steps;
    bool m_disks;
    bool m_faultsOn;
    bool m_latestOn;
    bool m_migrated = true;
    int m_step = 0;
    QString m_program;
    QString m_dir;
    QString m_ownerX, m_ownerY, m_shopX, m_shopY;
    QStringList m_staff;
    QMap<QString, QString> m_names;
    std::map<QString, std::unique_ptr<BackendClient>> m_admins;
    std::vector<std::unique_ptr<SimDevice>> m_devices;
    QStringList m_users;
    QList<bool> m_offline;
    QList<int> m_diskFullUntil;  // the step at which a till's full disk has room again; 0 when it has room
    QList<TakenWrite> m_writes;
    QMap<QString, int> m_movedAt;  // the last step at which a member joined or left a shop
    QList<Backup> m_backups;
    QList<Restored> m_restored;
    QList<QByteArray> m_poison;
    QSet<QString> m_faults;  // the kinds of fault injected so far
    QStringList m_log;
    QStringList m_violations;
    QElapsedTimer m_clock;
};

// The seeds to run, each with whether its walk fills disks: TOLVANE_SIM_SEED, else the range
// TOLVANE_SIM_SEEDS ("a-b"), else the fixed set and the found seeds; TOLVANE_SIM_SHARE takes a
// share of them.
QList<FoundSeed> seedsToRun()
{
    const bool disks = disksFromEnvironment();
    const bool faults = faultsFromEnvironment();
    const int form = formFromEnvironment();
    const bool latest = latestFromEnvironment();
    const bool switchInCheck = switchInCheckFromEnvironment();
    const QByteArray one = qgetenv("TOLVANE_SIM_SEED");
    if (!one.isEmpty())
        return {FoundSeed{one.toUInt(), disks, faults, form, nullptr, nullptr, latest, switchInCheck}};
    quint32 first = 1, last = kFixedSeeds;
    const QByteArray range = qgetenv("TOLVANE_SIM_SEEDS");
    if (!range.isEmpty()) {
        const QList<QByteArray> ends = range.split('-');
        first = ends.first().toUInt();
        last = ends.last().toUInt();
    }
    QList<FoundSeed> out;
    for (quint32 s = first; s <= last; ++s)
        out << FoundSeed{s, disks, faults, form, nullptr, nullptr, latest, switchInCheck};
    if (range.isEmpty()) {
        for (FoundSeed& s : out) {
            for (const FixedSeedReach& r : kFixedSeedReaches) {
                if (r.seed == s.seed) {
                    s.reaches = r.reaches;
                    s.purpose = r.purpose;
                }
            }
        }
        for (const FoundSeed& s : kFoundSeeds)
            out << s;
    }
    // TOLVANE_SIM_SHARE=k/n keeps every n-th of them from the k-th (from 0): n runs at once share
    // the set (scripts/mutants runs the fixed set so).
    const QList<QByteArray> share = qgetenv("TOLVANE_SIM_SHARE").split('/');
    if (share.size() == 2 && share.last().toInt() > 1) {
        const int k = share.first().toInt(), n = share.last().toInt();
        QList<FoundSeed> mine;
        for (qsizetype i = 0; i < out.size(); ++i)
            if (i % n == k)
                mine << out.at(i);
        out = mine;
    }
    return out;
}

// Whether the seed's walk runs on the stand-in in its migrated form.
bool migratedFormOf(quint32 seed) { return QRandomGenerator(seed ^ kFormStream).bounded(2) == 1; }

const char* formName(bool migrated) { return migrated ? "migrated" : "published"; }

// The kind of a broken rule: the words before its colon.
QString kindOf(const QString& violation) { return violation.section(QLatin1Char(':'), 0, 0); }

}  // namespace

class TestShopSimulation : public QObject {
    Q_OBJECT

private:
    // The stand-in in each form, started when a seed first needs it.
    std::unique_ptr<DevBackend> backends[2];
    QMap<QString, QList<quint32>> seedsByKind;

    DevBackend* backendIn(bool migrated)
    {
        std::unique_ptr<DevBackend>& backend = backends[migrated ? 1 : 0];
        if (!backend) {
            DevBackend::Options options;
            options.migratedWrites = migrated;
            backend = std::make_unique<DevBackend>(options);
            if (!backend->start()) {
                qWarning("the stand-in did not start: %s", qPrintable(backend->errorText()));
                backend.reset();
                return nullptr;
            }
        }
        return backend.get();
    }

private slots:
    // Each seed a row: a failing one prints its steps and what broke.
    void seededShop_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("disks");
        QTest::addColumn<bool>("faults");
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("reaches");
        QTest::addColumn<QString>("purpose");
        QTest::addColumn<bool>("latest");
        QTest::addColumn<bool>("switchInCheck");
        for (const FoundSeed& s : seedsToRun())
            QTest::addRow("seed %u%s%s", s.seed, s.disks ? "" : " without full disks", s.faults ? "" : " as found")
                << s.seed << s.disks << s.faults << s.form << QString::fromUtf8(s.reaches ? s.reaches : "")
                << QString::fromUtf8(s.purpose ? s.purpose : "") << s.latest << s.switchInCheck;
    }
    void seededShop()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, disks);
        QFETCH(bool, faults);
        QFETCH(int, form);
        QFETCH(QString, reaches);
        QFETCH(QString, purpose);
        QFETCH(bool, latest);
        QFETCH(bool, switchInCheck);
        const int steps = qEnvironmentVariableIsSet("TOLVANE_SIM_STEPS") ? qEnvironmentVariableIntValue("TOLVANE_SIM_STEPS")
                                                                           : kDefaultSteps;
        const bool migrated = form < 0 ? migratedFormOf(seed) : form == 1;
        DevBackend* backend = backendIn(migrated);
        QVERIFY(backend);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ShopSimulation sim(*backend, seed, steps, disks, faults, latest, QCoreApplication::applicationFilePath(), dir.path());
        sim.setMigratedForm(migrated);
        sim.setSwitchInCheck(switchInCheck);
        QStringList violations = sim.run();
        // A seed kept for a fault still reaches the state it was kept for.
        if (!reaches.isEmpty() && !QRegularExpression(reaches).match(sim.steps().join(QLatin1Char('\n'))).hasMatch())
            violations << QStringLiteral("purpose: seed %1 no longer reaches %2").arg(seed).arg(purpose);
        if (violations.isEmpty()) {
            std::printf("seed %u: held (the stand-in in its %s form)\n", seed, formName(migrated));
            if (qEnvironmentVariableIsSet("TOLVANE_SIM_VERBOSE"))
                std::printf("  steps:\n    %s\n", qPrintable(sim.steps().join(QStringLiteral("\n    "))));
            return;
        }
        QStringList kinds;
        for (const QString& v : violations) {
            if (!kinds.contains(kindOf(v)))
                kinds << kindOf(v);
        }
        for (const QString& k : kinds)
            seedsByKind[k] << seed;
        const QString how = QStringLiteral("%1%2%3%4%5")
                                .arg(disks ? QString() : QStringLiteral(" TOLVANE_SIM_DISKS=0"),
                                     faults ? QString() : QStringLiteral(" TOLVANE_SIM_FAULTS=0"),
                                     latest || !faults ? QString() : QStringLiteral(" TOLVANE_SIM_LATEST=0"),
                                     switchInCheck || !latest || !faults ? QString() : QStringLiteral(" TOLVANE_SIM_SWITCH=0"),
                                     form < 0 ? QString() : QStringLiteral(" TOLVANE_SIM_FORM=") + QLatin1String(formName(migrated)));
        std::printf("seed %u broke: %s\n  replay with TOLVANE_SIM_SEED=%u TOLVANE_SIM_STEPS=%d%s (the stand-in in its %s form)\n"
                    "  steps:\n    %s\n  broken:\n    %s\n",
                    seed, qPrintable(kinds.join(QStringLiteral(", "))), seed, steps, qPrintable(how), formName(migrated),
                    qPrintable(sim.steps().join(QStringLiteral("\n    "))), qPrintable(violations.join(QStringLiteral("\n    "))));
        std::fflush(stdout);
        QFAIL(qPrintable(QStringLiteral("seed %1 broke: %2").arg(seed).arg(kinds.join(QStringLiteral(", ")))));
    }

    void cleanupTestCase()
    {
        for (auto it = seedsByKind.begin(); it != seedsByKind.end(); ++it) {
            QStringList seeds;
            for (const quint32 s : it.value())
                seeds << QString::number(s);
            std::printf("broken rule '%s': %lld seeds (%s)\n", qPrintable(it.key()), qlonglong(it.value().size()),
                        qPrintable(seeds.join(QLatin1Char(' '))));
        }
    }
};

int main(int argc, char** argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--sim-device") == 0)
        return runSimDevice(argc, argv);
    QApplication app(argc, argv);
    TestShopSimulation test;
    const int failed = QTest::qExec(&test, argc, argv);
    settleBeforeExit();
    return failed;
}

#include "tst_shop_simulation.moc"
