/*
 * Carries the failures of a partial restore, with their names joined into the message.
 */
#include "shop/backup/partial_restore_exception.h"

namespace {
QStringList partialRestoreNames(const QList<QPair<QString, std::exception_ptr>>& failures)
{
    QStringList names;
    for (const auto& f : failures)
        names << f.first;
    return names;
}
}  // namespace

// The base is initialised before the member, so the names are read before the move empties
// failures.
PartialRestoreException::PartialRestoreException(QList<QPair<QString, std::exception_ptr>> failures)
    : AppFailure(QStringLiteral("Some data could not be restored: ") + partialRestoreNames(failures).join(QStringLiteral(", "))),
      m_failures(std::move(failures))
{
}

QStringList PartialRestoreException::tables() const { return partialRestoreNames(m_failures); }
