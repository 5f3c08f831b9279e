/*
 * Drives the customer dialog with simulated key and mouse events, once per row of a data table,
 * for a new customer and for an edit. Each pass starts the dialog as a coroutine task, finds the
 * opened form through its host page, clicks a chip and then Save, and compares the values handed
 * to the save callback. For an edit it also checks the patch built from the stored row.
 */
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_settings.h"
#include "features/customers/customer_form_dialog.h"
#include "l10n/app_language.h"
#include "support/test_support.h"
#include "widgets/busy_button.h"
#include "widgets/customer_type_selector.h"

#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <optional>

// The customer form as a shop owner fills it: the type chip chosen is the type saved.
class TstCustomerForm : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        appLanguageNotifier().set(AppLanguage::en);
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
    }

    void chosenTypeIsSaved_data()
    {
        QTest::addColumn<QString>("stored");  // empty: a new customer
        QTest::addColumn<bool>("wholesale");  // the chip clicked
        QTest::addColumn<QString>("saved");
        QTest::newRow("new, wholesale") << QString() << true << "WHOLESALE";
        QTest::newRow("new, retail") << QString() << false << "RETAIL";
        QTest::newRow("retail made wholesale") << "RETAIL" << true << "WHOLESALE";
        QTest::newRow("wholesale made retail") << "WHOLESALE" << false << "RETAIL";
    }
    void chosenTypeIsSaved()
    {
        QFETCH(QString, stored);
        QFETCH(bool, wholesale);
        QFETCH(QString, saved);
        std::optional<Row> row;
        // An empty stored type leaves row without a value, and that is what makes the pass a new
        // customer, both for run and for the checks below.
        if (!stored.isEmpty()) {
            Row r;
            r.insert(QStringLiteral("id"), 7);
            r.insert(QStringLiteral("name"), QStringLiteral("Daw Mya"));
            r.insert(QStringLiteral("customer_type"), stored);
            row = r;
        }
        auto page = std::make_unique<QWidget>();
        page->resize(800, 600);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        std::optional<CustomerFormDialog::Values> got;
        // The callback writes to got by reference; got is declared before the task and so outlives
        // it.
        auto task = CustomerFormDialog::run(page.get(), row, false, [&got](CustomerFormDialog::Values v) -> QCoro::Task<bool> {
            got = v;
            co_return true;
        });
        CustomerFormDialog* form = nullptr;
        // Polls until the dialog is found in the page; the assignment inside the macro leaves the
        // pointer in form.
        QTRY_VERIFY((form = CustomerFormDialog::openIn(page.get())) != nullptr);
        if (!row)
            QTest::keyClicks(form->nameEdit(), QStringLiteral("Daw Mya"));
        CustomerTypeSelector* type = form->typeSelector();
        QPushButton* chip = wholesale ? type->wholesaleChip() : type->retailChip();
        QTest::mouseClick(chip, Qt::LeftButton);
        // The chip shows as chosen before the form is saved.
        QCOMPARE(type->wholesaleSelected(), wholesale);
        QVERIFY(chip->property("selected").toBool());
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        // Waits in the event loop until the coroutine has ended. The next line moves the task
        // away, so it cannot be used after that.
        QTRY_VERIFY(task.isReady());
        runTask(std::move(task));
        QVERIFY(got.has_value());
        QCOMPARE(got->customerType, saved);
        if (row) {
            // What an edit writes: the type changed, nothing else.
            const QJsonObject patch = CustomerFormDialog::patchOf(*row, *got, std::nullopt);
            QCOMPARE(patch.value(QStringLiteral("customer_type")).toString(), saved);
            QCOMPARE(patch.size(), 1);
        }
    }
};

QTEST_MAIN(TstCustomerForm)
#include "tst_customer_form.moc"
