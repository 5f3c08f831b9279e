/*
 * Ties each PageTarget to a factory function that builds the matching page from a PageContext. The
 * first use of the shared registry creates it and runs the whole registration once; later uses get
 * the same object. Control then passes to whoever asks for a target: the factory picks from the
 * context the access rights, callbacks or row its page needs and returns a new widget. Some pages
 * are also handed the registry itself, so its address has to stay valid for as long as they use
 * it.
 */
#include "app/app_pages.h"

#include "app/page_registry.h"
#include "core/services/stock_out_cart_count.h"
#include "data/outbox.h"
#include "features/account/account_profile_page.h"
#include "features/auth/help_page.h"
#include "features/auth/terms_page.h"
#include "features/backup/backup_data_page.h"
#include "features/customers/credit_page.h"
#include "features/customers/customer_profile_page.h"
#include "features/customers/customers_page.h"
#include "features/expense/expense_page.h"
#include "features/home/global_search_page.h"
#include "features/photos/photo_storage_page.h"
#include "features/reports/advanced_report_page.h"
#include "features/reports/sales_report_page.h"
#include "features/reports/staff_report_page.h"
#include "features/returns/return_refund_page.h"
#include "features/sale/day_close_page.h"
#include "features/sale/receipt_history_page.h"
#include "features/sale/stock_out_page.h"
#include "features/settings/about_page.h"
#include "features/settings/app_settings_page.h"
#include "features/settings/settings_page.h"
#include "features/settings/staff_management_page.h"
#include "features/stock/category_manager_page.h"
#include "features/stock/low_stock_page.h"
#include "features/stock/movement_history_page.h"
#include "features/stock/restock_list_page.h"
#include "features/stock/stock_in_page.h"
#include "features/stock/stock_page.h"
#include "features/stock/stock_take_page.h"
#include "features/supplier/supplier_credit_page.h"
#include "features/sync/sync_page.h"
#include "platform/backend/auth_client.h"

