/*
 * Turns mouse, keyboard and menu input on painted cards into signals and editor calls. Mouse
 * handlers ask hitTest which part of a card lies under the pointer, and it relies on the
 * delegate's rectangles. At most one card is unfolded and one is tracked as being edited; both are
 * held as persistent indexes, so they follow their rows when others are inserted or removed. An
 * editor's life runs through edit, commitData and closeEditor, and commitData needs m_editing,
 * which closeEditor clears.
 */
#include "widgets/card_list_view.h"

#include "core/theme/app_colors.h"
#include "widgets/card_delegate.h"
#include "widgets/line_icons.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>

CardListView::CardListView(QWidget* parent) : QListView(parent), m_delegate(new CardDelegate(this))
{
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Qt's own triggers are off; editors open through the explicit edit calls below, which force
    // editing whatever the triggers say.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, move events arrive only while a button is held, and hover would not work.
    setMouseTracking(true);
    setResizeMode(QListView::Adjust);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; outline: 0; }"));
}

CardListView::Hit CardListView::hitTest(const QPoint& pos) const
{
    Hit hit;
    hit.index = indexAt(pos);
    if (!hit.index.isValid())
        return hit;
    const QRect item = visualRect(hit.index);
    // The item is larger than its card; a point in the margin counts as no card at all, so the
    // index is cleared too.
    if (!CardDelegate::cardRect(item).contains(pos)) {
        hit.index = QModelIndex();
        return hit;
    }
    hit.part = Hit::Part::Card;
    // The parts are tested in a fixed order, unfolded widget, editor box, then buttons, and the
    // first match wins.
    if (hit.index == m_unfolded && m_delegate->unfoldRect(item, hit.index).contains(pos)) {
        hit.part = Hit::Part::Unfolded;
        return hit;
    }
    if (m_delegate->editorRect(item, hit.index).contains(pos)) {
        hit.part = Hit::Part::Editor;
        return hit;
    }
    const auto buttons = hit.index.data(CardRoles::ButtonsRole).value<QList<CardRowButton>>();
    for (int i = 0; i < buttons.size(); ++i) {
        if (m_delegate->buttonRect(item, hit.index, i).contains(pos)) {
            hit.part = Hit::Part::Button;
            hit.button = i;
            hit.buttonKey = buttons.at(i).key;
            break;
        }
    }
    return hit;
}

QRect CardListView::buttonRect(const QModelIndex& index, int button) const
{
    return m_delegate->buttonRect(visualRect(index), index, button);
}

QRect CardListView::editorRect(const QModelIndex& index) const
{
    return m_delegate->editorRect(visualRect(index), index);
}

void CardListView::setUnfolded(const QModelIndex& index, QWidget* widget)
{
    const QModelIndex old = m_unfolded;
    // Clearing the index widget makes Qt delete the former one. When the old row is already gone
    // there is no index to clear, so a surviving widget is deleted directly.
    if (old.isValid() && (old != index || widget != m_unfoldedWidget))
        setIndexWidget(old, nullptr);
    else if (!old.isValid() && m_unfoldedWidget && m_unfoldedWidget != widget)
        m_unfoldedWidget->deleteLater();
    m_unfolded = QPersistentModelIndex();
    m_unfoldedWidget = nullptr;
    if (index.isValid() && widget) {
        // An index has room for one widget, so an editor open on this card gives way to the
        // unfolded one.
        if (m_editing == index)
            closePersistentEditor(index);
        m_unfolded = index;
        m_unfoldedWidget = widget;
        setIndexWidget(index, widget);
        // Sent only after the index and widget are stored, so that the new measure can count the
        // widget's height.
        emit m_delegate->sizeHintChanged(index);
        scrollTo(index);
    } else if (widget) {
        // The view took the widget over, so it must delete it even when there is no card to show
        // it in.
        widget->deleteLater();
    }
    if (old.isValid())
        emit m_delegate->sizeHintChanged(old);
}

void CardListView::refitUnfolded()
{
    if (m_unfolded.isValid())
        emit m_delegate->sizeHintChanged(m_unfolded);
}

