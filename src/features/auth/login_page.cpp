/*
 * Shows the sign-in form with its entrance animation and turns the member's actions into sign-in
 * calls or signals for the page's owner. build() makes the widgets, retranslate() fills in their
 * words and colours, and showEvent() starts the animation that drives setEntrance(). login()
 * checks the input, signs in and words each failure, except that an unconfirmed address goes
 * through resendThenVerify() to the verification page. checkPendingInvite() runs beside this and
 * can ask for the sign-up page once. The coroutines hold a QPointer to the page, since it may be
 * destroyed while they wait.
 */
#include "features/auth/login_page.h"

#include "core/services/pending_invite_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme_settings.h"
#include "data/failure_words.h"
#include "features/auth/email_input.h"
#include "ground/failures.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "platform/backend/auth_client.h"
#include "shop/account/email_pattern.h"
#include "views/auth_failure_text.h"
#include "widgets/app_fields.h"
#include "widgets/app_logo.h"
#include "widgets/busy_button.h"
#include "widgets/password_eye.h"
#include "widgets/scale_fade_effect.h"
#include "widgets/support_contact_sheet.h"
#include "widgets/transient_bar.h"
#include "widgets/wrap_label.h"

#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The app's logo, the one the splash screen shows.
class LogoMark : public QWidget {
public:
    explicit LogoMark(QWidget* parent) : QWidget(parent) { setFixedSize(88, 88); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        AppLogo::paint(p, QRectF(rect()));
    }
};

// "TOLVANE" in heavy spaced capitals painted with the accent sheen.
class SheenHeading : public QWidget {
public:
    // The font is kept as a member so that the height fixed here and the path drawn in
    // paintEvent() come from the same metrics.
    explicit SheenHeading(QWidget* parent) : QWidget(parent)
    {
        m_font = font();
        m_font.setPixelSize(34);
        m_font.setWeight(QFont::Black);
        m_font.setLetterSpacing(QFont::AbsoluteSpacing, 6);
        setFixedHeight(QFontMetrics(m_font).height() + 4);
        setAccessibleName(QStringLiteral("TOLVANE"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QString text = QStringLiteral("TOLVANE");
        const QFontMetrics fm(m_font);
        const int w = fm.horizontalAdvance(text);
        // Centres the word: in a widget 300 wide, a word 200 wide starts at x = 50. The same box
        // then places the gradient.
        const QRectF box((width() - w) / 2.0, 0, w, height());
        QPainterPath path;
        path.addText(box.left(), fm.ascent() + 2, m_font, text);
        QLinearGradient sheen = accentSheenGradient();
        // In logical mode the start and stop points are painter coordinates, so the sheen runs
        // from the first letter to the last and not across the whole widget.
        sheen.setCoordinateMode(QGradient::LogicalMode);
        sheen.setStart(box.topLeft());
        sheen.setFinalStop(box.topRight());
        p.fillPath(path, sheen);
    }

private:
    QFont m_font;
};

// Fades the card and what is below it in while sliding it up from a fraction of its height.
class SlideFadeEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    // update() is what makes the effect draw again; without it the new values would not show until
    // something else caused a repaint.
    void set(double opacity, double slideFraction)
    {
        m_opacity = opacity;
        m_slide = slideFraction;
        update();
    }

protected:
    // Draws a snapshot of the widget, moved down by a fraction of its height: with a slide of
    // 0.08, a block 400 high appears 32 lower. The layout is untouched, as only the painting
    // moves.
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &offset);
        painter->save();
        painter->setOpacity(m_opacity);
        painter->drawPixmap(offset + QPointF(0, m_slide * boundingRect().height()), pm);
        painter->restore();
    }

private:
    double m_opacity = 1.0;
    double m_slide = 0.0;
};

double interval(double t, double from, double to) { return qBound(0.0, (t - from) / (to - from), 1.0); }
// Cubic ease-out, fast at first and slow at the end: 0.5 becomes 1 - 0.125 = 0.875, while 0 and 1
// stay as they are.
double easeOut(double x) { return 1 - (1 - x) * (1 - x) * (1 - x); }

}  // namespace

