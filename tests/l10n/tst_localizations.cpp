/*
 * Checks that a locale or a name picks one of two text classes, that bilingual texts follow the
 * app-wide language, and that counted texts choose their singular or plural form. Table-driven
 * tests run once for each row their _data partner gives. The language, digit and currency settings
 * belong to the whole process, so a test changes them, looks at the result, and they are put back
 * before the next one starts. The closing tests bind a callback through Retranslatable, change a
 * setting and look at what the callback did or how its failure was told.
 */
#include "ground/f.h"
#include "ground/failures.h"
#include "l10n/app_language.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/gen/app_localizations_en.h"
#include "l10n/gen/app_localizations_my.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "support/test_support.h"
#include "widgets/ui_guard.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace {
const QString kUnsupportedTail = QStringLiteral(
    "This is likely an issue with the localizations generation tool. Please file an issue on GitHub with a "
    "reproducible sample app and the gen-l10n configuration that was used.");

// Asks the object's real class rather than its localeName(), so the two can be checked against
// each other. A null pointer also gives "?", which fails the comparison before anything
// dereferences it.
QString kindOf(const AppLocalizations* l)
{
    if (dynamic_cast<const AppLocalizationsMy*>(l))
        return QStringLiteral("my");
    if (dynamic_cast<const AppLocalizationsEn*>(l))
        return QStringLiteral("en");
    return QStringLiteral("?");
}

// A page with a typed field whose labels follow the language and the digit setting.
class SamplePage : public QWidget {
public:
    // The counter belongs to the caller and must outlive the page, since the callback writes
    // through this pointer.
    explicit SamplePage(int* calls) : m_calls(calls)
    {
        auto* layout = new QVBoxLayout(this);
        m_title = new QLabel(this);
        m_total = new QLabel(this);
        m_field = new QLineEdit(this);
        layout->addWidget(m_title);
        layout->addWidget(m_total);
        layout->addWidget(m_field);
        // Bound last: the callback writes to all three widgets, so they must exist before it can
        // run. The constructor sets no text itself; the first texts come from this callback too.
        Retranslatable::bind(this, [this] { retranslate(); });
    }
    void retranslate()
    {
        ++*m_calls;
        m_title->setText(Tx{"Sales", "အရောင်း"});
        // The amount is formatted anew on each run, so digits and currency are those of the
        // moment: 1500 gives "1,500 MMK" or "၁,၅၀၀ MMK".
        m_total->setText(Tx{"Total %1", "စုစုပေါင်း %1"}.arg(F::mmk(1500)));
        // The placeholder alone is replaced. Setting the field's text here would wipe what was
        // typed and move the cursor.
        m_field->setPlaceholderText(Tx{"Search", "ရှာရန်"});
    }
    QLabel* m_title;
    QLabel* m_total;
    QLineEdit* m_field;
    int* m_calls;
};
}  // namespace

