#pragma once

#include <exception>

struct OutboxOp;

// Whether a failed send of a queued write is retried later or set aside as failed.
class SyncRetry {
public:
    static constexpr int kMaxCountedAttempts = 24;

    // Network errors, the backend's retryable answers (by code), auth failures and the texts of
    // passing server troubles.
    static bool isTransient(const std::exception_ptr& error);
    // Asked about transient errors only: true once the op has kMaxCountedAttempts counted
    // attempts, except for network and token troubles, which never make an op stuck.
    static bool isStuck(const OutboxOp& op, const std::exception_ptr& error);
};
