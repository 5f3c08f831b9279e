#pragma once

#include "l10n/tx.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class ChoiceChip;
class ProgressCircle;
class QFrame;
class QLabel;
class QPushButton;
class SwitchRow;

// The App Lock card of the settings page: after how many idle minutes the app locks, whether a
// PIN is set (and which), and whether a fingerprint or face may unlock it. It reads and sets the
// state of the PIN lock only; locking and unlocking belong to the lock itself.
class AppLockCard : public QWidget {
    Q_OBJECT
public:
    static const QList<int>& autoLockChoices();  // 5, 15, 30, 60, 0
    static Tx autoLockLabel(int minutes);

    explicit AppLockCard(QWidget* parent = nullptr);

    // Reads the four values, one after the other; the card shows them once all are in.
    QCoro::Task<> load();

    bool isLoading() const { return m_loading; }
    bool pinSet() const { return m_pinSet; }
    bool biometricsAvailable() const { return m_biometricsAvailable; }
    bool biometricOn() const { return m_biometricOn; }
    int autoLockMinutes() const { return m_minutes; }

    ChoiceChip* chip(int minutes) const;
    SwitchRow* enableSwitch() const { return m_enable; }
    QPushButton* changePinRow() const { return m_changePin; }
    SwitchRow* biometricSwitch() const { return m_biometric; }

private:
    void refresh();
    void retranslate();
    void restyle();
    void setAutoLockMinutes(int minutes);
    QCoro::Task<> enableChanged(bool on);
    QCoro::Task<> changePin();
    QCoro::Task<> biometricChanged(bool on);

    bool m_loading = true;
    bool m_pinSet = false;
    bool m_biometricsAvailable = false;
    bool m_biometricOn = false;
    int m_minutes = 30;

    ProgressCircle* m_progress;
    QWidget* m_body;
    QLabel* m_caption;
    QList<ChoiceChip*> m_chips;
    QLabel* m_note;
    QFrame* m_line;
    SwitchRow* m_enable;
    QPushButton* m_changePin;
    SwitchRow* m_biometric;
};
