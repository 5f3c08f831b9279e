#pragma once

#include "l10n/tx.h"
#include "widgets/line_icons.h"

#include <QCoroTask>
#include <QFont>
#include <QWidget>

#include <functional>

class EmptyState;
class ModalOverlay;
class QFrame;
class QHBoxLayout;
class QLayout;
class QScrollArea;
class QVBoxLayout;
class QLabel;
class QStackedWidget;
class QToolButton;

// The frame of the admin's pages (staff, roles, activity, staff report): an app bar with a back
// arrow, the title and the page's buttons, and the body. The frame follows the member's access
// (RoleService) from the moment it is made: while the access is not the admin's, a notice takes
// the place of the body and the app bar's buttons, and the page is told so it reads nothing.
class AdminPageFrame : public QWidget {
    Q_OBJECT
public:
    explicit AdminPageFrame(QWidget* parent = nullptr);

    void setTitle(const Tx& title);
    void setBody(QWidget* body);
    // A button at the right of the app bar, in the order added.
    QToolButton* addBarButton(LineIcons::Icon icon, const QString& objectName);
    // The app bar's refresh button; it and F5 run refresh while the access is the admin's.
    QToolButton* addRefreshButton(std::function<void()> refresh);

    // A frameless, transparent scroll area that scrolls its widget up and down only.
    static QScrollArea* scrollArea(QWidget* parent);
    // Takes every item out of layout; its widgets leave the widget tree at once (so lookups by
    // name no longer find them) and are deleted later (one of their controls may be sending the
    // signal that led here).
    static void clearLayout(QLayout* layout);
    // Makes panel (named objectName) a bottom sheet: card coloured with rounded top corners, its
    // content in a scrolling column padded by 20, which it answers.
    static QVBoxLayout* makeSheet(QFrame* panel, const QString& objectName);

    // Shows the panel that build makes as a bottom sheet over the window of context and waits
    // until it has closed; onYes gets the panel as the sheet starts closing with the answer yes.
    static QCoro::Task<> showSheet(QWidget* context, std::function<QWidget*(ModalOverlay&)> build,
                                   std::function<void(QWidget* panel)> onYes);

    // True while the access in force is the admin's.
    bool hasAccess() const { return m_admin; }
    EmptyState* notice() const { return m_notice; }
    QLabel* titleLabel() const { return m_title; }

signals:
    void backRequested();
    // The access went to or from the admin's.
    void accessChanged(bool admin);

protected:
    // Starts the page's reads: when it is first shown with the admin's access, and again when
    // the access comes back. Does nothing unless overridden.
    virtual void startLoads() {}
    // The access is gone: whatever is still being read must change nothing.
    virtual void dropLoads() {}

    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyAccess();
    void applyStyle();

    bool m_admin = false;
    bool m_started = false;
    Tx m_titleText;
    QToolButton* m_back;
    QLabel* m_title;
    QHBoxLayout* m_bar;
    QList<QToolButton*> m_barButtons;
    QStackedWidget* m_stack;
    EmptyState* m_notice;
    QWidget* m_body = nullptr;
};