// build() comes first because the retranslate callback and the invitation check work on a finished
// page: retranslate() uses the label and button pointers without null checks.
LoginPage::LoginPage(QWidget* parent) : AuthPageFrame(false, Background::Gradient, parent)
{
    setObjectName(QStringLiteral("loginPage"));
    build();
    Retranslatable::bind(this, [this] { retranslate(); });
    // A waiting invitation opens the sign-up page once; looked at again whenever the app resumes.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            checkPendingInvite();
    });
    // Once the page is up, so that whoever made it has wired its signals.
    QTimer::singleShot(0, this, [this] { checkPendingInvite(); });
}

// The logo, the brand block and the lower block each get their own graphics effect, so that
// setEntrance() can move them at different times. The type of each effect must match the
// static_cast made there.
void LoginPage::build()
{
    QVBoxLayout* col = column();
    m_logo = new LogoMark(this);
    auto* logoEffect = new ScaleFadeEffect(m_logo);
    m_logo->setGraphicsEffect(logoEffect);
    col->addWidget(m_logo, 0, Qt::AlignHCenter);

    m_brand = new QWidget(this);
    auto* brand = new QVBoxLayout(m_brand);
    brand->setContentsMargins(0, 4, 0, 8);
    brand->setSpacing(2);
    brand->addWidget(new SheenHeading(m_brand));
    m_tagline = new QLabel(m_brand);
    m_tagline->setObjectName(QStringLiteral("tagline"));
    m_tagline->setAlignment(Qt::AlignCenter);
    m_tagline->setProperty("role", "muted");
    m_tagline->setStyleSheet(QStringLiteral("font-weight: 600;"));
    brand->addWidget(m_tagline);
    m_brand->setGraphicsEffect(new ScaleFadeEffect(m_brand));
    col->addWidget(m_brand);

    m_lower = new QWidget(this);
    auto* lower = new QVBoxLayout(m_lower);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(8);
    auto* card = new QFrame(m_lower);
    card->setProperty("card", true);
    auto* form = new QVBoxLayout(card);
    form->setContentsMargins(22, 22, 22, 22);
    form->setSpacing(12);
    m_welcome = new QLabel(card);
    m_welcome->setProperty("role", "title");
    m_subtitle = new WrapLabel(card);
    m_subtitle->setProperty("role", "muted");
    m_subtitle->setWordWrap(true);
    m_email = EmailInput::create(card);
    m_password = new QLineEdit(card);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setProperty("autofillHints", QStringLiteral("password"));
    m_eye = PasswordEye::attach({{m_password, Tx{"Password", "စကားဝှက်"}}});
    m_forgot = new QPushButton(card);
    m_forgot->setObjectName(QStringLiteral("forgotPassword"));
    m_forgot->setProperty("kind", "text");
    m_forgot->setCursor(Qt::PointingHandCursor);
    m_login = new BusyButton(card);
    m_login->setObjectName(QStringLiteral("loginButton"));
    m_login->setProperty("kind", "primary");
    m_login->setMinimumHeight(48);
    m_login->setCursor(Qt::PointingHandCursor);
    form->addWidget(m_welcome);
    form->addWidget(m_subtitle);
    form->addSpacing(6);
    form->addWidget(m_email);
    form->addWidget(m_password);
    form->addWidget(m_forgot, 0, Qt::AlignRight);
    form->addWidget(m_login);
    lower->addWidget(card);

    m_signUp = new QPushButton(m_lower);
    m_signUp->setObjectName(QStringLiteral("signUpLink"));
    m_signUp->setProperty("kind", "text");
    m_signUp->setCursor(Qt::PointingHandCursor);
    // The link's two colours are drawn by a rich-text label inside the button.
    auto* signUpText = new QLabel(m_signUp);
    signUpText->setObjectName(QStringLiteral("signUpText"));
    // Without this the label would take the clicks meant for the button underneath it.
    signUpText->setAttribute(Qt::WA_TransparentForMouseEvents);
    signUpText->setAlignment(Qt::AlignCenter);
    auto* signUpLayout = new QHBoxLayout(m_signUp);
    signUpLayout->setContentsMargins(8, 4, 8, 4);
    signUpLayout->addWidget(signUpText);
    m_signUp->setMinimumHeight(40);
    m_contact = new QPushButton(m_lower);
    m_contact->setObjectName(QStringLiteral("contactUs"));
    m_contact->setProperty("kind", "text");
    m_contact->setCursor(Qt::PointingHandCursor);
    lower->addWidget(m_signUp, 0, Qt::AlignHCenter);
    lower->addWidget(m_contact, 0, Qt::AlignHCenter);
    m_lower->setGraphicsEffect(new SlideFadeEffect(m_lower));
    col->addWidget(m_lower);
    col->addStretch();

    // Enter in the email field only moves on to the password; Enter in the password field submits,
    // as the button does.
    connect(m_email, &QLineEdit::returnPressed, m_password, [this] { m_password->setFocus(); });
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        if (!m_busy)
            login();
    });
    connect(m_login, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            login();
    });
    connect(m_forgot, &QPushButton::clicked, this, &LoginPage::forgotPasswordRequested);
    connect(m_signUp, &QPushButton::clicked, this, &LoginPage::signUpRequested);
    connect(m_contact, &QPushButton::clicked, this, &LoginPage::showContactSheet);

    m_entrance = new QVariantAnimation(this);
    m_entrance->setDuration(kEntranceMs);
    m_entrance->setStartValue(0.0);
    m_entrance->setEndValue(1.0);
    connect(m_entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setEntrance(v.toDouble()); });
    // Puts the page in its starting state before the first paint, so the content does not flash up
    // fully visible. It needs all three effects in place.
    setEntrance(0.0);
    // The sign-up link and the contact icon carry theme colours written into their content, so
    // they have to be made again when the theme changes.
    connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] { retranslate(); });
}

