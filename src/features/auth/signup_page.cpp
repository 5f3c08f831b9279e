/*
 * Collects an e-mail address, a password typed twice and consent to the terms, then creates the
 * account. The button and Return in the confirmation field both lead to submit, which checks the
 * input, locks the page through m_busy, waits for the auth client and ends in signedIn,
 * verificationRequested or an error line. The error is kept as a Tx in m_errorText, so that it can
 * be shown again in another language. Opening the next page is left to the owner.
 */
#include "features/auth/signup_page.h"

#include "core/services/terms_notice_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "features/auth/email_input.h"
#include "ground/failures.h"
#include "l10n/retranslatable.h"
#include "platform/backend/auth_client.h"
#include "views/auth_failure_text.h"
#include "widgets/app_fields.h"
#include "widgets/busy_button.h"
#include "widgets/password_eye.h"
#include "widgets/wrap_label.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

SignupPage::SignupPage(QWidget* parent) : AuthPageFrame(true, Background::Plain, parent)
{
    setObjectName(QStringLiteral("signupPage"));
    QVBoxLayout* col = column();
    m_title = new WrapLabel(this);
    m_title->setProperty("role", "title");
    m_title->setWordWrap(true);
    m_subtitle = new WrapLabel(this);
    m_subtitle->setProperty("role", "muted");
    m_subtitle->setWordWrap(true);
    m_email = EmailInput::create(this);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_confirm = new QLineEdit(this);
    m_confirm->setObjectName(QStringLiteral("confirmPassword"));
    m_eye = PasswordEye::attach({{m_password, Tx{"Password", "စကားဝှက်"}}, {m_confirm, Tx{"Confirm Password", "စကားဝှက် အတည်ပြုရန်"}}});

    // The consent line: a tap on the link opens the terms and leaves the box alone; a tap
    // anywhere else on the line flips the box.
    auto* consentRow = new QHBoxLayout;
    consentRow->setSpacing(0);
    m_terms = new QCheckBox(this);
    m_terms->setObjectName(QStringLiteral("termsBox"));
    m_consentLead = new QLabel(this);
    m_consentLink = new QLabel(this);
    m_consentLink->setObjectName(QStringLiteral("termsLink"));
    m_consentLink->setCursor(Qt::PointingHandCursor);
    m_consentTail = new WrapLabel(this);
    // A plain QLabel has no clicked signal, so the page watches the three pieces itself in
    // eventFilter.
    for (QLabel* piece : {m_consentLead, m_consentLink, m_consentTail})
        piece->installEventFilter(this);
    consentRow->addWidget(m_terms);
    consentRow->addSpacing(6);
    consentRow->addWidget(m_consentLead);
    consentRow->addWidget(m_consentLink);
    // The closing words wrap when the line is too long for the column.
    m_consentTail->setWordWrap(true);
    consentRow->addWidget(m_consentTail, 1);
    m_error = new WrapLabel(this);
    m_error->setObjectName(QStringLiteral("errorLine"));
    m_error->setProperty("role", "error");
    m_error->setWordWrap(true);
    m_error->hide();
    m_submit = new BusyButton(this);
    m_submit->setObjectName(QStringLiteral("signUpButton"));
    m_submit->setProperty("kind", "primary");
    m_submit->setMinimumHeight(48);

    col->addWidget(m_title);
    col->addWidget(m_subtitle);
    col->addSpacing(8);
    col->addWidget(m_email);
    col->addWidget(m_password);
    col->addWidget(m_confirm);
    col->addLayout(consentRow);
    col->addWidget(m_error);
    col->addWidget(m_submit);
    col->addStretch();

    connect(m_confirm, &QLineEdit::returnPressed, this, [this] {
        if (!m_busy)
            submit();
    });
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            submit();
    });
    // A red line speaks of what was entered when it was shown: a change to any field, or the
    // Terms box ticked, takes it away (a new attempt words it again if it still holds).
    for (QLineEdit* field : {m_email, m_password, m_confirm})
        connect(field, &QLineEdit::textEdited, this, [this] {
            // textEdited reports typing but not setText. While an attempt runs the line is left
            // alone.
            if (!m_busy)
                setError(std::nullopt);
        });
    connect(m_terms, &QCheckBox::toggled, this, [this](bool checked) {
        // Unticking the box leaves the line in place; it cannot settle any complaint.
        if (checked && !m_busy)
            setError(std::nullopt);
    });
    connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] { retranslate(); });
    Retranslatable::bind(this, [this] { retranslate(); });
}

bool SignupPage::termsAccepted() const { return m_terms->isChecked(); }

