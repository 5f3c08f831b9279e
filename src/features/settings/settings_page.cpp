/*
 * Turns the entries a member may use into a scrollable list of cards and carries out the one that
 * is chosen. The entry list is worked out once, in the constructor, and the cards are made from it
 * in the same order. A tap or key on a card runs its onTap, which hands the entry's id to
 * activate, and that opens a page, opens the policy or starts the sign-out flow. Resizing goes
 * through layoutCards, which moves the existing cards between one and two columns and never
 * rebuilds them. The sign-out flow can outlive the page, so it works from local copies and a
 * guarded pointer once a dialog has been shown.
 */
#include "features/settings/settings_page.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "ground/build_config.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "navigation/page_factory.h"
#include "widgets/confirm_dialog.h"
#include "widgets/open_or_copy.h"
#include "widgets/page_push.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kInset = 16;
constexpr int kColumnGap = 16;
constexpr int kCardGap = 12;

// One entry: a card in the card colour with the icon, the title over the subtitle and a chevron.
// A click anywhere on it, or Enter/Space while it has the focus, runs onTap.
class EntryCard : public QFrame {
public:
    // The card keeps its own copy of the entry, because recolour and the translation callback read
    // it long after the constructor has returned.
    EntryCard(const SettingsEntry& entry, QWidget* parent) : QFrame(parent), m_entry(entry)
    {
        // The id doubles as the object name: recolour uses it in the style sheet selector and
        // SettingsPage::card finds the card by it. It therefore has to be unique in the menu and
        // usable as a style sheet id.
        setObjectName(entry.id);
        setProperty("settingsEntry", true);
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the card but a click does not focus it, so the focus border drawn by
        // recolour does not appear on a mouse click.
        setFocusPolicy(Qt::TabFocus);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 12, 12, 12);
        layout->setSpacing(14);
        icon = new QLabel(this);
        layout->addWidget(icon, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        title = new WrapLabel(this);
        title->setObjectName(QStringLiteral("entryTitle"));
        title->setWordWrap(true);
        subtitle = new WrapLabel(this);
        subtitle->setObjectName(QStringLiteral("entrySubtitle"));
        subtitle->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        layout->addLayout(texts, 1);
        chevron = new QLabel(this);
        layout->addWidget(chevron, 0, Qt::AlignVCenter);
        // Runs after the icon, both labels and the chevron exist, since it dereferences all four.
        recolour();
        QObject::connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] { recolour(); });
        Retranslatable::bind(this, [this] {
            title->setText(m_entry.title);
            subtitle->setText(m_entry.subtitle);
        });
    }
    std::function<void()> onTap;
    QLabel* title;
    QLabel* subtitle;

    void recolour()
    {
        // The selector names this one object because QLabel is itself a QFrame, and a plain QFrame
        // rule would also give the labels inside the card a background and rounded corners. The
        // card colour is written with its alpha, which the short colour form would drop.
        setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 14px; } QFrame#%1:focus { border: 1px solid %3; }")
                          .arg(m_entry.id, cardBg().name(QColor::HexArgb), accentColor().name()));
        const QColor iconColor = m_entry.action == SettingsEntry::Action::logout ? dangerColor() : accentColor();
        icon->setPixmap(LineIcons::pixmap(m_entry.icon, 24, iconColor));
        title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 700; }").arg(accentColor().name()));
        subtitle->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
        chevron->setPixmap(LineIcons::pixmap(LineIcons::Icon::ChevronRight, 20, secondaryText()));
    }

protected:
    // A plain widget ignores a press, which would pass it to the parent along with the release
    // that follows. Accepting it makes this card receive the release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The tap counts on release and only inside the card, so pressing, dragging off and
        // letting go cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onTap) {
            onTap();
            return;
        }
        // Other keys, and the tap keys when onTap is not set, go to the base class so that a
        // parent can still handle them.
        QFrame::keyPressEvent(event);
    }

private:
    SettingsEntry m_entry;
    QLabel* icon;
    QLabel* chevron;
};

const Tx kSignOut{"Sign out", "ထွက်မည်"};

}  // namespace

