#include "widgets/scan_burst.h"

bool ScanBurst::character(quint64 timestamp, const QString& text, bool autoRepeat)
{
    if (timestamp == 0 || autoRepeat || text.isEmpty()) {
        breakRun();
        return false;
    }
    const bool continues = !m_run.isEmpty() && timestamp >= m_last && timestamp - m_last <= kMaxGapMs;
    if (!continues)
        m_run.clear();
    m_run += text;
    m_last = timestamp;
    return !continues;
}

bool ScanBurst::endsScan(quint64 timestamp) const
{
    return timestamp != 0 && m_run.size() >= kMinLength && timestamp >= m_last && timestamp - m_last <= kMaxGapMs;
}

std::optional<QString> ScanBurst::enter(quint64 timestamp)
{
    const bool scan = endsScan(timestamp);
    const QString code = m_run;
    breakRun();
    return scan ? std::optional<QString>(code) : std::nullopt;
}

void ScanBurst::breakRun()
{
    m_run.clear();
    m_last = 0;
}
