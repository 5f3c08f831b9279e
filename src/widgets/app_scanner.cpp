#include "widgets/app_scanner.h"

#include "widgets/button_enter_key.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_overlay.h"
#include "widgets/scan_target.h"
#include "widgets/transient_bar.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

const Tx AppScanner::kNoScansHere{"This page takes no scans.", "ဒီစာမျက်နှာမှာ barcode စကင်ဖတ်လို့ မရပါ။"};
const Tx AppScanner::kScanWaits{"Scan kept: it goes in once this question is answered.",
                                "စကင်ဖတ်ထားတာကို သိမ်းထားပါတယ်။ ဒီမေးခွန်းကို ဖြေပြီးမှ ထည့်ပါမယ်။"};
const Tx AppScanner::kScanWaitsForStart{"Scan kept: it goes in once the app has opened.",
                                        "စကင်ဖတ်ထားတာကို သိမ်းထားပါတယ်။ app ပွင့်ပြီးမှ ထည့်ပါမယ်။"};
const Tx AppScanner::kScanWaitsForItems{"Scan kept: it is added once the items are read.",
                                        "Scan ကို မှတ်ထားပါသည်။ ပစ္စည်းများ ဖတ်ပြီးမှ ထည့်ပါမည်။"};

namespace {

// The widget a key goes to now: the open drop-down's list has it over the focus widget. While
// no widget has the keyboard (the one that had it went, or the page shown gives it to none until
// its items are read), the system hands the key to the active window itself.
QWidget* keyTarget(const QObject* watched)
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    QWidget* window = QApplication::activeWindow();
    return window && watched == window ? window : nullptr;
}

// The line a widget types into: a text field, a spin box's or an editable drop-down's.
QLineEdit* lineOf(QWidget* w)
{
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line;
    if (qobject_cast<QAbstractSpinBox*>(w))
        return w->findChild<QLineEdit*>();
    if (auto* box = qobject_cast<QComboBox*>(w); box && box->isEditable())
        return box->lineEdit();
    return nullptr;
}

bool takesText(QWidget* w) { return lineOf(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w); }

constexpr char kTakesCodes[] = "appScannerTakesCodes";

// A field that hides what is typed (a password manager types there as fast as a scanner), or
// one meant for codes: a burst there is its own.
bool leftAlone(QWidget* w)
{
    const QLineEdit* line = lineOf(w);
    if (line && line->echoMode() != QLineEdit::Normal)
        return true;
    return w->property(kTakesCodes).toBool() || (line && line->property(kTakesCodes).toBool());
}

QCalendarWidget* calendarOf(QWidget* w)
{
    for (int i = 0; w && i < 3; ++i, w = w->parentWidget())
        if (auto* calendar = qobject_cast<QCalendarWidget*>(w))
            return calendar;
    return nullptr;
}

// The direct child of the window that holds w (the page's frame, a dialog's overlay, the lock
// screen), or the window itself.
QWidget* layerOf(QWidget* w)
{
    QWidget* window = w->window();
    while (w != window && w->parentWidget() != window)
        w = w->parentWidget();
    return w;
}

// The question open over window (a yes/no dialog not yet answered), or null.
constexpr char kAsksProperty[] = "tolvaneAsksAQuestion";

ModalOverlay* openQuestion(QWidget* window)
{
    if (!window)
        return nullptr;
    for (ModalOverlay* overlay : window->findChildren<ModalOverlay*>(Qt::FindDirectChildrenOnly))
        if (!overlay->isClosing() && overlay->panel()
            && (qobject_cast<ConfirmDialog*>(overlay->panel()) || overlay->panel()->property(kAsksProperty).toBool()))
            return overlay;
    return nullptr;
}

