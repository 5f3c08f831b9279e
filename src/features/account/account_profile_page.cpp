/*
 * Builds the account page once, then keeps it current by copying member state into the widgets.
 * load() fills that state from the session's backend and the sign-in service, and refresh() draws
 * it; the theme and language handlers go through retranslate(), which ends in refresh(). The user
 * actions are coroutines: they ask through a modal dialog, call the backend, change the state
 * after success and redraw. A page can be destroyed while one is suspended, so they hold a
 * QPointer to it and test that before touching members again. Busy flags set around the slow calls
 * block a second start and drive the busy marks.
 */
#include "features/account/account_profile_page.h"

#include "core/services/error_reporting.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "data/db.h"
#include "data/failure_words.h"
#include "features/account/account_tile.h"
#include "features/account/change_email_page.h"
#include "features/account/change_password_page.h"
#include "features/account/profile_avatar.h"
#include "features/account/two_factor_auth_page.h"
#include "ground/build_config.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/auth_mfa.h"
#include "platform/backend/backend_client.h"
#include "shop/account/account_session.h"
#include "shop/account/avatar_encoding.h"
#include "shop/account/reported_date.h"
#include "widgets/app_fields.h"
#include "widgets/app_fx.h"
#include "widgets/item_photo_image.h"
#include "widgets/line_icons.h"
#include "widgets/page_stack.h"
#include "widgets/premium_card.h"
#include "widgets/progress_circle.h"
#include "widgets/support_contact_sheet.h"
#include "widgets/transient_bar.h"
#include "widgets/wrap_label.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Holds the one picker shared by all pages of the process. It is returned by reference so that
// setImagePicker() can replace the stored function in place; until that happens it is empty and
// pickAvatar() uses the system dialog.
AccountProfilePage::ImagePicker& imagePicker()
{
    static AccountProfilePage::ImagePicker picker;
    return picker;
}

// Runs the modal file dialog. Cancelling gives a null string, which pickAvatar() recognises with
// isEmpty().
QString systemPicker(QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, Tx{"Choose Photo", "ဓာတ်ပုံ ရွေးရန်"}, QString(),
                                        QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"));
}

// The frame of every dialog of the page: card colour, radius-20 corners, the title in the
// accent colour; the caller adds the rest to layout.
QFrame* dialogPanel(const QString& name, const Tx& titleText, QVBoxLayout*& layout)
{
    // The panel has no parent here; it is handed back through the dialog's builder. The caller's
    // layout pointer is an output: it is null on entry and points to the panel's own layout
    // afterwards, with the title already in it, so whatever the caller adds comes below the title.
    auto* panel = new QFrame;
    panel->setObjectName(name);
    panel->setProperty("dialog", true);
    panel->setMinimumWidth(320);
    panel->setMaximumWidth(460);
    // The selector carries the object name because QLabel is also a QFrame: a bare QFrame rule
    // would give the labels inside the panel the same background and rounded corners. The name
    // must therefore be the one set above. The colour is read once, so a dialog that is already
    // open keeps it through a theme change.
    panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 20px; }").arg(name, cardBg().name()));
    layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(14);
    auto* title = new WrapLabel(titleText, panel);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 18px; font-weight: 700; }").arg(accentColor().name()));
    layout->addWidget(title);
    return panel;
}

// Makes a dialog button whose "kind" property selects its look; it is set before the button is
// first shown. The caller still has to place the button in a row and connect it.
QPushButton* dialogButton(QWidget* panel, const char* name, const Tx& text, const char* kind = "text")
{
    auto* button = new QPushButton(text, panel);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("kind", kind);
    // Without auto-default, Return does not press a button that merely has the focus. In the name
    // dialog Return is handled by the text field instead.
    button->setAutoDefault(false);
    return button;
}

// Lines the buttons up at the right edge, in the order given, because the stretch in front takes
// the spare width. The row has no parent until the caller adds it to the panel's layout, which
// then owns it.
QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

// Makes an empty label marked as a chip for styling. Its text comes later, from refresh().
QLabel* chip(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setProperty("role", "chip");
    return label;
}

// Both texts end in a colon and a space because the words for the actual failure are appended to
// them directly.
const Tx kPhotoFailed{"Could not update photo: ", "ဓာတ်ပုံ အပ်ဒိတ်လုပ်၍မရပါ: "};
const Tx kUpdateFailed{"Could not update: ", "ပြင်ဆင်၍မရပါ: "};

}  // namespace

// An empty function makes the test in pickAvatar() false again, which is how null brings back the
// system dialog. The change applies to pages that are already open too, since the picker is looked
// up at the time of use.
void AccountProfilePage::setImagePicker(ImagePicker picker) { imagePicker() = std::move(picker); }

