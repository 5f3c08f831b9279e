#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The invitation code received by link, waiting in the preferences until the create-or-join
// page takes it. It survives restarts and sign-out.
class PendingInviteService {
public:
    static QCoro::Task<> save(const QString& code);
    static QCoro::Task<std::optional<QString>> get();
    static QCoro::Task<> clear();
};
