// The page album: every page of the signed-in app over the stand-in's demo shop, and the dialogs
// a reviewer looks at, as OUT_DIR/<lang>_<theme>_<page>.png at 1366x768 (or another size); and
// the share of differing pixels between two such sets, for before/after pictures of a change.
// Besides each page as it opens it pictures the states a cashier works in: the sale screen with
// three lines scanned, then under credit with an amount received and a discount typed; the stock
// list with its first card unfolded; the drawer with a shift open and a count that falls short.
//   page_album OUT_DIR [--lang en,my] [--theme light,dark] [--size 800x600]
//   page_album --compare DIR_A DIR_B
// Run it with a screen of the same size, e.g.
//   QT_QPA_PLATFORM='offscreen:configfile=offscreen_1366x768.json' page_album shots/before

#include "album_shop.h"

#include "app/app_wiring.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_animator.h"
#include "features/expense/expense_page.h"
#include "features/home/global_search_page.h"
#include "features/home/home_page.h"
#include "features/sale/day_close_page.h"
#include "features/sale/stock_out_page.h"
#include "features/sale/receipt_history_page.h"
#include "features/settings/app_lock_card.h"
#include "features/settings/app_settings_page.h"
#include "features/settings/pin_dialog.h"
#include "features/settings/settings_page.h"
#include "features/stock/stock_page.h"
#include "features/supplier/supplier_credit_page.h"
#include "platform/secure/memory_secure_store.h"
#include "platform/secure/secure_store.h"
#include "shop/sales/sale_cart.h"
#include "support/image_difference.h"
#include "support/page_driving.h"
#include "support/test_support.h"
#include "support/text_fit.h"
#include "widgets/busy_button.h"
#include "widgets/modal_overlay.h"
#include "widgets/page_stack.h"
#include "widgets/switch_row.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

using namespace PageDriving;

namespace {

constexpr double kAllowedShare = 0.005;
// The window's size: 1366x768 unless --size says otherwise.
QSize kScreen(1366, 768);

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Spins the event loop until ready() or the time is up; says what it waited for in vain.
bool until(const std::function<bool()>& ready, const QString& what, int ms = 10000)
{
    if (QTest::qWaitFor(ready, ms))
        return true;
    say(QStringLiteral("waited in vain for ") + what);
    return false;
}

QString tabName(HomeTab tab)
{
    switch (tab) {
    case HomeTab::dashboard: return QStringLiteral("dashboard");
    case HomeTab::stock: return QStringLiteral("stock");
    case HomeTab::stockIn: return QStringLiteral("stockIn");
    case HomeTab::stockOut: return QStringLiteral("stockOut");
    case HomeTab::credit: return QStringLiteral("credit");
    case HomeTab::customers: return QStringLiteral("customers");
    case HomeTab::more: return QStringLiteral("more");
    }
    return QStringLiteral("tab");
}

// The page on top of the shell's stack, or a page of that type inside it.
template <typename Page>
Page* topPage(HomePage& home)
{
    QWidget* top = home.pages()->topPage();
    if (!top)
        return nullptr;
    if (auto* page = qobject_cast<Page*>(top))
        return page;
    return top->findChild<Page*>();
}

// Visits the pages and dialogs of one shell and saves each picture.
class Album {
public:
    Album(AlbumShop& shop, ThemeAnimator& theme, QString outDir) : m_shop(shop), m_theme(theme), m_outDir(std::move(outDir)) {}

    void take(const QString& language, bool dark)
    {
        setLanguage(language);
        appThemeNotifier().set(dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault());
        until([this] { return !m_theme.isRunning(); }, QStringLiteral("the theme switch to end"));
        m_prefix = language + (dark ? QStringLiteral("_dark_") : QStringLiteral("_light_"));

        HomeServices services = AppWiring::homeServices();
        services.refreshUpdate = {};
        services.loadShopProfile = {};
        services.termsNoticeDue = []() -> QCoro::Task<bool> { co_return false; };
        services.signOut = [] {};  // the album only asks; it never signs out
        auto home = std::make_unique<HomePage>(std::nullopt, services);
        home->resize(kScreen);
        home->show();
        if (!QTest::qWaitForWindowExposed(home.get()))
            say(QStringLiteral("the shell was not exposed"));
        m_home = home.get();
        visitAll();
        m_home = nullptr;
        home.reset();
        m_running.clear();
        QTest::qWait(200);
    }

