#pragma once

#include "l10n/gen/app_localizations.h"

// The English localisation object ("en").
class AppLocalizationsEn : public AppLocalizations {
public:
    AppLocalizationsEn() : AppLocalizations(QStringLiteral("en")) {}
    QString pick(const Tx& text) const override;
};
