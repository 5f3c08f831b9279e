#include "l10n/tx.h"

#include "l10n/app_language.h"

QString Tx::text() const { return appLanguageNotifier().value() == AppLanguage::my ? my : en; }