void LoginPage::retranslate()
{
    m_tagline->setText(Tx{"SHOP INVENTORY SYSTEM", "ဆိုင်ပစ္စည်းစီမံခန့်ခွဲမှုစနစ်"});
    // Letter spacing pulls Myanmar marks apart: spaced capitals in English only.
    m_tagline->setStyleSheet(AppFonts::hasMyanmar(m_tagline->text()) ? QStringLiteral("font-weight: 600;")
                                                                      : QStringLiteral("letter-spacing: 2px; font-weight: 600;"));
    m_welcome->setText(Tx{"Welcome Back", "ပြန်လည်ကြိုဆိုပါတယ်"});
    m_subtitle->setText(Tx{"Sign in to manage your inventory", "သင့်ပစ္စည်းစာရင်းများကို စီမံရန် လော့ဂ်အင်ဝင်ပါ"});
    m_forgot->setText(Tx{"Forgot Password?", "စကားဝှက်မေ့နေပါသလား?"});
    m_login->setText(Tx{"LOGIN", "လော့ဂ်အင်"});
    const Tx lead{"Don't have a shop? ", "ဆိုင်မရှိသေးဘူးလား? "};
    const Tx link{"Sign Up", "အကောင့်ဖွင့်ရန်"};
    // The texts are escaped because the label reads them as HTML. All four values go into one
    // arg() call, so a percent sign in a text is not taken for a placeholder.
    if (auto* label = m_signUp->findChild<QLabel*>(QStringLiteral("signUpText")))
        label->setText(QStringLiteral("<span style=\"color:%1\">%2</span><span style=\"color:%3; font-weight:700\">%4</span>")
                           .arg(secondaryText().name(), lead.text().toHtmlEscaped(), accentColor().name(), link.text().toHtmlEscaped()));
    // The button has no text of its own, so assistive tools get the whole sentence from here.
    m_signUp->setAccessibleName(lead.text() + link.text());
    // A push button's size hint counts its own text and icon, not a label laid inside it. The
    // width is therefore taken from the label after its text is set: a label 180 wide makes the
    // button at least 204.
    if (auto* label = m_signUp->findChild<QLabel*>(QStringLiteral("signUpText")))
        m_signUp->setMinimumWidth(label->sizeHint().width() + 24);
    m_contact->setText(Tx{"Contact Us", "ဆက်သွယ်ရန်"});
    m_contact->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::SupportAgent, 20, accentColor())));
}

