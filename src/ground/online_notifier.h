#pragma once

#include "ground/observable.h"

// Whether the app can reach the server now, initially true. The data layer's connectivity keeps
// it (ConnectivityService::online() is this notifier); widgets that only show it listen here.
Observable<bool>& onlineNotifier();
