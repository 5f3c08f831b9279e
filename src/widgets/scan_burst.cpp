#include "widgets/scan_burst.h"

ScanBurst::Gap ScanBurst::gapTo(quint64 timestamp) const
{
    if (m_run.isEmpty() || timestamp == 0 || timestamp < m_last)
        return Gap::none;
    const quint64 gap = timestamp - m_last;
    // A busy system's jitter: the key still counts at a scanner's pace, and the run as a whole
    // must keep to it.
    if (gap <= kJitterGapMs)
        return Gap::scanner;
    return gap <= kLateGapMs ? Gap::late : Gap::none;
}

bool ScanBurst::character(quint64 timestamp, const QString& text, bool autoRepeat)
{
    if (timestamp == 0 || autoRepeat || text.isEmpty()) {
        breakRun();
        return false;
    }
    const Gap gap = gapTo(timestamp);
    if (gap == Gap::none) {
        m_run = text;
        m_first = m_last = timestamp;
        m_partAt = -1;
        return true;
    }
    if (gap == Gap::late) {
        // One late key a run may hold: at a second, what came before the first is left behind.
        if (m_partAt >= 0) {
            m_run.remove(0, m_partAt);
            m_first = m_partFirst;
        }
        m_partAt = m_run.size();
        m_partFirst = timestamp;
    }
    m_run += text;
    m_last = timestamp;
    return gap == Gap::late;
}

bool ScanBurst::paced(qsizetype from, quint64 first, quint64 timestamp) const
{
    const qsizetype characters = m_run.size() - from;
    // As many gaps as characters: one before each but the first, and the Enter's.
    return characters >= kMinLength && timestamp - first <= kMaxGapMs * quint64(characters);
}

std::optional<qsizetype> ScanBurst::scanStart(quint64 timestamp) const
{
    const Gap gap = gapTo(timestamp);
    if (gap == Gap::none)
        return std::nullopt;
    const int lateKeys = (m_partAt >= 0 ? 1 : 0) + (gap == Gap::late ? 1 : 0);
    if (lateKeys <= 1 && paced(0, m_first, timestamp))
        return 0;
    if (m_partAt >= 0 && gap == Gap::scanner && paced(m_partAt, m_partFirst, timestamp))
        return m_partAt;
    return std::nullopt;
}

bool ScanBurst::endsScan(quint64 timestamp) const { return scanStart(timestamp).has_value(); }

std::optional<QString> ScanBurst::enter(quint64 timestamp)
{
    const std::optional<qsizetype> start = scanStart(timestamp);
    const QString run = m_run;
    breakRun();
    return start ? std::optional<QString>(run.mid(*start)) : std::nullopt;
}

void ScanBurst::breakRun()
{
    m_run.clear();
    m_first = 0;
    m_last = 0;
    m_partAt = -1;
    m_partFirst = 0;
}
