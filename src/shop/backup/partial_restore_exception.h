#pragma once

#include "ground/failures.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <exception>

// A restore that wrote the required tables but not everything else: the tables (or "identity
// sequences") that failed, in the order they failed, each with its failure.
class PartialRestoreException : public AppFailure {
public:
    explicit PartialRestoreException(QList<QPair<QString, std::exception_ptr>> failures);

    QStringList tables() const;
    const QList<QPair<QString, std::exception_ptr>>& failures() const { return m_failures; }

private:
    QList<QPair<QString, std::exception_ptr>> m_failures;
};
