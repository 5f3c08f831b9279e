#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
class QPushButton;

// The barcode entry dialog. Keyboard-wedge scanners type the code fast and end it with Enter;
// a person can type the number and press Enter or OK. The first non-blank submission wins:
// a scanner that sends Enter twice, or OK clicked right after Enter, submits once.
class BarcodeWedgeDialog : public QFrame {
    Q_OBJECT
public:
    explicit BarcodeWedgeDialog(QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool isSubmitted() const { return m_submitted; }

    // Submits the trimmed text; does nothing when it is blank or a code was already submitted.
    void submit();

signals:
    void submitted(const QString& code);
    void cancelled();

private:
    void retranslate();

    QLabel* m_title;
    QLabel* m_instruction;
    QLineEdit* m_field;
    QPushButton* m_cancel;
    QPushButton* m_ok;
    bool m_submitted = false;
};
