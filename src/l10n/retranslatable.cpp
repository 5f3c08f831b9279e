/*
 * Runs a page's text function at once and after each change of language, digits or currency, and
 * reports what it throws.
 */
#include "l10n/retranslatable.h"

#include "ground/f.h"
#include "ground/failure_hook.h"
#include "l10n/app_language.h"

#include <exception>
#include <memory>

void Retranslatable::bind(QObject* owner, std::function<void()> retranslate)
{
    // Shared, so the connections run one function object with one state.
    auto fn = std::make_shared<std::function<void()>>(std::move(retranslate));
    const auto run = [fn] {
        try {
            (*fn)();
        } catch (...) {
            FailureHook::reportOrLog(QStringLiteral("l10n.retranslate"), std::current_exception());
        }
    };
    run();
    // With owner as context, Qt drops the connections when it is destroyed.
    QObject::connect(&appLanguageNotifier(), &ObservableBase::changed, owner, run);
    QObject::connect(&burmeseDigitsNotifier(), &ObservableBase::changed, owner, run);
    QObject::connect(&F::currencyNotifier(), &ObservableBase::changed, owner, run);
}
