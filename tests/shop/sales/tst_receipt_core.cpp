// Receipt lines read back from stored receipts (packs folded only when whole), captions in both
// languages, receipt numbers (days, pruning, the older keys, the device tag, a full disk and a
// failed write that later ones get past, and processes taking numbers at once), the drawer's
// tender totals, and the Myanmar text pictures' cache.

#include "support/small_disk_child.h"
#include "support/test_support.h"

#include "data/failure_words.h"
#include "data/local_db.h"
#include "data/outbox.h"
#include "documents/myanmar_pdf_text.h"
#include "ground/failures.h"
#include "l10n/gen/app_localizations.h"
#include "platform/atomic_file.h"
#include "platform/preferences.h"
#include "shop/sales/held_cart_store.h"
#include "shop/sales/receipt_labels.h"
#include "shop/sales/receipt_line.h"
#include "shop/sales/receipt_number.h"
#include "shop/shifts/cash_breakdown.h"
#include "shop/shifts/day_close_service.h"
#include "shop/shifts/shift_session.h"

#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>

#include <iostream>
#include <tuple>

Q_DECLARE_METATYPE(ReceiptLine)

namespace {

QJsonObject obj(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QDateTime at(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(10, 0));
}

// A receipt of the shop in the local copy, as a pull or a sale made here leaves it.
void receiptInCopy(const QString& number)
{
    LocalDb::instance().insertLocalRow(QStringLiteral("sales_receipts"),
                                       Row{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"receipt_no", number}});
}

// A sale written offline, still waiting in the outbox.
void saleWaiting(const QString& number)
{
    Outbox::enqueue(OutboxKind::checkout, {}, false, Outbox::newOpId(), QJsonObject{{"receipt_no", number}, {"total", 500}},
                    QStringLiteral("shop-1"));
}