// The scan target of the page shown where the keyboard is at: a page of its window that is
// shown, where the keyboard is on that page, in a dialog over the window or elsewhere in the
// frame around the page (the top bar), not on something that covers the frame (the lock screen).
ScanTarget* targetFor(QWidget* at)
{
    QWidget* window = at->window();
    QWidget* layer = layerOf(at);
    const bool overPage = qobject_cast<ModalOverlay*>(layer) != nullptr;
    ScanTarget* found = nullptr;
    for (ScanTarget* target : ScanTarget::enlisted()) {
        QWidget* page = target->scanPage();
        if (!page || !page->isVisible() || page->window() != window)
            continue;
        if (page == at || page->isAncestorOf(at))
            return target;
        if (overPage || page == window || layer == page || layer->isAncestorOf(page))
            found = target;
    }
    return found;
}

// The pages the app shows while it starts.
QList<QPointer<QWidget>>& startPages()
{
    static QList<QPointer<QWidget>> pages;
    return pages;
}

ScanTarget* targetOf(const QWidget* page)
{
    for (ScanTarget* target : ScanTarget::enlisted())
        if (target->scanPage() == page)
            return target;
    return nullptr;
}

}  // namespace

void AppScanner::install()
{
    static QPointer<AppScanner> filter;
    if (!qApp)
        return;
    if (!filter)
        filter = new AppScanner(qApp);
    // Installed again, it comes first: the filter installed last sees a key first, and the
    // app's other key filters (Enter on a button) must not take a scan's keys before it.
    qApp->removeEventFilter(filter);
    qApp->installEventFilter(filter);
}

void AppScanner::asksAQuestion(QWidget* panel)
{
    if (panel)
        panel->setProperty(kAsksProperty, true);
}

void AppScanner::startsTheApp(QWidget* page)
{
    QList<QPointer<QWidget>>& pages = startPages();
    pages.removeAll(nullptr);
    if (page && !pages.contains(page))
        pages.append(page);
}

QWidget* AppScanner::startPageOf(const QWidget* window)
{
    for (const QPointer<QWidget>& page : startPages())
        if (page && page->isVisible() && page->window() == window)
            return page;
    return nullptr;
}

void AppScanner::takesCodes(QWidget* field)
{
    if (field)
        field->setProperty(kTakesCodes, true);
}

bool AppScanner::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Hide && !m_startKept.isEmpty() && watched->isWidgetType()
        && startPages().contains(static_cast<QWidget*>(watched))) {
        // A page of the start gave way: the codes kept there go once the page that follows shows.
        QTimer::singleShot(0, this, &AppScanner::handStartKeptOnceStarted);
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    QWidget* target = keyTarget(watched);
    if (!target || watched != target)
        return false;  // a key on its way to a parent, or not from the keyboard
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
    if (type == QEvent::ShortcutOverride) {
        // The Enter that ends a scan is no shortcut: it comes on as a key press, taken below.
        if (enter && m_burst.endsScan(key->timestamp())) {
            event->accept();
            return true;
        }
        return false;
    }
    // Keys the app sends on itself carry no stamp of their own; they are not looked at.
    if (!key->spontaneous())
        return false;
    if (leftAlone(target)) {
        m_burst.breakRun();
        return false;
    }
    if (enter) {
        const qsizetype run = m_burst.length();
        const std::optional<QString> code = m_burst.enter(key->timestamp());
        if (!code)
            return false;
        // The whole run, or only the part of it after a late key: what that part ran into is
        // given back, the keys before it stay typed.
        const QList<Before> before = code->size() == run ? m_before : m_beforePart;
        m_before.clear();
        m_beforePart.clear();
        restore(before);
        ButtonEnterKey::forgetTyping();
        hand(*code, target);
        return true;
    }
    const QString text = key->text();
    if (text.isEmpty() || !text.at(0).isPrint() || modifiers != Qt::NoModifier) {
        // Shift comes with the capitals of a code; any other key is no part of one.
        if (key->key() != Qt::Key_Shift && key->key() != Qt::Key_CapsLock)
            m_burst.breakRun();
        return false;
    }
    const bool partBefore = m_burst.partAt() >= 0;
    const bool begins = m_burst.character(key->timestamp(), text, key->isAutoRepeat());
    if (begins && m_burst.partAt() < 0) {
        m_before.clear();
        m_beforePart.clear();
    } else if (begins) {
        // After a late key a scan may begin there too; after a second one, the run begins where
        // the part after the first began.
        if (partBefore)
            m_before = std::exchange(m_beforePart, {});
        else
            m_beforePart.clear();
    }
    // The keys after the first that come as fast as a scanner's reach no control that takes no
    // text (a list, a calendar, a button): there they would choose an entry or a day. A late key
    // goes on, as a person's would; should it be a scan's, it is taken back with the rest.
    if (!begins && m_burst.length() > 1 && !takesText(target))
        return true;
    if (m_burst.length() > 0) {
        remember(m_before, target);
        if (m_burst.partAt() >= 0)
            remember(m_beforePart, target);
    }
    return false;
}