// Creates the widgets, connects them and starts the first load. Most texts, icons and colours are
// left to retranslate() and refresh(), so that a change of language or theme can set them again
// without rebuilding the page.
AccountProfilePage::AccountProfilePage(StaffAccess access, QWidget* parent)
    : AuthPageFrame(true, Background::Plain, parent, kColumnWidth), m_access(std::move(access))
{
    setObjectName(QStringLiteral("accountProfilePage"));
    alignTop();
    m_progress = new ProgressCircle(36, this);
    m_content = new QWidget(this);
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    auto* list = new QVBoxLayout(m_content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);

    auto* head = new QWidget;
    auto* headLayout = new QVBoxLayout(head);
    headLayout->setContentsMargins(0, 0, 0, 0);
    headLayout->setSpacing(10);
    auto* who = new QHBoxLayout;
    who->setSpacing(14);
    m_avatar = new ProfileAvatar(head);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    m_name = new WrapLabel(head);
    m_name->setObjectName(QStringLiteral("fullName"));
    m_name->setWordWrap(true);
    m_email = new QLabel(head);
    m_email->setObjectName(QStringLiteral("email"));
    m_email->setProperty("role", "muted");
    names->addWidget(m_name);
    names->addWidget(m_email);
    m_editName = new QToolButton(head);
    m_editName->setObjectName(QStringLiteral("editName"));
    m_editName->setAutoRaise(true);
    m_editName->setIconSize(QSize(22, 22));
    m_editName->setCursor(Qt::PointingHandCursor);
    m_editName->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 6px; }"));
    who->addWidget(m_avatar);
    who->addLayout(names, 1);
    who->addWidget(m_editName);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    m_role = chip(head, "roleChip");
    m_position = chip(head, "positionChip");
    chips->addWidget(m_role);
    chips->addWidget(m_position);
    chips->addStretch(1);
    m_since = new QLabel(head);
    m_since->setObjectName(QStringLiteral("memberSince"));
    m_since->setProperty("role", "muted");
    headLayout->addLayout(who);
    headLayout->addLayout(chips);
    headLayout->addWidget(m_since);
    m_header = new PremiumCard(head, m_content);
    list->addWidget(m_header);

    // The position in m_tiles is the tile's identity: the connections below, retranslate() and
    // refresh() all address tiles by number. Inserting or reordering one means changing those
    // places together. The object names run from accountTile0 to accountTile4.
    for (int i = 0; i < 5; ++i) {
        auto* tile = new AccountTile;
        tile->setObjectName(QStringLiteral("accountTile%1").arg(i));
        auto* card = new PremiumCard(tile, m_content);
        card->setPadding(QMargins(16, 14, 16, 14));
        list->addWidget(card);
        m_tiles.append(tile);
    }
    // The error panel sits above the content instead of replacing it, so after a partly failed
    // load the member sees the error and can still use what was read.
    m_loadErrorPanel = new LoadErrorPanel(this);
    column()->addWidget(m_progress, 0, Qt::AlignHCenter);
    column()->addWidget(m_loadErrorPanel);
    column()->addSpacing(8);
    column()->addWidget(m_content);
    column()->addStretch();

    connect(this, &AuthPageFrame::backRequested, this, [this] { closePage(this); });
    // A click during an upload or removal is dropped, so two changes of the photo do not run over
    // each other. The avatar shows its busy mark for that time.
    connect(m_avatar, &QAbstractButton::clicked, this, [this] {
        if (!m_photoBusy)
            choosePhotoAction();
    });
    connect(m_editName, &QToolButton::clicked, this, [this] { editName(); });
    connect(m_loadErrorPanel, &LoadErrorPanel::retryRequested, this, [this] {
        if (!m_loading)
            load();
    });
    connect(m_tiles[0], &AccountTile::clicked, this, &AccountProfilePage::openChangeEmail);
    connect(m_tiles[1], &AccountTile::clicked, this, &AccountProfilePage::openChangePassword);
    connect(m_tiles[2], &AccountTile::clicked, this, &AccountProfilePage::openTwoFactor);
    connect(m_tiles[3], &AccountTile::clicked, this, [this] {
        if (!m_signingOut)
            signOutAllDevices();
    });
    connect(m_tiles[4], &AccountTile::clicked, this, [this] { requestDeletion(); });
    // Icons are painted in a fixed colour and style sheets contain colour values, so a theme
    // change has to produce them again; the same method serves the language change.
    connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] { retranslate(); });
    Retranslatable::bind(this, [this] { retranslate(); });
    // This comes last because a QCoro task starts running at once: load() calls refresh() before
    // its first suspension, and refresh() uses the labels, the error panel and the tiles created
    // above.
    load();
}

QString AccountProfilePage::email()
{
    const QString address = AccountSession::email();
    return address.isEmpty() ? QStringLiteral("-") : address;
}

std::optional<QString> AccountProfilePage::avatarUrl() const
{
    // No value stands for two cases: the profile has no photo, or the address could not be formed.
    // Callers treat both as nothing to show.
    if (!m_avatarPath)
        return std::nullopt;
    // A throwing backend lookup is turned into no address here, so loadAvatarImage() and the
    // comparison in its callback do not have to handle exceptions.
    try {
        return AccountSession::backend().publicUrl(kBucket, *m_avatarPath);
    } catch (...) {
        return std::nullopt;
    }
}

