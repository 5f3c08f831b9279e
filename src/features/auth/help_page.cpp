/*
 * Shows a searchable list of help topics with ways to reach support below it. The list is not
 * changed in place: typing, opening or closing a topic, and a change of language or theme all end
 * in rebuildTopics(), which deletes the cards and makes new ones from the query, m_expanded and
 * the language. State that must outlive a rebuild therefore belongs in a member or the search
 * field, not in a card. Copying details and sending a test report are coroutines started through
 * UiGuard, and both check that the page still exists before showing their result.
 */
#include "features/auth/help_page.h"

#include "core/rules/help_topic.h"
#include "core/services/diagnostics_service.h"
#include "core/services/error_reporting.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "data/connectivity_service.h"
#include "ground/build_config.h"
#include "l10n/app_language.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/app_fields.h"
#include "widgets/busy_button.h"
#include "widgets/link_tile.h"
#include "widgets/open_or_copy.h"
#include "widgets/premium_card.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString helpLanguageCode() { return AppLanguageX::name(appLanguageNotifier().value()); }

// Shared by the category headings and the line above the support card. HexArgb keeps any alpha of
// the colour, which the default name() would drop.
QString helpHeadingStyle()
{
    return QStringLiteral("QLabel { color: %1; font-weight: 700; font-size: 12px; letter-spacing: 1px; padding-top: 10px; }")
        .arg(secondaryText().name(QColor::HexArgb));
}
}  // namespace

// Members are initialised in the order of their declaration in the class, so m_noMatch has to be
// declared before the two labels that take it as parent. The widgets made here without a parent
// get one when they are added to the support column, whose layout already belongs to a widget.
HelpPage::HelpPage(bool preSignIn, QWidget* parent)
    : AuthPageFrame(true, Background::Plain, parent, 760), m_preSignIn(preSignIn), m_intro(new WrapLabel(this)), m_search(new QLineEdit(this)),
      m_noMatch(new QFrame(this)), m_noMatchTitle(new WrapLabel(m_noMatch)), m_noMatchLine(new WrapLabel(m_noMatch)), m_topics(new QWidget(this)),
      m_stillNeedHelp(new QLabel(this)), m_supportTitle(new QLabel), m_supportLine(new QLabel), m_copy(new QPushButton),
      m_testReport(new BusyButton), m_messenger(new LinkTile(LineIcons::Icon::Send, this)), m_email(new LinkTile(LineIcons::Icon::Mail, this))
{
    setObjectName(QStringLiteral("helpPage"));
    alignTop();
    QVBoxLayout* col = column();
    m_intro->setWordWrap(true);
    col->addWidget(m_intro);
    m_search->setObjectName(QStringLiteral("helpSearch"));
    m_search->setClearButtonEnabled(true);
    AppInputDecoration::Options search;
    search.prefixIcon = AppInputDecoration::Icon{LineIcons::Icon::Search, false};
    appInput(m_search, Tx{"Search help", "အကူအညီ ရှာရန်"}, search);
    col->addWidget(m_search);

    m_noMatch->setObjectName(QStringLiteral("noMatch"));
    auto* noMatchColumn = new QVBoxLayout(m_noMatch);
    noMatchColumn->setContentsMargins(16, 14, 16, 14);
    m_noMatchTitle->setWordWrap(true);
    m_noMatchLine->setWordWrap(true);
    noMatchColumn->addWidget(m_noMatchTitle);
    noMatchColumn->addWidget(m_noMatchLine);
    col->addWidget(m_noMatch);

    m_topicList = new QVBoxLayout(m_topics);
    m_topicList->setContentsMargins(0, 0, 0, 0);
    m_topicList->setSpacing(8);
    col->addWidget(m_topics);
    col->addWidget(m_stillNeedHelp);

    auto* support = new QWidget;
    auto* supportColumn = new QVBoxLayout(support);
    supportColumn->setContentsMargins(0, 0, 0, 0);
    supportColumn->setSpacing(8);
    m_supportTitle->setWordWrap(true);
    m_supportLine->setWordWrap(true);
    supportColumn->addWidget(m_supportTitle);
    supportColumn->addWidget(m_supportLine);
    m_copy->setObjectName(QStringLiteral("copySupportDetails"));
    m_testReport->setObjectName(QStringLiteral("sendTestReport"));
    m_testReport->setProperty("kind", "outline");
    supportColumn->addWidget(m_copy);
    supportColumn->addWidget(m_testReport);
    // This must follow addWidget: the button was created without a parent, and showing it in that
    // state would open it as a window of its own. The setting is read once, when the page is
    // built.
    m_testReport->setVisible(ErrorReporting::isEnabled());
    col->addWidget(new PremiumCard(support, this));
    m_messenger->setObjectName(QStringLiteral("messengerContact"));
    m_email->setObjectName(QStringLiteral("emailContact"));
    col->addWidget(m_messenger);
    col->addWidget(m_email);
    col->addStretch();

    // textChanged, unlike textEdited, also fires for setText, so a query set by code filters the
    // list too.
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuildTopics(); });
    connect(m_copy, &QPushButton::clicked, this,
            [this] { UiGuard::launch(this, Tx{"Couldn't copy: ", "ကူးယူ၍ မရပါ: "}, [this] { return copySupportDetails(); }); });
    // m_sending stays set until the report is answered, so a second click in the meantime starts
    // nothing.
    connect(m_testReport, &QPushButton::clicked, this, [this] {
        if (!m_sending)
            UiGuard::launch(this, Tx{"Could not send the test report", "စမ်းသပ်အစီရင်ခံစာ ပို့၍ မရပါ"}, [this] { return sendTestReport(); });
    });
    connect(m_messenger, &QAbstractButton::clicked, this, [this] {
        OpenOrCopy::open(this, QUrl(BuildConfig::supportMessengerLink()), Tx{"Telegram username copied", "Telegram အမည်ကို ကူးယူပြီးပါပြီ"},
                         BuildConfig::supportMessengerHandle());
    });
    connect(m_email, &QAbstractButton::clicked, this, [this] {
        const QString email = BuildConfig::supportEmail();
        OpenOrCopy::open(this, QUrl(QStringLiteral("mailto:") + email), Tx{"Support email copied", "ပံ့ပိုးမှု အီးမေးလ်ကို ကူးယူပြီးပါပြီ"},
                         email);
    });
    // The colours are written into style sheets and pixmaps, so a theme change needs the same pass
    // as a change of language.
    connect(&appThemeNotifier(), &ObservableBase::changed, this, &HelpPage::retranslate);
    Retranslatable::bind(this, [this] { retranslate(); });
}

