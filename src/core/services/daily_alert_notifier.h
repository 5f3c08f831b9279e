#pragma once

#include "ground/observable.h"

// Whether the daily alerts are on (the "daily_alerts_enabled" preference, true when absent).
class DailyAlertNotifier {
public:
    static Observable<bool>& enabled();
    // Reads the preference from the device settings store into enabled().
    static void loadSetting();
};