void AccountProfilePage::retranslate()
{
    setTitle(Tx{"My Account", "ကျွန်ုပ်၏ အကောင့်"});
    // The text of this label depends on the loaded profile and is set in refresh(); here it gets
    // just its look.
    m_name->setStyleSheet(QStringLiteral("QLabel { font-size: 18px; font-weight: 700; color: %1; }").arg(primaryText().name()));
    m_email->setStyleSheet(QStringLiteral("QLabel { font-size: 13px; }"));
    m_editName->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Edit, 22, accentColor())));
    m_tiles[0]->setIcon(LineIcons::pixmap(LineIcons::Icon::Mail, 24, accentColor()));
    m_tiles[0]->setTexts(Tx{"Change Email", "အီးမေးလ် ပြောင်းရန်"},
                         Tx{"Update the email you sign in with", "လော့ဂ်အင်ဝင်ရန်အသုံးပြုသည့် အီးမေးလ်ကို ပြောင်းလဲပါ"});
    m_tiles[1]->setIcon(LineIcons::pixmap(LineIcons::Icon::Lock, 24, accentColor()));
    m_tiles[1]->setTexts(Tx{"Change Password", "စကားဝှက် ပြောင်းရန်"}, Tx{"Update your login password", "လော့ဂ်အင် စကားဝှက်ကို ပြောင်းလဲပါ"});
    // Tile 2 is skipped in this method because its icon colour and subtitle depend on the
    // two-factor state. The refresh() call at the end sets them.
    m_tiles[3]->setIcon(LineIcons::pixmap(LineIcons::Icon::Devices, 24, accentColor()));
    m_tiles[3]->setTexts(Tx{"Sign Out of All Devices", "စက်ပစ္စည်းအားလုံးမှ ထွက်ရန်"},
                         Tx{"End every active session, including this one", "ဒီစက်အပါအဝင် login ဝင်ထားသမျှအားလုံးကို ရပ်ဆိုင်းမည်"});
    m_tiles[4]->setIcon(LineIcons::pixmap(LineIcons::Icon::PersonRemove, 24, dangerColor()));
    m_tiles[4]->setTexts(Tx{"Request Account Deletion", "အကောင့်ဖျက်ရန် တောင်းဆိုမည်"},
                         Tx{"Permanently delete your account and its data", "အကောင့်နှင့် ၎င်း၏အချက်အလက်များကို အပြီးဖျက်ရန်"});
    // Needed after a language change as well: the role, the missing-name text and the two-factor
    // state are turned into plain strings in refresh() and would otherwise stay in the former
    // language.
    refresh();
}

void AccountProfilePage::refresh()
{
    // Draws the whole state and changes none of it, so it may be called at any moment after
    // construction. While loading, the content gives way to the progress circle.
    m_progress->setVisible(m_loading);
    m_content->setVisible(!m_loading);
    const QString address = email();
    // A name that could not be read is not shown as missing.
    m_name->setVisible(m_profileRead);
    m_name->setText(m_fullName.isEmpty() ? Tx{"No name set", "နာမည် မထည့်ရသေးပါ"}.text() : m_fullName);
    m_editName->setVisible(m_profileRead);
    // An error is held back during a load and handed over once it ends; passing no value clears
    // the panel.
    m_loadErrorPanel->setError(m_loading ? std::nullopt : m_loadError);
    m_email->setText(address);
    // The avatar's letter comes from the name, or from the e-mail when there is no name. A name
    // "sample" gives "S"; with neither name nor e-mail, email() returns "-" and that becomes the
    // initial.
    const QString initialOf = m_fullName.isEmpty() ? address : m_fullName;
    m_avatar->setInitial(initialOf.left(1).toUpper());
    m_avatar->setBusy(m_photoBusy);
    m_role->setText(m_access.isAdmin() ? Tx{"Admin", "အက်ဒမင်"}.text() : Tx{"Staff", "ဝန်ထမ်း"}.text());
    // A missing title and one made of blanks both end up empty here, and the chip is then hidden
    // instead of showing as an empty shape.
    const QString position = m_access.positionTitle.value_or(QString()).trimmed();
    m_position->setText(position);
    m_position->setVisible(!position.isEmpty());
    // Without a valid date the label is hidden, so the text set on the next line is not seen in
    // that case.
    m_since->setVisible(m_createdAt.isValid());
    m_since->setText(Tx{"Member since %1", "%1 မှစတင်အသုံးပြုသူ"}.arg(F::date(m_createdAt)));
    m_tiles[2]->setIcon(LineIcons::pixmap(LineIcons::Icon::Shield, 24, m_twoFactor ? successColor() : accentColor()));
    // There are three states, and "Not loaded" is tested first: m_twoFactor is false before the
    // first successful read too, and would otherwise be shown as "Disabled".
    m_tiles[2]->setTexts(Tx{"Two-Factor Authentication", "နှစ်ဆင့် အတည်ပြုခြင်း"},
                         !m_factorsRead ? Tx{"Not loaded", "ဖွင့်၍ မရသေးပါ"}.text()
                         : m_twoFactor  ? Tx{"Enabled", "ဖွင့်ထားသည်"}.text()
                                        : Tx{"Disabled", "ပိတ်ထားသည်"}.text());
    m_tiles[3]->setBusy(m_signingOut);
}