// Blank input counts as no search: three spaces trim to empty and give false. The answer selects
// both the key and the default state of a topic.
bool HelpPage::searching() const { return !m_search->text().trimmed().isEmpty(); }

// Browsing and searching remember their open topics apart. For a topic "a" the key is
// "help-a-false" while browsing and "help-a-true" during a search.
QString HelpPage::expansionKey(const QString& topicId) const
{
    return QStringLiteral("help-%1-%2").arg(topicId, searching() ? QStringLiteral("true") : QStringLiteral("false"));
}

// A topic without an entry is closed while browsing and open during a search, so that matches show
// their answers straight away.
bool HelpPage::isExpanded(const QString& topicId) const { return m_expanded.value(expansionKey(topicId), searching()); }

// Stores the opposite of the state shown, default included. Closing "a" during a search stores
// false under "help-a-true"; once the search is cleared, "help-a-false" applies again and is
// unaffected. The rebuild deletes the title button that was clicked, so this must not run inside
// that button's own click signal.
void HelpPage::toggle(const QString& topicId)
{
    m_expanded.insert(expansionKey(topicId), !isExpanded(topicId));
    rebuildTopics();
}

void HelpPage::retranslate()
{
    setTitle(Tx{"Help & Support", "အကူအညီနှင့် ပံ့ပိုးမှု"});
    m_intro->setText(Tx{"Answers to what shops ask most. Tap a question to open it.",
                        "ဆိုင်များ အမေးများဆုံး မေးခွန်းများ၏ အဖြေများ။ ဖွင့်ရန် မေးခွန်းကို နှိပ်ပါ။"});
    m_intro->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
    // The id in the selector matters: QLabel derives from QFrame, so a plain QFrame rule would
    // also paint the labels inside.
    m_noMatch->setStyleSheet(QStringLiteral("QFrame#noMatch { background: %1; border-radius: 14px; }").arg(cardBg().name()));
    m_noMatchTitle->setText(Tx{"Nothing matches that", "ကိုက်ညီသည့် အဖြေ မရှိပါ"});
    m_noMatchTitle->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 700; }").arg(primaryText().name()));
    m_noMatchLine->setText(Tx{"Try a different word, or contact us below.", "အခြားစကားလုံးဖြင့် ရှာကြည့်ပါ၊ သို့မဟုတ် အောက်တွင် ဆက်သွယ်ပါ။"});
    m_noMatchLine->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
    m_stillNeedHelp->setText(Tx{"Still need help?", "အကူအညီ ထပ်လိုပါသလား?"}.text().toUpper());
    m_stillNeedHelp->setStyleSheet(helpHeadingStyle());
    m_supportTitle->setText(Tx{"Support details", "ပံ့ပိုးမှုအတွက် အချက်အလက်"});
    m_supportTitle->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 700; }").arg(primaryText().name()));
    m_supportLine->setText(Tx{"Copy your version, sync and shop details to send to support",
                              "ပံ့ပိုးမှုထံ ပို့ရန် သင့်ဗားရှင်း၊ sync နှင့် ဆိုင်အချက်အလက်များကို ကူးယူပါ"});
    m_supportLine->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(secondaryText().name(QColor::HexArgb)));
    m_copy->setText(Tx{"Copy support details", "ပံ့ပိုးမှု အချက်အလက် ကူးယူမည်"});
    m_copy->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::ContentCopy, 18, onAccent())));
    m_testReport->setLiteralText(Tx{"Send a test report", "စမ်းသပ် အစီရင်ခံစာ ပို့မည်"});
    m_messenger->setTexts(Tx{"Contact support on Telegram", "Telegram မှ ပံ့ပိုးမှုကို ဆက်သွယ်ပါ"}, BuildConfig::supportMessengerHandle());
    m_email->setTexts(Tx{"Email support", "အီးမေးလ်ဖြင့် ဆက်သွယ်ပါ"}, BuildConfig::supportEmail());
    // The cards hold finished text, icons and colours, so they are made anew rather than updated.
    rebuildTopics();
}

