#pragma once

#include <QCoroTask>
#include <QFrame>
#include <QFuture>

#include <functional>
#include <memory>

class BusyButton;
class ModalOverlay;
class QLabel;
class QLineEdit;
class QPushButton;
template <typename T>
class QPromise;

// "Set a PIN": a new PIN of 4 to 6 digits typed twice. "OK" checks them, then stores the PIN
// through the app lock and closes once it is stored. While storing, OK is busy (disabled, with a
// ring), so a second press cannot start a second store.
class PinDialog : public QFrame {
    Q_OBJECT
public:
    // Stores the PIN; the app lock's setPin unless a test puts its own in place.
    using Store = std::function<QCoro::Task<>(const QString& pin)>;
    static void setStore(Store store);

    // Shows the dialog over the page holding context. True only when a new PIN was stored (also
    // when the dialog was closed from outside while the PIN was being stored and the store then
    // succeeded).
    static QCoro::Task<bool> setupPin(QWidget* context);

    PinDialog(ModalOverlay& overlay, QWidget* parent = nullptr);
    ~PinDialog() override;

    QLineEdit* pinInput() const { return m_pin; }
    QLineEdit* confirmInput() const { return m_confirm; }
    QLabel* errorLabel() const { return m_error; }
    BusyButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The store started by OK (invalid before); yields whether it succeeded.
    QFuture<bool> storing() const { return m_storing; }

private:
    void accept();
    QCoro::Task<> store(QString pin);

    ModalOverlay& m_overlay;
    QLineEdit* m_pin;
    QLineEdit* m_confirm;
    QLabel* m_error;
    BusyButton* m_ok;
    QPushButton* m_cancel;
    std::shared_ptr<QPromise<bool>> m_promise;
    QFuture<bool> m_storing;
};