    int saved() const { return m_saved; }
    const QStringList& unsettled() const { return m_unsettled; }

private:
    void visitAll()
    {
        HomePage& home = *m_home;
        const QList<HomeTab> tabs = home.tabs();
        for (int i = 0; i < tabs.size(); ++i) {
            home.selectTab(i);
            shot(tabName(tabs[i]));
            if (tabs[i] == HomeTab::stockOut)
                saleShots();
            else if (tabs[i] == HomeTab::stock)
                stockShots();
            if (tabs[i] == HomeTab::dashboard) {
                QTest::mouseClick(home.signOutButton(), Qt::LeftButton);
                dialogShot(QStringLiteral("signOutDialog"));
            }
        }
        auto* menu = qobject_cast<SettingsPage*>(home.tabPage(HomeTab::more));
        if (!menu) {
            say(QStringLiteral("no More menu"));
            return;
        }
        for (const SettingsEntry& entry : menu->entries()) {
            if (entry.action != SettingsEntry::Action::openPage)
                continue;
            menu->activate(entry.id);
            until([&home] { return home.pages()->depth() == 2; }, entry.id);
            shot(entry.id);
            dialogsOf(entry.id);
            backToShell();
        }
        home.openLowStock();
        shotOfPushed(QStringLiteral("lowStock"));
        home.openSyncPage();
        shotOfPushed(QStringLiteral("sync"));
        home.openGlobalSearch();
        if (auto* search = pushed<GlobalSearchPage>()) {
            until([search] { return !search->isLoading(); }, QStringLiteral("the search's rows"));
            typeInto(search->searchField(), QStringLiteral("Daw"));
        }
        shot(QStringLiteral("search"));
        backToShell();
        home.openCustomerProfile(m_shop.customer());
        shotOfPushed(QStringLiteral("customerProfile"));
    }

    // The sale screen as the cashier works it: three lines scanned into the search box; then a
    // credit sale to the album's customer with an amount received typed (the tenders show) and a
    // discount typed, each field scrolled into view and typed in as a person would.
    void saleShots()
    {
        auto* page = qobject_cast<StockOutPage*>(m_home->tabPage(HomeTab::stockOut));
        if (!page || !until([page] { return !page->isLoading(); }, QStringLiteral("the sale screen")))
            return;
        page->cart().resetSale();
        for (int n : {1, 2, 3}) {
            typeInto(page->searchBox(), QStringLiteral("885%1").arg(1000000 + n));
            QTest::keyClick(page->searchBox(), Qt::Key_Return);
            QTest::qWait(100);
        }
        shot(QStringLiteral("stockOut_scanned"));
        auto* type = page->findChild<QComboBox*>(QStringLiteral("paymentType"));
        if (type) {
            type->setCurrentIndex(1);
            emit type->activated(1);
        }
        const QString name = m_shop.customer().value(QStringLiteral("name")).toString();
        for (const Row& row : page->customers())
            if (row.value(QStringLiteral("name")).toString() == name)
                page->cart().setCustomer(row);
        QTest::qWait(100);
        typeShown(page, page->findChild<QLineEdit*>(QStringLiteral("amountPaid")), QStringLiteral("1000"));
        shot(QStringLiteral("stockOut_received"));
        typeShown(page, page->findChild<QLineEdit*>(QStringLiteral("discount")), QStringLiteral("200"));
        shot(QStringLiteral("stockOut_discount"));
        page->cart().resetSale();
        QTest::qWait(100);
    }

    // The field of the page scrolled into view, clicked and typed in key by key.
    void typeShown(QWidget* page, QLineEdit* field, const QString& text)
    {
        if (!field || !field->isVisible()) {
            say(QStringLiteral("a field to type in is not shown"));
            return;
        }
        showWhole(page, field);
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClicks(field, text);
        QTest::qWait(100);
    }

    // As a person scrolls: until the whole of w shows (ensureWidgetVisible would bring only a
    // text field's cursor into view).
    void showWhole(QWidget* page, QWidget* w)
    {
        for (QWidget* p = w->parentWidget(); p && p != page; p = p->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
                QScrollBar* bar = scroll->verticalScrollBar();
                const int top = w->mapTo(scroll->widget(), QPoint(0, 0)).y();
                const int view = scroll->viewport()->height();
                if (top < bar->value())
                    bar->setValue(top - 12);
                else if (top + w->height() > bar->value() + view)
                    bar->setValue(top + w->height() - view + 12);
                break;
            }
        QTest::qWait(100);
    }