// Goes through the categories in a fixed order, collects the matching topics of each and adds a
// heading followed by their cards. The result depends on the query, the language, the open states
// and whether the page is shown before sign-in.
void HelpPage::rebuildTopics()
{
    // takeAt hands over the layout item, and deleting the item does not delete its widget, so both
    // are deleted. This happens at once rather than through deleteLater, so old cards never stand
    // beside new ones.
    while (QLayoutItem* item = m_topicList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString code = helpLanguageCode();
    // The list is held in a local for the whole method because the pointers collected below point
    // into it.
    const QList<HelpTopic> source = m_preSignIn ? kPreLoginHelpTopics() : kHelpTopics();
    const QString query = m_search->text();
    int shown = 0;
    // This list sets the order of the sections; a topic whose category is not named here would not
    // appear.
    for (HelpCategory category : {HelpCategory::signIn, HelpCategory::gettingStarted, HelpCategory::stock, HelpCategory::sync,
                                  HelpCategory::credit, HelpCategory::staff, HelpCategory::data}) {
        QList<const HelpTopic*> topics;
        for (const HelpTopic& topic : source)
            if (topic.category == category && topic.matches(query))
                topics << &topic;
        // A category without a match gets no heading either.
        if (topics.isEmpty())
            continue;
        auto* heading = new QLabel(HelpCategoryX::label(category, code).toUpper(), m_topics);
        // This mark is how shownHeadings() tells a heading from the other widgets in the layout.
        heading->setProperty("helpHeading", true);
        heading->setStyleSheet(helpHeadingStyle());
        m_topicList->addWidget(heading);
        for (const HelpTopic* topic : topics) {
            const bool open = isExpanded(topic->id);
            auto* card = new QFrame(m_topics);
            // The object name is reused in the style sheet's selector, so a topic id has to
            // consist of characters that are valid in a selector name.
            card->setObjectName(QStringLiteral("topic_") + topic->id);
            // shownTopicIds() recognises a card by this property, which the headings do not have.
            card->setProperty("topicId", topic->id);
            card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                                    .arg(card->objectName(), cardBg().name(), chipBorder().name(QColor::HexArgb)));
            auto* layout = new QVBoxLayout(card);
            layout->setContentsMargins(14, 10, 14, 12);
            layout->setSpacing(6);
            auto* title = new QPushButton(topic->titleFor(code), card);
            title->setObjectName(QStringLiteral("topicTitle"));
            title->setCursor(Qt::PointingHandCursor);
            title->setIcon(QIcon(LineIcons::pixmap(open ? LineIcons::Icon::ArrowDropDown : LineIcons::Icon::ChevronRight, 18, accentColor())));
            title->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: transparent; border: none; color: %1;"
                                                " font-weight: 700; padding: 4px 0; }")
                                     .arg(primaryText().name()));
            layout->addWidget(title);
            // The answer label exists only while the topic is open; a closed card holds just its
            // title.
            if (open) {
                auto* answer = new WrapLabel(topic->answerFor(code), card);
                answer->setObjectName(QStringLiteral("topicAnswer"));
                answer->setWordWrap(true);
                answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
                answer->setStyleSheet(QStringLiteral("QLabel { color: %1; border: none; }").arg(primaryText().name()));
                layout->addWidget(answer);
            }
            // The id is copied because topic points into the local list, which is gone by the time
            // a click arrives.
            const QString id = topic->id;
            // The toggle is queued until the click has been fully handled, since rebuildTopics()
            // deletes this very button. With the page as context, a pending call is dropped if the
            // page is destroyed first.
            connect(title, &QPushButton::clicked, this, [this, id] { QMetaObject::invokeMethod(this, [this, id] { toggle(id); }, Qt::QueuedConnection); });
            m_topicList->addWidget(card);
            ++shown;
        }
    }
    // Headings are not counted, so zero means that no topic card was made.
    m_noMatch->setVisible(shown == 0);
}