// The initialisers depend on member order: the access is moved into m_access first and the entries
// are computed from that member, not from the emptied parameter. m_list likewise has to exist
// before the heading that is its child.
SettingsPage::SettingsPage(StaffAccess access, Services services, QWidget* parent)
    : QWidget(parent), m_access(std::move(access)), m_services(std::move(services)),
      m_entries(SettingsMenu::entriesFor(m_access)), m_scroll(new QScrollArea(this)), m_list(new QWidget),
      m_heading(new QLabel(m_list)), m_grid(new QGridLayout)
{
    setObjectName(QStringLiteral("settingsPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The two child steps reach the viewport and the holder inside it, so whatever lies behind the
    // page shows through. Deeper widgets such as the cards are not matched and keep their own
    // background.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(m_scroll);

    // The list, centred in the scrolled area and capped in width.
    auto* holder = new QWidget;
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch();
    // The large stretch gives the list the width first, and the side stretches share what is left
    // once it reaches its maximum. With 1600 px available the list stops at 1400 and about 100 px
    // remain on each side.
    centre->addWidget(m_list, 100);
    centre->addStretch();
    m_list->setObjectName(QStringLiteral("settingsList"));
    auto* column = new QVBoxLayout(m_list);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(0);
    m_heading->setObjectName(QStringLiteral("settingsHeading"));
    const auto recolourHeading = [this] {
        m_heading->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 24px; font-weight: 700; }").arg(accentColor().name()));
    };
    recolourHeading();
    connect(&appThemeNotifier(), &ObservableBase::changed, this, recolourHeading);
    column->addWidget(m_heading);
    column->addSpacing(16);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(kColumnGap);
    m_grid->setVerticalSpacing(kCardGap);
    column->addLayout(m_grid);
    column->addStretch();
    // The scroll area takes ownership of the holder, and through it of the list, the heading and
    // the cards.
    m_scroll->setWidget(holder);

    for (const SettingsEntry& entry : m_entries) {
        auto* card = new EntryCard(entry, m_list);
        // The id is captured by value, so the callback does not depend on the loop's reference to
        // the entry.
        card->onTap = [this, id = entry.id] { activate(id); };
        m_cards << card;
    }
    // Fills the grid for the first time, using whatever width the page has before it is shown.
    // resizeEvent corrects the column count when the real size arrives.
    layoutCards();
    Retranslatable::bind(this, [this] { m_heading->setText(Tx{"Settings", "ဆက်တင်များ"}); });
}

QStringList SettingsPage::entryIds() const
{
    QStringList ids;
    for (const SettingsEntry& entry : m_entries)
        ids << entry.id;
    return ids;
}

QFrame* SettingsPage::card(const QString& id) const
{
    for (QFrame* card : m_cards) {
        if (card->objectName() == id)
            return card;
    }
    return nullptr;
}

void SettingsPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCards();
}

// Chooses the column count from the page's own width, not the list's, because the list is capped
// by that very choice. At 1149 px there is one column, at 1150 px there are two.
void SettingsPage::layoutCards()
{
    const bool two = width() >= kTwoColumnsFrom;
    m_list->setMaximumWidth(two ? kTwoColumnMaxWidth : kOneColumnMaxWidth);
    // Most resizes stay on one side of the threshold and stop here. m_laidOut is needed because
    // m_twoColumns starts as false, which would otherwise make a narrow page look already laid out
    // and leave the grid empty.
    if (m_laidOut && two == m_twoColumns)
        return;
    m_laidOut = true;
    m_twoColumns = two;
    // This takes the cards out of the grid only. They remain children of m_list, so they are
    // neither deleted nor disconnected.
    for (QFrame* card : m_cards)
        m_grid->removeWidget(card);
    const int columns = two ? 2 : 1;
    // Left to right, two to a row; an odd last entry stands on the left.
    for (int i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards[i], i / columns, i % columns);
    m_grid->setColumnStretch(0, 1);
    // The second column's stretch has to return to 0 in the narrow layout, or the empty column
    // would still claim half of the width.
    m_grid->setColumnStretch(1, two ? 1 : 0);
}

