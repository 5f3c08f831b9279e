#pragma once

#include "l10n/tx.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

class QWidget;

// Starts a page's first load when the page is first shown, not when it is made, through
// UiGuard::launch (a failure shows with failurePrefix in the language of that moment). Later
// shows start nothing; the page reloads on its own asking.
class FirstShowLoad : public QObject {
    Q_OBJECT
public:
    static void follow(QWidget* page, const Tx& failurePrefix, std::function<QCoro::Task<>()> load);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FirstShowLoad(QWidget* page, const Tx& failurePrefix, std::function<QCoro::Task<>()> load);

    QWidget* m_page;
    Tx m_failurePrefix;
    std::function<QCoro::Task<>()> m_load;
};
