#pragma once

#include "core/rules/update_info.h"
#include "ground/observable.h"

#include <QCoroTask>

enum class UpdateCheckStatus { upToDate, available, unavailable };

struct UpdateCheck {
    UpdateCheckStatus status = UpdateCheckStatus::unavailable;
    std::optional<UpdateInfo> info;  // only when available
};

// Reads the maker's manifest and compares its build with ours. Never fails: any problem,
// including a server slower than 8 seconds at any step, is "unavailable".
class UpdateCheckService {
public:
    static QCoro::Task<UpdateCheck> check();

    // The manifest address comes from the build settings; tests point it at a local server.
    static void setManifestUrl(const QString& url);
};

// The update the home shell offers in its banner.
class UpdateBannerService {
public:
    static Observable<std::optional<UpdateInfo>>& pending();
    static QCoro::Task<> refresh();
    static QCoro::Task<> dismiss(const UpdateInfo& info);
};
