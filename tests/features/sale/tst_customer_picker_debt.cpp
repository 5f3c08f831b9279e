// The sale screen's customer picker, open while another device takes a payment: once this
// device's copy hears of it, the open picker shows the new debt, and the customer picked carries it.

#include "support/test_support.h"

#include "core/theme/app_theme.h"
#include "data/db.h"
#include "data/local_query.h"
#include "features/sale/stock_out_page.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "platform/backend/backend_client.h"
#include "shop/sales/sale_cart.h"
#include "support/offline_writes_bed.h"
#include "support/page_driving.h"
#include "widgets/searchable_choice_sheet.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

// Drives a StockOutPage through one sale-side story: a customer row goes in on the server, is
// synced down, and is read back first from the picker's labels and then from the cart. The payment
// is made by a direct rpc, so nothing in the test tells the page about it; the test only runs
// another sync. The same sheet pointer is used before and after, so the check is on the open list,
// not a reopened one.
class TstCustomerPickerDebt : public QObject {
    Q_OBJECT
    OfflineWritesBed bed;
    // A member, so the folder outlives the set-up slot; QTemporaryDir deletes it on destruction.
    QTemporaryDir m_prefs;

    // Matches by prefix because the debt follows the name in the label. No match gives an empty
    // string, so a retried comparison simply tries again.
    QString labelOf(SearchableChoiceSheet* sheet, const QString& name)
    {
        for (const QString& label : sheet->shownLabels())
            if (label.startsWith(name))
                return label;
        return {};
    }

private slots:
    void initTestCase()
    {
        useFreshPreferences(m_prefs);
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
        bed.freshShop();
        OfflineWritesBed::goOnline();
    }

    void openPickerFollowsTheBalance()
    {
        bed.backend().insertRows(bed.shopId(), QStringLiteral("customers"),
                                 QJsonArray{QJsonObject{{"name", "Daw Live"}, {"debt", 23000}, {"is_deleted", false}}});
        // The insert names no id, so it is read back from the server; first() is right only while
        // this is the shop's sole customer.
        const QString id = RowValue::text(bed.serverRows(QStringLiteral("customers")).first().toObject().value(QStringLiteral("id")));
        bed.sync({QStringLiteral("customers")});
        auto page = PageDriving::shown(std::make_unique<StockOutPage>(), QSize(1366, 768));
        // A load already finished would never signal again, and the wait would run out after 30
        // seconds.
        if (page->isLoading()) {
            QSignalSpy loaded(page.get(), &StockOutPage::initialLoadFinished);
            QVERIFY(loaded.wait(30000));
        }
        QWidget* field = page->findChild<QWidget*>(QStringLiteral("customerField"));
        QVERIFY(field);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Space);
        SearchableChoiceSheet* sheet = nullptr;
        // The assignment sits inside the retried condition, so each try looks again and sheet
        // keeps the last result.
        QTRY_VERIFY((sheet = SearchableChoiceSheet::openIn(page.get())) != nullptr);
        QCOMPARE(labelOf(sheet, QStringLiteral("Daw Live")), QStringLiteral("Daw Live • - • Debt ") + F::mmk(23000.0));

        // Another device takes 3,000; this device's copy hears of it at the next sync.
        runTask(BackendClient::shared()->rpc(
            QStringLiteral("record_customer_credit_txn_v2"),
            QJsonObject{{"p_client_op_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"p_customer_id_text", id},
                        {"p_amount", 3000}, {"p_kind", "PAY"}, {"p_note", "other device"},
                        {"p_paid_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}, {"p_tender", QJsonValue::Null},
                        {"p_stock_movement_id", QJsonValue::Null}}));
        bed.sync({QStringLiteral("customers"), QStringLiteral("credit_payments")});
        // 23,000 - 3,000 = 20,000. The labels are read afresh on each try.
        QTRY_COMPARE_WITH_TIMEOUT(labelOf(sheet, QStringLiteral("Daw Live")), QStringLiteral("Daw Live • - • Debt ") + F::mmk(20000.0), 15000);
        saveScreenshot(page.get(), QStringLiteral("customer_picker_live_debt_en_light_desktop"));

        // The customer picked carries the debt shown.
        QTest::keyClicks(sheet->searchBox(), QStringLiteral("Daw Live"));
        QTest::keyClick(sheet->searchBox(), Qt::Key_Return);
        // Must hold before the next line dereferences the optional; a failure here returns from
        // the test.
        QTRY_VERIFY(page->cart().customer().has_value());
        QCOMPARE(F::asDouble(page->cart().customer()->value(QStringLiteral("debt"))), 20000.0);
    }
};

QTEST_MAIN(TstCustomerPickerDebt)
#include "tst_customer_picker_debt.moc"
