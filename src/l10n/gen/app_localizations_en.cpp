/*
 * Picks the English form of a text, whatever language is in force.
 */
#include "l10n/gen/app_localizations_en.h"

QString AppLocalizationsEn::pick(const Tx& text) const { return text.en; }
