#include "platform/preferences.h"

namespace {
std::unique_ptr<QSettings>& slot()
{
    static std::unique_ptr<QSettings> settings;
    return settings;
}
}  // namespace

QSettings& Preferences::store()
{
    if (!slot())
        slot() = std::make_unique<QSettings>();
    return *slot();
}

void Preferences::setStore(std::unique_ptr<QSettings> settings) { slot() = std::move(settings); }
