/*
 * Shows the subcategories of one category and lets the saved ones be reordered by dragging or from
 * the context menu. The list, search and dialogs come from CategoryListPage; this class supplies
 * the words, the reads and writes and the arrangement of the rows. Saved rows are shown before the
 * unsaved ones, so a list row below draggableRows() is also an index into saved(), and onReorder
 * depends on that. Both ways of moving a row end in onReorder, which shows the new order at once
 * and takes it back when the write fails.
 */
#include "features/stock/category_detail_page.h"

#include "core/theme/app_colors.h"
#include "features/stock/category_rows_model.h"
#include "l10n/tx.h"
#include "widgets/card_list_view.h"
#include "widgets/card_row.h"
#include "widgets/line_icons.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The text and colour are left out here because retranslatePage sets them.
WrapLabel* subcategoryHint(QWidget* parent, const QString& objectName)
{
    auto* hint = new WrapLabel(parent);
    hint->setObjectName(objectName);
    hint->setWordWrap(true);
    return hint;
}

CategoryListPage::Words subcategoryPageWords(const QString& categoryName)
{
    // The heading shows a dash for a category without a name, so it is never blank. The name is
    // data and not a translated word, so both languages get the same text.
    const QString title = categoryName.isEmpty() ? QStringLiteral("-") : categoryName;
    return {
        .pageName = QStringLiteral("categoryDetailPage"),
        .listName = QStringLiteral("subcategoryRows"),
        .addName = QStringLiteral("addSubcategory"),
        .title = Tx(title, title),
        .searchPlaceholder = {"Search sub category", "အမျိုးအစားခွဲ ရှာရန်"},
        .addTooltip = {"Add Sub Category", "အမျိုးအစားခွဲ ထည့်ရန်"},
        .addTitle = {"Add Sub Category", "အမျိုးအစားခွဲ ထည့်ရန်"},
        .editTitle = {"Edit Sub Category", "အမျိုးအစားခွဲ ပြင်ရန်"},
        .dialogSubtitle = Tx(QStringLiteral("in ") + categoryName, categoryName + QStringLiteral(" အတွင်း")),
        .saved = {"Sub category saved", "အမျိုးအစားခွဲ သိမ်းပြီးပါပြီ"},
        .deleted = {"Sub category deleted", "အမျိုးအစားခွဲ ဖျက်ပြီးပါပြီ"},
        .inUseTitle = {"Sub category in use", "အမျိုးအစားခွဲ အသုံးပြုနေဆဲ"},
        .otherKind = {"sub-category", "အမျိုးအစားခွဲ"},
        .deleteTitle = {"Delete Sub Category?", "အမျိုးအစားခွဲ ဖျက်မလား?"},
        .emptyTitle = {"No sub categories yet", "အမျိုးအစားခွဲ မရှိသေးပါ"},
        .emptySubtitle = {"Tap + to add the first one", "ပထမတစ်ခု ထည့်ရန် + ကို နှိပ်ပါ"},
        .emptySearchTitle = {"No sub-categories match this search", "ဤရှာဖွေမှုနှင့် ကိုက်ညီသော အမျိုးအစားခွဲ မရှိပါ"},
    };
}

}  // namespace

CategoryDetailPage::CategoryDetailPage(Row category, QWidget* parent)
    : CategoryListPage(subcategoryPageWords(CategoryService::_str(category.value(QLatin1String("name")))), parent),
      m_categoryId(category.value(QLatin1String("id"))),
      m_categoryName(CategoryService::_str(category.value(QLatin1String("name"))))
{
    // createRow tests only for null to find a category without an id. An undefined value would
    // pass that test and be handed on as an existing id.
    if (m_categoryId.isUndefined())
        m_categoryId = QJsonValue(QJsonValue::Null);
    QWidget* content = m_column->parentWidget();
    m_dragHint = subcategoryHint(content, QStringLiteral("dragHint"));
    m_unsavedHint = subcategoryHint(content, QStringLiteral("unsavedHint"));
    // The two inserts count on this order: the second index is right only once the first hint is
    // in place.
    m_column->insertWidget(1, m_dragHint);  // under the search row
    m_column->insertWidget(2, m_unsavedHint);
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    // A drop then goes between rows and does not replace the row under the pointer.
    m_list->setDragDropOverwriteMode(false);
    m_list->setDropIndicatorShown(true);

    connect(m_list, &CardListView::contextMenuAboutToShow, this, [this](QMenu* menu, const QModelIndex& index) {
        const int at = index.row();
        // Search results are not in the stored order and unsaved rows have no place in it, so
        // neither gets the move entries.
        if (searching() || at < 0 || at >= m_model->draggableRows())
            return;
        QAction* up = menu->addAction(QString(Tx{"Move up", "အပေါ်သို့ ရွှေ့ရန်"}));
        up->setObjectName(QStringLiteral("moveUp"));
        up->setEnabled(at > 0);
        connect(up, &QAction::triggered, this, [this, at] { rowAction(QStringLiteral("moveUp"), at); });
        QAction* down = menu->addAction(QString(Tx{"Move down", "အောက်သို့ ရွှေ့ရန်"}));
        down->setObjectName(QStringLiteral("moveDown"));
        // The last saved row cannot go down even when unsaved rows follow it: with 3 saved and 2
        // unsaved rows, row 2 has this entry disabled.
        down->setEnabled(at + 1 < m_model->draggableRows());
        connect(down, &QAction::triggered, this, [this, at] { rowAction(QStringLiteral("moveDown"), at); });
    });
    // to is an insertion point counted before the row is taken out, the same convention the menu's
    // moves use in otherRowAction.
    connect(m_model, &CategoryRowsModel::moveRequested, this, [this](int from, int to) {
        UiGuard::launch(this, QString(), [this, from, to] { return onReorder(from, to); });
    });
    // Comes last, when the hints and connections exist: retranslatePage and arrangeShown use the
    // hints without testing them for null.
    start();
}

