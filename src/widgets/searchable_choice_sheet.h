#pragma once

#include "l10n/tx.h"
#include "widgets/modal_overlay.h"

#include <QCoroTask>
#include <QFrame>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QAbstractItemModel;
class QListView;
class ChoiceSheetModel;
class QPushButton;
class QStackedWidget;

// The chooser of one value out of a long list: a tall bottom sheet with a search box over the
// entries, filtered as you type (trimmed, case-insensitive substring of the label). Up/Down move
// through the entries from the search box, Enter picks, Esc or a click outside dismisses.
// A label "Title • more • details" shows "Title" with "more • details" under it.
class SearchableChoiceSheet : public QFrame {
    Q_OBJECT
public:
    using LabelOf = std::function<QString(const QVariant&)>;

    SearchableChoiceSheet(const QVariant& current, const QVariantList& options, const LabelOf& labelOf, const Tx& title,
                          bool allowClear, const Tx& clearLabel, QWidget* parent = nullptr);

    QLineEdit* searchBox() const { return m_search; }
    QListView* list() const { return m_list; }
    // The entries shown now: one row per shown entry, with ChoiceEntryDelegate's roles.
    QAbstractItemModel* model() const;
    QPushButton* clearEntry() const { return m_clear; }
    bool showsEmptyState() const;
    // Labels of the entries shown now, in order.
    QStringList shownLabels() const;
    // Splits a label at " • " into title and subtitle (empty when there is none or it is blank).
    static QPair<QString, QString> splitLabel(const QString& label);
    // Shows every entry's label anew (a debt in it changed while the sheet is open).
    void relabel();
    // The sheet open now over the window of w (not one on its way out), or nullptr.
    static SearchableChoiceSheet* openIn(QWidget* w);

signals:
    void picked(const QVariant& value);
    void cleared();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyFilter();
    void pickRow(int row);
    void retranslate();

    ChoiceSheetModel* m_model;
    Tx m_title;
    Tx m_clearLabel;
    QLabel* m_titleLabel;
    QLineEdit* m_search;
    QPushButton* m_clear = nullptr;
    QStackedWidget* m_stack;
    QListView* m_list;
    QLabel* m_emptyIcon;
    QLabel* m_emptyTitle;
    QLabel* m_emptySubtitle;
};

// Opens the sheet over the window of context. Result: the picked option's value; an invalid
// QVariant when the clear entry was chosen; current, unchanged, when the sheet was dismissed.
QCoro::Task<QVariant> showSearchableChoiceSheet(QWidget* context, QVariant current, QVariantList options,
                                                SearchableChoiceSheet::LabelOf labelOf, Tx title, bool allowClear = false,
                                                Tx clearLabel = Tx::same("All"));
// The same with a callback, called once when the sheet closes.
ModalOverlay* openSearchableChoiceSheet(QWidget* context, const QVariant& current, const QVariantList& options,
                                        const SearchableChoiceSheet::LabelOf& labelOf, const Tx& title, bool allowClear,
                                        const Tx& clearLabel, std::function<void(const QVariant&)> onClosed);

// What the member did with the sheet, for callers that must tell a dismissal from the clear entry
// (the current value alone cannot, when there is none).
struct SearchableChoice {
    enum class Kind { picked, cleared, dismissed };
    Kind kind = Kind::dismissed;
    QVariant value;  // the picked option's value; invalid otherwise
};
QCoro::Task<SearchableChoice> chooseInSearchableSheet(QWidget* context, QVariant current, QVariantList options,
                                                      SearchableChoiceSheet::LabelOf labelOf, Tx title, bool allowClear,
                                                      Tx clearLabel);

// The sheet over plain texts shown as written, with the clear entry (clearLabel); current is
// none while nothing is chosen. showTextChoiceSheet answers as showSearchableChoiceSheet does:
// the picked text, none for the clear entry, current when the sheet was dismissed.
QCoro::Task<std::optional<QString>> showTextChoiceSheet(QWidget* context, std::optional<QString> current, QStringList options,
                                                        Tx title, Tx clearLabel);
QCoro::Task<SearchableChoice> chooseTextInSearchableSheet(QWidget* context, std::optional<QString> current, QStringList options,
                                                          Tx title, Tx clearLabel);
