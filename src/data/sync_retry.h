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
    // The backend refused for want of privilege (HTTP 403 with the code 42501): the member was
    // removed from the shop or suspended, or a row-level policy or a column or table right
    // refused this one row. The sync engine asks the member's standing again to tell which: only
    // a member who is not an active member of the write's shop makes the write wait.
    static bool isMembershipRefusal(const std::exception_ptr& error);
    // The backend did not take the session a write went under: HTTP 401, or a token refused as
    // missing, invalid or expired (PGRST301, PGRST302, PGRST303). Nothing ran; the write is no
    // worse for it, so it waits for a member of its shop instead of being set aside.
    static bool isSessionRefusal(const std::exception_ptr& error);
};