QMenu* CardListView::buildContextMenu(const QModelIndex& index)
{
    auto* menu = new QMenu(this);
    if (!index.isValid())
        return menu;
    // A progress of 0 also counts, since validity is tested and not the value. The ring stands in
    // place of the buttons, so their entries are left out, but pages can still add their own
    // below.
    const bool ringing = index.data(CardRoles::BusyRole).toBool() || index.data(CardRoles::ProgressRole).isValid();
    // The menu stays open while the model may change: the persistent index follows its row, and
    // the action does nothing once the row is gone.
    const QPersistentModelIndex target(index);
    const auto buttons = index.data(CardRoles::ButtonsRole).value<QList<CardRowButton>>();
    if (!ringing) {
        for (const CardRowButton& b : buttons) {
            if (!b.enabled)
                continue;
            QAction* action = menu->addAction(b.text);
            if (b.icon >= 0)
                action->setIcon(LineIcons::pixmap(LineIcons::Icon(b.icon), 18,
                                                  b.danger ? dangerColor() : accentColor(), devicePixelRatioF()));
            const QString key = b.key;
            connect(action, &QAction::triggered, this, [this, target, key] {
                if (target.isValid())
                    emit buttonClicked(target, key);
            });
        }
    }
    emit contextMenuAboutToShow(menu, index);
    return menu;
}

QWidget* CardListView::openEditor() const
{
    if (!m_editing.isValid())
        return nullptr;
    QWidget* w = indexWidget(m_editing);
    // indexWidget also returns an unfolded widget, which is not an editor.
    return w && w != m_unfoldedWidget ? w : nullptr;
}

bool CardListView::isEditable(const QModelIndex& index) const
{
    return index.isValid() && index.flags().testFlag(Qt::ItemIsEditable) && index != m_unfolded;
}

QModelIndex CardListView::nextEditable(const QModelIndex& from) const
{
    if (!model() || !from.isValid())
        return {};
    // Looks only downwards and does not wrap: with 6 rows and from at row 4, only row 5 is tried.
    for (int row = from.row() + 1; row < model()->rowCount(rootIndex()); ++row) {
        const QModelIndex candidate = model()->index(row, modelColumn(), rootIndex());
        if (isEditable(candidate) && !isRowHidden(row))
            return candidate;
    }
    return {};
}

void CardListView::pressButton(const QModelIndex& index, int button)
{
    const auto buttons = index.data(CardRoles::ButtonsRole).value<QList<CardRowButton>>();
    if (button < 0 || button >= buttons.size() || !buttons.at(button).enabled)
        return;
    emit buttonClicked(index, buttons.at(button).key);
}

void CardListView::mousePressEvent(QMouseEvent* event)
{
    const Hit hit = hitTest(event->position().toPoint());
    m_pressed = hit.index;
    m_pressedButton = hit.part == Hit::Part::Button ? hit.button : -1;
    QListView::mousePressEvent(event);
}

void CardListView::mouseReleaseEvent(QMouseEvent* event)
{
    const Hit hit = hitTest(event->position().toPoint());
    // The press is copied and cleared first, so slots run by the base class or the signals below
    // find no stale press.
    const QPersistentModelIndex pressed = m_pressed;
    const int pressedButton = m_pressedButton;
    m_pressed = QPersistentModelIndex();
    m_pressedButton = -1;
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !hit.index.isValid() || hit.index != pressed)
        return;
    if (hit.part == Hit::Part::Button) {
        // Pressing button 0 and releasing on button 1 does nothing. The return below also keeps a
        // click on a disabled button from counting as a click on the card.
        if (hit.button == pressedButton)
            pressButton(hit.index, hit.button);
        return;
    }
    if (hit.part == Hit::Part::Unfolded)
        return;
    if (isEditable(hit.index)) {
        setCurrentIndex(hit.index);
        edit(hit.index);
        return;
    }
    emit cardClicked(hit.index);
}

void CardListView::mouseMoveEvent(QMouseEvent* event)
{
    const Hit hit = hitTest(event->position().toPoint());
    m_delegate->setHover(hit.index, hit.part == Hit::Part::Button ? hit.button : -1);
    viewport()->setCursor(hit.part == Hit::Part::Button || hit.part == Hit::Part::Editor ? Qt::PointingHandCursor
                                                                                        : Qt::ArrowCursor);
    if (hit.part == Hit::Part::Button) {
        const auto buttons = hit.index.data(CardRoles::ButtonsRole).value<QList<CardRowButton>>();
        viewport()->setToolTip(buttons.value(hit.button).text);
    } else {
        viewport()->setToolTip(QString());
    }
    QListView::mouseMoveEvent(event);
}

