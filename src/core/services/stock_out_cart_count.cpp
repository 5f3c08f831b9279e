/*
 * Holds one cart line count for the whole process, starting at 0.
 */
#include "core/services/stock_out_cart_count.h"

Observable<int>& stockOutCartCountNotifier()
{
    static Observable<int> count(0);
    return count;
}