void writeCounters(const QByteArray& content)
{
    QFile file(ReceiptNumber::countersPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// The files kept aside beside the counters' file.
QStringList keptAside()
{
    const QFileInfo counters(ReceiptNumber::countersPath());
    return QDir(counters.absolutePath()).entryList({counters.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
}

}  // namespace

constexpr int kChildren = 4;
constexpr int kNumbersPerChild = 40;

class TstReceiptCore : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_dbs = 0;

private slots:
    void init()
    {
        useFreshPreferences(m_dir);
        // A local copy of the test's own: the device's receipts count beside the counters.
        LocalDb::instance().setPath(m_dir.filePath(QStringLiteral("local-%1.db").arg(++m_dbs)));
        LocalDb::instance().init();
        QFile::remove(ReceiptNumber::countersPath());
        for (const QString& name : keptAside())
            QFile::remove(QFileInfo(ReceiptNumber::countersPath()).absoluteDir().filePath(name));
        ReceiptNumber::resetForTest();
        AtomicFile::setWriteFaultForTest(std::nullopt);
    }

    void cleanup() { AtomicFile::setWriteFaultForTest(std::nullopt); }

    void readsStoredLines_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<ReceiptLine>("expected");
        const auto line = [](const char* name, std::optional<QString> brand, double qty, double price) {
            return ReceiptLine{QString::fromUtf8(name), std::move(brand), qty, price};
        };
        QTest::newRow("pieces without pack size")
            << obj(R"({"name":"Tea","qty":3,"sale_price":500,"pack_label":"Box"})") << line("Tea", {}, 3, 500);
        QTest::newRow("pack size 1 stays in pieces")
            << obj(R"({"name":"Tea","qty":3,"sale_price":500,"pack_size":1,"pack_label":"Box"})")
            << line("Tea", {}, 3, 500);
        QTest::newRow("empty pack label stays in pieces")
            << obj(R"({"name":"Tea","qty":24,"sale_price":500,"pack_size":12,"pack_label":""})")
            << line("Tea", {}, 24, 500);
        QTest::newRow("whole packs fold") << obj(R"({"name":"Tea","qty":24,"sale_price":500,"pack_size":12,"pack_label":"Box"})")
                                          << line("Tea · Box", {}, 2, 6000);
        QTest::newRow("pack size as text, cut to whole")
            << obj(R"({"name":"Tea","qty":24,"sale_price":500,"pack_size":"12.9","pack_label":"Box"})")
            << line("Tea · Box", {}, 2, 6000);
        // A part of a pack would print as a rounded whole pack: it stays in pieces.
        QTest::newRow("part of a pack stays in pieces")
            << obj(R"({"name":"Tea","qty":5,"sale_price":500,"pack_size":12,"pack_label":"Box"})")
            << line("Tea", {}, 5, 500);
        QTest::newRow("pack price rounded to a whole kyat")
            << obj(R"({"name":"Tea","qty":12,"sale_price":83.33,"pack_size":12,"pack_label":"Box"})")
            << line("Tea · Box", {}, 1, 1000);
        QTest::newRow("missing name and numbers") << obj(R"({})") << line("-", {}, 0, 0);
        QTest::newRow("price wins over sale price")
            << obj(R"({"name":"Tea","brand":null,"qty":2,"price":700,"sale_price":500})") << line("Tea", {}, 2, 700);
        QTest::newRow("blank brand is none") << obj(R"({"name":"Tea","brand":"   ","qty":1,"price":1})")
                                             << line("Tea", {}, 1, 1);
        QTest::newRow("brand kept untrimmed") << obj(R"({"name":"Tea","brand":" Lipton ","qty":1,"price":1})")
                                              << line("Tea", QStringLiteral(" Lipton "), 1, 1);
        QTest::newRow("kg line keeps its fraction") << obj(R"({"name":"Rice","qty":"1.25","sale_price":2000})")
                                                    << line("Rice", {}, 1.25, 2000);
    }

    void readsStoredLines()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(ReceiptLine, expected);
        const ReceiptLine line = ReceiptLine::fromJson(stored);
        QCOMPARE(line.name, expected.name);
        QCOMPARE(line.brand, expected.brand);
        QCOMPARE(line.qty, expected.qty);
        QCOMPARE(line.price, expected.price);
        // The JSON form reads back unchanged: nothing folds twice.
        QCOMPARE(ReceiptLine::fromJson(line.toJson()), line);
    }

    void captionsAndBrands()
    {
        const ReceiptLine branded{QStringLiteral("Tea"), QStringLiteral(" Lipton "), 1, 1};
        QCOMPARE(branded.displayName(), QStringLiteral("Tea (Lipton)"));
        QVERIFY_THROWS_EXCEPTION(ArgumentError, ReceiptLine::fromJson(obj(R"({"name":"Tea","brand":5})")));

        const auto en = lookupAppLocalizations(QStringLiteral("en"));
        const auto my = lookupAppLocalizations(QStringLiteral("my"));
        const ReceiptLabels e = ReceiptLabels::of(*en);
        const ReceiptLabels m = ReceiptLabels::of(*my);
        QCOMPARE(e.total, QStringLiteral("TOTAL"));
        QCOMPARE(m.total, QStringLiteral("ကျသင့်ငွေ"));
        QCOMPARE(e.taxId, m.taxId);
        QCOMPARE(e.paymentTypeName(QStringLiteral("  credit ")), QStringLiteral("Credit"));
        QCOMPARE(m.paymentTypeName(QStringLiteral("CASH")), QStringLiteral("ငွေသား"));
        QCOMPARE(e.paymentTypeName(QStringLiteral(" layaway ")), QStringLiteral(" layaway "));
        QCOMPARE(e.tenderLabel(PaymentTender::cash), QStringLiteral("Cash"));
    }

    void numbersByDay()
    {
        const QString first = ReceiptNumber::takeNext(at(2026, 3, 14));
        QVERIFY2(QRegularExpression(QStringLiteral("^R260314-[23467ACDEFGHJKMNPQRTUVWXYZ]{3}001$"))
                     .match(first)
                     .hasMatch(),
                 qPrintable(first));
        const QString tag = first.mid(8, 3);
        QCOMPARE(ReceiptNumber::takeNext(at(2026, 3, 14)), QStringLiteral("R260314-") + tag + QStringLiteral("002"));
        QCOMPARE(ReceiptNumber::takeNext(at(2026, 3, 15)), QStringLiteral("R260315-") + tag + QStringLiteral("001"));
        // The clock set back continues the earlier day.
        QCOMPARE(ReceiptNumber::takeNext(at(2026, 3, 14)), QStringLiteral("R260314-") + tag + QStringLiteral("003"));
    }

    void olderKeysAndPruning()
    {
        QSettings& s = Preferences::store();
        s.setValue(QStringLiteral("receipt_counter_date"), QStringLiteral("260314"));
        s.setValue(QStringLiteral("receipt_counter"), 17);
        QVERIFY(ReceiptNumber::takeNext(at(2026, 3, 14)).endsWith(QStringLiteral("018")));
        // The older keys are read at every number and never written: the newer counter wins now.
        QVERIFY(ReceiptNumber::takeNext(at(2026, 3, 14)).endsWith(QStringLiteral("019")));
        QCOMPARE(s.value(QStringLiteral("receipt_counter")).toInt(), 17);

        QJsonObject many;
        for (int i = 0; i < 401; ++i)
            many.insert(QDate(2024, 1, 1).addDays(i).toString(QStringLiteral("yyMMdd")), 3);
        many.insert(QStringLiteral("bad"), QStringLiteral("x"));
        s.setValue(QStringLiteral("receipt_counters"), QString::fromUtf8(QJsonDocument(many).toJson()));
        s.remove(QStringLiteral("receipt_counter_date"));
        // The day goes on from its own counter; the counters' file keeps the 400 newest days.
        QVERIFY(ReceiptNumber::takeNext(at(2026, 3, 14)).endsWith(QStringLiteral("020")));
        QFile file(ReceiptNumber::countersPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject kept = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(kept.size(), 400);
        QVERIFY(!kept.contains(QStringLiteral("240101")));
        QVERIFY(!kept.contains(QStringLiteral("240102")));
        QCOMPARE(kept.value(QStringLiteral("260314")).toInt(), 20);
    }

    // A counters' file that cannot be read is kept aside, not read as no counters: the number is
    // refused with a message naming both files, the damaged content stays as it was, and the next
    // number goes on after the device's own receipts of the day (in the local copy and in the
    // outbox), never at or below one of them.
    void damagedCountersKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("garbage") << QByteArray("\x01\xffnot json{");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("an array") << QByteArray("[1,2,3]");
        QTest::newRow("a counter as text") << QByteArray(R"({"260314":"7"})");
        QTest::newRow("past 2^64") << QByteArray(R"({"260314":18446744073709551617})");
        QTest::newRow("past a double's whole numbers") << QByteArray(R"({"260314":9200000000000000000})");
        QTest::newRow("negative") << QByteArray(R"({"260314":-5})");
        QTest::newRow("zero") << QByteArray(R"({"260314":0})");
        QTest::newRow("a fraction") << QByteArray(R"({"260314":2.5})");
        QTest::newRow("not a day") << QByteArray(R"({"2603":2})");
    }
    void damagedCountersKeptAside()
    {
        QFETCH(QByteArray, content);
        const QString first = ReceiptNumber::takeNext(at(2026, 3, 14));
        const QString prefix = first.left(11);
        ReceiptNumber::takeNext(at(2026, 3, 14));
        receiptInCopy(first);
        receiptInCopy(prefix + QStringLiteral("002"));
        saleWaiting(prefix + QStringLiteral("003"));
        writeCounters(content);

        QString message;
        try {
            ReceiptNumber::takeNext(at(2026, 3, 14));
        } catch (const StateError& e) {
            message = e.message();
        }
        QVERIFY2(message.contains(QDir::toNativeSeparators(ReceiptNumber::countersPath())), qPrintable(message));
        QVERIFY(!QFile::exists(ReceiptNumber::countersPath()));
        const QStringList aside = keptAside();
        QCOMPARE(aside.size(), 1);
        QVERIFY2(message.contains(aside.first()), qPrintable(message));
        QFile kept(QFileInfo(ReceiptNumber::countersPath()).absoluteDir().filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);

        QCOMPARE(ReceiptNumber::takeNext(at(2026, 3, 14)), prefix + QStringLiteral("004"));
        QCOMPARE(ReceiptNumber::takeNext(at(2026, 3, 14)), prefix + QStringLiteral("005"));
        QCOMPARE(keptAside().size(), 1);
    }

    // A counters' file deleted, or put back from an older copy: the day goes on after the
    // highest number the device's own receipts of that day carry. Another device's receipts and
    // other days do not count.
    void lostCountersGoOnFromOwnReceipts_data()
    {
        QTest::addColumn<bool>("olderCopy");
        QTest::newRow("deleted") << false;
        QTest::newRow("an older copy") << true;
    }
    void lostCountersGoOnFromOwnReceipts()
    {
        QFETCH(bool, olderCopy);
        const QString first = ReceiptNumber::takeNext(at(2026, 3, 14));
        const QString prefix = first.left(11);
        QFile file(ReceiptNumber::countersPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray older = file.readAll();
        file.close();
        for (int i = 2; i <= 12; ++i)
            ReceiptNumber::takeNext(at(2026, 3, 14));
        receiptInCopy(prefix + QStringLiteral("011"));
        saleWaiting(prefix + QStringLiteral("012"));
        const QString otherTag = prefix.mid(8) == QStringLiteral("ZZZ") ? QStringLiteral("YYY") : QStringLiteral("ZZZ");
        receiptInCopy(QStringLiteral("R260314-") + otherTag + QStringLiteral("090"));
        receiptInCopy(QStringLiteral("R260315-") + prefix.mid(8) + QStringLiteral("070"));
        if (olderCopy)
            writeCounters(older);
        else
            QVERIFY(QFile::remove(ReceiptNumber::countersPath()));
        QCOMPARE(ReceiptNumber::takeNext(at(2026, 3, 14)), prefix + QStringLiteral("013"));
        QVERIFY(keptAside().isEmpty());
    }

    // A sign-out empties the local copy (and the queue may be empty, every sale sent) before the
    // next member's first pull has filled it again: the device's record of the numbers it issued
    // outlives it, so an older counters' file put back, or the file deleted, hands out none twice.
    void issuedNumbersOutliveASignOut_data()
    {
        QTest::addColumn<bool>("olderCopy");
        QTest::newRow("deleted") << false;
        QTest::newRow("an older copy") << true;
    }
    void issuedNumbersOutliveASignOut()
    {
        QFETCH(bool, olderCopy);
        const QString first = ReceiptNumber::takeNext(at(2026, 12, 17));
        const QString prefix = first.left(11);
        QFile file(ReceiptNumber::countersPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray older = file.readAll();
        file.close();
        for (int i = 2; i <= 19; ++i)
            ReceiptNumber::takeNext(at(2026, 12, 17));
        receiptInCopy(prefix + QStringLiteral("019"));
        LocalDb::instance().clearMirror();  // the sign-out
        QVERIFY(!LocalDb::instance().readRow(QStringLiteral("sales_receipts"), prefix + QStringLiteral("019")));
        if (olderCopy)
            writeCounters(older);
        else
            QVERIFY(QFile::remove(ReceiptNumber::countersPath()));
        QCOMPARE(ReceiptNumber::takeNext(at(2026, 12, 17)), prefix + QStringLiteral("020"));
        // Another day starts at one.
        QCOMPARE(ReceiptNumber::takeNext(at(2026, 12, 18)), QStringLiteral("R261218-") + prefix.mid(8) + QStringLiteral("001"));
    }

    // A day whose counter stands at its highest refuses the number with words that name the
    // counters' file and say what to do: a file that says so is moved out of its folder, and
    // the numbers go on after the device's own; the device's own receipts at the highest send
    // the day's sales to another device.
    void counterAtItsHighestSaysWhatToDo_data()
    {
        QTest::addColumn<bool>("inTheFile");
        QTest::addColumn<QString>("advice");
        QTest::newRow("the counters' file") << true << QStringLiteral("move it out of its folder");
        QTest::newRow("the device's own receipts") << false << QStringLiteral("on another device");
    }
    void counterAtItsHighestSaysWhatToDo()
    {
        QFETCH(bool, inTheFile);
        QFETCH(QString, advice);
        const QString prefix = ReceiptNumber::takeNext(at(2026, 12, 17)).left(11);
        if (inTheFile)
            writeCounters(R"({"261217":999999})");
        else
            receiptInCopy(prefix + QStringLiteral("999999"));
        QString message;
        try {
            ReceiptNumber::takeNext(at(2026, 12, 17));
        } catch (const StateError& e) {
            message = e.message();
        }
        QVERIFY2(message.contains(QDir::toNativeSeparators(ReceiptNumber::countersPath())), qPrintable(message));
        QVERIFY2(message.contains(advice), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("999999")), qPrintable(message));
        if (inTheFile) {
            QVERIFY(QFile::remove(ReceiptNumber::countersPath()));  // as the words say
            QCOMPARE(ReceiptNumber::takeNext(at(2026, 12, 17)), prefix + QStringLiteral("002"));
        }
    }

    void fullDisk_data()
    {
        QTest::addColumn<int>("fault");  // QFileDevice::FileError
        QTest::addColumn<QString>("words");
        QTest::newRow("no space left") << int(QFileDevice::ResourceError) << FailureWords::diskFull().en;
        QTest::newRow("another write error") << int(QFileDevice::WriteError)
                                             << QStringLiteral("The receipt counter could not be saved");
    }

    // A counter that cannot be written gives no number, a full disk is named as such, and the
    // next number, once the disk takes writes again, follows the last one handed out.
    void fullDisk()
    {
        QFETCH(int, fault);
        QFETCH(QString, words);
        QVERIFY(ReceiptNumber::takeNext(at(2026, 3, 14)).endsWith(QStringLiteral("001")));
        AtomicFile::setWriteFaultForTest(QFileDevice::FileError(fault));
        for (int i = 0; i < 2; ++i) {
            std::exception_ptr error;
            try {
                ReceiptNumber::takeNext(at(2026, 3, 14));
            } catch (...) {
                error = std::current_exception();
            }
            QVERIFY(error);
            QCOMPARE(FailureWords::of(error).value_or(Tx{failureText(error), ""}).en, words);
        }
        AtomicFile::setWriteFaultForTest(std::nullopt);
        QVERIFY(ReceiptNumber::takeNext(at(2026, 3, 14)).endsWith(QStringLiteral("002")));

        // A disk without space fails a write with the error taken for a full disk.
        QFile full(QStringLiteral("/dev/full"));
        if (full.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            QVERIFY(full.write(QByteArray(64, 'x')) != 64);
            QCOMPARE(full.error(), QFileDevice::ResourceError);
        }
    }

    // On a disk that is really full (a small file system of the test's own, where the machine
    // lets a user mount one in a namespace of its own), no number is taken and the full disk is
    // named, with no space at all and with a little; once space is freed the next number follows
    // the last one, without a restart.
    void realFullDisk()
    {
        const QString small = m_dir.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(small));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOLVANE_RECEIPT_FULL_DISK_CHILD"), small);
        const SmallDiskRun run = runOnSmallDisk(small, env);
        if (!run.notMade.isEmpty())
            QSKIP(qPrintable(run.notMade));
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        const QString words = FailureWords::diskFull().en;
        QCOMPARE(run.lines, (QStringList{QStringLiteral("R260314-7KQ001"), words, words, QStringLiteral("R260314-7KQ002")}));
    }

    // A write of the preferences that failed (a full disk, something in the file's way) is not
    // held against the later ones: once the file can be written again, the device tag is stored,
    // numbers are taken and held carts kept, without a restart.
    void savesAgainAfterAFailedWrite()
    {
        const QString prefs = m_dir.filePath(QStringLiteral("prefs.ini"));
        const QString away = prefs + QStringLiteral(".away");
        QVERIFY(ReceiptNumber::takeNext(at(2026, 3, 14)).endsWith(QStringLiteral("001")));
        const HeldCartStore held(QStringLiteral("member-1"));
        held.save({});

        // A folder in the file's place: it cannot be replaced.
        QVERIFY(QFile::rename(prefs, away));
        QVERIFY(QDir().mkpath(prefs + QStringLiteral("/in-the-way")));
        ReceiptNumber::resetForTest();
        Preferences::store().remove(QStringLiteral("receipt_device_tag"));
        QVERIFY_THROWS_EXCEPTION(AppFailure, ReceiptNumber::takeNext(at(2026, 3, 14)));
        QVERIFY_THROWS_EXCEPTION(StateError, held.save({}));

        QVERIFY(QDir(prefs).removeRecursively());
        QVERIFY(QFile::rename(away, prefs));
        QString next;
        QVERIFY_THROWS_NO_EXCEPTION(next = ReceiptNumber::takeNext(at(2026, 3, 14)));
        QVERIFY2(next.endsWith(QStringLiteral("002")), qPrintable(next));
        QCOMPARE(Preferences::store().value(QStringLiteral("receipt_device_tag")).toString(), next.mid(8, 3));
        CartSnapshot cart;
        cart.lines.append(CartSnapshot::Line{});
        cart.lines.last().itemId = QStringLiteral("tea");
        QVERIFY_THROWS_NO_EXCEPTION(held.save({cart}));
        QCOMPARE(held.load().size(), 1);
    }

    void malformedTagReplaced()
    {
        Preferences::store().setValue(QStringLiteral("receipt_device_tag"), QStringLiteral("AB"));
        const QString tag = ReceiptNumber::currentDeviceTag();
        QCOMPARE(tag.size(), 3);
        QCOMPARE(Preferences::store().value(QStringLiteral("receipt_device_tag")).toString(), tag);
        QVERIFY(ReceiptNumber::takeNext(at(2026, 1, 2)).contains(tag));
    }

    // Processes of the app on one preferences store take numbers at the same time: every number
    // is handed out once, however the processes' turns fall (a busy machine brings writes of the
    // counters closer together than the file system's clock tells apart).
    void twoProcessesNoDuplicate()
    {
        const QString prefs = m_dir.filePath(QStringLiteral("shared.ini"));
        Preferences::setStore(std::make_unique<QSettings>(prefs, QSettings::IniFormat));
        QFile::remove(ReceiptNumber::countersPath());
        Preferences::store().setValue(QStringLiteral("receipt_device_tag"), QStringLiteral("7KQ"));
        Preferences::store().sync();
        QList<QProcess*> children;
        for (int i = 0; i < kChildren; ++i) {
            auto* p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TOLVANE_RECEIPT_CHILD_PREFS"), prefs);
            p->setProcessEnvironment(env);
            p->start(QCoreApplication::applicationFilePath(), {});
            children << p;
        }
        QStringList numbers;
        for (QProcess* p : children) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
            numbers << QString::fromUtf8(p->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        const int total = kChildren * kNumbersPerChild;
        QCOMPARE(numbers.size(), total);
        QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), total);
        QVERIFY(numbers.contains(QStringLiteral("R260314-7KQ%1").arg(total, 3, 10, QLatin1Char('0'))));
    }

    void tenderTotals()
    {
        const Rows rows{
            obj(R"({"payment_type":"CASH","total":500})"),
            obj(R"({"payment_type":"CREDIT","tender":"KBZPAY","total":1000,"amount_paid":300})"),
            obj(R"({"payment_type":"CREDIT","tender":"CASH","total":800,"amount_paid":0})"),
            obj(R"({"payment_type":"credit","tender":"WAVEPAY","total":50})"),
            obj(R"({"payment_type":"CASH","tender":"NOPE","total":"1,000"})"),
        };
        const QList<TenderTotal> t = DayCloseService::totalsOf(rows);
        QCOMPARE(t.size(), 3);
        QCOMPARE(t[0].tender.value(), PaymentTender::kbzPay);  // 1000, met before "other"
        QCOMPARE(t[0].amount, 1000.0);
        QCOMPARE(t[0].count, 1);
        QCOMPARE(t[1].tender.value(), PaymentTender::other);
        QCOMPARE(t[2].tender.value(), PaymentTender::cash);
        QCOMPARE(t[2].amount, 500.0);

        QCOMPARE(CashBreakdown::fromJson({}), CashBreakdown::zero());
        QCOMPARE(CashBreakdown::fromJson(obj(R"({"cash_sales":"1,500"})")).cashSales, 1500.0);
        const ShiftSession s = ShiftSession::fromRow(obj(R"({"id":"a","opened_at":"garbage","counted_cash":null})"));
        QVERIFY(qAbs(s.openedAt.secsTo(QDateTime::currentDateTime())) < 5);
        QVERIFY(!s.countedCash && !s.closedAt);
    }

    void textPictureCache()
    {
        MyanmarPdfText::clear();
        QVERIFY(MyanmarPdfText::cached(QStringLiteral("   "), 9, 100).isEmpty());
        QCOMPARE(MyanmarPdfText::cacheEntries(), 0);
        QCOMPARE(MyanmarPdfText::cacheKey(QStringLiteral("a"), 9, 160, false, 0xFF000000),
                 QStringLiteral("a|9.0|false|160.0|4278190080"));

        const PdfTextImage one = MyanmarPdfText::cached(QStringLiteral("က"), 8, 100);
        QVERIFY(one.size.width() >= 1 && one.size.height() >= 1);
        QCOMPARE(one.image.width(), int(std::ceil(one.size.width() * 3)));
        MyanmarPdfText::cached(QStringLiteral("က"), 8, 100, true);
        MyanmarPdfText::cached(QStringLiteral("က"), 8, 200);
        QCOMPARE(MyanmarPdfText::cacheEntries(), 3);

        // Three lines at most, the third cut with an ellipsis.
        const QString longName = QStringLiteral("မြန်မာ့လက်ဖက်ရည် ").repeated(12);
        const PdfTextImage cut = MyanmarPdfText::cached(longName, 8, 60);
        const QSizeF oneLine = MyanmarPdfText::measure(QStringLiteral("မြန်"), 8, 60, false);
        QVERIFY(cut.size.height() <= oneLine.height() * 3 + 1);
        QVERIFY(cut.size.width() <= 60);

        // Bounded: least recently used out, by entries and by bytes.
        MyanmarPdfText::setLimits(3, 1LL << 30);
        MyanmarPdfText::cached(QStringLiteral("က"), 8, 100);  // now the most recent
        MyanmarPdfText::cached(QStringLiteral("ခ"), 8, 100);
        QCOMPARE(MyanmarPdfText::cacheEntries(), 3);
        QVERIFY(MyanmarPdfText::isCached(MyanmarPdfText::cacheKey(QStringLiteral("က"), 8, 100, false, 0xFF000000)));
        QVERIFY(!MyanmarPdfText::isCached(MyanmarPdfText::cacheKey(QStringLiteral("က"), 8, 100, true, 0xFF000000)));
        MyanmarPdfText::setLimits(100, one.image.sizeInBytes() * 2);
        QVERIFY(MyanmarPdfText::cacheBytes() <= one.image.sizeInBytes() * 2);
        MyanmarPdfText::setLimits(MyanmarPdfText::kDefaultMaxEntries, MyanmarPdfText::kDefaultMaxBytes);

        // A failed rendering is not kept: the next call renders again.
        MyanmarPdfText::setRenderCheckForTest([](const QString&) { return false; });
        QVERIFY_THROWS_EXCEPTION(StateError, MyanmarPdfText::cached(QStringLiteral("ဂ"), 8, 100));
        MyanmarPdfText::setRenderCheckForTest({});
        QVERIFY(!MyanmarPdfText::cached(QStringLiteral("ဂ"), 8, 100).isEmpty());

        MyanmarPdfText::clear();
        QCOMPARE(MyanmarPdfText::cacheEntries(), 0);
        QCOMPARE(MyanmarPdfText::cacheBytes(), 0);
    }

    // A picture pushed out of the cache comes back from the compact store pixel for pixel without
    // being laid out again; black ones are kept as their ink's alpha alone; the store is bounded.
    void textPictureCompactStore()
    {
        MyanmarPdfText::clear();
        const PdfTextImage black = MyanmarPdfText::cached(QStringLiteral("မှတ်ချက် ကော်ဖီ ၁၂"), 9, 140);
        const PdfTextImage blue = MyanmarPdfText::cached(QStringLiteral("ငွေလွှဲ KBZPay"), 9, 140, true, 0xFF1565C0);
        MyanmarPdfText::setLimits(1, 1LL << 30);
        MyanmarPdfText::cached(QStringLiteral("က"), 8, 100);
        QCOMPARE(MyanmarPdfText::cacheEntries(), 1);
        QCOMPARE(MyanmarPdfText::compactEntries(), 2);
        QVERIFY(MyanmarPdfText::compactBytes() <= black.image.sizeInBytes() / 4 + blue.image.sizeInBytes());

        MyanmarPdfText::setRenderCheckForTest([](const QString&) { return false; });
        for (const auto& [text, bold, color, before] :
             {std::tuple{QStringLiteral("မှတ်ချက် ကော်ဖီ ၁၂"), false, QRgb(0xFF000000), black},
              std::tuple{QStringLiteral("ငွေလွှဲ KBZPay"), true, QRgb(0xFF1565C0), blue}}) {
            const PdfTextImage back = MyanmarPdfText::cached(text, 9, 140, bold, color);
            QCOMPARE(back.size, before.size);
            QCOMPARE(back.image.format(), before.image.format());
            QCOMPARE(back.image.dotsPerMeterX(), before.image.dotsPerMeterX());
            QCOMPARE(back.image, before.image);
        }
        MyanmarPdfText::setRenderCheckForTest({});

        MyanmarPdfText::setCompactLimits(100, 1);
        QCOMPARE(MyanmarPdfText::compactEntries(), 0);
        MyanmarPdfText::setCompactLimits(0, 0);  // none kept
        MyanmarPdfText::cached(QStringLiteral("ခ"), 8, 100);
        MyanmarPdfText::cached(QStringLiteral("ဂ"), 8, 100);
        QCOMPARE(MyanmarPdfText::compactEntries(), 0);
        MyanmarPdfText::setCompactLimits(MyanmarPdfText::kDefaultMaxCompactEntries, MyanmarPdfText::kDefaultMaxCompactBytes);
        MyanmarPdfText::setLimits(MyanmarPdfText::kDefaultMaxEntries, MyanmarPdfText::kDefaultMaxBytes);
        MyanmarPdfText::clear();
        QCOMPARE(MyanmarPdfText::compactEntries(), 0);
        QCOMPARE(MyanmarPdfText::compactBytes(), 0);
    }
};

