#pragma once

#include <exception>

// What a failed call to the backend leaves known of its effect.
class CallOutcome {
public:
    // Whether the call may have reached the backend, so that what it asked for may have been done
    // there: a network failure other than NotReached (a time-out, a connection dropped before the
    // answer, an answer refused for its size).
    static bool unknown(const std::exception_ptr& failure);
};
