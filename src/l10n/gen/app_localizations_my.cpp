/*
 * Picks the Myanmar form of a text, whatever language is in force.
 */
#include "l10n/gen/app_localizations_my.h"

QString AppLocalizationsMy::pick(const Tx& text) const { return text.my; }
