#include "core/theme/style_sheet_repolisher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QStyle>
#include <QWidget>

#include <functional>
#include <vector>

namespace {

// The widgets of window and below it (not other windows), parents before their children.
void visitStyledTree(QWidget* window, const std::function<void(QWidget*)>& visit)
{
    std::vector<QWidget*> pending{window};
    while (!pending.empty()) {
        QWidget* widget = pending.back();
        pending.pop_back();
        visit(widget);
        const QObjectList& children = widget->children();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            if ((*child)->isWidgetType() && !static_cast<QWidget*>(*child)->isWindow())
                pending.push_back(static_cast<QWidget*>(*child));
    }
}

}  // namespace

StyleSheetRepolisher::StyleSheetRepolisher(QApplication& app) : QObject(&app), m_app(app)
{
    m_catchUp.setSingleShot(true);
    connect(&m_catchUp, &QTimer::timeout, this, &StyleSheetRepolisher::catchUpSlice);
}

StyleSheetRepolisher& StyleSheetRepolisher::of(QApplication& app)
{
    auto* existing = app.findChild<StyleSheetRepolisher*>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new StyleSheetRepolisher(app);
}

void StyleSheetRepolisher::setStyleSheet(const QString& sheet)
{
    if (m_app.styleSheet() == sheet)
        return;
    dropStale();
    if (m_app.styleSheet().isEmpty()) {
        // The first sheet comes in force with a style of its own, which restyles each widget once.
        m_app.setStyleSheet(sheet);
        return;
    }
    // Qt's cached rules of every widget go (the application's style is taken off and put on
    // again, which touches no widget); with none cached, the new sheet restyles nothing.
    m_app.style()->unpolish(&m_app);
    m_app.style()->polish(&m_app);
    m_app.setStyleSheet(sheet);

    // Only widgets styled before need it: one never polished takes the sheet in force when it is.
    QList<QPointer<QWidget>> shown;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        visitStyledTree(window, [this, &shown](QWidget* widget) {
            if (!widget->testAttribute(Qt::WA_WState_Polished))
                return;
            if (widget->isVisible()) {
                shown << widget;
            } else {
                m_order << widget;
                m_stale.insert(widget);
            }
        });
    }
    // A restyle may replace a widget's children (a page that rebuilds its rows): only the living.
    for (const QPointer<QWidget>& widget : std::as_const(shown))
        if (widget)
            restyle(widget);
    if (m_stale.isEmpty())
        return;
    m_app.installEventFilter(this);
    m_filtering = true;
    if (m_idleCatchUp)
        m_catchUp.start(kCatchUpDelayMs);
}

int StyleSheetRepolisher::staleCount() const
{
    int count = 0;
    for (qsizetype i = m_next; i < m_order.size(); ++i)
        if (m_order.at(i) && m_stale.contains(m_order.at(i)))
            ++count;
    return count;
}

void StyleSheetRepolisher::setIdleCatchUp(bool on)
{
    m_idleCatchUp = on;
    if (!on)
        m_catchUp.stop();
    else if (m_filtering && !m_catchUp.isActive())
        m_catchUp.start(kCatchUpDelayMs);
}

void StyleSheetRepolisher::catchUpNow()
{
    while (m_next < m_order.size()) {
        QWidget* widget = m_order.at(m_next++);
        if (widget && m_stale.contains(widget))
            restyle(widget);
    }
    dropStale();
}

bool StyleSheetRepolisher::eventFilter(QObject* watched, QEvent* event)
{
    // A stale widget being shown is restyled before it paints, with the stale ones around it that
    // show with it: from the highest stale ancestor down (a parent's colours reach its children).
    // One painted while hidden (a picture taken of it) is restyled before it paints too.
    const bool showOrPaint = event->type() == QEvent::Show || event->type() == QEvent::Paint;
    if (showOrPaint && watched->isWidgetType() && m_stale.contains(static_cast<QWidget*>(watched))) {
        QWidget* root = static_cast<QWidget*>(watched);
        while (!root->isWindow() && root->parentWidget() && m_stale.contains(root->parentWidget()))
            root = root->parentWidget();
        restyleStaleTree(root);
    }
    return QObject::eventFilter(watched, event);
}

void StyleSheetRepolisher::restyle(QWidget* widget)
{
    // What Qt does for each widget when a sheet changes: polish it anew, then tell it.
    m_stale.remove(widget);
    widget->style()->polish(widget);
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(widget, &change);
}

void StyleSheetRepolisher::restyleStaleTree(QWidget* root)
{
    QList<QPointer<QWidget>> tree;
    visitStyledTree(root, [this, &tree](QWidget* widget) {
        if (m_stale.contains(widget))
            tree << widget;
    });
    for (const QPointer<QWidget>& widget : std::as_const(tree))
        if (widget && m_stale.contains(widget))
            restyle(widget);
}

void StyleSheetRepolisher::catchUpSlice()
{
    QElapsedTimer clock;
    clock.start();
    while (m_next < m_order.size() && clock.elapsed() < kCatchUpSliceMs) {
        QWidget* widget = m_order.at(m_next++);
        if (widget && m_stale.contains(widget))
            restyle(widget);
    }
    if (m_next < m_order.size())
        m_catchUp.start(0);
    else
        dropStale();
}

void StyleSheetRepolisher::dropStale()
{
    m_catchUp.stop();
    m_order.clear();
    m_stale.clear();
    m_next = 0;
    if (m_filtering)
        m_app.removeEventFilter(this);
    m_filtering = false;
}
