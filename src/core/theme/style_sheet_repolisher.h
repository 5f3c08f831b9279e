#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

class QApplication;
class QWidget;

// Puts a new application style sheet in force and brings every widget to it, each widget once and
// the shown ones first.
//
// Qt's own answer to a changed application sheet restyles every widget it ever styled and, from
// each of them, all its descendants again: a widget n levels deep is restyled n + 1 times, which
// made a theme switch over the main window with its pages take most of a second. Here Qt's cached
// rules are dropped first (Qt then has nothing to restyle) and each widget is restyled once: the
// widgets on screen at once, the others (pages behind the shown one, rows and windows kept
// hidden) when they are next shown or painted, before they paint, or in short turns of the event
// loop a moment after the switch, whichever comes first.
class StyleSheetRepolisher : public QObject {
    Q_OBJECT
public:
    // How long after a switch the hidden widgets start to catch up: after the switch's fade, so
    // that its frames come on time.
    static constexpr int kCatchUpDelayMs = 300;
    // The most time one turn of the event loop gives to the catch-up.
    static constexpr int kCatchUpSliceMs = 8;

    // The one for app, made on first use; lives as long as app.
    static StyleSheetRepolisher& of(QApplication& app);

    // Sets sheet as the application's style sheet (nothing when it already is).
    void setStyleSheet(const QString& sheet);
    // Widgets not brought to the sheet in force yet (hidden since the last change).
    int staleCount() const;
    // Whether hidden widgets catch up in turns of the event loop (on by default); off, they catch
    // up only when shown. A switch's first frame, and tests of what a page shown later looks like,
    // can hold it off.
    void setIdleCatchUp(bool on);
    // Brings every widget left to the sheet in force now.
    void catchUpNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit StyleSheetRepolisher(QApplication& app);
    void restyle(QWidget* widget);
    void restyleStaleTree(QWidget* root);
    void catchUpSlice();
    void dropStale();

    QApplication& m_app;
    QList<QPointer<QWidget>> m_order;  // the stale widgets, parents before their children
    QSet<const QWidget*> m_stale;
    qsizetype m_next = 0;  // where the catch-up goes on in m_order
    QTimer m_catchUp;
    bool m_idleCatchUp = true;
    bool m_filtering = false;
};