void SignupPage::retranslate()
{
    m_title->setText(Tx{"Create Your Account", "အကောင့်အသစ်ဖွင့်ရန်"});
    m_subtitle->setText(Tx{"You'll set up your shop's name and details right after this.",
                           "ဒီနောက်မှာ သင့်ဆိုင်နာမည်နှင့် အသေးစိတ်အချက်အလက်များ စနစ်တကျ ထည့်သွင်းပါမယ်။"});
    const Tx lead{"I have read and accept the ", "ကျွန်ုပ်သည် "};
    const Tx link{"Terms and Conditions", "စည်းမျဉ်းစည်းကမ်းများ"};
    // The sentence is cut around the link, and word order differs: English needs just a full stop
    // after it, while in Burmese the verb follows the link and stands in this piece.
    const Tx tail{".", " ကို ဖတ်ရှုလက်ခံပါသည်။"};
    m_consentLead->setText(lead.text());
    m_consentLink->setText(link.text());
    m_consentTail->setText(tail.text());
    m_consentLink->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; text-decoration: underline;").arg(accentColor().name()));
    m_terms->setAccessibleName(lead.text() + link.text() + tail.text());
    m_submit->setText(Tx{"SIGN UP", "အကောင့်ဖွင့်ရန်"});
    // Words an error already on show in the new language; with none, the label is emptied.
    m_error->setText(m_errorText ? m_errorText->text() : QString());
}

bool SignupPage::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on the release of the left button. Returning true ends the handling of that event;
    // anything else goes on to the base class.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == m_consentLink) {
            emit termsRequested();
            return true;
        }
        if (watched == m_consentLead || watched == m_consentTail) {
            m_terms->toggle();
            return true;
        }
    }
    return AuthPageFrame::eventFilter(watched, event);
}

void SignupPage::setError(std::optional<Tx> error)
{
    m_errorText = std::move(error);
    m_error->setVisible(m_errorText.has_value());
    m_error->setText(m_errorText ? m_errorText->text() : QString());
}

void SignupPage::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setBusy(busy);
}

QCoro::Task<> SignupPage::submit()
{
    if (m_busy)
        co_return;
    QPointer<SignupPage> self(this);
    // Copied before the wait: the fields are not locked during an attempt, and the verification
    // page must get the address that was actually sent, not a later edit.
    const QString email = m_email->text().trimmed();
    // Passwords as typed: blanks are characters like any other.
    const QString password = m_password->text();
    const QString confirm = m_confirm->text();
    // The checks run in this order and stop at the first that fails, so one complaint shows at a
    // time. The page is not busy yet, so an early return has nothing to undo.
    if (email.isEmpty() || password.isEmpty()) {
        setError(Tx{"Email and password are required.", "အီးမေးလ်နှင့် စကားဝှက် လိုအပ်ပါသည်။"});
        co_return;
    }
    // size() counts UTF-16 units: "abcde" is refused with 5, "abc de" passes with 6 because the
    // blank counts.
    if (password.size() < 6) {
        setError(Tx{"Password must be at least 6 characters.", "စကားဝှက်သည် အနည်းဆုံး စာလုံး ၆ လုံး ရှိရပါမည်။"});
        co_return;
    }
    if (password != confirm) {
        setError(Tx{"Passwords do not match.", "စကားဝှက်များ မတူညီပါ။"});
        co_return;
    }
    if (!termsAccepted()) {
        setError(Tx{"Please accept the Terms and Conditions to continue.", "ဆက်လက်ဆောင်ရွက်ရန် စည်းမျဉ်းစည်းကမ်းများကို လက်ခံပေးပါ။"});
        co_return;
    }
    // Set before the first wait, so that a second click or Return cannot start another sign-up.
    setBusy(true);
    setError(std::nullopt);
    std::exception_ptr error;
    // After the try block either result holds a value or error holds the failure, and the branches
    // below rely on that.
    std::optional<AuthClient::SignUpResult> result;
    try {
        AuthClient* auth = &AuthClient::required();
        result = co_await auth->signUp(email, password);
    } catch (...) {
        error = std::current_exception();
    }
    // No member is touched from here until self has been tested, because the page may have been
    // destroyed during the sign-up or the wait that follows.
    if (result) {
        // Recorded even when the page has closed meanwhile.
        try {
            co_await TermsNoticeService::markAccepted();
        } catch (...) {
            // The notice simply shows again later.
        }
        if (!self)
            co_return;
        // A session means the member is signed in already; without one the address has yet to be
        // verified.
        if (result->session) {
            emit signedIn();
        } else {
            const QJsonValue identities = result->user.value(QStringLiteral("identities"));
            // An answer whose user has an empty identities list is taken as an address that
            // already has an account. With "identities": [] this is true; with one entry in the
            // list, no such key or an empty user object it is false, and the page goes on as for a
            // new account.
            const bool alreadyRegistered = !result->user.isEmpty() && identities.isArray() && identities.toArray().isEmpty();
            emit verificationRequested(email, alreadyRegistered);
        }
    } else if (self) {
        setError(AuthFailureText::lineFor(error, Tx{"Sign up failed: ", "အကောင့်ဖွင့်ခြင်း မအောင်မြင်ပါ: "}));
    }
    // Tested again because the signals above run their slots at once, and the owner may remove
    // this page in response. If it is still there, it is unlocked for another attempt.
    if (self)
        setBusy(false);
}
