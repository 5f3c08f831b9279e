// Text fields that carry their label inside their top edge (the decorated line edit, the search
// box, the searchable select field and a custom item field) at every text size: read back from
// their pictures, the label's ink and the text's ink keep a clear row between them and neither
// is cut, in English and in Myanmar, whose marks reach far above and below Latin letters.

#include "support/test_support.h"

#include "core/rules/custom_field_def.h"
#include "core/theme/app_theme.h"
#include "l10n/app_language.h"
#include "widgets/app_fields.h"
#include "widgets/custom_field_input.h"
#include "widgets/searchable_select_field.h"

#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

QImage shot(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// The rows and columns where two pictures of the same widget differ: what one of them drew and
// the other did not.
QRect inkBetween(const QImage& a, const QImage& b)
{
    QRect ink;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// The ink of text drawn with nothing around it to cut it.
QRect freeInk(const QFont& font, const QString& text)
{
    QImage image(1200, 300, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(20, 150), text);
    painter.end();
    QImage blank(image.size(), image.format());
    blank.fill(Qt::white);
    return inkBetween(image, blank);
}

// One field under test: how to show a label and a text in it.
struct Piece {
    QWidget* widget = nullptr;
    std::function<void(const Tx&)> setLabel;
    std::function<void(const QString&)> setText;
    std::function<QFont()> textFont;
};

Piece makePiece(const QString& kind, QWidget* parent)
{
    Piece piece;
    if (kind == QLatin1String("select")) {
        auto* select = new SearchableSelectField(Tx{"Category", "အမျိုးအစား"}, QString(), {}, parent);
        piece.widget = select;
        piece.setLabel = [select](const Tx& label) { select->setLabel(label); };
        piece.setText = [select](const QString& text) { select->setValue(text); };
        piece.textFont = [select] { return select->font(); };
        return piece;
    }
    QLineEdit* edit = nullptr;
    if (kind == QLatin1String("search")) {
        edit = appSearchInput(parent, QStringLiteral("search"), Tx{"Search", "ရှာရန်"});
    } else if (kind == QLatin1String("custom")) {
        CustomFieldDef def;
        def.fieldKey = QStringLiteral("colour");
        def.labelEn = QStringLiteral("Colour");
        def.fieldType = QStringLiteral("text");
        auto* input = new CustomFieldInput(def, QVariant(), {}, {}, nullptr, parent);
        edit = input->findChild<QLineEdit*>();
        piece.widget = input;
    } else {
        edit = new QLineEdit(parent);
        appInput(edit, Tx{"Name", "အမည်"});
    }
    if (!piece.widget)
        piece.widget = edit;
    edit->setFocusPolicy(Qt::NoFocus);  // no blinking cursor in the pictures
    piece.setLabel = [edit](const Tx& label) {
        const bool search = AppInputDecoration::of(edit)->hasPrefixIcon();
        appInput(edit, label, search ? AppInputDecoration::Options{.prefixIcon = AppInputDecoration::Icon{LineIcons::Icon::Search}}
                                     : AppInputDecoration::Options{});
    };
    piece.setText = [edit](const QString& text) { edit->setText(text); };
    piece.textFont = [edit] { return edit->font(); };
    return piece;
}

const QString kMyanmarText = QStringLiteral("ဦးကိုကို ဆိုင် ပစ္စည်း");
const QString kLatinText = QStringLiteral("Ågj Rice 5 kg");

void useLook(AppFontSize size, bool dark)
{
    appThemeNotifier().set(dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault());
    AppTheme::from(appThemeNotifier().value()).applyTo(*qApp, size);
}

}  // namespace

class TestFieldGlyphRoom : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        useLook(AppFontSize::medium, false);
        appLanguageNotifier().set(AppLanguage::en);
    }

    void labelAndTextKeepApart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        const QList<std::pair<const char*, AppFontSize>> sizes{
            {"small", AppFontSize::small}, {"medium", AppFontSize::medium}, {"large", AppFontSize::large}};
        // Labels with marks below their letters, texts with marks above and stacked letters.
        const QString english = QStringLiteral("Supplier (optional)");
        const QString myanmar = QStringLiteral("ကုန်ပစ္စည်း ရှာရန်");
        for (const char* kind : {"input", "search", "select", "custom"}) {
            for (const auto& [sizeName, size] : sizes) {
                const QString tag = QStringLiteral("%1 %2 ").arg(QLatin1String(kind), QLatin1String(sizeName));
                QTest::newRow(qPrintable(tag + "en/en")) << kind << int(size) << english << kLatinText;
                QTest::newRow(qPrintable(tag + "en/my")) << kind << int(size) << english << kMyanmarText;
                QTest::newRow(qPrintable(tag + "my/my")) << kind << int(size) << myanmar << kMyanmarText;
            }
        }
    }
    void labelAndTextKeepApart()
    {
        QFETCH(QString, kind);
        QFETCH(int, size);
        QFETCH(QString, label);
        QFETCH(QString, text);
        useLook(AppFontSize(size), false);
        QWidget page;
        page.setProperty("page", true);
        page.resize(420, 200);
        Piece piece = makePiece(kind, &page);
        piece.setLabel(Tx(label, label));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QApplication::processEvents();
        const QSize fieldSize(360, qMax(piece.widget->minimumHeight(), piece.widget->minimumSizeHint().height()));
        const auto picture = [&] {
            piece.widget->setGeometry(QRect(QPoint(10, 10), fieldSize));
            QApplication::processEvents();
            return shot(piece.widget);
        };
        piece.setText(text);
        const QImage withText = picture();
        piece.setText(QString());
        const QImage labelOnly = picture();
        // The same field without its label, at the same height: a Latin blank would leave a
        // field made for a Myanmar label shorter.
        piece.setLabel(Tx{" ", " "});
        QList<QLineEdit*> edits = piece.widget->findChildren<QLineEdit*>();
        if (auto* edit = qobject_cast<QLineEdit*>(piece.widget))
            edits << edit;
        for (QLineEdit* edit : edits)
            edit->setMinimumHeight(fieldSize.height());
        const QImage empty = picture();
        QCOMPARE(labelOnly.size(), withText.size());
        QCOMPARE(empty.size(), withText.size());
        const QRect textInk = inkBetween(withText, labelOnly);
        const QRect labelInk = inkBetween(labelOnly, empty);
        QVERIFY(!textInk.isEmpty() && !labelInk.isEmpty());
        const QString where = QStringLiteral("field %1x%2, label ink rows %3-%4, text ink rows %5-%6")
                                  .arg(fieldSize.width())
                                  .arg(fieldSize.height())
                                  .arg(labelInk.top())
                                  .arg(labelInk.bottom())
                                  .arg(textInk.top())
                                  .arg(textInk.bottom());
        // A clear row between the two, and all of both inside the outline.
        QVERIFY2(labelInk.bottom() + 1 < textInk.top(), qPrintable(where));
        QVERIFY2(labelInk.top() >= 2 && textInk.bottom() <= fieldSize.height() - 3, qPrintable(where));
        // Nothing cut: each is as tall as the same text drawn in the open.
        const QFont textFont = piece.textFont();
        QFont labelFont = textFont;
        labelFont.setPixelSize(12);
        labelFont.setWeight(QFont::DemiBold);
        QVERIFY2(textInk.height() == freeInk(textFont, text).height(), qPrintable(where));
        if (kind != QLatin1String("select"))  // the select field's drop-down arrow stands beside its label
            QVERIFY2(labelInk.height() == freeInk(labelFont, label).height(), qPrintable(where));
    }

    // Line edits without a label of their own (a page's plain search box) hold a line of Myanmar
    // whole, typed or as the hint, at every text size.
    void plainInputsHoldMyanmar_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("size");
        for (const char* kind : {"edit", "placeholder"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 small").arg(QLatin1String(kind)))) << kind << int(AppFontSize::small);
            QTest::newRow(qPrintable(QStringLiteral("%1 medium").arg(QLatin1String(kind)))) << kind << int(AppFontSize::medium);
            QTest::newRow(qPrintable(QStringLiteral("%1 large").arg(QLatin1String(kind)))) << kind << int(AppFontSize::large);
        }
    }
    void plainInputsHoldMyanmar()
    {
        QFETCH(QString, kind);
        QFETCH(int, size);
        useLook(AppFontSize(size), false);
        QWidget page;
        page.setProperty("page", true);
        auto* column = new QVBoxLayout(&page);
        auto* field = new QLineEdit(&page);
        field->setFocusPolicy(Qt::NoFocus);  // no blinking cursor in the pictures
        const std::function<void(const QString&)> show = [field, kind](const QString& text) {
            if (kind == QLatin1String("placeholder"))
                field->setPlaceholderText(text);
            else
                field->setText(text);
        };
        column->addWidget(field);
        column->addStretch();
        page.resize(420, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        show(kMyanmarText);
        QApplication::processEvents();
        const QImage withText = shot(field);
        show(QString());
        QApplication::processEvents();
        const QRect ink = inkBetween(withText, shot(field));
        const QString where = QStringLiteral("field height %1, text ink rows %2-%3").arg(field->height()).arg(ink.top()).arg(ink.bottom());
        QVERIFY2(ink.top() >= 2 && ink.bottom() <= field->height() - 3, qPrintable(where));
        QVERIFY2(ink.height() == freeInk(field->font(), kMyanmarText).height(), qPrintable(where));
    }

    // A form of every piece in both languages and both themes, at the medium and the large size.
    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("size");
        QTest::newRow("en light medium") << "en" << false << int(AppFontSize::medium);
        QTest::newRow("my light medium") << "my" << false << int(AppFontSize::medium);
        QTest::newRow("my dark large") << "my" << true << int(AppFontSize::large);
        QTest::newRow("en dark large") << "en" << true << int(AppFontSize::large);
    }
    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        QFETCH(int, size);
        appLanguageNotifier().set(language == QLatin1String("my") ? AppLanguage::my : AppLanguage::en);
        useLook(AppFontSize(size), dark);
        QWidget page;
        page.setProperty("page", true);
        auto* column = new QVBoxLayout(&page);
        for (const char* kind : {"input", "search", "select", "custom"}) {
            Piece piece = makePiece(QLatin1String(kind), &page);
            piece.setText(kind == QLatin1String("search") ? kLatinText : kMyanmarText);
            column->addWidget(piece.widget);
        }
        column->addStretch();
        page.resize(420, 420);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        saveScreenshot(&page, QStringLiteral("field_glyph_room_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
    }
};

TOLVANE_TEST_MAIN(TestFieldGlyphRoom)
#include "tst_field_glyph_room.moc"
