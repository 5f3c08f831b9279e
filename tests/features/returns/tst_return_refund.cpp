// Returns and refunds against the stand-in backend: the refund figures in whole kyat, the
// stand-in's return function with its refusals, a window of many sale lines read once each
// under a small row cap with ties in random order, and the page driven as a member drives it
// (return dialog, refused quantities, offline, a failed read of what was already returned), laid
// out whole at desktop sizes, and read again by itself when its tables change.

#include "support/test_support.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "data/checkout_line.h"
#include "data/db.h"
#include "data/failure_words.h"
#include "data/local_query.h"
#include "data/offline_writes.h"
#include "data/paged_reader.h"
#include "features/returns/return_dialog.h"
#include "features/returns/return_history_page.h"
#include "features/returns/return_refund_page.h"
#include "features/returns/return_row_card.h"
#include "features/returns/return_window_reader.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "l10n/app_language.h"
#include "platform/backend/backend_client.h"
#include "shop/returns/return_refund_math.h"
#include "support/offline_writes_bed.h"
#include "support/output_doubles.h"
#include "support/page_driving.h"
#include "support/timed_keys.h"
#include "support/page_shots.h"
#include "support/pane_layout.h"
#include "support/pdf_pages.h"
#include "support/row_heights.h"
#include "widgets/card_delegate.h"
#include "widgets/card_list_model.h"
#include "widgets/card_list_view.h"
#include "widgets/load_error_panel.h"
#include "widgets/modal_overlay.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

QString returnTestTime(qint64 secondsAgo)
{
    return QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODateWithMs);
}

// The smallest rectangle holding every pixel of image that differs from background.
QRect returnTestInk(const QImage& image, const QColor& background)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb bg = background.rgb();
    QRect ink;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = rgb.pixel(x, y);
            if (std::max({std::abs(qRed(c) - qRed(bg)), std::abs(qGreen(c) - qGreen(bg)), std::abs(qBlue(c) - qBlue(bg))}) > 8)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

// The bands of rows of image holding ink (pixels that differ from background), one a line of text
// whose letters stand clear of the next line's.
int returnTestInkBands(const QImage& image, const QColor& background)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb bg = background.rgb();
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < rgb.height(); ++y) {
        bool inked = false;
        for (int x = 0; x < rgb.width() && !inked; ++x) {
            const QRgb c = rgb.pixel(x, y);
            inked = std::max({std::abs(qRed(c) - qRed(bg)), std::abs(qGreen(c) - qGreen(bg)), std::abs(qBlue(c) - qBlue(bg))}) > 8;
        }
        if (inked && !inBand)
            ++bands;
        inBand = inked;
    }
    return bands;
}

}  // namespace

class TestReturnRefund : public QObject {
    Q_OBJECT
    OfflineWritesBed bed{OfflineWritesBed::cappedWithRandomTies(100)};

    void putItems()
    {
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "Cola"}, {"category", "Drinks"},
                                                        {"sub_category", "Soda"}, {"sale_price", 100},
                                                        {"barcode", "8851000005"}},
                                            QJsonObject{{"id", bed.itemId(2)}, {"name_mm", "ဆန်"}, {"category", "Food"},
                                                        {"sale_price", 1800}}});
    }

    // One sale line on the stand-in; answers its id.
    QString putSale(double qty, double lineTotal, const QString& payment = QStringLiteral("CASH"),
                    const QJsonValue& customer = QJsonValue(), int item = 1, qint64 secondsAgo = 60)
    {
        QJsonObject row{{"item_id", bed.itemId(item)}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", qty},
                        {"unit_price", qty > 0 ? lineTotal / qty : lineTotal}, {"line_total", lineTotal},
                        {"payment_type", payment}, {"moved_at", returnTestTime(secondsAgo)}, {"is_reversed", false}};
        if (!customer.isNull() && !customer.isUndefined())
            row.insert(QStringLiteral("customer_id"), customer);
        const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
        row.insert(QStringLiteral("note"), marker);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), QJsonArray{row});
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("stock_movements")))
            if (v[QStringLiteral("note")].toString() == marker)
                return v[QStringLiteral("id")].toString();
        return {};
    }

    // A customer on the stand-in with that debt; answers its id.
    QJsonValue putCustomer(double debt)
    {
        const QString marker = QUuid::createUuid().toString();
        bed.backend().insertRows(bed.shopId(), QStringLiteral("customers"), QJsonArray{QJsonObject{{"name", marker}, {"debt", debt}}});
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("customers")))
            if (v[QStringLiteral("name")].toString() == marker)
                return v[QStringLiteral("id")];
        return {};
    }

    QJsonObject serverRow(const QString& table, const QString& id)
    {
        for (const QJsonValue& v : bed.serverRows(table))
            if (RowValue::text(v[QStringLiteral("id")]) == id)
                return v.toObject();
        return {};
    }

    double onHand(int item)
    {
        double q = 0;
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("stock_movements"))) {
            if (v[QStringLiteral("item_id")].toString() != bed.itemId(item))
                continue;
            q += (v[QStringLiteral("direction")].toString() == u"IN" ? 1 : -1) * v[QStringLiteral("qty")].toDouble();
        }
        return q;
    }

    QJsonValue callReturn(const QString& saleId, const QJsonValue& qty, const QJsonValue& refund, const QString& note = {})
    {
        const QJsonObject args{{"p_sale_movement_id", saleId}, {"p_qty", qty}, {"p_refund_amount", refund}, {"p_note", note}};
        return runTask(BackendClient::shared()->rpc(QStringLiteral("process_return_v1"), args));
    }

    std::unique_ptr<ReturnRefundPage> openPage(QSize size = QSize(420, 860))
    {
        auto page = PageDriving::shown(std::make_unique<ReturnRefundPage>(), size);
        QSignalSpy loaded(page.get(), &ReturnRefundPage::loadFinished);
        // Offline, the local read may end inside the first show, before the spy could see it.
        [&] { QVERIFY(!page->isLoading() || loaded.count() > 0 || loaded.wait(20000)); }();
        return page;
    }

    // Presses the Return button of the sale's card; answers the dialog once it is open.
    ReturnDialog* pressReturn(ReturnRefundPage& page, const QString& saleId)
    {
        const int row = page.salesModel()->rowOfKey(saleId);
        if (row < 0) {
            return nullptr;
        }

        const QModelIndex index = page.salesModel()->index(row);
        page.salesList()->scrollTo(index);
        QTest::mouseClick(page.salesList()->viewport(), Qt::LeftButton, {}, page.salesList()->buttonRect(index, 0).center());
        if (!QTest::qWaitFor([&] { return PageDriving::openOverlay(&page) != nullptr; }, 3000))
            return nullptr;
        QTest::qWait(250);
        return qobject_cast<ReturnDialog*>(PageDriving::openOverlay(&page)->panel());
    }

