#pragma once

#include "l10n/gen/app_localizations.h"

// The Myanmar localisation object ("my").
class AppLocalizationsMy : public AppLocalizations {
public:
    AppLocalizationsMy() : AppLocalizations(QStringLiteral("my")) {}
    QString pick(const Tx& text) const override;
};
