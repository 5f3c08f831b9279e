/*
 * Shows or hides one warning label from SyncEngine::restoreCutOff(), read on construction and
 * again on refresh(). Text and colour are set together in retranslate(), which both the language
 * binding and the theme listener call.
 */
#include "features/backup/restore_cut_off_note.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "data/sync_engine.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"

#include <QTimer>

RestoreCutOffNote::RestoreCutOffNote(QWidget* parent) : WrapLabel(parent)
{
    setObjectName(QStringLiteral("restoreCutOff"));
    setWordWrap(true);
    // The zero timer puts the restyle off until control returns to the event loop; with this as
    // its context, it is dropped if the label is destroyed first.
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { QTimer::singleShot(0, this, [this] { retranslate(); }); });
    Retranslatable::bind(this, [this] { retranslate(); });
    setVisible(SyncEngine::restoreCutOff());
}

void RestoreCutOffNote::retranslate()
{
    setText(Tx{"The last restore was cut off: the server holds part of it. Run it again.",
               "နောက်ဆုံး ပြန်ယူမှုသည် တစ်ဝက်တွင် ပြတ်သွားပါသည်- ဆာဗာတွင် ၎င်း၏ တစ်စိတ်တစ်ပိုင်းသာ ရှိပါသည်။ "
               "ထပ်မံ ပြန်ယူပါ။"});
    const QString colour = warningColor().name(QColor::HexArgb);
    setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600; color: %1; border: 1px solid %1; border-radius: 10px; "
                                 "padding: 8px 12px;")
                      .arg(colour));
}

void RestoreCutOffNote::refresh() { setVisible(SyncEngine::restoreCutOff()); }