// Reads the ids back from the layout, in the order shown. For a widget without the property,
// property() returns an invalid QVariant, which filters out the headings.
QStringList HelpPage::shownTopicIds() const
{
    QStringList ids;
    for (int i = 0; i < m_topicList->count(); ++i)
        if (QWidget* w = m_topicList->itemAt(i)->widget(); w && w->property("topicId").isValid())
            ids << w->property("topicId").toString();
    return ids;
}

QStringList HelpPage::shownHeadings() const
{
    QStringList out;
    for (int i = 0; i < m_topicList->count(); ++i)
        if (auto* l = qobject_cast<QLabel*>(m_topicList->itemAt(i)->widget()); l && l->property("helpHeading").toBool())
            out << l->text();
    return out;
}

// isHidden() reports the frame's own flag, so the answer is right even when the page itself is not
// on screen, where isVisible() would be false in both cases.
bool HelpPage::isNothingShown() const { return !m_noMatch->isHidden(); }

// The clipboard is filled even if the page was closed during the wait; just the bar needs the
// page. An exception is not caught here and travels with the task to the UiGuard call that started
// it.
QCoro::Task<> HelpPage::copySupportDetails()
{
    const QPointer<HelpPage> self(this);
    const QString text = co_await DiagnosticsService::build();
    QGuiApplication::clipboard()->setText(text);
    if (self)
        TransientBar::show(this, Tx{"Support details copied - paste them into the chat", "ပံ့ပိုးမှု အချက်အလက်ကို ကူးယူပြီးပါပြီ - chat ထဲသို့ ကူးထည့်ပါ"},
                           TransientBar::Kind::Success, 3000);
}

// An exception counts as a report that was not accepted, so both kinds of failure end in the same
// bar below.
QCoro::Task<> HelpPage::sendTestReport()
{
    const QPointer<HelpPage> self(this);
    m_sending = true;
    m_testReport->setBusy(true);
    bool accepted = false;
    try {
        accepted = co_await ErrorReporting::sendTestEvent();
    } catch (...) {
        accepted = false;
    }
    // The flag and the button belong to the page, so there is nothing left to reset once it is
    // gone.
    if (!self)
        co_return;
    m_sending = false;
    m_testReport->setBusy(false);
    // Refusal is tested first, then the connection as it stands after the wait. An accepted report
    // while offline still gives a success bar, with the wording that it will be sent later.
    const Tx message = !accepted ? Tx{"Could not send the test report", "စမ်းသပ် အစီရင်ခံစာ ပို့၍ မရပါ"}
                       : ConnectivityService::isOnline()
                           ? Tx{"Test report sent - check the Sentry dashboard", "စမ်းသပ် အစီရင်ခံစာ ပို့ပြီးပါပြီ - Sentry dashboard တွင် စစ်ကြည့်ပါ"}
                           : Tx{"No connection - the test report will be sent once you are back online",
                                "အင်တာနက် မရှိပါ - အွန်လိုင်း ပြန်ရောက်သည့်အခါ စမ်းသပ် အစီရင်ခံစာကို ပို့ပေးပါမည်"};
    TransientBar::show(this, message, accepted ? TransientBar::Kind::Success : TransientBar::Kind::Failure, 3000);
}