// The entrance starts with the first show, not at construction, so it is not spent while the page
// is hidden. The flag keeps later shows from playing it again.
void LoginPage::showEvent(QShowEvent* event)
{
    AuthPageFrame::showEvent(event);
    if (!m_entranceStarted) {
        m_entranceStarted = true;
        m_entrance->start();
    }
}

// Called with t from 0 to 1, once from build() and then for each animation step.
void LoginPage::setEntrance(double t)
{
    // Logo, heading and tagline fade in over the first half; the logo grows from 0.8 during the
    // first 55 %; the card and the links fade in over the last 70 % while sliding up 8 %.
    const double head = easeOut(interval(t, 0.0, 0.5));
    const double grow = easeOut(interval(t, 0.0, 0.55));
    // At t = 0.5 the head is fully opaque, while this block has gone 0.2 / 0.7 = 0.29 of its way.
    // Eased, that is an opacity of about 0.64, with about 0.029 of its height left to slide.
    const double lower = easeOut(interval(t, 0.3, 1.0));
    if (auto* e = static_cast<ScaleFadeEffect*>(m_logo->graphicsEffect())) {
        e->setOpacity(head);
        e->setScale(0.8 + 0.2 * grow);
    }
    if (auto* e = static_cast<ScaleFadeEffect*>(m_brand->graphicsEffect()))
        e->setOpacity(head);
    if (auto* e = static_cast<SlideFadeEffect*>(m_lower->graphicsEffect()))
        e->set(lower, 0.08 * (1.0 - lower));
    // Once settled, the page paints directly (crisp text, no off-screen copies).
    for (QWidget* w : {m_logo, m_brand, m_lower})
        w->graphicsEffect()->setEnabled(t < 1.0);
}

void LoginPage::setBusy(bool busy)
{
    m_busy = busy;
    m_login->setBusy(busy);
}

// Success emits nothing from here; the page only stops being busy. Both input checks return before
// setBusy(true), so a rejected entry leaves the button ready for another try.
QCoro::Task<> LoginPage::login()
{
    if (m_busy)
        co_return;
    QPointer<LoginPage> self(this);
    const QString email = m_email->text().trimmed();
    // The password goes as typed: sign-up and reset keep its blanks, so trimming it here would
    // lock out a member whose password starts or ends with one. Only its emptiness is judged on a
    // trimmed copy.
    const QString password = m_password->text();
    if (email.isEmpty() || password.trimmed().isEmpty()) {
        TransientBar::show(this, Tx{"Please enter both email and password.", "အီးမေးလ်နှင့် စကားဝှက် နှစ်ခုလုံး ထည့်ပါ။"},
                           TransientBar::Kind::Failure);
        co_return;
    }
    if (!EmailPattern::matches(email)) {
        TransientBar::show(this, Tx{"Please enter a valid email address.", "မှန်ကန်သော အီးမေးလ်လိပ်စာ ထည့်ပါ။"},
                           TransientBar::Kind::Failure);
        co_return;
    }
    setBusy(true);
    std::exception_ptr error;
    try {
        // Inside the try, so that an exception from getting the client is shown in the same way as
        // a failed sign-in.
        AuthClient* auth = &AuthClient::required();
        co_await auth->signInWithPassword(email, password);
    } catch (...) {
        error = std::current_exception();
    }
    // C++ does not allow co_await inside a catch handler, so the handler only sets this flag and
    // the resend is awaited after it.
    bool unconfirmed = false;
    // With the page gone there is nowhere to show the failure, so it is dropped and no code is
    // resent.
    if (error && self) {
        try {
            std::rethrow_exception(error);
        } catch (const AuthFailure& f) {
            // Matches the code or, failing that, the wording in any letter case, so "Email not
            // confirmed" is enough without a code. This comes ahead of the rate limit and the
            // general refusal because it leads on to verification and shows no message.
            if (f.code() == u"email_not_confirmed" || f.message().toLower().contains(QStringLiteral("email not confirmed"))) {
                unconfirmed = true;
            } else if (f.status() == 429 || f.code() == u"over_request_rate_limit") {
                TransientBar::show(this, Tx{"Too many attempts. Please wait a moment and try again.",
                                            "ကြိုးစားမှု များနေပါသည်။ ခဏစောင့်ပြီး ထပ်မံကြိုးစားပါ။"},
                                   TransientBar::Kind::Failure);
            } else {
                TransientBar::show(this, AuthFailureText::refusalWords(f), TransientBar::Kind::Failure);
            }
        } catch (...) {
            TransientBar::show(this, AuthFailureText::lineFor(error, Tx{"Login error: ", "လော့ဂ်အင်ချို့ယွင်းချက်: "}),
                               TransientBar::Kind::Failure);
        }
    }
    // The page stays busy during the resend, so a second login() returns at once until the
    // verification request has gone out.
    if (unconfirmed)
        co_await resendThenVerify(email);
    // A handler of verificationRequested may have destroyed the page by now, as may anything that
    // ran during the sign-in.
    if (self)
        setBusy(false);
}