int main(int argc, char** argv)
{
    // A child started by twoProcessesNoDuplicate: take numbers of one day and print them.
    const QString childPrefs = qEnvironmentVariable("TOLVANE_RECEIPT_CHILD_PREFS");
    if (!childPrefs.isEmpty()) {
        QCoreApplication app(argc, argv);
        Preferences::setStore(std::make_unique<QSettings>(childPrefs, QSettings::IniFormat));
        LocalDb::instance().setPath(childPrefs + QStringLiteral(".%1.db").arg(QCoreApplication::applicationPid()));
        for (int i = 0; i < kNumbersPerChild; ++i)
            std::cout << ReceiptNumber::takeNext(QDateTime(QDate(2026, 3, 14), QTime(9, 0))).toStdString() << '\n';
        return 0;
    }
    // A child started by realFullDisk on a small file system of its own: a number, then numbers
    // asked for with the disk full and with a page of space, then one after the space is freed.
    const QString smallDisk = qEnvironmentVariable("TOLVANE_RECEIPT_FULL_DISK_CHILD");
    if (!smallDisk.isEmpty()) {
        QCoreApplication app(argc, argv);
        Preferences::setStore(std::make_unique<QSettings>(smallDisk + QStringLiteral("/prefs.ini"), QSettings::IniFormat));
        // The local copy on the disk beside the small one, which has room.
        LocalDb::instance().setPath(QDir(smallDisk).filePath(QStringLiteral("../child-local.db")));
        Preferences::store().setValue(QStringLiteral("receipt_device_tag"), QStringLiteral("7KQ"));
        const QDateTime saleTime(QDate(2026, 3, 14), QTime(9, 0));
        const auto take = [&saleTime] {
            try {
                return ReceiptNumber::takeNext(saleTime);
            } catch (...) {
                return FailureWords::of(std::current_exception()).value_or(Tx{failureText(std::current_exception()), ""}).en;
            }
        };
        std::cout << take().toStdString() << '\n';
        QFile filler(smallDisk + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return 1;
        const QByteArray page(4096, 'x');
        while (filler.write(page) == page.size()) {
        }
        std::cout << take().toStdString() << '\n';
        // One page free: the lock file can be made, the counters' new file cannot be written.
        filler.resize(filler.size() - page.size());
        std::cout << take().toStdString() << '\n';
        filler.close();
        filler.remove();
        std::cout << take().toStdString() << '\n';
        return 0;
    }
    QApplication app(argc, argv);
    TstReceiptCore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_receipt_core.moc"