void AppScanner::remember(QList<Before>& befores, QWidget* target)
{
    QObject* holder = target;
    if (QLineEdit* line = lineOf(target))
        holder = line;
    else if (QCalendarWidget* calendar = calendarOf(target))
        holder = calendar;
    for (const Before& before : befores)
        if (before.widget == holder)
            return;
    Before before;
    before.widget = holder;
    if (auto* line = qobject_cast<QLineEdit*>(holder)) {
        before.text = line->text();
        before.cursor = line->cursorPosition();
        before.selectionStart = line->selectionStart();
        before.selectionLength = int(line->selectedText().size());
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(holder)) {
        before.text = plain->toPlainText();
        before.cursor = plain->textCursor().position();
    } else if (auto* rich = qobject_cast<QTextEdit*>(holder)) {
        before.text = rich->toPlainText();
        before.cursor = rich->textCursor().position();
    } else if (auto* calendar = qobject_cast<QCalendarWidget*>(holder)) {
        before.date = calendar->selectedDate();
    } else if (auto* box = qobject_cast<QComboBox*>(holder)) {
        before.index = box->currentIndex();
    } else if (auto* view = qobject_cast<QAbstractItemView*>(holder)) {
        before.current = view->currentIndex();
    }
    befores.append(before);
}

void AppScanner::restore(const QList<Before>& befores)
{
    for (const Before& before : befores) {
        QObject* holder = before.widget;
        if (!holder)
            continue;
        if (auto* line = qobject_cast<QLineEdit*>(holder)) {
            // Given back as an edit, so that what follows the field's edits follows it back.
            if (line->text() != before.text && !line->isReadOnly()) {
                line->selectAll();
                line->insert(before.text);
            }
            if (before.selectionStart >= 0 && before.selectionLength > 0)
                line->setSelection(before.selectionStart, before.selectionLength);
            else
                line->setCursorPosition(before.cursor);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(holder)) {
            if (plain->toPlainText() != before.text && !plain->isReadOnly()) {
                plain->setPlainText(before.text);
                QTextCursor cursor = plain->textCursor();
                cursor.setPosition(std::min(before.cursor, int(before.text.size())));
                plain->setTextCursor(cursor);
            }
        } else if (auto* rich = qobject_cast<QTextEdit*>(holder)) {
            if (rich->toPlainText() != before.text && !rich->isReadOnly()) {
                rich->setPlainText(before.text);
                QTextCursor cursor = rich->textCursor();
                cursor.setPosition(std::min(before.cursor, int(before.text.size())));
                rich->setTextCursor(cursor);
            }
        } else if (auto* calendar = qobject_cast<QCalendarWidget*>(holder)) {
            if (calendar->selectedDate() != before.date && before.date.isValid()) {
                calendar->setSelectedDate(before.date);
                calendar->setCurrentPage(before.date.year(), before.date.month());
            }
        } else if (auto* box = qobject_cast<QComboBox*>(holder)) {
            if (box->currentIndex() != before.index)
                box->setCurrentIndex(before.index);
        } else if (auto* view = qobject_cast<QAbstractItemView*>(holder)) {
            if (before.current.isValid() && view->currentIndex() != before.current)
                view->setCurrentIndex(before.current);
        }
    }
}

