#pragma once

#include "l10n/tx.h"

#include <QCoroTask>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class BusyButton;
class ModalOverlay;
class QLabel;
class QLineEdit;
class QPushButton;

// The dialog of one credit-book entry (debt added by hand, a payment, a payment against one
// sale), for customers and suppliers alike: a title, a few figure lines, the amount, an optional
// note, an optional upper bound with its message, and a busy state while the entry is written.
//
// The amount is read after dropping commas, leniently (Myanmar digits too). An amount of 0 or
// less shows "Enter an amount greater than 0"; one above the bound shows the bound's message;
// both leave the dialog open and write nothing. Amount and bound are compared in whole
// hundredths, so a balance held as 0.29999999999999993 takes a payment of 0.3.
//
// A checked amount starts the caller's submit and the dialog turns busy (fields and buttons
// disabled, a progress ring on the primary button); a second press does nothing. When submit
// answers true the dialog closes (if still open); false returns it to editing with what was
// typed. A click outside or Esc closes the dialog at any time, also while busy: the submit then
// runs on to its end, so its messages and reloads still follow.
//
//   CreditEntryDialog::Setup s;
//   s.title = Tx{"Pay debt: ", "ကြွေးဆပ်ရန်: "}.arg...;             // see Setup
//   s.lines = {{Tx{"Debt: %1", "ကြွေး: %1"}.arg(F::mmk(debt))}};
//   s.noteLabel = Tx{"Note (optional)", "မှတ်ချက် (ရွေးချယ်နိုင်)"};
//   s.bound = debt;
//   s.boundMessage = Tx{"Amount exceeds current debt (%1)", "..."}.arg(F::mmk(debt));
//   s.confirm = Tx{"Pay", "ကြွေးဆပ်"};
//   co_await CreditEntryDialog::run(this, s, [page](double amount, QString note) -> QCoro::Task<bool> {
//       ... write, show messages on page, reload ...; co_return true;   // false keeps it open
//   });
class CreditEntryDialog : public QFrame {
    Q_OBJECT
public:
    struct FigureLine {
        Tx text;
        bool emphasised = false;  // bold, in the accent colour
    };
    struct Setup {
        Tx title;
        QList<FigureLine> lines;
        Tx amountLabel{"Amount", "ပမာဏ"};
        QString amountPrefill;
        std::optional<Tx> noteLabel;  // none: the dialog has no note field
        QString notePrefill;
        std::optional<double> bound;  // none: no upper bound
        Tx boundMessage;
        Tx confirm{"Pay", "ကြွေးဆပ်"};
        // When set, runs before each check and on refreshFigures, and may change bound,
        // boundMessage and the texts of lines (figures that follow a balance read again while
        // the dialog is open).
        std::function<void(Setup& setup)> refreshBound;
    };
    // Writes the entry; note is the note field's text, trimmed (empty without a note field).
    // Answers true when the dialog may close. It must not throw: a failure that escapes it is
    // shown as "Save error: " and the dialog returns to editing.
    using Submit = std::function<QCoro::Task<bool>(double amount, QString note)>;

    // Opens the dialog over the window of page; completes when the dialog has closed (a submit
    // that outlives it runs on).
    static QCoro::Task<> run(QWidget* page, Setup setup, Submit submit);

    enum class Check { ok, notPositive, aboveBound };
    // The typed amount: commas removed, trimmed, read leniently; unreadable gives 0.
    static double readAmount(const QString& typed);
    // Whole hundredths of an amount, rounded half away from zero.
    static qint64 hundredths(double amount);
    static Check check(double amount, std::optional<double> bound);

    QLabel* titleLabel() const { return m_title; }
    QList<QLabel*> lineLabels() const { return m_lines; }
    QLineEdit* amountEdit() const { return m_amount; }
    QLineEdit* noteEdit() const { return m_note; }
    QPushButton* cancelButton() const { return m_cancel; }
    BusyButton* confirmButton() const { return m_confirm; }
    bool isBusy() const;
    const Setup& setup() const { return m_setup; }
    // The dialog open over the window of w now (not one on its way out), or nullptr.
    static CreditEntryDialog* openIn(QWidget* w);

    // Presses the primary button (Enter in either field does the same).
    void submit();
    // Runs refreshBound and shows the figure lines again: the page behind calls it when it has
    // read the balance anew (another device's payment), so the open dialog never shows, nor
    // checks against, a balance that is gone. What was typed stays.
    void refreshFigures();

private slots:
    void restoreEditing();

private:
    CreditEntryDialog(ModalOverlay& overlay, QWidget* page, Setup setup, Submit onSubmit);
    void setBusy(bool busy);

    ModalOverlay& m_overlay;
    QPointer<QWidget> m_page;
    Setup m_setup;
    Submit m_submit;
    QLabel* m_title;
    QList<QLabel*> m_lines;
    QLineEdit* m_amount;
    QLineEdit* m_note = nullptr;
    QPushButton* m_cancel;
    BusyButton* m_confirm;
};
