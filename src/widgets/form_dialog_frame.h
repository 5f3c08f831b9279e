#pragma once

#include "l10n/tx.h"

#include <QFrame>

#include <functional>
#include <initializer_list>

class BusyButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The card of a small form shown in a modal overlay: a title, the form's fields below it and
// Cancel and Save at the bottom right. The form adds its fields to body(), then addButtons:
// Save (the button, or Enter in one of the line edits named there) calls save unless a save is
// running, Cancel calls cancel. While a save runs (showSaving) the fields named and Cancel are
// disabled and Save spins, so one press is one write.
class FormDialogFrame : public QFrame {
    Q_OBJECT
public:
    bool isSaving() const { return m_saving; }
    BusyButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    FormDialogFrame(const QString& objectName, int maxWidth, const Tx& title, QWidget* parent = nullptr);

    QVBoxLayout* body() const { return m_layout; }
    void addButtons(std::function<void()> save, std::function<void()> cancel, std::initializer_list<QLineEdit*> enterSaves);
    void showSaving(bool saving, std::initializer_list<QWidget*> fields);

private:
    void restyle();

    Tx m_titleText;
    bool m_saving = false;
    QVBoxLayout* m_layout;
    QLabel* m_title;
    QPushButton* m_cancel = nullptr;
    BusyButton* m_save = nullptr;
};
