/*
 * Holds a page's loading, failure and content views in one stack and switches between them by
 * index. The constructor and addErrorPage() only create the views; place() puts them in the stack
 * in a fixed order, which showState() relies on. So the error page comes first if wanted, then
 * place() once, then showState() as loads begin and end.
 */
#include "widgets/list_page_frame.h"

#include "core/theme/app_colors.h"
#include "widgets/card_list_stack.h"
#include "widgets/card_list_view.h"
#include "widgets/load_error_panel.h"
#include "widgets/responsive.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/theme_restyle.h"

#include <QLabel>
#include <QVBoxLayout>

ListPageFrame::ListPageFrame(const Look& look, QWidget* parent) : QStackedWidget(parent)
{
    m_skeleton = new SkeletonListPage(look.skeletonRows, true, look.threeLineSkeleton, this);
    m_content = new QWidget(this);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(look.margins);
    m_column->setSpacing(look.spacing);
}

CardListStack* ListPageFrame::addCardList(const QString& objectName, LineIcons::Icon emptyIcon, QAbstractItemModel* model,
                                          Fill fill)
{
    return addCardList(m_column, objectName, emptyIcon, model, fill);
}

CardListStack* ListPageFrame::addCardList(QVBoxLayout* column, const QString& objectName, LineIcons::Icon emptyIcon,
                                          QAbstractItemModel* model, Fill fill)
{
    auto* stack = new CardListStack(objectName, emptyIcon, column->parentWidget());
    stack->list()->setModel(model);
    // A fitted list takes no stretch, so the column does not give it more than its own height.
    if (fill == Fill::fitted) {
        stack->setFitted();
        column->addWidget(stack);
        return stack;
    }
    column->addWidget(stack, 1);
    if (fill == Fill::aboveAddButton)
        column->addSpacing(56);
    return stack;
}

LoadErrorPanel* ListPageFrame::addErrorPage()
{
    m_errorPage = new QWidget(this);
    auto* layout = new QVBoxLayout(m_errorPage);
    // One part of the spare height goes above and two below, so 300 spare pixels put the cloud 100
    // from the top.
    layout->addStretch(1);
    auto* cloud = new QLabel(m_errorPage);
    cloud->setAlignment(Qt::AlignCenter);
    // A pixmap keeps the colour it was drawn with, so a new theme needs a new drawing, not just an
    // update.
    const auto paintCloud = [cloud] { cloud->setPixmap(LineIcons::pixmap(LineIcons::Icon::CloudOff, 48, secondaryText())); };
    paintCloud();
    // Shown only after a failed load, perhaps long after a theme switch: it follows the theme.
    ThemeRestyle::follow(cloud, paintCloud);
    layout->addWidget(cloud);
    auto* panel = new LoadErrorPanel(m_errorPage);
    layout->addWidget(panel);
    layout->addStretch(2);
    return panel;
}

void ListPageFrame::place(QWidget* shown, bool capPlaceholder)
{
    // The order fixes the indexes: placeholder 0, error page 1 if there is one, shown last. The
    // cast gives both branches one type.
    addWidget(capPlaceholder ? static_cast<QWidget*>(capWidth(m_skeleton)) : m_skeleton);
    if (m_errorPage)
        addWidget(m_errorPage);
    addWidget(shown);
}

void ListPageFrame::showState(bool loading, bool failed)
{
    // Loading wins over failed. Without an error page there are two entries, so a failure shows
    // index 1, the content.
    setCurrentIndex(loading ? 0 : (failed && m_errorPage ? 1 : count() - 1));
}
