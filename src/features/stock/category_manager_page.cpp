/*
 * Supplies the shared category list page with what is particular to categories: its wording, the
 * service calls behind loading, creating, renaming and deleting, and a card button leading to the
 * sub-categories. The base class decides when these overrides run. Create and rename reduce the
 * service's answer to whether the write was queued on the device, while delete hands back the
 * whole result. Two coroutines do the page's own work, recovery from items and the detail visit,
 * and reload through loadRows once that work succeeds. After a wait they check a QPointer before
 * touching the page again.
 */
#include "features/stock/category_manager_page.h"

#include "features/stock/category_detail_page.h"
#include "ground/failures.h"
#include "l10n/tx.h"
#include "widgets/card_list_view.h"
#include "widgets/card_row.h"
#include "widgets/line_icons.h"
#include "widgets/page_header_bar.h"
#include "widgets/page_push.h"
#include "widgets/ui_guard.h"

#include <QPointer>
#include <QToolButton>

#include <algorithm>

namespace {

CategoryListPage::Words categoryPageWords()
{
    // Designated initialisers must follow the order in which Words declares its members, so a new
    // member goes to the same place in both. Each Tx pair gives the English text first, then the
    // Burmese.
    return {
        .pageName = QStringLiteral("categoryManagerPage"),
        .listName = QStringLiteral("categoryRows"),
        .addName = QStringLiteral("addCategory"),
        .title = {"Categories", "အမျိုးအစားများ"},
        .searchPlaceholder = {"Search category", "အမျိုးအစား ရှာရန်"},
        .addTooltip = {"Add Category", "အမျိုးအစား ထည့်ရန်"},
        .addTitle = {"Add Category", "အမျိုးအစား ထည့်ရန်"},
        .editTitle = {"Edit Category", "အမျိုးအစား ပြင်ရန်"},
        .dialogSubtitle = std::nullopt,
        .saved = {"Category saved", "အမျိုးအစား သိမ်းပြီးပါပြီ"},
        .deleted = {"Category deleted", "အမျိုးအစား ဖျက်ပြီးပါပြီ"},
        .inUseTitle = {"Category in use", "အမျိုးအစား အသုံးပြုနေဆဲ"},
        .otherKind = {"category", "အမျိုးအစား"},
        .deleteTitle = {"Delete Category?", "အမျိုးအစား ဖျက်မလား?"},
        .emptyTitle = {"No categories found", "အမျိုးအစား မတွေ့ပါ"},
        .emptySubtitle = {"Tap + to add your first category", "ပထမဆုံး အမျိုးအစား ထည့်ရန် + ကို နှိပ်ပါ"},
        .emptySearchTitle = {"No categories match this search", "ဤရှာဖွေမှုနှင့် ကိုက်ညီသော အမျိုးအစား မရှိပါ"},
    };
}

}  // namespace

CategoryManagerPage::CategoryManagerPage(QWidget* parent) : CategoryListPage(categoryPageWords(), parent)
{
    m_recover = m_header->addAction(LineIcons::Icon::Undo, QStringLiteral("recover"),
                                    Tx{"Recover from items", "ပစ္စည်းများမှ ပြန်ယူရန်"});
    // Recovery rewrites the category tables, so its button is locked while a write runs, including
    // the recovery itself, which sets the busy state.
    lockWhileBusy(m_recover);
    connect(m_recover, &QToolButton::clicked, this, [this] { launch([this] { return rebuildFromItems(); }); });
    connect(m_list, &CardListView::cardClicked, this, [this](const QModelIndex& index) {
        const int at = index.row();
        // An invalid index has row -1, and the cards may be out of step with m_shown, so the row
        // is checked at both ends before it is used.
        if (at < 0 || at >= m_shown.size())
            return;
        // A copy, because the detail page stays open across suspensions and a reload may replace
        // m_shown meanwhile.
        const Row row = m_shown[at];
        UiGuard::launch(this, QString(), [this, row] { return openDetail(row); });
    });
    // Stays last: the first load calls the virtual reads, which reach this class's overrides only
    // once the base constructor is done, and the buttons must exist by then.
    start();
}

QToolButton* CategoryManagerPage::refreshButton() const { return m_header->refreshButton(); }

void CategoryManagerPage::dressCard(CardRow& card, int, const Row&) const
{
    // Appended after whatever buttons the card already has. The key must stay equal to the one
    // otherRowAction tests, or a press does nothing.
    card.buttons << CardRowButton{QStringLiteral("open"), Tx{"Sub categories", "အမျိုးအစားခွဲများ"}, int(LineIcons::Icon::ChevronRight)};
}

void CategoryManagerPage::otherRowAction(const QString& key, int, const Row& row)
{
    if (key == QLatin1String("open"))
        UiGuard::launch(this, QString(), [this, row] { return openDetail(row); });
}