// The id is looked up among this member's entries, so an id that was left out of the menu does
// nothing. Without a page factory an openPage entry does nothing either.
void SettingsPage::activate(const QString& id)
{
    for (const SettingsEntry& entry : m_entries) {
        if (entry.id != id)
            continue;
        switch (entry.action) {
        case SettingsEntry::Action::openPage:
            if (m_services.pages) {
                PageContext context;
                context.access = m_access;
                PagePush::push(this, m_services.pages->build(entry.target, context));
            }
            return;
        case SettingsEntry::Action::privacyPolicy: openPrivacyPolicy(); return;
        case SettingsEntry::Action::logout:
            // The lambda only calls signOutFlow and is not a coroutine itself, so the running flow
            // does not depend on the lambda's captures staying alive.
            UiGuard::launch(this, Tx{"Sign out failed: ", "ထွက်၍ မရပါ: "}, [this]() { return signOutFlow(); });
            return;
        }
    }
}

void SettingsPage::openPrivacyPolicy()
{
    OpenOrCopy::open(this, QUrl(BuildConfig::privacyPolicyUrl()),
                     Tx{"Couldn't open the privacy policy. The link was copied instead.",
                        "ကိုယ်ရေးအချက်အလက် မူဝါဒကို ဖွင့်၍ မရပါ။ Link ကို ကူးယူထားပါသည်။"});
}

// Asks up to two questions and then signs out; declining either one ends the flow with nothing
// changed. With 0 cart lines and 3 unsent writes only the second question appears, and with both
// at 0 there is none. A count whose function is not set is taken as 0.
QCoro::Task<> SettingsPage::signOutFlow()
{
    const QPointer<SettingsPage> self(this);
    // Both counts as they stand when Logout is chosen; what the flow needs after a dialog is
    // copied here, since the shell may replace this page meanwhile.
    const int lines = m_services.cartLines ? m_services.cartLines() : 0;
    const int writes = m_services.unsentWrites ? m_services.unsentWrites() : 0;
    const std::function<QCoro::Task<>()> signOut = m_services.signOut;
    if (lines > 0) {
        ConfirmDialog::Question question;
        question.title = Tx{"Unfinished Sale", "မပြီးသေးသော အရောင်း"};
        question.message = Tx{"You have %1 item(s) in the Stock Out cart. Signing out now will lose them (unless already held). "
                              "Sign out anyway?",
                              "Stock Out ခြင်းတောင်းထဲတွင် ပစ္စည်း %1 ခု ရှိနေပါသည်။ ယခု ထွက်လျှင် ၎င်းတို့ ပျောက်သွားပါမည် "
                              "(ဆိုင်းထားပြီးသားမှလွဲ၍)။ ထွက်မှာ သေချာပါသလား?"}
                               .arg(lines);
        question.confirm = kSignOut;
        // The page may be destroyed while this waits. After it, members must not be touched until
        // self has been checked; lines, writes and signOut are locals and remain valid.
        const bool yes = co_await ConfirmDialog::ask(this, question);
        if (!yes)
            co_return;
    }
    // The page gone meanwhile (the shell replaced it): no second question, the sign-out goes on
    // and the writes stay on the device.
    if (writes > 0 && self) {
        ConfirmDialog::Question question;
        question.title = Tx{"Unsent writes on this device", "ဤစက်ပေါ်တွင် မပို့ရသေးသော ပြင်ဆင်မှုများ"};
        question.message = Tx{"%1 writes have not reached the server yet. They stay on this device and are sent the next time "
                              "this shop signs in here.",
                              "ပြင်ဆင်မှု %1 ခု ဆာဗာသို့ မရောက်သေးပါ။ ၎င်းတို့ကို ဤစက်ပေါ်တွင် ထားရှိပြီး ဤဆိုင်က ဤစက်တွင် "
                              "နောက်တစ်ကြိမ် ဝင်ရောက်ချိန်၌ ပို့ပေးပါမည်။"}
                               .arg(writes);
        question.confirm = kSignOut;
        const bool yes = co_await ConfirmDialog::ask(this, question);
        if (!yes)
            co_return;
    }
    // Calls the local copy, so the sign-out still runs when the page has gone. An empty function
    // ends the flow quietly.
    if (signOut)
        co_await signOut();
}
