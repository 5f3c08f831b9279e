#pragma once

#include <QCoroTask>
#include <QFrame>
#include <QString>

#include <optional>

class ModalOverlay;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// The receipt colour picker: twelve ready colours, a circle of the colour chosen, R, G and B
// sliders and a hex input. "OK" hands on six hex digits in upper case; anything else keeps the
// dialog open with "Enter a valid 6-digit hex color".
class ColorPickerDialog : public QFrame {
    Q_OBJECT
public:
    static const QStringList& readyColors();

    // Shows the picker over the page holding context, starting from hex (a value that is not six
    // hex digits starts from fallback). Answers the picked value, or nothing when the dialog was
    // cancelled or closed from outside.
    static QCoro::Task<std::optional<QString>> pick(QWidget* context, QString hex, QString title, QString fallback);

    ColorPickerDialog(ModalOverlay& overlay, const QString& hex, const QString& title, QWidget* parent = nullptr);

    int red() const { return m_rgb[0]; }
    int green() const { return m_rgb[1]; }
    int blue() const { return m_rgb[2]; }
    QColor current() const;
    QLineEdit* hexInput() const { return m_hex; }
    QSlider* slider(int channel) const { return m_sliders[channel]; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The ready colour's button by its digits, or null.
    QPushButton* readyButton(const QString& hex) const;
    // The ready colour shown as chosen now, or empty.
    QString chosenReady() const;

    // R, G and B as two upper-case hex digits each.
    static QString rgbToHex(int r, int g, int b);

private:
    void setFromHex(const QString& hex);
    void refresh();
    void accept();

    ModalOverlay& m_overlay;
    int m_rgb[3] = {0, 0, 0};
    QLineEdit* m_hex;
    QSlider* m_sliders[3];
    QLabel* m_values[3];
    QWidget* m_swatch;
    QLabel* m_error;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QList<QPushButton*> m_ready;
    bool m_syncing = false;
};