    // The stock list with its first card unfolded, its action buttons shown.
    void stockShots()
    {
        auto* page = qobject_cast<StockPage*>(m_home->tabPage(HomeTab::stock));
        if (!page || !until([page] { return !page->isLoading() && !page->filteredItems().isEmpty(); }, QStringLiteral("the stock list")))
            return;
        page->setExpanded(page->filteredItems().first().value(QStringLiteral("id")).toString());
        shot(QStringLiteral("stock_unfolded"));
        page->setExpanded(std::nullopt);
        QTest::qWait(100);
    }

    // The dialogs opened from the page of a More entry, and the pages it leads to.
    void dialogsOf(const QString& entry)
    {
        HomePage& home = *m_home;
        if (entry == u"dayClose") {
            auto* page = topPage<DayClosePage>(home);
            if (!page || !until([page] { return !page->isLoading(); }, QStringLiteral("the drawer")))
                return;
            if (!page->current()) {
                typeShown(page, page->floatField(), QStringLiteral("50000"));
                QTest::mouseClick(page->openButton(), Qt::LeftButton);
                until([page] { return page->current() && !page->isBusy() && !page->isLoading(); }, QStringLiteral("the shift to open"));
            }
            showWhole(page, page->closeButton());
            shot(QStringLiteral("dayClose_open"));
            // The count, the line that says it is short and the close button under it.
            typeShown(page, page->countedField(), QStringLiteral("49800"));
            showWhole(page, page->closeButton());
            shot(QStringLiteral("dayClose_short"));
        } else if (entry == u"appSettings") {
            auto* page = topPage<AppSettingsPage>(home);
            if (!page)
                return;
            until([page] { return !page->lockCard()->isLoading(); }, QStringLiteral("the app lock card"));
            QTest::mouseClick(page->lockCard()->enableSwitch(), Qt::LeftButton);
            PinDialog* dialog = nullptr;
            until([&] { return (dialog = openPanel<PinDialog>()) != nullptr; }, QStringLiteral("the PIN dialog"));
            if (dialog) {
                typeInto(dialog->pinInput(), QStringLiteral("1234"));
                typeInto(dialog->confirmInput(), QStringLiteral("1235"));
                QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
            }
            dialogShot(QStringLiteral("appSettings_pinMismatchDialog"));
        } else if (entry == u"supplierCredit") {
            auto* page = topPage<SupplierCreditPage>(home);
            if (!page)
                return;
            until([page] { return !page->isLoading() && !page->suppliers().isEmpty(); }, QStringLiteral("the suppliers"));
            const QString name = m_shop.supplier().value(QStringLiteral("name")).toString();
            Row supplier;
            for (const Row& row : page->suppliers())
                if (row.value(QStringLiteral("name")).toString() == name)
                    supplier = row;
            m_running.push_back(page->updateDebt(supplier, false));
            dialogShot(QStringLiteral("supplierCredit_paySupplierDialog"));
            m_running.push_back(page->openSupplier(supplier));
            until([&home] { return home.pages()->depth() == 3; }, QStringLiteral("the supplier's page"));
            shot(QStringLiteral("supplierDetail"));
        } else if (entry == u"expense") {
            auto* page = topPage<ExpensePage>(home);
            if (!page)
                return;
            until([page] { return !page->isLoading(); }, QStringLiteral("the expenses"));
            page->openExpenseDialog();
            dialogShot(QStringLiteral("expense_expenseDialog"));
        } else if (entry == u"receiptHistory") {
            auto* page = topPage<ReceiptHistoryPage>(home);
            if (!page)
                return;
            until([page] { return !page->isLoading() && !page->rows().isEmpty(); }, QStringLiteral("the receipts"));
            m_running.push_back(page->reprint(0));
            dialogShot(QStringLiteral("receiptHistory_shareReceiptSheet"));
        }
    }

