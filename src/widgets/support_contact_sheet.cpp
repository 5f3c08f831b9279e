/*
 * Builds the contact sheet shown in a modal overlay, and opens the messenger link. open() creates
 * the overlay with the sheet inside; a tapped row closes the overlay with its Choice as an int,
 * and the finished handler turns that back into a Choice for the caller. The sheet itself opens
 * nothing: acting on the choice, for example through openMessenger(), is left to the caller. The
 * link and handle come from BuildConfig, and without a usable link the messenger parts stay
 * hidden.
 */
#include "widgets/support_contact_sheet.h"

#include "core/theme/app_colors.h"
#include "ground/build_config.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/line_icons.h"
#include "widgets/modal_overlay.h"
#include "widgets/open_or_copy.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// One tappable row of the sheet: icon, caption over a detail, trailing icon.
class SheetRow : public QFrame {
public:
    // Leaves the texts empty and onTap unset; the sheet fills them in after creating the row.
    SheetRow(LineIcons::Icon lead, LineIcons::Icon trail, QWidget* parent) : QFrame(parent)
    {
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 10, 4, 10);
        layout->setSpacing(14);
        auto* leadIcon = new QLabel(this);
        leadIcon->setPixmap(LineIcons::pixmap(lead, 24, accentColor()));
        layout->addWidget(leadIcon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        caption = new QLabel(this);
        caption->setStyleSheet(QStringLiteral("font-weight: 600;"));
        detail = new WrapLabel(this);
        detail->setProperty("role", "muted");
        detail->setWordWrap(true);
        texts->addWidget(caption);
        texts->addWidget(detail);
        layout->addLayout(texts, 1);
        auto* trailIcon = new QLabel(this);
        trailIcon->setPixmap(LineIcons::pixmap(trail, 20, secondaryText()));
        layout->addWidget(trailIcon);
    }
    std::function<void()> onTap;
    QLabel* caption;
    QLabel* detail;

protected:
    // Accepting the press makes Qt send the matching release to this row. The default handler
    // would ignore it and let it pass to the parent.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Letting go outside the row cancels the tap, and a row without a callback does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
};

}  // namespace

void SupportContactSheet::setLinkOpener(LinkOpener opener) { OpenOrCopy::setOpener(std::move(opener)); }

// The sheet uses this to show or hide its messenger row and openMessenger() uses it as its guard,
// so both follow the same rule.
bool SupportContactSheet::messengerConfigured() { return QUrl(BuildConfig::supportMessengerLink()).isValid() && !BuildConfig::supportMessengerLink().isEmpty(); }

SupportContactSheet::SupportContactSheet(ModalOverlay& overlay) : QFrame(&overlay)
{
    setObjectName(QStringLiteral("supportContactSheet"));
    setProperty("dialog", true);
    // The rule is tied to the object name because the rows and the divider are QFrames too and
    // would otherwise take on the sheet's background and corners.
    setStyleSheet(QStringLiteral("QFrame#supportContactSheet { background: %1; border: none; border-top-left-radius: 20px; "
                                 "border-top-right-radius: 20px; }")
                      .arg(cardBg().name(QColor::HexArgb)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(8);
    auto* title = new QLabel(this);
    title->setProperty("role", "title");
    auto* intro = new WrapLabel(this);
    intro->setProperty("role", "muted");
    intro->setWordWrap(true);
    auto* help = new SheetRow(LineIcons::Icon::Help, LineIcons::Icon::ChevronRight, this);
    help->setObjectName(QStringLiteral("helpRow"));
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(chipBorder().name(QColor::HexArgb)));
    auto* messenger = new SheetRow(LineIcons::Icon::Send, LineIcons::Icon::OpenInNew, this);
    messenger->setObjectName(QStringLiteral("messengerRow"));
    auto* hint = new QLabel(this);
    hint->setProperty("role", "muted");
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addWidget(intro);
    layout->addSpacing(8);
    layout->addWidget(help);
    layout->addWidget(divider);
    layout->addWidget(messenger);
    layout->addSpacing(4);
    layout->addWidget(hint);
    // A build without a messenger contact shows no empty row for it.
    const bool withMessenger = messengerConfigured();
    divider->setVisible(withMessenger);
    messenger->setVisible(withMessenger);
    hint->setVisible(withMessenger);

    // The pointer turns null when the overlay is destroyed, so a row tapped after that does
    // nothing instead of using a dead object.
    QPointer<ModalOverlay> guard(&overlay);
    help->onTap = [guard] {
        if (guard)
            guard->close(int(Choice::Help));
    };
    messenger->onTap = [guard] {
        if (guard)
            guard->close(int(Choice::Messenger));
    };
    // The copied pointers belong to children of this sheet, so the lambda must not run once the
    // sheet is gone; binding it to this states that tie.
    Retranslatable::bind(this, [=] {
        title->setText(Tx{"Contact Us", "ဆက်သွယ်ရန်"});
        intro->setText(withMessenger ? Tx{"Need help getting started? Message us on Telegram.", "အကူအညီ လိုအပ်ပါသလား? Telegram ကနေ စာပို့ပါ။"}
                                     : Tx{"Need help getting started?", "အကူအညီ လိုအပ်ပါသလား?"});
        help->caption->setText(Tx{"Common questions", "မေးလေ့ရှိသော မေးခွန်းများ"});
        help->detail->setText(Tx{"Signing in, passwords and joining a shop", "အကောင့်ဝင်ခြင်း၊ စကားဝှက်နှင့် ဆိုင်သို့ဝင်ခြင်း"});
        messenger->caption->setText(Tx::same("Telegram"));
        messenger->detail->setText(BuildConfig::supportMessengerHandle());
        hint->setText(Tx{"Click to open Telegram", "Telegram ဖွင့်ရန် နှိပ်ပါ"});
    });
}

ModalOverlay* SupportContactSheet::open(QWidget* context, std::function<void(Choice)> onChoice)
{
    ModalOverlay::Options options;
    options.presentation = ModalOverlay::Presentation::BottomSheet;
    options.sheetMaxWidth = 560;
    options.sheetHeightFraction = 0.6;
    ModalOverlay* overlay = ModalOverlay::open(context, options, [](ModalOverlay& o) { return new SupportContactSheet(o); });
    // Without an overlay there is nothing to connect: the caller gets null and onChoice never
    // runs. Otherwise the overlay is also the connection's context, so the stored callback lives
    // no longer than the overlay.
    if (overlay)
        QObject::connect(overlay, &ModalOverlay::finished, overlay, [onChoice = std::move(onChoice)](const QVariant& result) {
            // An overlay that finishes with an invalid QVariant carries no choice, and the caller
            // is not told. The int cast here must mirror the one in the row callbacks.
            if (result.isValid() && onChoice)
                onChoice(Choice(result.toInt()));
        });
    return overlay;
}

bool SupportContactSheet::openMessenger(QWidget* context)
{
    // Returns false before anything is opened or copied, so a caller can tell that no contact is
    // set up.
    if (!messengerConfigured())
        return false;
    // The handle is what a member types into the messenger; without one the link itself is copied,
    // and the message names what was copied.
    const QString handle = BuildConfig::supportMessengerHandle().trimmed();
    // The handle was trimmed first, so one made only of spaces counts as missing and the message
    // speaks of the link.
    const Tx copied = handle.isEmpty() ? Tx{"Telegram link copied", "Telegram link ကူးယူပြီးပါပြီ"}
                                       : Tx{"Telegram username copied", "Telegram username ကူးယူပြီးပါပြီ"};
    return OpenOrCopy::open(context, QUrl(BuildConfig::supportMessengerLink()), copied, handle);
}