// The colour goes into the style sheet as fixed text, so a changed theme reaches the hints only
// when this runs again. The ARGB form keeps the colour's transparency.
void CategoryDetailPage::retranslatePage()
{
    const QString hintCss = QStringLiteral("color: %1; font-size: 12px;").arg(secondaryText().name(QColor::HexArgb));
    m_dragHint->setStyleSheet(hintCss);
    m_unsavedHint->setStyleSheet(hintCss);
    m_dragHint->setText(QStringLiteral("↕  ") + Tx{"Drag to reorder", "အစီအစဉ်ပြောင်းရန် ဆွဲပါ"}.text());
    m_unsavedHint->setText(QStringLiteral("ⓘ  ") + Tx{"Only saved sub-categories can be reordered",
                                                      "သိမ်းပြီးသား အမျိုးအစားခွဲများကိုသာ အစီအစဉ် ပြောင်းနိုင်ပါသည်"}.text());
}

// Keeps the order of m_rows. Positions in this list are what onReorder takes and what the service
// is sent.
Rows CategoryDetailPage::saved() const
{
    Rows out;
    for (const Row& row : m_rows)
        if (isSaved(row))
            out << row;
    return out;
}

// The exact rest of saved(), so the two joined hold each row of m_rows once.
Rows CategoryDetailPage::unsaved() const
{
    Rows out;
    for (const Row& row : m_rows)
        if (!isSaved(row))
            out << row;
    return out;
}

// Returns the rows in display order and sets the hints and the draggable count to match. With 3
// saved and 2 unsaved rows both hints show and rows 0 to 2 can be dragged; during a search the
// count is 0 and both hints are hidden.
Rows CategoryDetailPage::arrangeShown()
{
    const bool isSearching = searching();
    const Rows savedRows = saved();
    // A single saved row has nowhere to go, so the hint needs at least two.
    m_dragHint->setVisible(!isSearching && savedRows.size() >= 2);
    m_unsavedHint->setVisible(!isSearching && savedRows.size() < m_rows.size());
    m_model->setDraggableRows(isSearching ? 0 : int(savedRows.size()));
    // Not searching: the saved rows (draggable) first, then the others.
    return isSearching ? filtered() : savedRows + unsaved();
}

// The prefix keeps the two kinds of key apart: an unsaved row named like another row's id still
// gets a key of its own.
void CategoryDetailPage::dressCard(CardRow& card, int index, const Row& row) const
{
    card.key = isSaved(row) ? QStringLiteral("id:") + CategoryService::_str(row.value(QLatin1String("id")))
                            : QStringLiteral("unsaved:") + nameOf(row);
    const int draggable = m_model->draggableRows();
    // The handle appears only where a drag can change something, which is the same limit of two
    // rows that the drag hint has.
    if (index < draggable && draggable > 1) {
        card.icon = -1;
        card.iconText = QStringLiteral("≡");  // the drag handle
    }
}

// The target is the gap to drop into, counted with the row still in the list. Moving row 1 up
// means gap 0; moving it down means gap 3, because gap 2 is the one just below the row itself and
// would leave it in place.
void CategoryDetailPage::otherRowAction(const QString& key, int shownRow, const Row&)
{
    if (key == QLatin1String("moveUp") && shownRow > 0)
        launch([this, shownRow] { return onReorder(shownRow, shownRow - 1); });
    else if (key == QLatin1String("moveDown"))
        launch([this, shownRow] { return onReorder(shownRow, shownRow + 2); });
}

