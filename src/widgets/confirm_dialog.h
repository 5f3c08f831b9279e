#pragma once

#include "l10n/tx.h"
#include "widgets/line_icons.h"

#include <QCoroTask>
#include <QFrame>

#include <optional>

class ModalOverlay;
class QLabel;
class QPushButton;

// The yes/no question asked before anything that cannot be taken back: a blurred dialog with a
// bold title (in the danger colour for a destructive question, else the accent), the message in
// the secondary text colour, a "Cancel" text button and the confirming button (filled, in the
// danger colour with white text for a destructive question). "Cancel", Esc and a click outside
// the dialog all answer no.
//
//   if (!co_await ConfirmDialog::ask(this, {.title = ..., .message = ..., .confirm = ...}))
//       co_return;
class ConfirmDialog : public QFrame {
    Q_OBJECT
public:
    struct Question {
        Tx title;
        Tx message;
        Tx confirm;
        Tx cancel{"Cancel", "မလုပ်တော့ပါ"};
        bool destructive = true;
        // An icon before the confirming button's text.
        std::optional<LineIcons::Icon> confirmIcon{};
        // False: a notice with the confirming button alone.
        bool showCancel = true;
        // The title in the accent colour even for a destructive question.
        bool accentTitle = false;
        // A third answer, an outlined button between "Cancel" and the confirming button.
        std::optional<Tx> alternative{};
    };
    enum class Answer { no, yes, alternative };

    // Asks over the window that holds context; true only for the confirming button. Without a
    // window to show on, the answer is no.
    static QCoro::Task<bool> ask(QWidget* context, const Question& question);
    // The same for a question with an alternative: which of the three answers was given.
    static QCoro::Task<Answer> choose(QWidget* context, const Question& question);

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }
    // Null without an alternative.
    QPushButton* alternativeButton() const { return m_alternative; }

private:
    ConfirmDialog(ModalOverlay& overlay, const Question& question);

    QLabel* m_title;
    QLabel* m_message;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    QPushButton* m_alternative = nullptr;
};
