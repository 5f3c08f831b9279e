/*
 * Keeps one shared flag, created on the first call.
 */
#include "ground/online_notifier.h"

Observable<bool>& onlineNotifier()
{
    static Observable<bool> notifier(true);
    return notifier;
}