void CardListView::leaveEvent(QEvent* event)
{
    m_delegate->setHover(QModelIndex(), -1);
    QListView::leaveEvent(event);
}

void CardListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    // While an editor is open, keys are not taken as card commands.
    if (current.isValid() && state() != EditingState) {
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_F2) {
            if (isEditable(current))
                edit(current);
            else if (key != Qt::Key_F2)
                emit cardClicked(current);
            event->accept();
            return;
        }
        const QString typed = event->text();
        // Shift is not excluded, so capitals still count as typing, while Ctrl, Alt and Meta
        // combinations go on to the base class.
        const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (plain && !typed.isEmpty() && typed.at(0).isPrint() && isEditable(current)) {
            // Typing on an editable card starts its value afresh with what was typed.
            const QString pattern = current.data(CardRoles::EditPatternRole).toString();
            // The whole typed text must match: with the pattern [0-9]+, "7" opens the editor and
            // "x" does not. Either way the key is accepted, so it does not start the list's
            // type-ahead search.
            if (pattern.isEmpty() ||
                QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(typed).hasMatch()) {
                if (edit(current, AllEditTriggers, nullptr)) {
                    if (auto* line = qobject_cast<QLineEdit*>(openEditor())) {
                        line->setText(typed);
                        // setText clears the modified flag, so it is set again to mark the text as
                        // the user's input.
                        line->setModified(true);
                    }
                }
            }
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void CardListView::contextMenuEvent(QContextMenuEvent* event)
{
    // A menu opened from the keyboard has no meaningful pointer position, so it belongs to the
    // current card and opens at its centre.
    const QModelIndex index = event->reason() == QContextMenuEvent::Mouse ? hitTest(event->pos()).index : currentIndex();
    if (!index.isValid())
        return;
    QMenu* menu = buildContextMenu(index);
    if (menu->isEmpty()) {
        // An empty menu is never shown, so delete-on-close would not free it.
        delete menu;
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                  : viewport()->mapToGlobal(visualRect(index).center());
    menu->popup(at);
}

bool CardListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!isEditable(index))
        return false;
    const bool opened = QListView::edit(index, trigger, event);
    if (opened) {
        m_editing = index;
        auto* line = qobject_cast<QLineEdit*>(indexWidget(index));
        // Calling edit on a card whose editor is already open returns the same widget; the
        // property keeps it from being connected twice. Connecting after the base call also means
        // that filling in the initial value is not reported as typing.
        if (line && !line->property("tellsTyping").toBool()) {
            line->setProperty("tellsTyping", true);
            const QPersistentModelIndex at(index);
            connect(line, &QLineEdit::textChanged, this, [this, at](const QString& text) {
                if (at.isValid())
                    emit editorTextChanged(at, text);
            });
        }
    }
    return opened;
}

void CardListView::commitData(QWidget* editor)
{
    // The base class writes to the model first, so slots of edited read the new value.
    QListView::commitData(editor);
    if (m_editing.isValid() && editor != m_unfoldedWidget)
        emit edited(m_editing);
}

void CardListView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const QModelIndex from = m_editing;
    m_editing = QPersistentModelIndex();
    // Qt's own next-item step would go to the neighbouring item. Passing NoHint leaves that to
    // nextEditable, which skips hidden, read-only and unfolded cards: with only rows 1 and 4
    // editable, finishing row 1 opens row 4.
    QListView::closeEditor(editor, hint == QAbstractItemDelegate::EditNextItem ? QAbstractItemDelegate::NoHint : hint);
    if (hint != QAbstractItemDelegate::EditNextItem)
        return;
    const QModelIndex next = nextEditable(from);
    if (!next.isValid()) {
        // After the last editable card the list takes the focus, so the keyboard keeps working on
        // the cards.
        setFocus();
        return;
    }
    setCurrentIndex(next);
    scrollTo(next);
    edit(next);
}