void AccountProfilePage::loadAvatarImage()
{
    // Brings the picture in line with m_avatarPath and so must be called after each change of it.
    // Without an address an empty image is set, which clears the former photo.
    const std::optional<QString> url = avatarUrl();
    if (!url) {
        m_avatar->setImage(QImage());
        return;
    }
    const QString wanted = *url;
    // The last value is the requested size: twice the avatar's diameter, leaving pixels to spare
    // for dense screens. With a radius of 40 it would be 2 * 40 * 2 = 160.
    ItemPhotoImage::Source source{ItemPhotoImage::Source::Kind::url, wanted, 2 * ProfileAvatar::kRadius * 2};
    ItemPhotoImage::load(source, this, [this, wanted](const QImage& image) {
        // The photo may have been changed or removed while this picture was loading. A result is
        // used if its address is still the current one; a late answer for the old photo is
        // dropped, and after a removal there is no address to match.
        if (avatarUrl() == wanted)
            m_avatar->setImage(image);
    });
}

QCoro::Task<> AccountProfilePage::load()
{
    // Reads the profile row first and the authenticator factors second, storing each part as it
    // arrives. If the second read fails, the name and photo from the first remain. The two "read"
    // flags are not cleared at the start, so a reload that fails leaves the values of an earlier
    // load on display beside the error.
    QPointer<AccountProfilePage> self(this);
    m_loading = true;
    m_loadError.reset();
    refresh();
    try {
        const QString userId = AccountSession::userId();
        // With no user id the profile query is skipped without an error of its own, and
        // m_profileRead keeps its value, so on a first load the name stays hidden.
        if (!userId.isEmpty()) {
            const QString table = QStringLiteral("profiles");
            // The filter has the form "eq.value": for the id "u1" the query asks for id=eq.u1.
            // Together with the limit this gives one row at most.
            const QList<QPair<QString, QString>> params{{QStringLiteral("select"), QStringLiteral("full_name,avatar_path,created_at")},
                                                        {QStringLiteral("id"), QStringLiteral("eq.") + userId},
                                                        {QStringLiteral("limit"), QStringLiteral("1")}};
            const QJsonValue answer = co_await AccountSession::backend().restGet(table, params);
            // The page may be gone after the wait, so this test has to come before the first use
            // of a member.
            if (!self)
                co_return;
            const Rows rows = Db::rowsOf(answer, table);
            // A missing row is read as an empty one and counts as a successful read: the name is
            // then empty and the page says that no name is set.
            const Row row = rows.isEmpty() ? Row() : rows.first();
            m_fullName = row.value(QStringLiteral("full_name")).toString().trimmed();
            const QString path = row.value(QStringLiteral("avatar_path")).toString().trimmed();
            // An empty or blank path becomes no value, since the rest of the page takes a present
            // m_avatarPath to mean that there is a photo to show, offer for removal or delete.
            m_avatarPath = path.isEmpty() ? std::nullopt : std::optional<QString>(path);
            m_createdAt = ReportedDate::of(row.value(QStringLiteral("created_at")).toString());
            loadAvatarImage();
            m_profileRead = true;
        }
        AuthClient* auth = AuthClient::shared();
        // Throwing here sends a missing client through the same handler as a failed request, so it
        // shows up as the load error.
        if (!auth)
            throw StateError(QStringLiteral("The sign-in service is not available."));
        const MfaFactors factors = co_await auth->mfa().listFactors();
        if (!self)
            co_return;
        // A single listed TOTP factor is enough; other kinds of factor are not counted.
        m_twoFactor = !factors.totp.isEmpty();
        m_factorsRead = true;
    } catch (...) {
        // What was read so far stays; what was not is not shown as if it were known.
        if (self)
            m_loadError = FailureWords::loadError(std::current_exception());
    }
    if (!self)
        co_return;
    // Reached after success and after failure alike, so the progress circle does not stay and the
    // retry button, which is ignored while loading, works again.
    m_loading = false;
    refresh();
}

QCoro::Task<QVariant> AccountProfilePage::ask(std::function<QWidget*(ModalOverlay&)> builder)
{
    // Shows a dialog and returns the value it was closed with. The builder is taken by value, so
    // the copy lives in the coroutine for as long as the dialog is open, even if the caller's own
    // function object were gone.
    QPointer<AccountProfilePage> self(this);
    const ModalOverlay::Builder wrapped = [self, builder](ModalOverlay& overlay) {
        // Records the open dialog for dialog(). The member is a QPointer and becomes null by
        // itself when the overlay is destroyed.
        if (self)
            self->m_dialog = &overlay;
        return builder(overlay);
    };
    const QVariant answer = co_await showBlurredDialog(this, wrapped);
    co_return answer;
}

