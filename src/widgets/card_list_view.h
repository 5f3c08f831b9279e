#pragma once

#include "widgets/card_row.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>

class CardDelegate;
class QMenu;

// A list of painted cards over any item model (one card per row, each card painted by
// CardDelegate from the roles of CardRoles, see card_row.h). It adds to QListView:
// - row buttons: a click on one emits buttonClicked(index, key); the same buttons (enabled ones)
//   make the card's context menu (right click, the menu key, Shift+F10), where pages may add
//   their own actions through contextMenuAboutToShow;
// - cardClicked on a click elsewhere on a card, or Enter / Space on the current card;
// - an editor per card for the rows whose flags hold Qt::ItemIsEditable (a count, a price): a
//   click on the card or typing on the current card opens it, Enter writes the value to the
//   model (Qt::EditRole) and opens the next editable card's editor, Esc leaves it unchanged;
//   every change of the editor's text is told as it is typed (editorTextChanged);
// - one unfolded card, which shows a real widget below its painted header (setUnfolded).
class CardListView : public QListView {
    Q_OBJECT
public:
    // Where a point of the viewport falls.
    struct Hit {
        enum class Part { None, Card, Button, Editor, Unfolded };
        QModelIndex index;
        Part part = Part::None;
        int button = -1; // the row button's position in CardRoles::ButtonsRole when part is Button
        QString buttonKey;
    };

    explicit CardListView(QWidget* parent = nullptr);
    using QListView::edit;

    CardDelegate* cardDelegate() const { return m_delegate; }

    Hit hitTest(const QPoint& viewportPos) const;
    // The viewport rectangle of a row button of index (empty when the row has no such button).
    QRect buttonRect(const QModelIndex& index, int button) const;
    // The viewport rectangle of the editor box of an editable card.
    QRect editorRect(const QModelIndex& index) const;

    // Unfolds index: widget (the view takes it) is shown inside the card under its header, and the
    // card grows by the widget's height. A second call moves the unfolding (the former widget is
    // deleted); an invalid index or a null widget folds it. The widget goes with its row when the
    // row is removed or the model reset.
    void setUnfolded(const QModelIndex& index, QWidget* widget);
    void fold() { setUnfolded(QModelIndex(), nullptr); }
    QModelIndex unfoldedIndex() const { return m_unfolded; }
    QWidget* unfoldedWidget() const { return m_unfoldedWidget; }
    // Re-measures the unfolded card after its widget changed size.
    void refitUnfolded();

    // The context menu of index: its enabled row buttons, then what contextMenuAboutToShow adds.
    // The caller owns it (the view pops it up and deletes it on close).
    QMenu* buildContextMenu(const QModelIndex& index);
    // The editor open now, or nullptr.
    QWidget* openEditor() const;

signals:
    void cardClicked(const QModelIndex& index);
    void buttonClicked(const QModelIndex& index, const QString& key);
    void contextMenuAboutToShow(QMenu* menu, const QModelIndex& index);
    // After the editor of index wrote its text to the model.
    void edited(const QModelIndex& index);
    // Each change of the open editor's text, before it is written to the model (a page that
    // follows every keystroke, such as a running count, listens here).
    void editorTextChanged(const QModelIndex& index, const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void commitData(QWidget* editor) override;

private:
    bool isEditable(const QModelIndex& index) const;
    QModelIndex nextEditable(const QModelIndex& from) const;
    void pressButton(const QModelIndex& index, int button);

    CardDelegate* m_delegate;
    QPersistentModelIndex m_unfolded;
    QPointer<QWidget> m_unfoldedWidget;
    QPersistentModelIndex m_pressed;
    int m_pressedButton = -1;
    QPersistentModelIndex m_editing;
};
