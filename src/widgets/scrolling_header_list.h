#pragma once

#include <QWidget>

class QAbstractScrollArea;
class QScrollBar;

// A list under a header that scrolls with it: the header (summary, search, filters) stands above
// the first card and scrolls away as the list scrolls on, so the whole height shows cards, and
// comes back when the list is back at its top. The list keeps its own model and view (cards
// are still laid out lazily); one scroll bar at the right runs over both, and the wheel over
// the header or the list, the list's own keys and its scrollTo all move that one position.
//
// The scroll position runs from 0 to the header's height plus the list's own range: up to the
// header's height it moves the header (the list stays at its top), past it the list.
class ScrollingHeaderList : public QWidget {
    Q_OBJECT
public:
    // header and body become children of this widget. list is the scroll area whose scrolling
    // is joined: body itself, or a widget inside body (a stack of the list and an empty state).
    ScrollingHeaderList(QWidget* header, QWidget* body, QAbstractScrollArea* list, QWidget* parent = nullptr);

    QScrollBar* scrollBar() const { return m_bar; }
    // How much of the header has scrolled away: 0 (all shown) to its height (gone).
    int headerShift() const;
    // The header shown whole and the list at its top.
    void scrollToTop();
    // Scrolls as little as needed so that rect, in the list viewport's coordinates, is shown
    // (the list may reach below this widget while the header is partly shown).
    void reveal(const QRect& viewportRect);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int headerHeight() const;
    int contentWidth() const;
    void relayout();
    void updateRange();
    void apply(int value);
    void followList(int listValue);

    QWidget* m_header;
    QWidget* m_body;
    QAbstractScrollArea* m_list;
    QScrollBar* m_bar;
    int m_headerHeight = 0;
    bool m_applying = false;
};