    template <typename Panel>
    Panel* openPanel()
    {
        for (ModalOverlay* overlay : m_home->findChildren<ModalOverlay*>())
            if (!overlay->isClosing())
                if (auto* panel = overlay->findChild<Panel*>())
                    return panel;
        return nullptr;
    }

    template <typename Page>
    Page* pushed()
    {
        if (!until([this] { return m_home->pages()->depth() == 2; }, QStringLiteral("a pushed page")))
            return nullptr;
        return topPage<Page>(*m_home);
    }

    void shotOfPushed(const QString& name)
    {
        pushed<QWidget>();
        shot(name);
        backToShell();
    }

    // The dialog open over the shell, pictured, then closed without an answer.
    void dialogShot(const QString& name)
    {
        until([this] { return openOverlay(m_home) != nullptr; }, name, 5000);
        shot(name);
        for (ModalOverlay* overlay : m_home->findChildren<ModalOverlay*>())
            if (!overlay->isClosing())
                overlay->close();
        until([this] { return m_home->findChildren<ModalOverlay*>().isEmpty(); }, QStringLiteral("the dialog to close"), 5000);
        QTest::qWait(150);
    }

    // Back to the shell, at the screen's size again: a page whose least height is more than the
    // screen's grows the window, and the window keeps that size after the page has gone.
    void backToShell()
    {
        while (m_home->pages()->depth() > 1) {
            const int depth = m_home->pages()->depth();
            m_home->pages()->pop();
            until([this, depth] { return m_home->pages()->depth() < depth; }, QStringLiteral("the page to go"), 5000);
        }
        until(
            [this] {
                m_home->resize(kScreen);
                return m_home->size() == kScreen;
            },
            QStringLiteral("the window to shrink back"), 3000);
        QTest::qWait(150);
    }

    // The window's picture once loads and entrances have settled: two pictures 150 ms apart
    // that are the same.
    void shot(const QString& name)
    {
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(200);
        QImage last = m_home->grab().toImage();
        bool still = false;
        for (int i = 0; i < 60 && !still; ++i) {
            QTest::qWait(150);
            QImage now = m_home->grab().toImage();
            still = now == last;
            last = std::move(now);
        }
        const QString file = m_prefix + name + QStringLiteral(".png");
        if (!last.save(QDir(m_outDir).filePath(file)))
            say(QStringLiteral("could not write %1").arg(file));
        ++m_saved;
        if (!still)
            m_unsettled << file;
        QString notes = still ? QString() : QStringLiteral("  (never still)");
        if (last.size() != kScreen)
            notes += QStringLiteral("  (the window grew to %1x%2)").arg(last.width()).arg(last.height());
        say(QStringLiteral("%1  %2 ms%3").arg(file).arg(clock.elapsed()).arg(notes));
        // The labels whose text needs more room than they have: each one to look at in the picture.
        for (const QString& cut : TextFit::clipped(m_home))
            say(QStringLiteral("    text cut: ") + cut);
    }

    AlbumShop& m_shop;
    ThemeAnimator& m_theme;
    QString m_outDir;
    QString m_prefix;
    HomePage* m_home = nullptr;
    std::vector<QCoro::Task<>> m_running;
    int m_saved = 0;
    QStringList m_unsettled;
};

int takeAlbum(const QString& outDir, const QStringList& languages, const QStringList& themes)
{
    if (!QDir().mkpath(outDir)) {
        say(QStringLiteral("cannot make %1").arg(outDir));
        return 2;
    }
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir data;
    useFreshPreferences(data);
    SecureStore::setShared(std::make_unique<MemorySecureStore>());
    appThemeNotifier().set(AppThemeSettings::lightDefault());
    ThemeAnimator theme(*qApp);
    theme.start();
    AlbumShop shop;
    try {
        shop.open(data.path());
    } catch (const std::exception& e) {
        say(QStringLiteral("the shop did not open: %1").arg(QString::fromUtf8(e.what())));
        return 2;
    } catch (...) {
        say(QStringLiteral("the shop did not open"));
        return 2;
    }
    Album album(shop, theme, outDir);
    for (const QString& language : languages)
        for (const QString& look : themes)
            album.take(language, look == u"dark");
    say(QStringLiteral("%1 pictures in %2").arg(album.saved()).arg(outDir));
    if (!album.unsettled().isEmpty())
        say(QStringLiteral("never still: ") + album.unsettled().join(QStringLiteral(", ")));
    return 0;
}

// The second picture greyed, with the pixels that differ from the first in red.
QImage differenceMap(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    QImage map = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < map.height(); ++row) {
        auto* q = reinterpret_cast<QRgb*>(map.scanLine(row));
        const auto* p = row < x.height() ? reinterpret_cast<const QRgb*>(x.constScanLine(row)) : nullptr;
        for (int col = 0; col < map.width(); ++col) {
            const bool inside = p && col < x.width();
            const int d = inside ? std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                              std::abs(qBlue(p[col]) - qBlue(q[col]))})
                                 : 255;
            if (d > 24) {
                q[col] = qRgb(230, 0, 0);
            } else {
                const int grey = 160 + qGray(q[col]) * 95 / 255;
                q[col] = qRgb(grey, grey, grey);
            }
        }
    }
    return map;
}