class TstLocalizations : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        // QtTest calls this after every test and every data row, failed ones included, so the next
        // may assume English and Western digits. The formatter's flag and the notifier are
        // separate and both go back.
        appLanguageNotifier().set(AppLanguage::en);
        F::setBurmeseDigits(false);
        burmeseDigitsNotifier().set(false);
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        // The kind is also the expected localeName(), so a region is dropped: "en_GB" and "en-US",
        // with either separator, both end as plain "en".
        QTest::newRow("en") << "en" << "en";
        QTest::newRow("en_GB") << "en_GB" << "en";
        QTest::newRow("en-US") << "en-US" << "en";
        QTest::newRow("my") << "my" << "my";
        QTest::newRow("my_MM") << "my_MM" << "my";
    }
    void lookup()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        const auto byName = lookupAppLocalizations(name);
        QCOMPARE(kindOf(byName.get()), kind);
        QCOMPARE(byName->localeName(), kind);
        const QLocale locale(name);
        QVERIFY(AppLocalizations::Delegate::isSupported(locale));
        const auto loaded = AppLocalizations::Delegate::load(locale);
        QCOMPARE(kindOf(loaded.get()), kind);
        QCOMPARE(loaded->localeName(), kind);
        QVERIFY(!AppLocalizations::Delegate::shouldReload(AppLocalizations::delegate));
    }

    void unsupportedLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fr") << QLocale(QLocale::French, QLocale::AnyTerritory) << "fr";
        QTest::newRow("de_CH") << QLocale(QLocale::German, QLocale::Switzerland) << "de_CH";
        QTest::newRow("C") << QLocale::c() << "C";
        // Thailand is the default territory for Thai and is left out of the message, while
        // Switzerland is not the default for German and stays in "de_CH".
        QTest::newRow("th_TH") << QLocale(QLocale::Thai, QLocale::Thailand) << "th";
    }
    void unsupportedLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, shown);
        QVERIFY(!AppLocalizations::Delegate::isSupported(locale));
        const QString expected = QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". ").arg(shown)
                                 + kUnsupportedTail;
        try {
            lookupAppLocalizations(locale);
            QFAIL("an unsupported locale loaded");
        } catch (const ArgumentError& e) {
            QCOMPARE(e.message(), expected);
        }
        try {
            // Looked up by name, the message repeats the name as given: "fr_FR" keeps its
            // territory, though the French locale in the table shows as "fr".
            lookupAppLocalizations(QStringLiteral("fr_FR"));
            QFAIL("an unsupported locale name loaded");
        } catch (const ArgumentError& e) {
            QVERIFY(e.message().startsWith(QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"fr_FR\". ")));
        }
    }

    void supportedLocalesInOrder()
    {
        const auto& locales = AppLocalizations::supportedLocales();
        QCOMPARE(locales.size(), 2);
        QCOMPARE(locales.at(0).language(), QLocale::English);
        QCOMPARE(locales.at(1).language(), QLocale::Burmese);
    }

    void ofFollowsTheLanguage()
    {
        QCOMPARE(kindOf(&AppLocalizations::of()), QStringLiteral("en"));
        QCOMPARE(Tx("Save", "သိမ်းမည်").text(), QStringLiteral("Save"));
        // of() is asked again after this change, and new texts are built, so both must take the
        // language at the time of the call.
        appLanguageNotifier().set(AppLanguage::my);
        QCOMPARE(kindOf(&AppLocalizations::of()), QStringLiteral("my"));
        QCOMPARE(AppLocalizations::of().localeName(), QStringLiteral("my"));
        QCOMPARE(Tx("Save", "သိမ်းမည်").text(), QStringLiteral("သိမ်းမည်"));
        QCOMPARE(QString(Tx("Hi %1", "မင်္ဂလာပါ %1").arg(QStringLiteral("Aye"))), QStringLiteral("မင်္ဂလာပါ Aye"));
    }

    void countedTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qlonglong>("n");
        QTest::addColumn<bool>("burmeseDigits");
        QTest::addColumn<QString>("waiting");
        QTest::addColumn<QString>("failed");
        // Only n == 1 takes the singular: 0, 21 and -1 are plural. The Burmese singular has its
        // digit written into the text, so it shows "၁" with the setting off, while other counts
        // stay Western and ungrouped with it on, as in "1000".
        QTest::newRow("en 1") << "en" << 1LL << false << "1 change waiting to sync" << "1 change could not sync";
        QTest::newRow("en 0") << "en" << 0LL << false << "0 changes waiting to sync" << "0 changes could not sync";
        QTest::newRow("en 21") << "en" << 21LL << false << "21 changes waiting to sync" << "21 changes could not sync";
        QTest::newRow("en -1") << "en" << -1LL << false << "-1 changes waiting to sync" << "-1 changes could not sync";
        QTest::newRow("my 1") << "my" << 1LL << false << "sync လုပ်ရန် အပြောင်းအလဲ ၁ ခု ကျန်ရှိသည်" << "အပြောင်းအလဲ ၁ ခု sync မရပါ";
        QTest::newRow("my 3") << "my" << 3LL << false << "sync လုပ်ရန် အပြောင်းအလဲ 3 ခု ကျန်ရှိသည်" << "အပြောင်းအလဲ 3 ခု sync မရပါ";
        QTest::newRow("my 0") << "my" << 0LL << false << "sync လုပ်ရန် အပြောင်းအလဲ 0 ခု ကျန်ရှိသည်" << "အပြောင်းအလဲ 0 ခု sync မရပါ";
        QTest::newRow("my 12 burmese digits on") << "my" << 12LL << true << "sync လုပ်ရန် အပြောင်းအလဲ 12 ခု ကျန်ရှိသည်"
                                                 << "အပြောင်းအလဲ 12 ခု sync မရပါ";
        QTest::newRow("en 1000 burmese digits on") << "en" << 1000LL << true << "1000 changes waiting to sync"
                                                   << "1000 changes could not sync";
    }
    void countedTexts()
    {
        QFETCH(QString, language);
        QFETCH(qlonglong, n);
        QFETCH(bool, burmeseDigits);
        QFETCH(QString, waiting);
        QFETCH(QString, failed);
        appLanguageNotifier().set(language == QLatin1String("my") ? AppLanguage::my : AppLanguage::en);
        F::setBurmeseDigits(burmeseDigits);
        const AppLocalizations& l = AppLocalizations::of();
        QCOMPARE(l.changesWaitingToSync(n), waiting);
        QCOMPARE(l.changesCouldNotSync(n), failed);
        // The same rule for any text written at its use.
        const Tx items = Tx::counted(n, Tx{"1 item", "ပစ္စည်း ၁ ခု"}, Tx{"%1 items", "ပစ္စည်း %1 ခု"});
        // The arg() belongs to the plural branch alone, as the singular has no %1 to fill. For
        // "my" and 3 this gives "ပစ္စည်း 3 ခု".
        const QString expected = n == 1 ? (language == QLatin1String("my") ? QStringLiteral("ပစ္စည်း ၁ ခု") : QStringLiteral("1 item"))
                                        : (language == QLatin1String("my") ? QStringLiteral("ပစ္စည်း %1 ခု") : QStringLiteral("%1 items"))
                                              .arg(QString::number(n));
        QCOMPARE(items.text(), expected);
        QCOMPARE(l.counted(n, Tx{"1 item", "ပစ္စည်း ၁ ခု"}, Tx{"%1 items", "ပစ္စည်း %1 ခု"}), expected);
    }

    // A language or digit change re-texts an open page in place; what was typed stays.
    void openPageRetextsAndKeepsState()
    {
        int calls = 0;
        auto page = std::make_unique<SamplePage>(&calls);
        page->resize(320, 160);
        page->show();
        QCOMPARE(calls, 1);
        QCOMPARE(page->m_title->text(), QStringLiteral("Sales"));
        QTest::keyClicks(page->m_field, QStringLiteral("rice 25"));
        // Moved away from the end, position 7, because a setText() with the same words would put
        // the cursor back there and so be noticed.
        page->m_field->setCursorPosition(2);

        appLanguageNotifier().set(AppLanguage::my);
        QCOMPARE(calls, 2);
        QCOMPARE(page->m_title->text(), QStringLiteral("အရောင်း"));
        QCOMPARE(page->m_field->placeholderText(), QStringLiteral("ရှာရန်"));
        QCOMPARE(page->m_total->text(), QStringLiteral("စုစုပေါင်း 1,500 MMK"));
        QCOMPARE(page->m_field->text(), QStringLiteral("rice 25"));
        QCOMPARE(page->m_field->cursorPosition(), 2);

        // The flag is set before the notifier, so a callback run by the notifier already formats
        // with the new digits. The pair costs one call.
        F::setBurmeseDigits(true);
        burmeseDigitsNotifier().set(true);
        QCOMPARE(calls, 3);
        QCOMPARE(page->m_total->text(), QStringLiteral("စုစုပေါင်း ၁,၅၀၀ MMK"));
        saveScreenshot(page.get(), QStringLiteral("l10n_retexted_page"));

        // A currency change re-texts the page with no notifier touched here. As a prefix the
        // symbol stands right before the digits; as a suffix it follows a space.
        F::setCurrency(QStringLiteral("K"), QStringLiteral("prefix"));
        QCOMPARE(calls, 4);
        QCOMPARE(page->m_total->text(), QStringLiteral("စုစုပေါင်း K၁,၅၀၀"));
        // Puts back a setting that cleanup() does not touch, and makes the fifth call, the last
        // one counted below.
        F::setCurrency(QStringLiteral("MMK"), QStringLiteral("suffix"));

        page.reset();
        appLanguageNotifier().set(AppLanguage::en);  // a closed page is not called
        QCOMPARE(calls, 5);
    }

    void failingRetranslateIsReported()
    {
        QStringList sites;
        UiGuard::setReporter([&](const QString& site, const std::exception_ptr&) { sites << site; });
        QObject owner;
        // Off while binding, so that a first run of the callback goes through and the failure
        // comes from the language change.
        bool fail = false;
        Retranslatable::bind(&owner, [&] {
            if (fail)
                throw std::runtime_error("broken label");
        });
        fail = true;
        appLanguageNotifier().set(AppLanguage::my);  // must not leave the signal handler
        QCOMPARE(sites, QStringList{QStringLiteral("l10n.retranslate")});
        // The reporter refers to the local list, so it is taken away before the function returns.
        UiGuard::setReporter({});
    }
};

TOLVANE_TEST_MAIN(TstLocalizations)
#include "tst_localizations.moc"