QCoro::Task<Rows> CategoryDetailPage::readRows()
{
    return m_service.loadSubcategoryRowsForDisplay(m_categoryId, m_categoryName, true);
}

// Asks by the category's name, so it also works while m_categoryId is null.
QCoro::Task<CategoryService::Counts> CategoryDetailPage::readCounts()
{
    return m_service.countItemsBySubcategory(m_categoryName);
}

// The result tells whether the write was queued; a failure is not caught here and reaches the
// caller as an exception.
QCoro::Task<bool> CategoryDetailPage::renameRow(Row row, QString name, QString oldName)
{
    QCoro::Task<WriteResult> write = m_service.renameSubcategory(m_categoryName, row.value(QLatin1String("id")), name, oldName);
    const WriteResult written = co_await std::move(write);
    co_return written.queued;
}

// The id that ensureCategory gives is kept in m_categoryId, so a category that began without one
// has it for the next call. The new row's order is the number of saved rows: after three of them,
// at 0 to 2, it gets 3.
QCoro::Task<bool> CategoryDetailPage::createRow(QString name)
{
    QPointer<CategoryDetailPage> self(this);
    // A category only items name is saved first.
    const std::optional<QString> existing =
        m_categoryId.isNull() ? std::nullopt : std::optional<QString>(CategoryService::_str(m_categoryId));
    QCoro::Task<QString> ensure = m_service.ensureCategory(m_categoryName, existing);
    const QString id = co_await std::move(ensure);
    if (self)
        m_categoryId = id;
    const int order = int(saved().size());
    QCoro::Task<CreatedWrite> write = m_service.createSubcategory(id, name, order);
    const CreatedWrite created = co_await std::move(write);
    co_return created.result.queued;
}

QCoro::Task<DeletedWrite> CategoryDetailPage::deleteWrite(QJsonValue id) { return m_service.deleteSubcategory(id); }

// Matches by id and not by name, so another row with the same name stays. Only m_rows changes
// here; the list on screen is not rebuilt.
void CategoryDetailPage::dropDeleted(const Row& row)
{
    const QJsonValue id = row.value(QLatin1String("id"));
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                                [&id](const Row& r) { return r.value(QLatin1String("id")) == id; }),
                 m_rows.end());
}

// quoted goes in as it comes, with no quotation marks added here.
Tx CategoryDetailPage::nameTakenMessage(const QString& quoted) const
{
    return Tx(QStringLiteral("A sub category named ") + quoted + QStringLiteral(" already exists in ") + m_categoryName +
                  QStringLiteral("."),
              m_categoryName + QStringLiteral(" တွင် ") + quoted + QStringLiteral(" အမည်ရှိ အမျိုးအစားခွဲ ရှိပြီးသားဖြစ်သည်။"));
}

Tx CategoryDetailPage::deleteQuestion(const QString& name) const
{
    const QString question = QStringLiteral("\"") + name + QStringLiteral("\" ကို ဖျက်မလား?");
    return Tx(question, question);
}

// newIndex is the gap to drop into, from 0 to the number of saved rows. The copy in before is
// taken first because m_rows changes ahead of the write.
QCoro::Task<> CategoryDetailPage::onReorder(int oldIndex, int newIndex)
{
    QPointer<CategoryDetailPage> self(this);
    const Rows before = m_rows;
    Rows order = saved();
    // Turns away a row that is not among the saved ones, such as an unsaved row further down the
    // list.
    if (oldIndex < 0 || oldIndex >= order.size())
        co_return;
    const int drop = std::clamp(newIndex, 0, int(order.size()));
    const Row moved = order.takeAt(oldIndex);
    // Taking the row out shifts the later gaps down by one. In A, B, C, moving 0 to gap 2 inserts
    // A at 1 and gives B, A, C; moving 2 to gap 1 needs no correction and gives A, C, B.
    order.insert(oldIndex < drop ? drop - 1 : drop, moved);
    m_rows = order + unsaved();
    rebuild();
    // The service gets the ids of all saved rows in their new order, not just the one that moved.
    QList<QJsonValue> ids;
    for (const Row& row : order)
        ids << row.value(QLatin1String("id"));
    try {
        QCoro::Task<WriteResult> write = m_service.reorderSubcategories(ids);
        co_await std::move(write);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // The page may have gone during the write; there is then no list to put back and nowhere
        // to show the message.
        if (!self)
            co_return;
        m_rows = before;
        rebuild();
        toast(failureText(Tx{"Reorder error: ", "အစီအစဉ်ပြောင်း ချို့ယွင်းချက်: "}, failure), true);
    }
}