// The factories return raw pointers and keep no copy, so whoever calls one has to take ownership
// of the widget. A factory gets its access rights from the context of that call, not from the
// moment of registration, so this can run before anybody's rights are known.
void AppPages::registerAll(PageRegistry& registry)
{
    // Captured by value in the factories below, which outlast this call. The registry passed in
    // must therefore live as long as its factories and the pages given this pointer; a registry on
    // the stack would leave them dangling.
    PageRegistry* pages = &registry;
    registry.add(PageTarget::more, [pages](const PageContext& context) -> QWidget* {
        SettingsPage::Services services;
        services.pages = pages;
        services.cartLines = [] { return stockOutCartCountNotifier().value(); };
        // Failed writes count as unsent too: 2 pending and 1 failed give 3. Both counts are read
        // at each call, so the page gets the current sum rather than the one from when it was
        // built.
        services.unsentWrites = [] { return Outbox::pendingCount().value() + Outbox::failedCount().value(); };
        // The lambda captures nothing, so its coroutine does not depend on the lambda object still
        // existing after a suspension. With no shared client the task finishes without signing out
        // and without an error.
        services.signOut = []() -> QCoro::Task<> {
            if (AuthClient* auth = AuthClient::shared())
                co_await auth->signOut(SignOutScope::Local);
        };
        return new SettingsPage(context.access, std::move(services));
    });
    registry.add(PageTarget::stock, [pages](const PageContext& context) -> QWidget* {
        StockPage::Services services;
        services.onOpenStockMovement = context.openStockMovement;
        services.pages = pages;
        services.context = context;
        return new StockPage(context.access, std::move(services));
    });
    registry.add(PageTarget::account, [](const PageContext& context) -> QWidget* { return new AccountProfilePage(context.access); });
    registry.add(PageTarget::help, [](const PageContext&) -> QWidget* { return new HelpPage(false); });
    registry.add(PageTarget::terms, [](const PageContext&) -> QWidget* { return new TermsPage; });
    registry.add(PageTarget::appSettings, [](const PageContext&) -> QWidget* { return new AppSettingsPage; });
    registry.add(PageTarget::about, [pages](const PageContext&) -> QWidget* { return new AboutPage(nullptr, pages); });
    registry.add(PageTarget::receiptHistory, [](const PageContext&) -> QWidget* { return new ReceiptHistoryPage; });
    registry.add(PageTarget::stockOut, [](const PageContext&) -> QWidget* { return new StockOutPage; });
    registry.add(PageTarget::dayClose, [](const PageContext&) -> QWidget* { return new DayClosePage; });
    registry.add(PageTarget::restockList, [](const PageContext&) -> QWidget* { return new RestockListPage; });
    registry.add(PageTarget::sync, [](const PageContext&) -> QWidget* { return new SyncPage; });
    registry.add(PageTarget::backupData, [](const PageContext&) -> QWidget* { return new BackupDataPage; });
    registry.add(PageTarget::photoStorage, [](const PageContext&) -> QWidget* { return new PhotoStoragePage; });
    registry.add(PageTarget::staffManagement, [](const PageContext&) -> QWidget* { return new StaffManagementPage; });
    registry.add(PageTarget::globalSearch, [](const PageContext& context) -> QWidget* {
        GlobalSearchPage::Options options;
        options.onOpenItem = context.openItemEdit;
        // One of these rights is enough: a member who may only view customer credit still gets
        // true here, yet false for receipts below unless admin or allowed to view sales.
        options.canSeeCustomers =
            context.access.isAdmin() || context.access.canViewCustomers() || context.access.canViewCustomerCredit();
        options.canSeeReceipts = context.access.isAdmin() || context.access.canViewSales();
        options.onOpenCustomer = context.openCustomer;
        return new GlobalSearchPage(std::move(options));
    });
    // The right is passed as a plain bool when the page is built, so a later change of role does
    // not reach an open page through this argument.
    registry.add(PageTarget::salesReport,
                 [](const PageContext& context) -> QWidget* { return new SalesReportPage(context.access.canSeeCostPrices()); });
    registry.add(PageTarget::staffReport, [](const PageContext&) -> QWidget* { return new StaffReportPage; });
    registry.add(PageTarget::advancedReport, [](const PageContext&) -> QWidget* { return new AdvancedReportPage; });
    registry.add(PageTarget::stockIn, [](const PageContext&) -> QWidget* { return new StockInPage; });
    registry.add(PageTarget::stockTake, [](const PageContext&) -> QWidget* { return new StockTakePage; });
    registry.add(PageTarget::lowStock, [](const PageContext& context) -> QWidget* {
        return new LowStockPage(context.openItemEdit, context.access.canSeeCostPrices());
    });
    registry.add(PageTarget::categories, [](const PageContext&) -> QWidget* { return new CategoryManagerPage; });
    registry.add(PageTarget::credit, [](const PageContext&) -> QWidget* { return new CreditPage; });
    registry.add(PageTarget::customers, [](const PageContext&) -> QWidget* { return new CustomersPage; });
    registry.add(PageTarget::customerProfile,
                 [](const PageContext& context) -> QWidget* { return new CustomerProfilePage(context.row); });
    registry.add(PageTarget::movementHistory,
                 [](const PageContext& context) -> QWidget* { return new MovementHistoryPage(context.access.canSeeCostPrices()); });
    registry.add(PageTarget::supplierCredit,
                 [](const PageContext& context) -> QWidget* { return new SupplierCreditPage(context.access.canSeeCostPrices()); });
    registry.add(PageTarget::expense, [](const PageContext&) -> QWidget* { return new ExpensePage; });
    registry.add(PageTarget::returnRefund, [](const PageContext&) -> QWidget* { return new ReturnRefundPage; });
}

PageRegistry& AppPages::registry()
{
    // The static's initialiser runs once, even if several threads arrive together. The object is
    // never deleted, so the pointers captured by the factories stay valid until the process ends,
    // whatever the order in which other statics are destroyed.
    static PageRegistry* registry = [] {
        auto* r = new PageRegistry;
        // Fills the new object directly. Calling registry() from here or from registerAll would
        // enter this same initialiser again before it has finished, which is undefined behaviour.
        registerAll(*r);
        return r;
    }();
    return *registry;
}
