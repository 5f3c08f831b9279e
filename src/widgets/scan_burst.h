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
// A press with no time (0: made by the program, not stamped at input), an auto-repeated key or
// any other key ends the run and is never part of a scan.
class ScanBurst {
public:
    static constexpr quint64 kMaxGapMs = 20;
    static constexpr int kMinLength = 6;

    // A printable character typed at timestamp. Answers true when it begins a run: what it
    // lands in is as it was before the run, should the run turn out to be a scan.
    bool character(quint64 timestamp, const QString& text, bool autoRepeat = false);
    // True when an Enter at timestamp would end a scan (the run is kept).
    bool endsScan(quint64 timestamp) const;
    // Enter at timestamp: the code when it ends a scan. The run ends either way.
    std::optional<QString> enter(quint64 timestamp);
    // Any other key: the run ends.
    void breakRun();
    // The characters of the run so far.
    qsizetype length() const { return m_run.size(); }

private:
    QString m_run;
    quint64 m_last = 0;
};
