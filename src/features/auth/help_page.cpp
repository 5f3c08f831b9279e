#include "features/auth/help_page.h"

#include "core/ground/build_config.h"
#include "core/rules/help_topic.h"
#include "core/theme/app_colors.h"
#include "features/auth/support_contact_sheet.h"
#include "l10n/app_language.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/app_fields.h"
#include "widgets/wrap_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString languageCode() { return AppLanguageX::name(appLanguageNotifier().value()); }
}  // namespace

HelpPage::HelpPage(bool preSignIn, QWidget* parent) : AuthPageFrame(true, Background::Plain, parent), m_preSignIn(preSignIn)
{
    setObjectName(QStringLiteral("helpPage"));
    QVBoxLayout* col = column();
    m_title = new QLabel(this);
    m_title->setProperty("role", "title");
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("helpSearch"));
    m_search->setClearButtonEnabled(true);
    AppInputDecoration::Options search;
    search.hint = Tx{"Search help", "အကူအညီ ရှာရန်"};
    search.prefixIcon = AppInputDecoration::Icon{LineIcons::Icon::Search, false};
    appInput(m_search, Tx(), search);
    m_topics = new QWidget(this);
    m_topicList = new QVBoxLayout(m_topics);
    m_topicList->setContentsMargins(0, 0, 0, 0);
    m_topicList->setSpacing(10);
    m_noMatch = new QLabel(this);
    m_noMatch->setProperty("role", "muted");
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_stillNeedHelp = new QLabel(this);
    m_stillNeedHelp->setProperty("role", "subtitle");
    m_contactIntro = new WrapLabel(this);
    m_contactIntro->setProperty("role", "muted");
    m_contactIntro->setWordWrap(true);
    m_messenger = new QPushButton(this);
    m_messenger->setObjectName(QStringLiteral("messengerContact"));
    m_messenger->setProperty("kind", "outline");
    m_messenger->setCursor(Qt::PointingHandCursor);
    m_email = new QLabel(this);
    m_email->setProperty("role", "muted");
    m_email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(m_title);
    col->addWidget(m_search);
    col->addWidget(m_topics);
    col->addWidget(m_noMatch);
    col->addSpacing(12);
    col->addWidget(m_stillNeedHelp);
    col->addWidget(m_contactIntro);
    col->addWidget(m_messenger);
    m_messenger->setVisible(SupportContactSheet::messengerConfigured());  // no button for a contact the build lacks
    col->addWidget(m_email);
    col->addStretch();

    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuildTopics(); });
    connect(m_messenger, &QPushButton::clicked, this, [this] { SupportContactSheet::openMessenger(this); });
    Retranslatable::bind(this, [this] { retranslate(); });
}

void HelpPage::retranslate()
{
    m_title->setText(Tx{"Help & Support", "အကူအညီနှင့် ပံ့ပိုးမှု"});
    m_noMatch->setText(Tx{"No matching help topics.", "ကိုက်ညီသော အကူအညီ ခေါင်းစဉ် မရှိပါ။"});
    m_stillNeedHelp->setText(Tx{"Still need help?", "အကူအညီ ထပ်လိုပါသလား?"});
    m_contactIntro->setText(Tx{"Message us on Telegram and we will get back to you.", "Telegram ကနေ စာပို့ပါ၊ ပြန်လည်ဆက်သွယ်ပေးပါမည်။"});
    m_messenger->setText(QStringLiteral("Telegram  %1").arg(BuildConfig::supportMessengerHandle()));
    m_messenger->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Send, 20, accentColor())));
    const QString email = BuildConfig::supportEmail();
    m_email->setVisible(!email.isEmpty());
    m_email->setText(Tx{"Email: %1", "အီးမေးလ်: %1"}.arg(email));
    rebuildTopics();
}

void HelpPage::rebuildTopics()
{
    while (QLayoutItem* item = m_topicList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString code = languageCode();
    const QList<HelpTopic> topics = m_preSignIn ? kPreLoginHelpTopics() : kHelpTopics();
    int shown = 0;
    for (const HelpTopic& topic : topics) {
        if (!topic.matches(m_search->text()))
            continue;
        auto* card = new QFrame(m_topics);
        card->setProperty("card", true);
        card->setProperty("topicId", topic.id);
        auto* layout = new QVBoxLayout(card);
        layout->setContentsMargins(16, 14, 16, 14);
        layout->setSpacing(6);
        auto* category = new QLabel(HelpCategoryX::label(topic.category, code), card);
        category->setProperty("role", "muted");
        auto* title = new WrapLabel(topic.titleFor(code), card);
        title->setWordWrap(true);
        title->setStyleSheet(QStringLiteral("font-weight: 700;"));
        auto* answer = new WrapLabel(topic.answerFor(code), card);
        answer->setWordWrap(true);
        layout->addWidget(category);
        layout->addWidget(title);
        layout->addWidget(answer);
        m_topicList->addWidget(card);
        ++shown;
    }
    m_noMatch->setVisible(shown == 0);
}

QStringList HelpPage::shownTopicIds() const
{
    QStringList ids;
    for (int i = 0; i < m_topicList->count(); ++i)
        if (QWidget* w = m_topicList->itemAt(i)->widget())
            ids << w->property("topicId").toString();
    return ids;
}