private slots:
    void initTestCase()
    {
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
        PagedReader::setPageSize(100);
    }
    void cleanupTestCase() { PagedReader::setPageSize(PagedReader::kPageSize); }
    void init()
    {
        PageDriving::setLanguage(QStringLiteral("en"));
        bed.freshShop();
        putItems();
        OfflineWritesBed::goOnline();
        bed.backend().clearFaults();
    }

    void refundFigures_data()
    {
        QTest::addColumn<double>("lineTotal");
        QTest::addColumn<double>("sold");
        QTest::addColumn<double>("unitPrice");
        QTest::addColumn<qint64>("qty");
        QTest::addColumn<qint64>("defaultRefund");
        QTest::addColumn<qint64>("bound");
        // Floating point made these 14 and 26.
        QTest::newRow("15 over 11, all back") << 15.0 << 11.0 << 0.0 << qint64(11) << qint64(15) << qint64(15);
        QTest::newRow("25 over 11, all back") << 25.0 << 11.0 << 0.0 << qint64(11) << qint64(25) << qint64(25);
        QTest::newRow("1000 over 3, one back") << 1000.0 << 3.0 << 0.0 << qint64(1) << qint64(333) << qint64(334);
        QTest::newRow("1000 over 3, all back") << 1000.0 << 3.0 << 0.0 << qint64(3) << qint64(1000) << qint64(1000);
        QTest::newRow("sold 0: unit price") << 0.0 << 0.0 << 12.5 << qint64(3) << qint64(37) << qint64(38);
        QTest::newRow("large line") << 9999999999.0 << 7.0 << 0.0 << qint64(5) << qint64(7142857142) << qint64(7142857143);
    }

    // A sale amount whole hundredths of a kyat cannot hold is a failure, not a refund figure.
    void amountPastWholeKyatFails_data()
    {
        QTest::addColumn<QJsonValue>("lineTotal");
        QTest::addColumn<QJsonValue>("unitPrice");
        QTest::newRow("line total 1e300") << QJsonValue(1e300) << QJsonValue(0);
        QTest::newRow("unit price past 2^53 hundredths") << QJsonValue(0) << QJsonValue(1e14);
    }
    void amountPastWholeKyatFails()
    {
        QFETCH(QJsonValue, lineTotal);
        QFETCH(QJsonValue, unitPrice);
        const Row sale{{"qty", 2}, {"line_total", lineTotal}, {"unit_price", unitPrice}};
        const std::exception_ptr failure = failureOf([&] { ReturnRefundMath::of(sale, 0); });
        QVERIFY(failure);
        QVERIFY2(failureText(failure).contains(QStringLiteral("too large to count in kyat")), qPrintable(failureText(failure)));
        QVERIFY(failureOf([] { ReturnRefundPage::refundSum(Rows{Row{{"refund_amount", 1e300}}}); }));
    }
    void refundFigures()
    {
        QFETCH(double, lineTotal);
        QFETCH(double, sold);
        QFETCH(double, unitPrice);
        QFETCH(qint64, qty);
        QFETCH(qint64, defaultRefund);
        QFETCH(qint64, bound);
        const ReturnRefundMath m = ReturnRefundMath::of(
            Row{{"qty", sold}, {"line_total", lineTotal}, {"unit_price", unitPrice}}, 0);
        QCOMPARE(m.defaultRefund(qty), defaultRefund);
        QCOMPARE(m.refundBound(qty), bound);
    }

    void typedQuantity_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("expected");  // 0: refused
        QTest::newRow("whole") << "2" << qint64(2);
        QTest::newRow("all that is left") << "3" << qint64(3);
        QTest::newRow("fraction") << "1.5" << qint64(0);
        QTest::newRow("half") << "0.5" << qint64(0);
        QTest::newRow("zero") << "0" << qint64(0);
        QTest::newRow("above what is left") << "4" << qint64(0);
        QTest::newRow("not a number") << "two" << qint64(0);
        QTest::newRow("Myanmar digit") << "၂" << qint64(2);
    }
    void typedQuantity()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, expected);
        const ReturnRefundMath m = ReturnRefundMath::of(Row{{"qty", 4}, {"line_total", 400}}, 1);
        QCOMPARE(m.wholeQuantity(typed).value_or(0), expected);
    }

    // The stand-in refuses what a real backend refuses, and a refused call changes nothing.
    void standInRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QJsonValue>("qty");
        QTest::addColumn<QJsonValue>("refund");
        QTest::addColumn<QString>("marker");
        QTest::newRow("missing sale") << "missing" << QJsonValue(1) << QJsonValue(10) << "MOVEMENT_NOT_FOUND";
        QTest::newRow("reversed sale") << "reversed" << QJsonValue(1) << QJsonValue(10) << "ALREADY_REVERSED";
        QTest::newRow("a purchase") << "purchase" << QJsonValue(1) << QJsonValue(10) << "NOT_A_SALE";
        QTest::newRow("fraction") << "sale" << QJsonValue(1.5) << QJsonValue(10) << "INVALID_QTY";
        QTest::newRow("zero") << "sale" << QJsonValue(0) << QJsonValue(0) << "INVALID_QTY";
        QTest::newRow("more than left") << "sale" << QJsonValue(3) << QJsonValue(10) << "QTY_EXCEEDS_REMAINING";
        QTest::newRow("negative refund") << "sale" << QJsonValue(1) << QJsonValue(-1) << "INVALID_AMOUNT";
    }
    void standInRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(QJsonValue, qty);
        QFETCH(QJsonValue, refund);
        QFETCH(QString, marker);
        QString id = putSale(3, 300);
        // A sale line with returns is not reversed whole: the reversed sale has none.
        if (kind == u"reversed")
            runTask(BackendClient::shared()->rpc(QStringLiteral("reverse_movement_v1"), QJsonObject{{"p_movement_id", id}}));
        else
            callReturn(id, 1, 100);  // 2 left
        if (kind == u"missing")
            id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (kind == u"purchase") {
            bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"),
                                     QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"qty", 5},
                                                            {"reason", "PURCHASE"}, {"note", "in"}, {"moved_at", returnTestTime(5)}}});
            for (const QJsonValue& v : bed.serverRows(QStringLiteral("stock_movements")))
                if (v[QStringLiteral("note")].toString() == u"in")
                    id = v[QStringLiteral("id")].toString();
        }
        const int before = bed.serverRows(QStringLiteral("sales_returns")).size();
        const double stock = onHand(1);
        const auto failure = failureOf([&] { callReturn(id, qty, refund); });
        QVERIFY(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const BackendRefusal& r) {
            QCOMPARE(r.code(), QStringLiteral("P0001"));
            QVERIFY2(r.message().startsWith(marker), qPrintable(r.message()));
        }
        QCOMPARE(bed.serverRows(QStringLiteral("sales_returns")).size(), before);
        QCOMPARE(onHand(1), stock);
    }

    // A credit sale's return: the row copies the sale's item, customer and payment type, the
    // stock comes back and the customer owes the refund less.
    void standInRecordsCreditReturn()
    {
        const QJsonValue customerId = putCustomer(1000);
        QVERIFY(!customerId.isNull());
        const QString sale = putSale(3, 1000, QStringLiteral("CREDIT"), customerId);
        const double stock = onHand(1);
        const QJsonObject answer = callReturn(sale, 1, 333, QStringLiteral("torn")).toObject();
        const QJsonObject ret = serverRow(QStringLiteral("sales_returns"), RowValue::text(answer.value(QStringLiteral("return_id"))));
        QCOMPARE(ret.value(QStringLiteral("payment_type")).toString(), QStringLiteral("CREDIT"));
        QCOMPARE(ret.value(QStringLiteral("item_id")).toString(), bed.itemId(1));
        QCOMPARE(RowValue::text(ret.value(QStringLiteral("customer_id"))), RowValue::text(customerId));
        QCOMPARE(ret.value(QStringLiteral("qty")).toDouble(), 1.0);
        QCOMPARE(ret.value(QStringLiteral("refund_amount")).toDouble(), 333.0);
        QCOMPARE(ret.value(QStringLiteral("note")).toString(), QStringLiteral("torn"));
        QCOMPARE(onHand(1), stock + 1);
        const QJsonObject movement = serverRow(QStringLiteral("stock_movements"), answer.value(QStringLiteral("movement_id")).toString());
        QCOMPARE(movement.value(QStringLiteral("reason")).toString(), QStringLiteral("RETURN"));
        QCOMPARE(serverRow(QStringLiteral("customers"), RowValue::text(customerId)).value(QStringLiteral("debt")).toDouble(), 667.0);
    }

    // A credit sale of 49,500 returned whole while the customer owes 44,300: the dialog says that
    // 44,300 comes off the debt and 5,200 is cash to hand back, in both languages; the stand-in
    // keeps the whole refund on the debt (-5,200) and the page's message names the cash.
    void creditReturnNamesTheCashBack()
    {
        const QJsonValue customerId = putCustomer(44300);
        const QString sale = putSale(1, 49500, QStringLiteral("CREDIT"), customerId);
        auto page = openPage();
        ReturnDialog* dialog = pressReturn(*page, sale);
        QVERIFY(dialog);
        QVERIFY(dialog->creditRefundLabel());
        QCOMPARE(dialog->creditRefundLabel()->text(),
                 QStringLiteral("44,300 MMK comes off the debt • 5,200 MMK is cash to hand back, beyond the debt"));
        PageDriving::setLanguage(QStringLiteral("my"));
        QCOMPARE(dialog->creditRefundLabel()->text(),
                 QStringLiteral("ကြွေးမှ 44,300 MMK နုတ်ပါမည် • ကြွေးထက် ပိုသော 5,200 MMK ကို ငွေသားဖြင့် ပြန်ပေးရပါမည်"));
        // The line wraps whole within the dialog.
        QLabel* split = dialog->creditRefundLabel();
        QTRY_VERIFY(split->height() >= split->heightForWidth(split->width()));
        savePageShots(page.get(), QStringLiteral("return_dialog_credit_my"));
        PageDriving::setLanguage(QStringLiteral("en"));
        // A smaller refund, typed, stays within the debt.
        PageDriving::typeInto(dialog->refundEdit(), QStringLiteral("40000"));
        QCOMPARE(dialog->creditRefundLabel()->text(), QStringLiteral("40,000 MMK comes off the debt"));
        PageDriving::typeInto(dialog->refundEdit(), QStringLiteral("49500"));
        QSignalSpy done(page.get(), &ReturnRefundPage::returnFinished);
        QTest::mouseClick(dialog->returnButton(), Qt::LeftButton);
        QVERIFY(done.count() > 0 || done.wait(10000));
        QCOMPARE(serverRow(QStringLiteral("customers"), RowValue::text(customerId)).value(QStringLiteral("debt")).toDouble(), -5200.0);
        QTRY_VERIFY(PageDriving::barText(page.get()).contains(QStringLiteral("hand back 5,200 MMK in cash")));
        // A cash sale's dialog has no such line.
        const QString cash = putSale(1, 500);
        runTask(page->load());
        ReturnDialog* cashDialog = pressReturn(*page, cash);
        QVERIFY(cashDialog);
        QVERIFY(!cashDialog->creditRefundLabel());
    }

    // 2,500 sale lines under a row cap of 100 with ties in random order, in checkouts of 7 lines
    // that share their time (so one sits across every page edge): each line is read once.
    void readsEveryLineOnce()
    {
        QJsonArray rows;
        for (int i = 0; i < 2500; ++i)
            rows.append(QJsonObject{{"item_id", bed.itemId(1 + i % 2)}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 1},
                                    {"line_total", 100}, {"moved_at", returnTestTime(100 + i / 7)}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), rows);
        const QDate today = QDate::currentDate();
        const ReturnWindow window = runTask(ReturnWindowReader::read(DateRange{today.addDays(-1), today}));
        QCOMPARE(window.sales.size(), 2500);
        QSet<QString> ids;
        for (const Row& r : window.sales)
            ids.insert(RowValue::text(r.value(QStringLiteral("id"))));
        QCOMPARE(ids.size(), 2500);
        for (qsizetype i = 1; i < window.sales.size(); ++i)
            QVERIFY(window.sales[i - 1].value(QStringLiteral("moved_at")).toString()
                    >= window.sales[i].value(QStringLiteral("moved_at")).toString());
    }

    // A return through the page: the dialog starts with what is left and its refund, a new
    // quantity sets the refund, and after the return the sale shows what was returned.
    void returnThroughThePage()
    {
        const QString sale = putSale(3, 1000);
        auto page = openPage();
        QCOMPARE(page->filteredSales().size(), 1);
        ReturnDialog* dialog = pressReturn(*page, sale);
        QVERIFY(dialog);
        QCOMPARE(dialog->qtyEdit()->text(), QStringLiteral("3"));
        QCOMPARE(dialog->refundEdit()->text(), QStringLiteral("1,000"));
        PageDriving::typeInto(dialog->qtyEdit(), QStringLiteral("1"));
        QCOMPARE(dialog->refundEdit()->text(), QStringLiteral("333"));
        PageDriving::typeText(dialog->noteEdit(), QStringLiteral("torn box"));
        savePageShots(page.get(), QStringLiteral("return_dialog"));
        QSignalSpy done(page.get(), &ReturnRefundPage::returnFinished);
        QTest::mouseClick(dialog->returnButton(), Qt::LeftButton);
        QVERIFY(done.count() > 0 || done.wait(10000));
        const QList<QJsonObject> calls = bed.callsOf(QStringLiteral("process_return_v1"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].value(QStringLiteral("p_qty")).toDouble(), 1.0);
        QCOMPARE(calls[0].value(QStringLiteral("p_refund_amount")).toDouble(), 333.0);
        QCOMPARE(calls[0].value(QStringLiteral("p_note")).toString(), QStringLiteral("torn box"));
        QCOMPARE(page->returnedQtyFor(sale), 1.0);
        QCOMPARE(page->returnWindow().returns.size(), 1);
        QCOMPARE(page->totalRefund(), qint64(333));
        QCOMPARE(page->returnsModel()->rowCount(), 1);
        QCOMPARE(page->returnsModel()->rowAt(0).title, QStringLiteral("Cola"));
        QVERIFY(page->salesModel()->rowAt(0).lines.at(1).contains(QStringLiteral("Returned 1 • Left 2")));
        QTRY_VERIFY(page->window()->findChildren<ModalOverlay*>().isEmpty());
        savePageShots(page.get(), QStringLiteral("return_page"));
    }

    // A scanner's code typed into a field of the return dialog goes to the page's search: the
    // field keeps what it held, and the code's Enter neither records the return nor closes the
    // dialog. Typed by a person, the keys are the field's.
    void aScanInTheReturnDialogSearches_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("Note") << QStringLiteral("Note");
        QTest::newRow("Return Qty") << QStringLiteral("Return Qty");
        QTest::newRow("Refund") << QStringLiteral("Refund");
    }
    void aScanInTheReturnDialogSearches()
    {
        QFETCH(QString, place);
        const QString sale = putSale(3, 1000);
        auto page = openPage();
        ReturnDialog* dialog = pressReturn(*page, sale);
        QVERIFY(dialog);
        PageDriving::typeInto(dialog->qtyEdit(), QStringLiteral("2"));
        QLineEdit* field = place == u"Note" ? dialog->noteEdit() : place == u"Return Qty" ? dialog->qtyEdit() : dialog->refundEdit();
        QTest::mouseClick(field, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
        const QString held = field->text();
        const QString refund = dialog->refundEdit()->text();
        TimedKeys::scan(QStringLiteral("8851000005"));
        QTest::qWait(300);
        saveScreenshot(page.get(), QStringLiteral("return_dialog_scanned_into_%1").arg(place.toLower().replace(u' ', u'_')));
        QVERIFY(bed.callsOf(QStringLiteral("process_return_v1")).isEmpty());
        QCOMPARE(PageDriving::openOverlay(page.get()) ? PageDriving::openOverlay(page.get())->panel() : nullptr,
                 static_cast<QWidget*>(dialog));
        QCOMPARE(field->text(), held);
        QCOMPARE(dialog->refundEdit()->text(), refund);
        QCOMPARE(page->searchInput()->text(), QStringLiteral("8851000005"));
        // The scanned code finds its item's sales.
        QStringList found;
        for (const Row& shown : page->filteredSales()) {
            QCOMPARE(shown.value(QStringLiteral("item_id")).toString(), bed.itemId(1));
            found << shown.value(QStringLiteral("id")).toString();
        }
        QVERIFY2(found.contains(sale), qPrintable(found.join(u',')));

        // Typed by a person, the keys are the field's.
        TimedKeys::typeByHand(QStringLiteral("ok"), false);
        QCOMPARE(field->text(), held + QStringLiteral("ok"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!PageDriving::openOverlay(page.get()));
    }

    // At desktop sizes the page is one column that shows each part whole: the returnable sales
    // and the newest returns, or the empty state in their place, with no divider to drag and no
    // empty room under a list.
    void layoutAtDesktopSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("withReturn");
        QTest::addColumn<QString>("language");
        for (const QSize size : {QSize(1366, 768), QSize(800, 600)})
            for (const bool withReturn : {false, true})
                for (const char* language : {"en", "my"})
                    QTest::addRow("%dx%d, %s, %s", size.width(), size.height(), withReturn ? "a return" : "no returns", language)
                        << size << withReturn << QString::fromLatin1(language);
    }
    void layoutAtDesktopSizes()
    {
        QFETCH(QSize, size);
        QFETCH(bool, withReturn);
        QFETCH(QString, language);
        PageDriving::setLanguage(language);
        const QString sale = putSale(3, 999);
        putSale(2, 3600, QStringLiteral("CREDIT"), QJsonValue(), 2, 120);
        if (withReturn)
            callReturn(sale, 1, 333, QStringLiteral("torn box"));
        // Placed in a window of that size, as the app's pages are: it cannot grow past it.
        QWidget window;
        window.resize(size);
        auto* page = new ReturnRefundPage(&window);
        page->setGeometry(window.rect());
        QSignalSpy loaded(page, &ReturnRefundPage::loadFinished);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(loaded.count() > 0 || loaded.wait(20000));
        QTest::qWait(500);  // the empty state's icon has grown in
        saveScreenshot(&window, QStringLiteral("return_page_layout_%1_%2_%3x%4")
                                    .arg(withReturn ? QStringLiteral("return") : QStringLiteral("none"), language)
                                    .arg(size.width())
                                    .arg(size.height()));
        const QStringList faults = paneLayoutFaults(page);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // Each card of the returnable lines is as tall as its own text, in either language: the card
    // of an item named in Latin letters is shorter than the card of one named in Myanmar, with no
    // gap under its last line, and the list, as tall as its cards, ends under the last one.
    void cardsTakeTheirOwnHeight_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("my") << QStringLiteral("my");
    }
    void cardsTakeTheirOwnHeight()
    {
        QFETCH(QString, language);
        PageDriving::setLanguage(language);
        const auto restore = qScopeGuard([] { PageDriving::setLanguage(QStringLiteral("en")); });
        putSale(3, 999);
        putSale(2, 3600, QStringLiteral("CREDIT"), QJsonValue(), 2, 120);
        auto page = openPage(QSize(1366, 768));
        CardListView* list = page->salesList();
        QCOMPARE(list->model()->rowCount(), 2);
        const int latin = page->salesModel()->rowAt(0).title == QLatin1String("Cola") ? 0 : 1;
        const int myanmar = 1 - latin;
        QCOMPARE(page->salesModel()->rowAt(myanmar).title, QString::fromUtf8("ဆန်"));
        QVERIFY(RowHeights::own(list, latin) < RowHeights::own(list, myanmar));
        RowHeights::settle(list, latin);
        QCOMPARE(RowHeights::shown(list, latin), RowHeights::own(list, latin));
        QCOMPARE(RowHeights::shown(list, myanmar), RowHeights::own(list, myanmar));
        const QRect last = list->visualRect(list->model()->index(1, 0));
        QCOMPARE(list->viewport()->height() - 1 - last.bottom(), 2 * list->spacing());
        saveScreenshot(page.get(), QStringLiteral("return_cards_own_height_%1_1366x768").arg(language));
    }

    // A window of many lines, laid out a batch at a time: every card ends up at its own height,
    // the list as tall as all of them, and a card of a Myanmar name whose marks stack high and
    // low holds its text whole, first card and last, at each text size: the name's marks clear of
    // the line under it, and nothing painted over the card's top or bottom border or under it. The
    // name is as tall as a Myanmar line of the text size in force.
    void myanmarCardsAreWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("size");
        QTest::newRow("my, medium") << QStringLiteral("my") << int(AppFontSize::medium);
        QTest::newRow("my, large") << QStringLiteral("my") << int(AppFontSize::large);
        QTest::newRow("en, small") << QStringLiteral("en") << int(AppFontSize::small);
    }
    void myanmarCardsAreWhole()
    {
        QFETCH(QString, language);
        QFETCH(int, size);
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize(size));
        PageDriving::setLanguage(language);
        const auto restore = qScopeGuard([] {
            AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
            PageDriving::setLanguage(QStringLiteral("en"));
        });
        const QString deep = QString::fromUtf8("ကမ္ဘာ့ သင်္ဘောသီး ပုဂ္ဂိုလ် ဂျုံမှုန့်");
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(3)}, {"name_mm", deep}, {"category", "Food"}, {"sale_price", 900}}});
        constexpr int kLines = 650;  // more than two batches of the list's layout
        QJsonArray rows;
        for (int i = 0; i < kLines; ++i)
            rows.append(QJsonObject{{"item_id", bed.itemId(i % 2 ? 3 : 1)}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 2},
                                    {"unit_price", 900}, {"line_total", 1800}, {"payment_type", "CASH"},
                                    {"is_reversed", false}, {"moved_at", returnTestTime(100 + i)}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), rows);
        auto page = openPage(QSize(1366, 768));
        CardListView* list = page->salesList();
        const int count = list->model()->rowCount();
        QCOMPARE(count, kLines);
        QVERIFY(RowHeights::settle(list, count - 1));
        int cards = 0;
        for (int r = 0; r < count; ++r) {
            QCOMPARE(RowHeights::shown(list, r), RowHeights::own(list, r));
            cards += RowHeights::own(list, r) + 2 * list->spacing();
        }
        QCOMPARE(list->height(), cards + 2 * list->frameWidth());
        // The Myanmar name takes the Myanmar family's whole line, the Latin one the font's own.
        QFont bold = list->font();
        bold.setBold(true);
        const int latinRow = page->salesModel()->rowAt(0).title == QLatin1String("Cola") ? 0 : 1;
        QCOMPARE(RowHeights::own(list, 1 - latinRow) - RowHeights::own(list, latinRow),
                 AppFonts::lineHeight(bold) - QFontMetrics(bold).height());

        auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("returnScroll"));
        QVERIFY(scroll);
        const QColor surface = AppColors::inForce().cardBg();
        QList<int> myanmarRows;
        for (int r = 0; r < count; ++r)
            if (page->salesModel()->rowAt(r).title == deep)
                myanmarRows << r;
        QCOMPARE(myanmarRows.size(), kLines / 2);
        for (const int row : {myanmarRows.first(), myanmarRows.last(), myanmarRows.first() == 0 ? 1 : 0}) {
            const QRect item = list->visualRect(list->model()->index(row, 0));
            const QPoint centre = list->viewport()->mapTo(scroll->widget(), item.center());
            scroll->ensureVisible(centre.x(), centre.y(), 0, item.height() / 2 + 8);
            QCoreApplication::processEvents();
            const QRect onScroll(list->viewport()->mapTo(scroll->viewport(), item.topLeft()), item.size());
            QVERIFY(scroll->viewport()->rect().contains(onScroll));
            const QImage shot = scroll->viewport()->grab(onScroll).toImage();
            QCOMPARE(shot.size(), item.size());
            const QRect card = CardDelegate::cardRect(QRect(QPoint(0, 0), item.size()));
            // The card's own colour just inside its top and bottom borders, the page's under it.
            const QRect belowTop(card.left() + 14, card.top() + 2, card.width() - 28, 3);
            const QRect aboveBottom(card.left() + 14, card.bottom() - 4, card.width() - 28, 3);
            QVERIFY2(returnTestInk(shot.copy(belowTop), surface).isEmpty(), "text painted over the card's top edge");
            QVERIFY2(returnTestInk(shot.copy(aboveBottom), surface).isEmpty(), "text painted over the card's bottom edge");
            const QColor background = shot.pixelColor(2, shot.height() - 1);
            const QRect under(card.left() + 14, card.bottom() + 2, card.width() - 28, shot.height() - card.bottom() - 2);
            QVERIFY2(returnTestInk(shot.copy(under), background).isEmpty(), "text painted under the card");
            // The title and the three lines under it, each clear of the next (left of the button).
            const QRect text(card.left() + 60, card.top() + 3, card.width() / 2 - 60, card.height() - 6);
            QCOMPARE(returnTestInkBands(shot.copy(text), surface), 4);
        }
        scroll->verticalScrollBar()->setValue(0);
        saveScreenshot(page.get(), QStringLiteral("return_cards_whole_%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    }

    // The page reads again by itself, keeping its lists on screen, when the device's copy of its
    // tables changes: a sale at the counter (sent, or queued offline) and a return made on
    // another device that a sync brings.
    void followsItsTables_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("sale at the counter, sent") << QStringLiteral("sale");
        QTest::newRow("sale at the counter, queued") << QStringLiteral("queued sale");
        QTest::newRow("return from another device") << QStringLiteral("return");
    }
    void followsItsTables()
    {
        QFETCH(QString, change);
        const QString sale = putSale(3, 999);
        const QStringList tables{QStringLiteral("items"), QStringLiteral("stock_movements"), QStringLiteral("sales_returns")};
        bed.sync(tables);
        if (change == u"queued sale")
            OfflineWritesBed::goOffline();
        auto page = openPage(QSize(1366, 768));
        QCOMPARE(page->filteredSales().size(), 1);
        QCOMPARE(page->returnsModel()->rowCount(), 0);
        QSignalSpy shownParts(page->stack(), &QStackedWidget::currentChanged);

        if (change.endsWith(u"sale")) {
            OfflineWrites::CheckoutInput checkout;
            checkout.receiptNo = QStringLiteral("R-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
            checkout.paymentType = QStringLiteral("CASH");
            checkout.tender = QStringLiteral("CASH");
            checkout.createdAt = QDateTime::currentDateTime();
            CheckoutLine line;
            line.itemId = bed.itemId(2);
            line.name = QStringLiteral("ဆန်");
            line.qty = 2;
            line.salePrice = 1800;
            line.lineTotal = 3600;
            checkout.lines = {line};
            checkout.subtotal = checkout.total = checkout.amountPaid = 3600;
            QCOMPARE(runTask(OfflineWrites::checkout(checkout)).queued, change == u"queued sale");
            QTRY_COMPARE_WITH_TIMEOUT(page->filteredSales().size(), 2, 10000);
        } else {
            callReturn(sale, 1, 333, QStringLiteral("torn box"));
            bed.sync(tables);
            QTRY_COMPARE_WITH_TIMEOUT(page->returnsModel()->rowCount(), 1, 10000);
            QCOMPARE(page->returnedQtyFor(sale), 1.0);
        }
        QVERIFY(!page->isLoading());
        QCOMPARE(page->stack()->currentIndex(), 2);
        QCOMPARE(shownParts.size(), 0);  // no placeholder in between
    }

    // Quantities the dialog refuses, and a refund above the bound, send nothing.
    void refusedInTheDialog_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("refund");
        QTest::addColumn<QString>("message");
        QTest::newRow("fraction") << "1.5" << "" << "Return qty must be 1 - 3";
        QTest::newRow("above what is left") << "4" << "" << "Return qty must be 1 - 3";
        QTest::newRow("refund above the bound") << "1" << "335" << "Refund amount cannot exceed 334 MMK for this qty";
        QTest::newRow("negative refund") << "1" << "-5" << "Refund amount cannot be negative";
    }
    void refusedInTheDialog()
    {
        QFETCH(QString, qty);
        QFETCH(QString, refund);
        QFETCH(QString, message);
        const QString sale = putSale(3, 1000);
        auto page = openPage();
        ReturnDialog* dialog = pressReturn(*page, sale);
        QVERIFY(dialog);
        PageDriving::typeInto(dialog->qtyEdit(), qty);
        if (!refund.isEmpty())
            dialog->refundEdit()->setText(refund);
        QTest::mouseClick(dialog->returnButton(), Qt::LeftButton);
        QTRY_COMPARE(PageDriving::barText(page.get()), message);
        QTest::qWait(200);
        QVERIFY(bed.callsOf(QStringLiteral("process_return_v1")).isEmpty());
        QVERIFY(!page->isProcessing());
    }

    // A return whose answer is lost after the server recorded it is told as possibly saved, not as
    // one to try again. Its line is returned again only once the page has read what the server
    // holds for it: while that read fails, the dialog does not open and nothing more is sent; once
    // it succeeds, the dialog starts from what is left after the first return.
    void lostAnswerOfAReturn()
    {
        const QString sale = putSale(3, 4500);
        auto page = openPage();
        DevBackend::Fault lost;
        lost.dropConnection = true;
        lost.applyBeforeDrop = true;
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/process_return_v1"), lost);
        runTask(page->processReturn(page->filteredSales().first(), QString(), 1, 1500));
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Return save error: ") + FailureWords::answerLost().en);
        QCOMPARE(bed.serverRows(QStringLiteral("sales_returns")).size(), 1);
        QVERIFY(!page->isProcessing());

        // The server cannot be read: the line stays held.
        OfflineWritesBed::goOnline();
        DevBackend::Fault unread;
        unread.dropConnection = true;
        bed.backend().injectFault(QStringLiteral("/rest/v1/sales_returns"), unread);
        bed.backend().injectFault(QStringLiteral("/rest/v1/stock_movements"), unread);
        QVERIFY(!pressReturn(*page, sale));
        QTRY_COMPARE(PageDriving::barText(page.get()), FailureWords::answerLost().en);
        QCOMPARE(bed.callsOf(QStringLiteral("process_return_v1")).size(), 1);

        bed.backend().clearFaults();
        OfflineWritesBed::goOnline();
        ReturnDialog* dialog = pressReturn(*page, sale);
        QVERIFY(dialog);
        QCOMPARE(page->returnedQtyFor(sale), 1.0);
        QCOMPARE(dialog->qtyEdit()->text(), QStringLiteral("2"));
        savePageShots(page.get(), QStringLiteral("return_after_lost_answer"));
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(page->window()->findChildren<ModalOverlay*>().isEmpty());
        QCOMPARE(bed.serverRows(QStringLiteral("sales_returns")).size(), 1);
    }

    // Working offline the return is not sent: the page reloads from the local copy and names
    // the failure; a quantity above what is left, refused by the stand-in, reads the same way.
    void failedReturns()
    {
        const QString sale = putSale(2, 200);
        auto page = openPage();
        OfflineWritesBed::goOffline();
        runTask(page->processReturn(page->filteredSales().first(), QString(), 1, 100));
        QVERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("Return save error: ")));
        QVERIFY(bed.callsOf(QStringLiteral("process_return_v1")).isEmpty());
        QVERIFY(!page->isProcessing());

        OfflineWritesBed::goOnline();
        runTask(page->load());
        const Row stale = page->filteredSales().first();
        callReturn(sale, 2, 200);  // another device returns it all meanwhile
        runTask(page->processReturn(stale, QString(), 1, 100));
        QVERIFY(PageDriving::barText(page.get()).contains(QStringLiteral("QTY_EXCEEDS_REMAINING")));
        QCOMPARE(bed.serverRows(QStringLiteral("sales_returns")).size(), 1);
        QVERIFY(page->filteredSales().isEmpty());
    }

    // The read of what was already returned fails: the page shows its error state, never the
    // sale as fully returnable again.
    void failedReturnedReadIsAnError()
    {
        const QString sale = putSale(3, 300);
        callReturn(sale, 3, 300);
        DevBackend::Fault fault;
        fault.status = 500;
        fault.message = QStringLiteral("boom");
        fault.count = 10;
        bed.backend().injectFault(QStringLiteral("/rest/v1/sales_returns"), fault);
        auto page = openPage();
        QVERIFY(page->error().has_value());
        QVERIFY(page->error()->startsWith(QStringLiteral("Return page load error: ")));
        QCOMPARE(page->stack()->currentIndex(), 1);
        QVERIFY(page->errorPanel()->isVisible());
        savePageShots(page.get(), QStringLiteral("return_page_error"));
        bed.backend().clearFaults();
        QSignalSpy loaded(page.get(), &ReturnRefundPage::loadFinished);
        QTest::mouseClick(page->errorPanel()->retryButton(), Qt::LeftButton);
        QVERIFY(loaded.wait(10000));
        QVERIFY(!page->error());
        QVERIFY(page->filteredSales().isEmpty());
    }

    // Filters: payment and search narrow the sales only; a category narrows the returns too.
    void filters()
    {
        putSale(2, 200, QStringLiteral("CASH"), QJsonValue(), 1);
        const QString food = putSale(1, 1800, QStringLiteral("CREDIT"), QJsonValue(), 2);
        QJsonObject noPayment{{"item_id", bed.itemId(1)}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 1},
                              {"line_total", 100}, {"moved_at", returnTestTime(30)}};
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), QJsonArray{noPayment});
        callReturn(food, 1, 1800);
        auto page = openPage();
        QCOMPARE(page->filteredSales().size(), 2);  // the food line is all returned
        page->setPaymentFilter(QStringLiteral("CASH"));
        QCOMPARE(page->filteredSales().size(), 2);  // a missing payment counts as cash
        page->setPaymentFilter(QStringLiteral("CREDIT"));
        QCOMPARE(page->filteredSales().size(), 0);
        QCOMPARE(page->totalRefund(), qint64(1800));
        page->setPaymentFilter(QStringLiteral("ALL"));
        page->setCategoryFilter(QStringLiteral("  drinks "));
        QCOMPARE(page->filteredSales().size(), 2);
        QCOMPARE(page->filteredReturns().size(), 0);
        QCOMPARE(page->filterLabel(), std::optional<QString>(QStringLiteral("  drinks ")));
        page->setCategoryFilter(QStringLiteral("Food"));
        QCOMPARE(page->filteredReturns().size(), 1);
        const CardRow card = returnRowCard(page->filteredReturns().first(), page->returnWindow().itemsById.value(bed.itemId(2)));
        QCOMPARE(card.title, QStringLiteral("ဆန်"));
        QVERIFY(card.lines.first().endsWith(QStringLiteral(" • 1 pcs • CREDIT")));
    }

    // The window's returns leave as the A4 report from the page's PDF button and from the history
    // page its card opens (whose search does not narrow the report); a failing share shows the
    // bar and leaves the page as it was.
    void returnReportFromThePage()
    {
        const QString cola = putSale(2, 1000, QStringLiteral("CASH"), QJsonValue(), 1, 120);
        const QString rice = putSale(1, 1800, QStringLiteral("CREDIT"), QJsonValue(), 2, 90);
        callReturn(cola, 1, 500, QStringLiteral("torn box"));
        callReturn(rice, 1, 300, QStringLiteral("ဖုံးပေါက်"));
        auto page = openPage();
        QCOMPARE(page->filteredReturns().size(), 2);
        QVERIFY(page->pdfButton()->isEnabled());

        QTemporaryDir saved;
        auto* share = new FolderShareService(saved.path());
        ShareService::setShared(std::unique_ptr<ShareService>(share));
        QSignalSpy exported(page.get(), &ReturnRefundPage::exportFinished);
        QTest::mouseClick(page->pdfButton(), Qt::LeftButton);
        QVERIFY(exported.count() > 0 || exported.wait(30000));
        QCOMPARE(share->saved.size(), 1);
        QVERIFY(QFileInfo(share->saved.last()).fileName().startsWith(QStringLiteral("varnhedge_return_refund_")));
        PdfPages pdf(PdfPages::readFile(share->saved.last()));
        QCOMPARE(pdf.count(), 1);
        const QString text = pdf.text(0);
        QVERIFY2(text.contains(QStringLiteral("Return / Refund Report")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Total refund: 800 MMK")));
        QVERIFY(text.contains(QStringLiteral("500 MMK")));
        QVERIFY(text.contains(QStringLiteral("300 MMK")));
        QVERIFY(text.contains(QStringLiteral("CREDIT")));
        QVERIFY(!text.contains(QStringLiteral("Filter: ")));
        pdf.savePngs(QStringLiteral("return_report_from_page"));

        // The history page from its card: a search narrows its cards, never the report.
        QTest::mouseClick(page->historyCard(), Qt::LeftButton);
        ReturnHistoryPage* history = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* h = qobject_cast<ReturnHistoryPage*>(w))
                    history = h;
            return history != nullptr;
        }, 5000));
        QCOMPARE(history->model()->rowCount(), 2);
        QCOMPARE(history->refundValue()->text(), QStringLiteral("800 MMK"));
        PageDriving::typeText(history->searchInput(), QStringLiteral("cola"));
        QTRY_COMPARE(history->model()->rowCount(), 1);
        QCOMPARE(history->refundValue()->text(), QStringLiteral("500 MMK"));
        savePageShots(history, QStringLiteral("return_history_from_page"));
        QTest::mouseClick(history->pdfButton(), Qt::LeftButton);
        QVERIFY(exported.count() > 1 || exported.wait(30000));
        QCOMPARE(share->saved.size(), 2);
        QVERIFY(PdfPages(PdfPages::readFile(share->saved.last())).text(0).contains(QStringLiteral("Total refund: 800 MMK")));
        ShareService::setShared(std::make_unique<RefusingShareService>());
        QTest::mouseClick(history->pdfButton(), Qt::LeftButton);
        QTRY_VERIFY(PageDriving::barText(history).startsWith(QStringLiteral("PDF export error: ")));
        QCOMPARE(history->model()->rowCount(), 1);
        QCOMPARE(history->searchInput()->text(), QStringLiteral("cola"));
        QPointer<ReturnHistoryPage> closing(history);
        history->close();  // a window of its own here: no page stack around the page
        QTRY_VERIFY(closing.isNull());

        // A failing share: the bar, and the page as it was.
        const Rows returnsBefore = page->filteredReturns();
        const Rows salesBefore = page->filteredSales();
        const int shownBefore = page->stack()->currentIndex();
        QTest::mouseClick(page->pdfButton(), Qt::LeftButton);
        QTRY_VERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("PDF export error: ")));
        QVERIFY(PageDriving::barText(page.get()).contains(QStringLiteral("Disk full")));
        QCOMPARE(page->filteredReturns(), returnsBefore);
        QCOMPARE(page->filteredSales(), salesBefore);
        QCOMPARE(page->totalRefund(), qint64(800));
        QCOMPARE(page->stack()->currentIndex(), shownBefore);
        QVERIFY(!page->error());
        QVERIFY(page->pdfButton()->isEnabled());
        savePageShots(page.get(), QStringLiteral("return_page_export_error"));
        ShareService::setShared(nullptr);

        // Nothing in the window: nothing to report.
        page->setCategoryFilter(QStringLiteral("Tools"));
        QVERIFY(page->filteredReturns().isEmpty());
        QVERIFY(!page->pdfButton()->isEnabled());
    }
};

TOLVANE_TEST_MAIN(TestReturnRefund)
#include "tst_return_refund.moc"
