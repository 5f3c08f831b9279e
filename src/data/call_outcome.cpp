/*
 * Rethrows a failure to sort it by type.
 */
#include "data/call_outcome.h"

#include "ground/failures.h"

bool CallOutcome::unknown(const std::exception_ptr& failure)
{
    if (!failure)
        return false;
    try {
        // NotReached is a NetworkFailure too, so its handler must come first.
        std::rethrow_exception(failure);
    } catch (const NotReached&) {
        return false;
    } catch (const NetworkFailure&) {
        return true;
    } catch (...) {
    }
    return false;
}
