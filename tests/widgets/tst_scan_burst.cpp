// A scanner's code told from typing by the times stamped on its keys.

#include "support/test_support.h"
#include "widgets/scan_burst.h"

using Gaps = QList<int>;

// Feeds ScanBurst made-up key times, so nothing here waits or depends on the machine's speed.
// runs() walks the keys and gaps side by side, adds each gap to a clock of its own, and passes the
// key on as a character, a broken run or an Enter. It gathers the codes handed over and the
// indexes at which character() said a scan may begin, and compares both lists with the row at the
// end. An Enter counts as a key in the indexes but is not a start.
class TstScanBurst : public QObject {
    Q_OBJECT
private slots:
    // keys: one key each, '\n' Enter, '\t' a key that types nothing (an arrow, Tab), '^' the
    // key before it held down (an auto-repeat of it). gaps: the milliseconds each key comes after
    // the one before it; -1 for a key with no time. codes: what each Enter that ends a scan
    // hands over. starts: the keys a scan may begin with (a run's first, the first after a late key).
    void runs_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<Gaps>("gaps");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<Gaps>("starts");
        QTest::newRow("a scan") << "8851000002\n" << Gaps{0, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8} << QStringList{"8851000002"}
                                << Gaps{0};
        QTest::newRow("a scan at the limit") << "885100\n" << Gaps{0, 20, 20, 20, 20, 20, 20} << QStringList{"885100"}
                                             << Gaps{0};
        // One gap of 21 ms neither loses the code nor marks a new start: 0 stays the single start.
        QTest::newRow("a gap just over the limit") << "885100\n" << Gaps{0, 8, 8, 21, 8, 8, 8} << QStringList{"885100"}
                                                   << Gaps{0};
        // Keys a loaded machine stamped 20 to 35 ms apart now and then, seen by hand under load:
        // the scan stays whole, neither cut nor lost.
        QTest::newRow("two keys jittered") << "8851000012\n" << Gaps{0, 9, 7, 8, 8, 7, 7, 23, 28, 8, 8}
                                           << QStringList{"8851000012"} << Gaps{0};
        QTest::newRow("two keys jittered, one first") << "8851000010\n" << Gaps{0, 21, 7, 7, 7, 7, 6, 13, 29, 9, 7}
                                                      << QStringList{"8851000010"} << Gaps{0};
        // The gaps total 158 ms over six, about 26 ms on average. No gap is long enough to mark a
        // new start, yet the pace of the whole run rules it out.
        QTest::newRow("jittered keys, slower than a scanner on the whole")
            << "885100\n" << Gaps{0, 30, 30, 8, 30, 30, 30} << QStringList{} << Gaps{0};
        QTest::newRow("keys a person types") << "885000\n" << Gaps{0, 120, 90, 150, 110, 130, 100} << QStringList{}
                                             << Gaps{0, 1, 2, 3, 4, 5};
        QTest::newRow("a quick typist, 30 ms a key") << "3900\n" << Gaps{0, 30, 30, 30, 30} << QStringList{}
                                                     << Gaps{0};
        // Eight characters are enough for a code, so it is the pace of 30 ms a key that turns this
        // one down.
        QTest::newRow("a quick typist, a longer run") << "12345678\n" << Gaps{0, 28, 31, 30, 29, 32, 30, 30, 30}
                                                      << QStringList{} << Gaps{0};
        // As quick as a scanner, but four characters are too few. The rows of six digits pass and
        // the one of five does not.
        QTest::newRow("keys rolled together") << "4567\n" << Gaps{0, 12, 15, 10, 14} << QStringList{} << Gaps{0};
        // A busy system stamps one key of a scan late now and then (seen at 27 and 64 ms).
        QTest::newRow("one key late") << "8850001234\n" << Gaps{0, 8, 8, 36, 8, 8, 8, 8, 8, 8, 8}
                                      << QStringList{"8850001234"} << Gaps{0, 3};
        QTest::newRow("one key late, long") << "8851000013\n" << Gaps{0, 10, 4, 4, 17, 7, 64, 12, 5, 3, 4}
                                            << QStringList{"8851000013"} << Gaps{0, 6};
        // Keys held up together may carry the same stamp, so a gap of 0 is a valid time and not a
        // missing one.
        QTest::newRow("one key late, the rest caught up") << "8851000013\n" << Gaps{0, 8, 8, 8, 70, 0, 0, 0, 0, 8, 8}
                                                          << QStringList{"8851000013"} << Gaps{0, 4};
        QTest::newRow("the Enter late") << "8851000\n" << Gaps{0, 8, 8, 8, 8, 8, 8, 60} << QStringList{"8851000"} << Gaps{0};
        // At 101 ms the run is cut for good: 885 is dropped and the code starts at index 3. The
        // row with a gap of 70 ms keeps its code whole.
        QTest::newRow("one key too late") << "8850001234\n" << Gaps{0, 8, 8, 101, 8, 8, 8, 8, 8, 8, 8}
                                          << QStringList{"0001234"} << Gaps{0, 3};
        // One late key is forgiven, not two. Counting from index 3 leaves just the late key at 6
        // inside the code, so 0001234 is handed over.
        QTest::newRow("two keys late") << "8850001234\n" << Gaps{0, 8, 8, 36, 8, 8, 40, 8, 8, 8, 8}
                                       << QStringList{"0001234"} << Gaps{0, 3, 6};
        // The late Enter uses up the one allowance, and what follows the late key, 1000, is too
        // short to stand as a code.
        QTest::newRow("a key late and the Enter late") << "8851000\n" << Gaps{0, 8, 8, 40, 8, 8, 8, 40} << QStringList{}
                                                       << Gaps{0, 3};
        // The late key brings the total to 150 ms over six gaps, 25 ms on average, while an even
        // 20 ms passes above.
        QTest::newRow("a key late, slower than a scanner on the whole") << "885100\n" << Gaps{0, 20, 20, 50, 20, 20, 20}
                                                                          << QStringList{} << Gaps{0, 3};
        // The scan begins at index 2. Taking in the typed 2 before it would add its 95 ms gap: 143
        // ms over seven gaps, more than 20 on average.
        QTest::newRow("typed quickly, then a scan") << "12885100\n" << Gaps{0, 90, 95, 8, 8, 8, 8, 8, 8}
                                                    << QStringList{"885100"} << Gaps{0, 1, 2};
        // Long enough at seven letters, but with two late keys; from the first late key on, just
        // four letters are left.
        QTest::newRow("rolled keys at a quick typist's pace") << "asdfjkl\n" << Gaps{0, 15, 15, 60, 15, 15, 60, 15}
                                                              << QStringList{} << Gaps{0, 3, 6};
        QTest::newRow("Enter too late") << "8850001\n" << Gaps{0, 8, 8, 8, 8, 8, 8, 200} << QStringList{} << Gaps{0};
        QTest::newRow("too short") << "88510\n" << Gaps{0, 5, 5, 5, 5, 5} << QStringList{} << Gaps{0};
        QTest::newRow("typed, then a scan") << "3885100\n" << Gaps{0, 700, 6, 6, 6, 6, 6, 6} << QStringList{"885100"}
                                            << Gaps{0, 1};
        QTest::newRow("a name, then a scan") << "Ma 885100\n" << Gaps{0, 140, 160, 900, 7, 7, 7, 7, 7, 7}
                                             << QStringList{"885100"} << Gaps{0, 1, 2, 3};
        QTest::newRow("two scans") << "885000\n885001\n" << Gaps{0, 9, 9, 9, 9, 9, 9, 400, 9, 9, 9, 9, 9, 9}
                                   << QStringList{"885000", "885001"} << Gaps{0, 7};
        QTest::newRow("keys with no time") << "8851000\n" << Gaps{-1, -1, -1, -1, -1, -1, -1, -1} << QStringList{} << Gaps{};
        QTest::newRow("Enter with no time") << "8851000\n" << Gaps{0, 5, 5, 5, 5, 5, 5, -1} << QStringList{} << Gaps{0};
        // The arrow at index 3 ends the run although its gap is 5 ms, so the next key, index 4, is
        // a new start.
        QTest::newRow("an arrow in the run") << "885\t100000\n" << Gaps{0, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}
                                             << QStringList{"100000"} << Gaps{0, 4};
        QTest::newRow("a held key") << "0^^^^^^^\n" << Gaps{0, 30, 30, 30, 30, 30, 30, 30, 20} << QStringList{} << Gaps{0};
        // Eight characters at 10 ms would pass for a scan by time and length; the auto-repeat flag
        // is what tells them apart.
        QTest::newRow("a held key, repeating fast") << "0^^^^^^^\n" << Gaps{0, 10, 10, 10, 10, 10, 10, 10, 10}
                                                    << QStringList{} << Gaps{0};
        // A stamp earlier than the one before it starts a new run at index 4, and the code is what
        // follows from there: 001234.
        QTest::newRow("time going back") << "8850001234\n" << Gaps{0, 5, 5, 5, -20, 5, 5, 5, 5, 5, 5}
                                         << QStringList{"001234"} << Gaps{0, 4};
    }
    void runs()
    {
        QFETCH(QString, keys);
        QFETCH(Gaps, gaps);
        QFETCH(QStringList, codes);
        QFETCH(Gaps, starts);
        QCOMPARE(gaps.size(), keys.size());
        ScanBurst burst;
        // Starts far above zero because 0 stands for a key with no time, and so that a step back
        // stays positive.
        quint64 clock = 5'000'000;
        QStringList handed;
        Gaps began;
        QChar previous;
        for (int i = 0; i < keys.size(); ++i) {
            const QChar key = keys.at(i);
            quint64 at = 0;
            // Only -1 means no time; it leaves the clock where it was. Anything lower is a real
            // step back: after 5, 5, 5 a gap of -20 puts the clock at 4,999,995.
            if (gaps.at(i) >= 0 || gaps.at(i) < -1) {
                clock += gaps.at(i);
                at = clock;
            }
            if (key == u'\n') {
                // Asked before enter() with the same stamp: the two must agree on whether this
                // Enter ends a scan.
                const bool ends = burst.endsScan(at);
                const std::optional<QString> code = burst.enter(at);
                QCOMPARE(code.has_value(), ends);
                if (code)
                    handed << *code;
            } else if (key == u'\t') {
                burst.breakRun();
            } else {
                const bool repeat = key == u'^';
                if (burst.character(at, QString(repeat ? previous : key), repeat))
                    began << i;
                // Keeps the last real key, so that a chain of '^' repeats that character and not
                // the '^' itself. A row must therefore not begin with '^'.
                if (!repeat)
                    previous = key;
            }
        }
        QCOMPARE(handed, codes);
        QCOMPARE(began, starts);
    }
};

TOLVANE_TEST_MAIN(TstScanBurst)
#include "tst_scan_burst.moc"
