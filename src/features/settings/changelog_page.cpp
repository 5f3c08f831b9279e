/*
 * Shows the change log as a column of cards, one per entry of kChangelog(). The constructor
 * creates the labels without text, and retranslate fills them for the current language and theme,
 * so either can change without rebuilding the cards. The two steps are tied by position:
 * m_cards[c] belongs to entry c, and the order must stay the same in both.
 */
#include "features/settings/changelog_page.h"

#include "core/rules/changelog_entry.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "ground/build_config.h"
#include "l10n/app_language.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/line_icons.h"
#include "widgets/premium_card.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ChangelogPage::ChangelogPage(QWidget* parent) : AuthPageFrame(true, Background::Plain, parent, 760)
{
    setObjectName(QStringLiteral("changelogPage"));
    alignTop();
    for (const ChangelogEntry& entry : kChangelog()) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* head = new QHBoxLayout;
        Card card{new QLabel(content), new QLabel(content), {}};
        card.heading->setWordWrap(true);
        head->addWidget(card.heading, 1);
        head->addWidget(card.mark);
        // The check mark belongs to the entry whose version equals the running build's; the
        // comparison is exact.
        card.mark->setVisible(entry.version == BuildConfig::kVersion);
        column->addLayout(head);
        // The English notes decide how many labels a card gets, whichever language is active.
        for (qsizetype i = 0; i < entry.notesEn.size(); ++i) {
            QLabel* note = new WrapLabel(content);
            note->setWordWrap(true);
            column->addWidget(note);
            card.notes << note;
        }
        // Needs this-> because the local variable column hides the frame's method of that name.
        this->column()->addWidget(new PremiumCard(content, this));
        m_cards << card;
    }
    this->column()->addStretch();
    Retranslatable::bind(this, [this] { retranslate(); });
    connect(&appThemeNotifier(), &ObservableBase::changed, this, &ChangelogPage::retranslate);
}

void ChangelogPage::retranslate()
{
    setTitle(Tx{"What's new", "ဘာအသစ်တွေ ပါလဲ"});
    const QString code = AppLanguageX::name(appLanguageNotifier().value());
    for (qsizetype c = 0; c < m_cards.size(); ++c) {
        const ChangelogEntry& entry = kChangelog()[c];
        Card& card = m_cards[c];
        card.heading->setText(Tx{"Version %1 - %2", "ဗားရှင်း %1 - %2"}.arg(entry.version, entry.date));
        card.heading->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 700; }").arg(accentColor().name()));
        card.mark->setPixmap(LineIcons::pixmap(LineIcons::Icon::CheckCircle, 20, accentColor()));
        const QStringList notes = entry.notesFor(code);
        for (qsizetype i = 0; i < card.notes.size(); ++i) {
            // value(i) gives an empty string where a language has fewer notes than the card has
            // labels, so the index cannot run past the end.
            card.notes[i]->setText(QString::fromUtf8("•  ") + notes.value(i));
            card.notes[i]->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(primaryText().name()));
        }
    }
}

QStringList ChangelogPage::headings() const
{
    QStringList out;
    for (const Card& c : m_cards)
        out << c.heading->text();
    return out;
}

// An index outside the list yields an empty result, since value() then returns a Card without
// notes.
QStringList ChangelogPage::notesOf(int card) const
{
    QStringList out;
    for (QLabel* l : m_cards.value(card).notes)
        out << l->text();
    return out;
}

// Asks isHidden and not isVisible, so the answer is right even while the page itself is not on
// screen.
bool ChangelogPage::isMarkedCurrent(int card) const { return !m_cards.value(card).mark->isHidden(); }