QCoro::Task<Rows> CategoryManagerPage::readRows() { return m_service.loadCategoryRows(true); }

QCoro::Task<CategoryService::Counts> CategoryManagerPage::readCounts() { return m_service.countItemsByCategory(); }

QCoro::Task<bool> CategoryManagerPage::renameRow(Row row, QString name, QString oldName)
{
    QCoro::Task<WriteResult> write = m_service.renameCategory(row.value(QLatin1String("id")), name, oldName);
    const WriteResult written = co_await std::move(write);
    // True means the new name is still waiting on the device and has not reached the backend.
    co_return written.queued;
}

QCoro::Task<bool> CategoryManagerPage::createRow(QString name)
{
    QCoro::Task<CreatedWrite> write = m_service.createCategory(name);
    const CreatedWrite created = co_await std::move(write);
    co_return created.result.queued;
}

QCoro::Task<DeletedWrite> CategoryManagerPage::deleteWrite(QJsonValue id) { return m_service.deleteCategory(id); }

void CategoryManagerPage::dropDeleted(const Row& row)
{
    // Rows are matched by name, not by id, so every row that shares the deleted one's name goes.
    // The name is taken out first, since erasing moves elements and row may itself refer into
    // m_rows.
    const QString name = nameOf(row);
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), [&name](const Row& r) { return nameOf(r) == name; }),
                 m_rows.end());
}

Tx CategoryManagerPage::nameTakenMessage(const QString& quoted) const
{
    return Tx(QStringLiteral("A category named ") + quoted + QStringLiteral(" already exists."),
              quoted + QStringLiteral(" အမည်ရှိ အမျိုးအစား ရှိပြီးသားဖြစ်သည်။"));
}

Tx CategoryManagerPage::deleteQuestion(const QString& name) const
{
    const QString quoted = QStringLiteral("\"") + name + QStringLiteral("\"");
    return Tx(quoted + QStringLiteral(" ကို ဖျက်မလား? Its sub-categories will also be hidden."),
              quoted + QStringLiteral(" ကို ဖျက်မလား? ၎င်း၏ အမျိုးအစားခွဲများလည်း ဖျောက်သွားပါမည်။"));
}

// Runs the recovery in three steps: rebuild the tables, reload the rows, then report the two
// counts. A failed rebuild gives an error toast and skips the reload.
QCoro::Task<> CategoryManagerPage::rebuildFromItems()
{
    QPointer<CategoryManagerPage> self(this);
    setBusy(true);
    std::exception_ptr failure;
    CategoryRebuild made;
    try {
        QCoro::Task<CategoryRebuild> rebuildTask = m_service.rebuildCategoryTablesFromItems();
        made = co_await std::move(rebuildTask);
    } catch (...) {
        // Kept for later so that success and failure alike pass the check on self before a toast
        // or the busy state touches the page.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        bool offline = false;
        try {
            // Rethrowing is how the stored exception's type is found. CategoryNeedsInternet gets
            // its own plain sentence; anything else gets the prefix and the failure's own text.
            std::rethrow_exception(failure);
        } catch (const CategoryNeedsInternet&) {
            offline = true;
        } catch (...) {
        }
        toast(offline ? QString(Tx{"Recovering from items needs an internet connection.",
                                   "ပစ္စည်းများမှ ပြန်ယူရန် အင်တာနက် လိုအပ်ပါသည်။"})
                      : failureText(Tx{"Recover error: ", "ပြန်ယူ ချို့ယွင်းချက်: "}, failure),
              true);
        setBusy(false);
        co_return;
    }
    // The page stays busy through the reload, so the locked buttons come back only when the
    // recovered rows have been read.
    QCoro::Task<> reload = loadRows();
    co_await std::move(reload);
    if (!self)
        co_return;
    const QString c = QString::number(made.categories);
    const QString s = QString::number(made.subcategories);
    toast(Tx(QStringLiteral("Recovered ") + c + QStringLiteral(" categories and ") + s + QStringLiteral(" sub-categories"),
             QStringLiteral("အမျိုးအစား ") + c + QStringLiteral(" ခုနှင့် အမျိုးအစားခွဲ ") + s +
                 QStringLiteral(" ခု ပြန်ယူပြီးပါပြီ")));
    setBusy(false);
}

// The row is taken by value, so the coroutine owns it while it waits for the detail page to close.
// The wait can be long, hence the check on self before the reload.
QCoro::Task<> CategoryManagerPage::openDetail(Row row)
{
    QPointer<CategoryManagerPage> self(this);
    auto* detail = new CategoryDetailPage(row);
    QCoro::Task<> shown = PagePush::pushAndWait(this, detail);
    co_await std::move(shown);
    if (!self)
        co_return;
    QCoro::Task<> reload = loadRows();
    co_await std::move(reload);
}
