#pragma once

#include <QString>

#include <optional>

// Tells a barcode scanner from a person at the keyboard. A wedge scanner types its code into
// whatever has the keyboard, a character every few milliseconds, then presses Enter; a person
// types tens of milliseconds apart or slower. The times are the ones the system stamped on the
// key events as they came in, so a busy machine that delivers them late does not change them.
//
// Fed with the key presses as they arrive: a run of characters each at most kMaxGapMs after the
// one before, ended by an Enter as close after it, is a scan once it holds kMinLength characters.
// A scanner sends a key every 6 to 15 ms (the stamps keep the steps of the port it is polled
// at); the quickest typing that lasts is 30 ms a key and more, and the few keys a typist rolls
// together come in twos and threes, never six in a row with their Enter.
//
// A loaded machine stamps the keys of a scan unevenly: a gap of up to kJitterGapMs still counts
// as a scanner's, as long as the run as a whole keeps to kMaxGapMs a key (two or three such gaps in
// one code were seen; a typist's 30 ms a key stays far slower on the whole).
// A busy system now and then stamps one key of a scan late (it read the key late, or the program
// that typed it was held up): one gap of up to kLateGapMs in a run, the Enter's included, keeps the
// run whole when the run as a whole still came at a scanner's pace, kMaxGapMs a key on average.
// Seven keys and more inside 20 ms a key is beyond any hand, however they bunch. A run held at
// that pace is the scan from its first character; else, the part after the late key may be one
// alone, as any run; a second late key leaves what came before the first behind.
//
// A press with no time (0: made by the program, not stamped at input), an auto-repeated key or
// any other key ends the run and is never part of a scan.
class ScanBurst {
public:
    static constexpr quint64 kMaxGapMs = 20;
    static constexpr quint64 kJitterGapMs = 35;
    static constexpr quint64 kLateGapMs = 100;
    static constexpr int kMinLength = 6;

    // A printable character typed at timestamp. Answers true when a scan may begin with it (it
    // begins a run, or the part after a late key): what it lands in is as it was before it,
    // should the scan turn out to begin there.
    bool character(quint64 timestamp, const QString& text, bool autoRepeat = false);
    // True when an Enter at timestamp would end a scan (the run is kept).
    bool endsScan(quint64 timestamp) const;
    // Enter at timestamp: the code when it ends a scan. The run ends either way.
    std::optional<QString> enter(quint64 timestamp);
    // Any other key: the run ends.
    void breakRun();
    // The characters of the run so far.
    qsizetype length() const { return m_run.size(); }
    // Where the part after the run's late key begins in the run, or -1 when no key came late.
    qsizetype partAt() const { return m_partAt; }

private:
    enum class Gap { scanner, late, none };
    Gap gapTo(quint64 timestamp) const;
    // Where the scan an Enter at timestamp would end begins in the run, or none.
    std::optional<qsizetype> scanStart(quint64 timestamp) const;
    // The run from index on, begun at first and ended at timestamp, is long enough and came at a
    // scanner's pace on the whole.
    bool paced(qsizetype from, quint64 first, quint64 timestamp) const;

    QString m_run;
    quint64 m_first = 0;
    quint64 m_last = 0;
    qsizetype m_partAt = -1;
    quint64 m_partFirst = 0;
};
