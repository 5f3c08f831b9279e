// The item lists' stock column: ItemRow::withStock lists the rows that are not deleted, in their
// order, each with current_qty; rows handed over take it in place, so a big shop's catalogue read
// from the server is not held twice while its stock is added, and rows only lent stay as they were.

#include "shop/catalogue/item_row.h"
#include "shop/stock/stock_balances.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TST_ITEM_ROW_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TST_ITEM_ROW_ASAN 1
#endif
#if defined(__GLIBC__) && !defined(TST_ITEM_ROW_ASAN)
#include <malloc.h>
#define TST_ITEM_ROW_HEAP 1
#endif

namespace {

constexpr int kRows = 4000;

// The rows as a page of the server decodes them: a Myanmar note of about 1 KB each, every tenth
// item deleted.
Rows decodedRows()
{
    QString note;
    while (note.toUtf8().size() < 1024)
        note += QStringLiteral("ဆေးညွှန်း ");
    QJsonArray page;
    for (int n = 0; n < kRows; ++n)
        page.append(QJsonObject{{"id", QStringLiteral("item-%1").arg(n)},
                                {"name_mm", QStringLiteral("ပစ္စည်း %1").arg(n)},
                                {"note", note},
                                {"is_deleted", n % 10 == 9}});
    const QByteArray text = QJsonDocument(page).toJson(QJsonDocument::Compact);
    page = QJsonArray();
    Rows rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(text).array())
        rows.append(row.toObject());
    return rows;
}

qint64 heapInUse()
{
#if defined(TST_ITEM_ROW_HEAP)
    return qint64(mallinfo2().uordblks);
#else
    return 0;
#endif
}

void checkListed(const Rows& listed)
{
    QCOMPARE(listed.size(), kRows - kRows / 10);
    for (qsizetype at = 0; at < listed.size(); ++at) {
        const int n = int(at + at / 9);  // every tenth one left out
        QCOMPARE(ItemRow::id(listed.at(at)), QStringLiteral("item-%1").arg(n));
        QCOMPARE(listed.at(at).value(ItemRow::kCurrentQty).toDouble(-1), 0.0);
    }
}

}  // namespace

class TstItemRowStock : public QObject {
    Q_OBJECT
private slots:
    void handedOverRowsTakeTheStockInPlace()
    {
#if !defined(TST_ITEM_ROW_HEAP)
        QSKIP("the heap in use is read from glibc's allocator");
#endif
        const qint64 empty = heapInUse();
        Rows rows = decodedRows();
        const qint64 held = heapInUse() - empty;
        QVERIFY(held > kRows * 1024);
        const qint64 before = heapInUse();
        const Rows listed = ItemRow::withStock(std::move(rows), StockBalances());
        const qint64 grown = heapInUse() - before;
        checkListed(listed);
        // A copy of the rows would add about what they hold; the stock column adds a few bytes
        // a row (and a row's storage may grow to its next size).
        QVERIFY2(grown < held / 2, qPrintable(QStringLiteral("the rows hold %1 bytes; listing them added %2").arg(held).arg(grown)));
    }

    void lentRowsStayAsTheyWere()
    {
        const Rows rows = decodedRows();
        const Rows listed = ItemRow::withStock(rows, StockBalances());
        checkListed(listed);
        QCOMPARE(rows.size(), kRows);
        for (const Row& row : rows)
            QVERIFY(!row.contains(ItemRow::kCurrentQty));
    }
};

QTEST_GUILESS_MAIN(TstItemRowStock)
#include "tst_item_row_stock.moc"
