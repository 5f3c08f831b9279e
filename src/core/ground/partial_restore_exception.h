#pragma once

#include "core/ground/failures.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <exception>

// A restore that wrote the required tables but not everything else: which tables failed, in order.
class PartialRestoreException : public AppFailure {
public:
    explicit PartialRestoreException(QList<QPair<QString, std::exception_ptr>> failures)
        : AppFailure(QStringLiteral("Some data could not be restored: ") + keysOf(failures).join(QStringLiteral(", "))),
          m_failures(std::move(failures)) {}
    QStringList tables() const { return keysOf(m_failures); }
    const QList<QPair<QString, std::exception_ptr>>& failures() const { return m_failures; }

private:
    static QStringList keysOf(const QList<QPair<QString, std::exception_ptr>>& failures)
    {
        QStringList keys;
        for (const auto& f : failures)
            keys << f.first;
        return keys;
    }
    QList<QPair<QString, std::exception_ptr>> m_failures;
};
