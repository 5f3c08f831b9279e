#pragma once

#include "l10n/tx.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

// The check of a typed code that the second-factor challenge and the e-mail verification share:
// clears the error and shows the check under way, awaits it, and on a failure shows its wording
// and stops; on success shows the success state for pauseMs and stops checking. Answers true
// when the code was taken and the page is still there.
class CodeCheckRun {
public:
    struct View {
        std::function<void(bool verifying)> setVerifying;
        std::function<void(std::optional<Tx> error)> setError;
        std::function<void()> showVerified;
    };

    static QCoro::Task<bool> run(QPointer<QWidget> page, View view, std::function<QCoro::Task<>()> check,
                                 std::function<Tx(const std::exception_ptr& error)> wording, int pauseMs);
};