QCoro::Task<> AccountProfilePage::editName()
{
    QPointer<AccountProfilePage> self(this);
    // The builder gets copies of what it needs instead of the page itself, here and in the other
    // dialogs, so building the dialog does not depend on the page's members.
    const QString current = m_fullName;
    const std::function<QWidget*(ModalOverlay&)> builder = [current](ModalOverlay& overlay) {
        QVBoxLayout* layout = nullptr;
        QFrame* panel = dialogPanel(QStringLiteral("editNameDialog"), Tx{"Edit Name", "နာမည်ပြင်ရန်"}, layout);
        auto* field = new QLineEdit(current, panel);
        field->setObjectName(QStringLiteral("fullNameField"));
        appDialogInput(field, Tx{"Full Name", "အမည်အပြည့်အစုံ"});
        layout->addWidget(field);
        QPushButton* cancel = dialogButton(panel, "cancelButton", Tx{"Cancel", "မလုပ်တော့ပါ"});
        QPushButton* save = dialogButton(panel, "saveButton", Tx{"Save", "သိမ်းရန်"});
        layout->addLayout(buttonRow({cancel, save}));
        // Save and Return share this, so both trim the text. The connections use the overlay as
        // their context and end with it, which keeps the captured reference valid whenever they
        // run.
        auto accept = [&overlay, field] { overlay.close(field->text().trimmed()); };
        QObject::connect(cancel, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(); });
        QObject::connect(save, &QPushButton::clicked, &overlay, accept);
        QObject::connect(field, &QLineEdit::returnPressed, &overlay, accept);
        field->setFocus();
        return panel;
    };
    const QVariant answer = co_await ask(builder);
    // Cancelling yields an invalid value, which differs from an emptied field: that is a valid
    // empty string, goes on to the backend and, once accepted, shows as no name set.
    if (!self || !answer.isValid())
        co_return;
    const QString name = answer.toString();
    // Both sides are trimmed, so adding blanks around "sample" counts as no change and costs no
    // request. The comparison uses the name as it is now, which a reload may have changed since
    // the dialog opened.
    if (name == m_fullName)
        co_return;
    try {
        const QJsonObject args{{QStringLiteral("p_full_name"), name}};
        const QString function = QStringLiteral("update_own_profile");
        co_await AccountSession::backend().rpc(function, args);
        if (!self)
            co_return;
        // The shown name changes after the backend has accepted it, so a failed call leaves the
        // old one in place with nothing to undo.
        m_fullName = name;
        refresh();
    } catch (...) {
        if (self)
            TransientBar::show(this, kUpdateFailed.text() + FailureWords::text(std::current_exception()), TransientBar::Kind::Failure);
    }
}

QCoro::Task<> AccountProfilePage::choosePhotoAction()
{
    // Repeats the test made at the avatar's click because this method is public and can be called
    // directly.
    if (m_photoBusy)
        co_return;
    QPointer<AccountProfilePage> self(this);
    const bool hasPhoto = m_avatarPath.has_value();
    const std::function<QWidget*(ModalOverlay&)> builder = [hasPhoto](ModalOverlay& overlay) {
        QVBoxLayout* layout = nullptr;
        QFrame* panel = dialogPanel(QStringLiteral("photoDialog"), Tx{"Profile Photo", "Profile ဓာတ်ပုံ"}, layout);
        // Adds one left-aligned choice to the panel; clicking it closes the dialog with the given
        // word, which is compared after the wait below. The layout pointer is captured by value,
        // so this must stay after dialogPanel() has filled it.
        auto entry = [&overlay, panel, layout](const char* name, LineIcons::Icon icon, const Tx& text, const QColor& color,
                                               const QString& result) {
            auto* button = new QPushButton(text, panel);
            button->setObjectName(QString::fromLatin1(name));
            button->setProperty("kind", "text");
            button->setIcon(QIcon(LineIcons::pixmap(icon, 22, color)));
            button->setIconSize(QSize(22, 22));
            button->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; }").arg(color.name()));
            layout->addWidget(button);
            QObject::connect(button, &QPushButton::clicked, &overlay, [&overlay, result] { overlay.close(result); });
        };
        entry("choosePhoto", LineIcons::Icon::PhotoLibrary, Tx{"Choose Photo", "ဓာတ်ပုံ ရွေးရန်"}, primaryText(),
              QStringLiteral("pick"));
        // Removal is offered according to whether a photo was set when the dialog was requested.
        if (hasPhoto)
            entry("removePhoto", LineIcons::Icon::Delete, Tx{"Remove Photo", "ဓာတ်ပုံ ဖျက်ရန်"}, dangerColor(),
                  QStringLiteral("remove"));
        QPushButton* cancel = dialogButton(panel, "cancelButton", Tx{"Cancel", "မလုပ်တော့ပါ"});
        layout->addLayout(buttonRow({cancel}));
        QObject::connect(cancel, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(); });
        return panel;
    };
    const QVariant answer = co_await ask(builder);
    if (!self)
        co_return;
    // A cancelled dialog converts to an empty string and matches neither word, so nothing happens.
    if (answer.toString() == u"pick")
        co_await pickAvatar();
    else if (answer.toString() == u"remove")
        co_await removeAvatar();
}