void AppScanner::hand(const QString& code, QWidget* at)
{
    // An open drop-down's list is a window of its own over the control it belongs to.
    while (at->window()->windowType() == Qt::Popup && at->window()->parentWidget())
        at = at->window()->parentWidget();
    // Codes scanned while the app started go first, once its start is over.
    if (!m_startKept.isEmpty() && !startPageOf(at->window()))
        handStartKept();
    ScanTarget* target = targetFor(at);
    if (!target && startPageOf(at->window())) {
        // The app is still starting: the code waits for the page that follows.
        m_startKept.append(code);
        m_startWindow = at->window();
        if (!m_startWatch) {
            m_startWatch = new QTimer(this);
            m_startWatch->setInterval(100);
            connect(m_startWatch, &QTimer::timeout, this, &AppScanner::handStartKeptOnceStarted);
        }
        m_startWatch->start();
        TransientBar::show(at, kScanWaitsForStart);
        return;
    }
    if (!target) {
        TransientBar::show(at, kNoScansHere);
        return;
    }
    QWidget* page = target->scanPage();
    // Codes kept earlier go first: they were scanned first.
    ModalOverlay* question = openQuestion(page->window());
    if (question || !m_kept.isEmpty()) {
        m_kept.append({page, code});
        if (question) {
            waitFor(question);
            TransientBar::show(at, kScanWaits);
        } else {
            QTimer::singleShot(0, this, &AppScanner::handKept);
        }
        return;
    }
    target->takeScan(code);
}

void AppScanner::handStartKeptOnceStarted()
{
    if (!m_startWindow || !startPageOf(m_startWindow))
        handStartKept();
}

void AppScanner::handStartKept()
{
    if (m_startWatch)
        m_startWatch->stop();
    const QStringList codes = std::exchange(m_startKept, {});
    QWidget* window = m_startWindow;
    if (!window || codes.isEmpty())
        return;
    // To the page shown now, where the keyboard is, or the one that fills the window; in order,
    // and behind a question opened meanwhile.
    QWidget* at = QApplication::focusWidget();
    if (!at || at->window() != window)
        at = window;
    ScanTarget* target = targetFor(at);
    if (!target) {
        TransientBar::show(at, kNoScansHere);
        return;
    }
    for (const QString& code : codes)
        m_kept.append({target->scanPage(), code});
    handKept();
}

void AppScanner::waitFor(QObject* question)
{
    connect(question, &QObject::destroyed, this, &AppScanner::questionGone, Qt::UniqueConnection);
}

void AppScanner::questionGone()
{
    // Once the answer has taken effect (a cart replaced, a page left).
    QTimer::singleShot(0, this, &AppScanner::handKept);
}

void AppScanner::handKept()
{
    while (!m_kept.isEmpty()) {
        const Kept& first = m_kept.first();
        QWidget* page = first.page;
        ScanTarget* target = page ? targetOf(page) : nullptr;
        if (!target || !page->isVisible()) {
            // The page went with the answer (a count applied, a sign-out): the code goes where the
            // keyboard is now, as a scan made there would, and is told if nothing there takes it.
            const QString code = m_kept.takeFirst().code;
            QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
            ScanTarget* now = at ? targetFor(at) : nullptr;
            if (!now) {
                if (at)
                    TransientBar::show(at, kNoScansHere);
                continue;
            }
            m_kept.prepend({now->scanPage(), code});
            continue;
        }
        if (ModalOverlay* question = openQuestion(page->window())) {
            waitFor(question);
            return;
        }
        const QString code = m_kept.takeFirst().code;
        target->takeScan(code);
    }
}
