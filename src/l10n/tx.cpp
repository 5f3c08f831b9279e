/*
 * Picks the form for the language in force and fills counts into both forms.
 */
#include "l10n/tx.h"

#include "l10n/gen/app_localizations.h"

QString Tx::text() const { return AppLocalizations::of().pick(*this); }

Tx Tx::counted(qint64 n, const Tx& one, const Tx& other)
{
    if (n == 1)
        return one;
    const QString digits = QString::number(n);  // always ASCII
    return Tx(other.en.arg(digits), other.my.arg(digits));
}