QCoro::Task<> AccountProfilePage::pickAvatar()
{
    QPointer<AccountProfilePage> self(this);
    // The file dialog runs its own event loop, in which the page can be destroyed. That is why the
    // page is tested here although nothing has been awaited yet.
    const QString file = imagePicker() ? imagePicker()(this) : systemPicker(this);
    if (!self || file.isEmpty())
        co_return;
    // Remembered before m_avatarPath is overwritten, as the old file can be deleted only once the
    // profile points to the new one.
    const std::optional<QString> previous = m_avatarPath;
    m_photoBusy = true;
    refresh();
    // Names a stored file that no profile refers to yet. It is empty if the upload itself fails,
    // holds the path between the upload and the profile update, and is emptied again when that
    // update succeeds; a value left after the try block is therefore an orphan to delete.
    std::optional<QString> uploaded;
    try {
        const QString userId = AccountSession::userId();
        // Failures before the upload are thrown inside the try block as well, so they give the
        // same message and still reach the end, where the busy flag is cleared.
        if (userId.isEmpty())
            throw AuthFailure(QStringLiteral("Auth session missing!"));
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            throw ArgumentError(QStringLiteral("The photo could not be read: ") + in.errorString());
        const AvatarEncoding photo = AvatarEncoding::encode(QFileInfo(file).fileName(), in.readAll());
        // The time in milliseconds gives a new photo a path of its own. For user "u1" at time 5000
        // with extension "jpg" it is profile/u1/avatar_5000.jpg. The changed path also changes the
        // address, by which loadAvatarImage() tells a late old picture from the new one.
        const QString path = QStringLiteral("profile/%1/avatar_%2.%3")
                                 .arg(userId, QString::number(QDateTime::currentMSecsSinceEpoch()), photo.extension);
        const QString bucket = kBucket;
        co_await AccountSession::backend().upload(bucket, path, photo.bytes, photo.contentType, true, 3600);
        uploaded = path;
        const QJsonObject args{{QStringLiteral("p_avatar_path"), path}};
        const QString function = QStringLiteral("update_own_profile");
        co_await AccountSession::backend().rpc(function, args);
        uploaded.reset();  // it belongs to the profile now
        // The page is needed just for the display. If it has been closed by now, the stored photo
        // is still valid and the old file is still cleaned up below.
        if (self) {
            m_avatarPath = path;
            loadAvatarImage();
        }
        // The comparison keeps the file just stored from being deleted should both paths be equal.
        // A failed deletion is caught inside deleteStoredPhoto(), so it does not appear as a
        // failed photo change.
        if (previous && *previous != path)
            co_await deleteStoredPhoto(*previous);
    } catch (...) {
        // The clean-up is done after this handler and not in it, because C++ does not allow
        // co_await inside a catch block.
        const std::exception_ptr error = std::current_exception();
        if (self)
            TransientBar::show(this, kPhotoFailed.text() + FailureWords::text(error), TransientBar::Kind::Failure);
    }
    // A file stored for a profile update that failed belongs to nobody.
    if (uploaded)
        co_await deleteStoredPhoto(*uploaded);
    if (!self)
        co_return;
    // Follows the clean-up, so the avatar stays busy and refuses clicks until the old or orphaned
    // file has been dealt with.
    m_photoBusy = false;
    refresh();
}

