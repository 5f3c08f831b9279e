#pragma once

#include "widgets/line_icons.h"

#include <QMargins>
#include <QStackedWidget>

class CardListStack;
class LoadErrorPanel;
class QAbstractItemModel;
class QVBoxLayout;
class SkeletonListPage;

// The body of a list page: the loading placeholder (skeleton rows), optionally a page for a
// failed read, and the page's content column, one over the other. The page fills the column
// (its cards, search, filters and card list) and places the content as it wants it shown
// (capped in width, inside a scroll area); showState() then picks what shows.
class ListPageFrame : public QStackedWidget {
    Q_OBJECT
public:
    struct Look {
        int skeletonRows = 6;
        bool threeLineSkeleton = true;
        QMargins margins;  // of the content column
        int spacing = 8;
    };

    explicit ListPageFrame(const Look& look, QWidget* parent = nullptr);

    SkeletonListPage* skeleton() const { return m_skeleton; }
    QWidget* content() const { return m_content; }
    QVBoxLayout* column() const { return m_column; }

    // How a card list takes its column's height.
    enum class Fill {
        stretch,          // all the height left
        aboveAddButton,   // all the height left but the floating add button's, so it never covers the last card
        fitted,           // as tall as its cards, for a column that scrolls as a whole
    };

    // A card list over model with its empty state, added to the content column.
    CardListStack* addCardList(const QString& objectName, LineIcons::Icon emptyIcon, QAbstractItemModel* model,
                               Fill fill = Fill::stretch);
    // The same in any column (a page without a loading placeholder).
    static CardListStack* addCardList(QVBoxLayout* column, const QString& objectName, LineIcons::Icon emptyIcon,
                                      QAbstractItemModel* model, Fill fill = Fill::stretch);
    // The page shown when a read failed: a cloud over the failure and its retry button, centred.
    // Call before place().
    LoadErrorPanel* addErrorPage();
    // Puts the placeholder (capped in width when asked), the error page if any, and then shown:
    // the content itself or what the page wrapped it in.
    void place(QWidget* shown, bool capPlaceholder = false);
    // The placeholder while loading, else the error page after a failed read, else the content.
    void showState(bool loading, bool failed = false);

private:
    SkeletonListPage* m_skeleton;
    QWidget* m_content;
    QVBoxLayout* m_column;
    QWidget* m_errorPage = nullptr;
};
