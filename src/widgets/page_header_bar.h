#pragma once

#include "l10n/tx.h"
#include "widgets/line_icons.h"

#include <QList>
#include <QWidget>

class PageTitleLabel;
class QEvent;
class QHBoxLayout;
class QToolButton;

// The top row of a page: the back arrow, the title, the page's own actions and the refresh
// button at the end. Its line icons take the theme's text colour and the back and refresh tips
// follow the app language. A book (a list page opened from a menu, Kind::book) has a 20 pixel
// title and text actions.
class PageHeaderBar : public QWidget {
    Q_OBJECT
public:
    enum class Kind { pushed, book };

    explicit PageHeaderBar(QWidget* parent = nullptr) : PageHeaderBar(Kind::pushed, parent) {}
    PageHeaderBar(Kind kind, QWidget* parent);

    void setTitle(const QString& title);
    PageTitleLabel* titleLabel() const { return m_title; }
    QToolButton* backButton() const { return m_back; }
    QToolButton* refreshButton() const { return m_refresh; }
    // A line-icon button between the title and refresh, in the order added.
    QToolButton* addAction(LineIcons::Icon icon, const QString& objectName, const Tx& toolTip);
    // A bold text button ("PDF", "CSV") between the title and refresh, in the order added.
    QToolButton* addTextAction(const QString& text, const QString& objectName);

signals:
    void backRequested();
    void refreshRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void recolour();

    Kind m_kind;
    QHBoxLayout* m_row;
    QToolButton* m_back;
    PageTitleLabel* m_title;
    QToolButton* m_refresh;
    struct Action {
        QToolButton* button;
        LineIcons::Icon icon;
        Tx toolTip;
    };
    QList<Action> m_actions;
};