QCoro::Task<> AccountProfilePage::removeAvatar()
{
    // Clears the path in the profile first and deletes the file second. In the opposite order, a
    // failure in between would leave the profile pointing to a file that no longer exists.
    QPointer<AccountProfilePage> self(this);
    m_photoBusy = true;
    refresh();
    const std::optional<QString> previous = m_avatarPath;
    // Set once the backend has confirmed the change. If the call fails it stays false, and the
    // file, which the profile still uses, is kept.
    bool removed = false;
    try {
        const QJsonObject args{{QStringLiteral("p_clear_avatar"), true}};
        const QString function = QStringLiteral("update_own_profile");
        co_await AccountSession::backend().rpc(function, args);
        removed = true;
        if (self) {
            m_avatarPath.reset();
            loadAvatarImage();
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (self)
            TransientBar::show(this, kPhotoFailed.text() + FailureWords::text(error), TransientBar::Kind::Failure);
    }
    if (removed && previous)
        co_await deleteStoredPhoto(*previous);
    if (!self)
        co_return;
    m_photoBusy = false;
    refresh();
}

QCoro::Task<> AccountProfilePage::deleteStoredPhoto(QString path)
{
    // Swallows every exception after reporting it: by this point the profile change is settled,
    // and a leftover file is no reason to tell the member that it failed. The path is a parameter
    // by value so that it outlives the wait.
    try {
        const QString bucket = kBucket;
        const QStringList paths{path};
        co_await AccountSession::backend().remove(bucket, paths);
    } catch (...) {
        ErrorReporting::report(QStringLiteral("accountProfile.photoCleanup"), std::current_exception());
    }
}

QCoro::Task<> AccountProfilePage::signOutAllDevices()
{
    // A first guard; the flag is tested again after the dialog, because it can be set by another
    // call while this one waits for the answer.
    if (m_signingOut)
        co_return;
    QPointer<AccountProfilePage> self(this);
    const std::function<QWidget*(ModalOverlay&)> builder = [](ModalOverlay& overlay) {
        QVBoxLayout* layout = nullptr;
        QFrame* panel = dialogPanel(QStringLiteral("signOutAllDialog"), Tx{"Sign Out of All Devices", "စက်ပစ္စည်းအားလုံးမှ ထွက်ရန်"}, layout);
        auto* text = new WrapLabel(Tx{"This will sign you out on every device where you're currently logged in, including this one. Continue?",
                                   "ဒါက ဒီစက်အပါအဝင် လက်ရှိလော့ဂ်အင်ဝင်ထားသည့် စက်ပစ္စည်းအားလုံးမှ သင့်ကို ထွက်ခွာစေပါလိမ့်မည်။ ဆက်လုပ်မလား?"},
                                panel);
        text->setWordWrap(true);
        layout->addWidget(text);
        QPushButton* cancel = dialogButton(panel, "cancelButton", Tx{"Cancel", "မလုပ်တော့ပါ"});
        QPushButton* ok = dialogButton(panel, "signOutAllButton", Tx{"SIGN OUT ALL", "အားလုံးမှ ထွက်ရန်"}, "danger");
        layout->addLayout(buttonRow({cancel, ok}));
        QObject::connect(cancel, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(false); });
        QObject::connect(ok, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(true); });
        return panel;
    };
    const QVariant answer = co_await ask(builder);
    // Goes on only for a real boolean true. The type is tested because QVariant also converts
    // other values, so that a non-empty text such as "x" would count as true; a dialog closed
    // without a value stops here too.
    if (!self || answer.typeId() != QMetaType::Bool || !answer.toBool() || m_signingOut)
        co_return;
    m_signingOut = true;
    refresh();
    try {
        AuthClient* auth = AuthClient::shared();
        if (!auth)
            throw StateError(QStringLiteral("The sign-in service is not available."));
        // The global scope ends the member's sessions on other devices as well as this one.
        co_await auth->signOut(SignOutScope::Global);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (self)
            TransientBar::show(this, kUpdateFailed.text() + FailureWords::text(error), TransientBar::Kind::Failure);
    }
    if (!self)
        co_return;
    // Cleared after success too, so that the tile is usable again if the page is still there, and
    // after a failure so that the member can retry.
    m_signingOut = false;
    refresh();
}

