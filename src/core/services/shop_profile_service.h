#pragma once

#include "core/rules/business_type.h"
#include "core/rules/fiscal_period.h"
#include "core/rules/shop_profile.h"
#include "ground/observable.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// Holds the current shop profile for the whole run, reads it through the query facade (the
// backend when online, the local copy otherwise), saves edits and uploads the logo straight to
// the backend (these need the network and never go through the outbox), and hands out the
// current accounting month. Money formatting (F) follows the profile's currency.
class ShopProfileService {
public:
    // What the profile-settings page saves.
    struct Edits {
        QString shopName;
        QString tagline;
        QString phone;
        QString address;
        BusinessType businessType = BusinessType::general;
        QString businessTypeCustomLabel;
        QString receiptPrimaryColor;
        QString receiptAccentColor;
        double defaultWholesalePercent = 10.0;
        QString receiptFooterMessage;
        QString taxId;
        QString socialLine;
        bool receiptShowWatermark = true;
        bool receiptShowBorder = true;
        bool receiptShowTagline = true;
        int receiptPaperWidth = 80;
        QString receiptFontScale;
        int defaultAlertQty = 5;
        QString currencySymbol;
        QString currencyPosition;
        int monthStartDay = 1;
    };

    static inline const QString kBucket = QStringLiteral("item-photos");
    static inline const QString kNotLoadedMessage =
        QStringLiteral("Shop profile not loaded yet - call ShopProfileService.load() first.");

    // The current profile; the default profile (no shop id) until the first load.
    static Observable<ShopProfile>& notifier();

    // Reads the profile (no row: the default profile), sets the notifier and the currency of F,
    // and tells the shop listener and the error reporting the shop id. Never fails: a failure is
    // reported ("shopProfile.load") and answered with the profile held so far. Read offline
    // from a local copy that holds no profile (emptied by a sign-out), the shop is unknown
    // rather than none: the default profile is set and nobody is told a shop id.
    static QCoro::Task<ShopProfile> load();

    // What a save could not store although it succeeded.
    struct SaveOutcome {
        // The backend has no month_start_day column: everything else was saved and the profile
        // keeps its previous month start day.
        bool monthStartDayDropped = false;
    };

    // Normalises the edits against the current profile and writes them to the shop's row, asking
    // for the row back. Without a loaded shop: StateError(kNotLoadedMessage). A backend without
    // the month_start_day column gets the update once more without it, and the outcome says so.
    // An update that changed no row (the backend refused it quietly) throws StateError and
    // changes nothing here.
    static QCoro::Task<SaveOutcome> save(Edits edits);

    // Uploads a picked image as the shop's logo and points the profile at it; the old logo file
    // is removed afterwards. An empty file changes nothing. When the row cannot be pointed at the
    // new file, the new file is removed again (nothing is left orphaned in storage), the profile
    // keeps its old logo and the failure is rethrown.
    static QCoro::Task<> uploadLogo(QString fileName, QByteArray bytes);

    // The public address of a stored file; nothing for no path or a blank one.
    static std::optional<QString> publicLogoUrl(const std::optional<QString>& path);

    // The accounting month that holds the present local time, `back` months back.
    static FiscalPeriod currentMonthPeriod(int back = 0);

    // Told the shop id (empty without a shop) after every successful load; the sync engine
    // listens here. One listener; an empty function removes it.
    using ShopListener = std::function<void(const QString& shopId)>;
    static void setShopListener(ShopListener listener);
};