int compareSets(const QString& dirA, const QString& dirB)
{
    const QDir a(dirA);
    const QDir b(dirB);
    const auto pictures = [](const QDir& dir) {
        QStringList names = dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        names.removeIf([](const QString& n) { return n.startsWith(u"diff_"); });
        return names;
    };
    const QStringList inA = pictures(a);
    const QStringList inB = pictures(b);
    int over = 0;
    int differ = 0;
    int compared = 0;
    say(QStringLiteral("%1  %2").arg(QStringLiteral("picture"), -48).arg(QStringLiteral("differs")));
    for (const QString& name : inA) {
        if (!inB.contains(name)) {
            say(QStringLiteral("%1  only in %2").arg(name, -48).arg(dirA));
            continue;
        }
        const QImage x(a.filePath(name));
        const QImage y(b.filePath(name));
        const double share = changedShare(x, y);
        ++compared;
        QFile::remove(b.filePath(QStringLiteral("diff_") + name));
        if (share > 0) {
            ++differ;
            differenceMap(x, y).save(b.filePath(QStringLiteral("diff_") + name));
        }
        if (share > kAllowedShare)
            ++over;
        say(QStringLiteral("%1  %2 %%3").arg(name, -48).arg(share * 100, 6, 'f', 2).arg(share > kAllowedShare ? QStringLiteral("  over") : QString()));
    }
    for (const QString& name : inB)
        if (!inA.contains(name))
            say(QStringLiteral("%1  only in %2").arg(name, -48).arg(dirB));
    say(QStringLiteral("%1 compared, %2 differ, %3 by more than %4 %").arg(compared).arg(differ).arg(over).arg(kAllowedShare * 100));
    return over > 0 ? 1 : 0;
}

// The offscreen platform says for every sheet that it cannot pass size hints on; nothing else is
// held back.
QtMessageHandler g_defaultHandler = nullptr;
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(u"does not support propagateSizeHints"))
        return;
    g_defaultHandler(type, context, message);
}

QStringList listOption(const QStringList& args, const QString& name, const QStringList& fallback)
{
    const qsizetype at = args.indexOf(name);
    if (at < 0 || at + 1 >= args.size())
        return fallback;
    return args.at(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    g_defaultHandler = qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // A steady text cursor: a blinking one would make two pictures of one page differ.
    QApplication::setCursorFlashTime(0);
    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() == 3 && args.first() == u"--compare")
        return compareSets(args.at(1), args.at(2));
    if (args.isEmpty() || args.first().startsWith(u"--")) {
        say(QStringLiteral("usage: page_album OUT_DIR [--lang en,my] [--theme light,dark] [--size 800x600]\n"
                           "       page_album --compare DIR_A DIR_B"));
        return 2;
    }
    const QStringList size = listOption(args, QStringLiteral("--size"), {QStringLiteral("1366x768")}).value(0).split(QLatin1Char('x'));
    kScreen = QSize(size.value(0).toInt(), size.value(1).toInt());
    if (kScreen.width() < 320 || kScreen.height() < 320) {
        say(QStringLiteral("--size wants WIDTHxHEIGHT, e.g. 800x600"));
        return 2;
    }
    return takeAlbum(args.first(), listOption(args, QStringLiteral("--lang"), {QStringLiteral("en"), QStringLiteral("my")}),
                     listOption(args, QStringLiteral("--theme"), {QStringLiteral("light"), QStringLiteral("dark")}));
}
