/*
 * Keeps both flags in function-local statics, created at the first call, so every caller shares
 * the same observable.
 */
#include "shop/lock/app_lock_state.h"

#include "core/services/stock_out_cart_count.h"
#include "data/connectivity_service.h"

Observable<bool>& isAppLocked()
{
    static Observable<bool> locked(false);
    return locked;
}

Observable<bool>& loggedOutDueToInactivity()
{
    static Observable<bool> flag(false);
    return flag;
}

// Connectivity is asked only when the cart is empty.
bool mayAutoSignOut() { return stockOutCartCountNotifier().value() <= 0 && ConnectivityService::isOnline(); }