QCoro::Task<> AccountProfilePage::requestDeletion()
{
    // Sends no request and deletes nothing: the dialog explains the procedure, and its one action
    // opens the support contact.
    QPointer<AccountProfilePage> self(this);
    // Chooses the wording: an admin's request takes the whole shop with it, while a staff member
    // is told about removal by the shop's admin or deletion of their own account.
    const bool admin = m_access.isAdmin();
    const std::function<QWidget*(ModalOverlay&)> builder = [admin](ModalOverlay& overlay) {
        QVBoxLayout* layout = nullptr;
        QFrame* panel = dialogPanel(QStringLiteral("deletionDialog"), Tx{"Request Account Deletion", "အကောင့်ဖျက်ရန် တောင်းဆိုမည်"}, layout);
        const Tx adminText{"Deleting a shop account permanently removes the shop and everything in it - items, sales, receipts, credit "
                           "records and every staff account attached to it. Send us the shop name and the email address on this "
                           "account and we will delete it within 30 days.",
                           "ဆိုင်အကောင့်ဖျက်လိုက်ပါက ဆိုင်နှင့်အတူ ပစ္စည်းများ၊ အရောင်းမှတ်တမ်းများ၊ ဘောင်ချာများ၊ အကြွေးမှတ်တမ်းများနှင့် "
                           "ချိတ်ဆက်ထားသော ဝန်ထမ်းအကောင့်အားလုံး အပြီးပျောက်သွားပါမည်။ ဆိုင်အမည်နှင့် ဤအကောင့်၏ email လိပ်စာကို "
                           "ပို့ပေးပါ၊ ရက်ပေါင်း ၃၀ အတွင်း ဖျက်ပေးပါမည်။"};
        const Tx staffText{"Your shop admin can remove you from Staff Management, or we can permanently delete your account and your "
                           "personal data. Send us the email address on this account and we will delete it within 30 days.",
                           "Staff Management မှ သင့်ကိုဖယ်ရှားပေးရန် ဆိုင်၏ admin ကို တောင်းဆိုနိုင်ပါသည်၊ သို့မဟုတ် "
                           "သင့်အကောင့်နှင့် ကိုယ်ရေးအချက်အလက်များကို ကျွန်ုပ်တို့က အပြီးဖျက်ပေးနိုင်ပါသည်။ ဤအကောင့်၏ email "
                           "လိပ်စာကို ပို့ပေးပါ၊ ရက်ပေါင်း ၃၀ အတွင်း ဖျက်ပေးပါမည်။"};
        auto* text = new WrapLabel(admin ? adminText : staffText, panel);
        text->setObjectName(QStringLiteral("deletionText"));
        text->setWordWrap(true);
        auto* also = new WrapLabel(Tx{"You can also send the request from %1", "%1 မှတစ်ဆင့်လည်း တောင်းဆိုနိုင်ပါသည်"}.arg(
                                    BuildConfig::accountDeletionUrl()),
                                panel);
        also->setObjectName(QStringLiteral("deletionAddress"));
        also->setVisible(!BuildConfig::accountDeletionUrl().isEmpty());  // a build without the page leaves the line out
        also->setWordWrap(true);
        // Makes the address selectable with the mouse so that it can be copied; the label does not
        // open it as a link.
        also->setTextInteractionFlags(Qt::TextSelectableByMouse);
        also->setStyleSheet(QStringLiteral("QLabel { font-size: 12px; color: %1; }").arg(secondaryText().name()));
        layout->addWidget(text);
        layout->addWidget(also);
        QPushButton* close = dialogButton(panel, "closeButton", Tx{"Close", "ပိတ်ရန်"});
        QPushButton* contact = dialogButton(panel, "contactSupportButton", Tx{"CONTACT SUPPORT", "SUPPORT ကို ဆက်သွယ်ရန်"});
        contact->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 700; }").arg(accentColor().name()));
        layout->addLayout(buttonRow({close, contact}));
        QObject::connect(close, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(); });
        QObject::connect(contact, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(QStringLiteral("support")); });
        return panel;
    };
    const QVariant answer = co_await ask(builder);
    // Closing the dialog without a value converts to an empty string and so does not open support.
    if (self && answer.toString() == u"support")
        openSupport();
}

void AccountProfilePage::openSupport() { SupportContactSheet::openMessenger(this); }

void AccountProfilePage::openPage(QWidget* page)
{
    // Inside a stack the new page is pushed above this one. The callers connect its signals before
    // calling this, so nothing it emits once shown is missed.
    if (PageStack* stack = PageStack::of(this)) {
        stack->push(page);
        return;
    }
    // Shown on its own (no stack around the page): the new page opens as a window of its own.
    page->setAttribute(Qt::WA_DeleteOnClose);
    // Changing the parent hides a widget, so show() has to follow. As a child the window is
    // destroyed with this page at the latest, or earlier when it is closed.
    page->setParent(this, Qt::Window);
    page->show();
}

void AccountProfilePage::closePage(QWidget* page)
{
    // The page at index 0 is the bottom of its stack and is not popped, which would leave the
    // stack empty. A page that is not in a stack takes the path below.
    if (PageStack* stack = PageStack::of(page); stack && stack->indexOf(page) > 0) {
        stack->pop(page);
        return;
    }
    // Closes a page that openPage() showed as a window. For this page itself nothing happens, so
    // its back button has no effect at the bottom of a stack or without one.
    if (page != this)
        page->close();
}

void AccountProfilePage::openChangeEmail()
{
    auto* page = new ChangeEmailPage;
    // The guard turns null when the page is destroyed, so the handlers below do not pass a
    // dangling pointer to closePage().
    QPointer<ChangeEmailPage> guard(page);
    connect(page, &AuthPageFrame::backRequested, this, [this, guard] {
        if (guard)
            closePage(guard);
    });
    connect(page, &ChangeEmailPage::done, this, [this, guard](bool changed) {
        if (guard)
            closePage(guard);
        // The displayed address comes from the session each time refresh() runs, so reloading also
        // brings the new one onto the page. Going back, or finishing without a change, skips the
        // requests.
        if (changed)
            load();
    });
    openPage(page);
}

void AccountProfilePage::openChangePassword()
{
    auto* page = new ChangePasswordPage;
    QPointer<ChangePasswordPage> guard(page);
    // Leaving and finishing are handled alike: a new password changes nothing that this page
    // displays, so there is no reload.
    auto close = [this, guard] {
        if (guard)
            closePage(guard);
    };
    connect(page, &AuthPageFrame::backRequested, this, close);
    connect(page, &ChangePasswordPage::done, this, close);
    openPage(page);
}

void AccountProfilePage::openTwoFactor()
{
    auto* page = new TwoFactorAuthPage;
    QPointer<TwoFactorAuthPage> guard(page);
    connect(page, &AuthPageFrame::backRequested, this, [this, guard] {
        if (guard)
            closePage(guard);
        // Two-factor may have been switched on or off in there, and no result is passed back, so
        // the state is read again each time the member returns.
        load();
    });
    openPage(page);
}