// email is a copy owned by the coroutine, so it stays valid across the wait.
QCoro::Task<> LoginPage::resendThenVerify(QString email)
{
    QPointer<LoginPage> self(this);
    try {
        if (AuthClient* auth = AuthClient::shared())
            co_await auth->resend(email, OtpType::Signup);
    } catch (...) {
        // A failed resend is not shown: the verification page has its own resend button.
    }
    // Reached whether the resend worked, failed or was skipped for want of a client; only the
    // page's destruction stops the signal.
    if (self)
        emit verificationRequested(email, true);
}

// Started by the timer in the constructor and by each return to the active state. A failed read or
// an empty code leaves m_inviteHandled false, so the next resume looks again.
QCoro::Task<> LoginPage::checkPendingInvite()
{
    if (m_inviteHandled)
        co_return;
    QPointer<LoginPage> self(this);
    std::optional<QString> code;
    try {
        code = co_await PendingInviteService::get();
    } catch (...) {
        co_return;  // no invitation can be read: nothing to open
    }
    // The flag is tested a second time because two checks can be waiting at once: if the app
    // becomes active while the first is still reading, both may come back with the code, and only
    // the first may emit.
    if (!self || !code || code->isEmpty() || m_inviteHandled)
        co_return;
    // Set before the signal, so that a check started from within its handler stops at once.
    m_inviteHandled = true;
    emit signUpRequested();
}

void LoginPage::showContactSheet()
{
    // The callback runs when the member chooses, by which time the page may be gone, so it holds a
    // guarded pointer and not this. Any choice other than Help opens the messenger.
    QPointer<LoginPage> self(this);
    SupportContactSheet::open(this, [self](SupportContactSheet::Choice choice) {
        if (!self)
            return;
        if (choice == SupportContactSheet::Choice::Help)
            emit self->helpRequested();
        else
            self->openTelegram();
    });
}

void LoginPage::openTelegram() { SupportContactSheet::openMessenger(this); }

// Returns at once and shows the bar from the event loop. If the page is destroyed before then, the
// timer is dropped with its context object and no bar appears.
void LoginPage::showInactivityNotice()
{
    QPointer<LoginPage> self(this);
    // Once the page has been drawn.
    QTimer::singleShot(0, this, [self] {
        if (self)
            TransientBar::show(self, Tx{"You were signed out due to inactivity.",
                                        "ရပ်ဆိုင်းနေခြင်းကြောင့် အလိုအလျောက် ထွက်ပေးလိုက်ပါသည်။"});
        });
}

void LoginPage::showSignOutNotSavedNotice()
{
    QPointer<LoginPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // The words are looked up when the timer fires, not when the notice is requested. The two
        // sentences are then joined into one string, which is why the first ends with a blank in
        // both languages.
        const Tx disk = FailureWords::diskFull();
        // Long enough to be read: the member may be about to leave the till.
        TransientBar::show(self,
                           Tx{"You are signed out, but this device could not write all of it down. ",
                              "ထွက်ပြီးပါပြီ၊ သို့သော် ဤစက်က ၎င်းကို အပြည့်အစုံ မှတ်မသိမ်းနိုင်ပါ။ "}
                                   .text() +
                               disk.text(),
                           TransientBar::Kind::Failure, 15000);
    });
}
