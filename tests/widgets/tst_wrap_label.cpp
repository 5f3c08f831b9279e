// Wrapped labels with Myanmar text: lines break between syllables at every width, the label is as
// tall as its lines, and text without Myanmar letters is left to QLabel.

#include "support/test_support.h"
#include "support/text_fit.h"

#include "l10n/line_fill.h"
#include "widgets/wrap_label.h"

#include <QVBoxLayout>

namespace {

// Has long runs without a space and both Myanmar stops, U+104A and U+104B, so breaking at spaces
// alone would not do and a stop could end up at the start of a line.
const QString kSentence = QStringLiteral(
    "ပစ္စည်းစာရင်းကို ထည့်သွင်းမည်။ ရောင်းချမှုနှင့် ကြွေးကျန်များကို နေ့စဉ်စစ်ဆေးပါ၊ အင်တာနက်မရှိလည်း ဆက်လက်ရောင်းချနိုင်ပါသည်။");

// Where each line starts in the text (lines drop the spaces they end with).
QList<qsizetype> lineStarts(const QString& text, const QStringList& lines)
{
    // One cursor walks through the text: it skips spaces, notes the start, then steps over the
    // line. "ab cd" with the lines "ab" and "cd" gives 0 and 3.
    QList<qsizetype> starts;
    qsizetype at = 0;
    for (const QString& line : lines) {
        while (at < text.size() && text.at(at).isSpace())
            ++at;
        starts << at;
        // A line that is not the text at the cursor means that something was lost, repeated or
        // altered. The empty list tells the caller so.
        if (text.mid(at, line.size()) != line)
            return {};
        at += line.size();
    }
    // Lines that stop before the end of the text count as a failure too; spaces dropped at the end
    // do not.
    return at >= text.trimmed().size() ? starts : QList<qsizetype>{};
}

}  // namespace

class TstWrapLabel : public QObject {
    Q_OBJECT

private slots:
    void myanmarBreaksBetweenSyllables_data()
    {
        QTest::addColumn<int>("width");
        for (int width : {150, 210, 290, 420, 700})
            QTest::newRow(qPrintable(QString::number(width))) << width;
    }
    void myanmarBreaksBetweenSyllables()
    {
        QFETCH(int, width);
        QWidget card;
        auto* layout = new QVBoxLayout(&card);
        auto* label = new WrapLabel(kSentence, &card);
        // Without word wrap the label leaves its text to QLabel, as otherTextIsQLabels() checks at
        // its end.
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("font-size: 17px;"));
        layout->addWidget(label);
        // The stretch takes the spare height of the 600 pixel card, so the label gets its own
        // height and the comparison with heightForWidth() means something.
        layout->addStretch();
        card.resize(width, 600);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));

        QVERIFY(label->fillsOwnLines());
        const QStringList lines = label->linesAt(label->contentsRect().width());
        QVERIFY(lines.size() >= 1);
        const QList<qsizetype> starts = lineStarts(kSentence, lines);
        QVERIFY2(!starts.isEmpty(), qPrintable(lines.join(QLatin1Char('/'))));
        const QList<bool> places = LineFill::breakPlaces(kSentence);
        // Starts at the second line, since the first begins the text and follows no break.
        for (qsizetype i = 1; i < starts.size(); ++i)
            QVERIFY2(places.at(starts.at(i)), qPrintable(lines.join(QLatin1Char('/'))));
        // A stop belongs to the end of the line before it.
        for (const QString& line : lines)
            QVERIFY(!line.startsWith(QChar(0x104B)) && !line.startsWith(QChar(0x104A)));
        QVERIFY2(TextFit::clipped(&card).isEmpty(), qPrintable(TextFit::clipped(&card).join(QLatin1Char('\n'))));
        QCOMPARE(label->height(), label->heightForWidth(label->width()));
        saveScreenshot(&card, QStringLiteral("wrap_label_%1").arg(width));
    }

    // Text without Myanmar letters, rich text and selectable text keep QLabel's own layout.
    void otherTextIsQLabels_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("richOrSelectable");
        QTest::newRow("English") << QStringLiteral("Stock in hand and sales of the day") << false;
        QTest::newRow("rich text") << QStringLiteral("<b>ပစ္စည်း</b> စာရင်း") << true;
        QTest::newRow("selectable") << QStringLiteral("ပစ္စည်းစာရင်း") << true;
    }
    void otherTextIsQLabels()
    {
        QFETCH(QString, text);
        WrapLabel label(text);
        label.setWordWrap(true);
        // This row is plain Myanmar text, so the interaction flag is what has to hand it to
        // QLabel.
        if (QTest::currentDataTag() == QByteArray("selectable"))
            label.setTextInteractionFlags(Qt::TextSelectableByMouse);
        QLabel plain(text);
        plain.setWordWrap(true);
        // The same flags on both sides, so that the sizes are compared like for like.
        plain.setTextInteractionFlags(label.textInteractionFlags());
        QVERIFY(!label.fillsOwnLines());
        QCOMPARE(label.heightForWidth(120), plain.heightForWidth(120));
        QCOMPARE(label.sizeHint(), plain.sizeHint());

        WrapLabel unwrapped(QStringLiteral("ပစ္စည်းစာရင်း"));
        QVERIFY(!unwrapped.fillsOwnLines());
    }
};

TOLVANE_TEST_MAIN(TstWrapLabel)
#include "tst_wrap_label.moc"
