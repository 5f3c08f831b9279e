/*
 * Holds one shared alert flag, true from first use until loadSetting() overwrites it with the
 * stored preference.
 */
#include "core/services/daily_alert_notifier.h"

#include "core/services/app_settings_service.h"

Observable<bool>& DailyAlertNotifier::enabled()
{
    static Observable<bool> notifier(true);
    return notifier;
}

void DailyAlertNotifier::loadSetting()
{
    enabled().set(AppSettingsService::readBool(AppSettingsService::kDailyAlertsKey, true));
}
