/*
 * Lays out three modal dialogs from shared helpers and turns the way the user closes them into a
 * plain result. Each public method is a coroutine that hands a builder to an overlay, which gets
 * its panel from it, and then waits for the overlay to close. The buttons pass true or false to
 * overlay.close, and the name dialog also copies the typed text into a local of the waiting
 * coroutine. An invalid answer, such as after Esc, counts as no.
 */
#include "features/stock/category_dialogs.h"

#include "core/theme/app_colors.h"
#include "l10n/zawgyi.h"
#include "widgets/app_fx.h"
#include "widgets/modal_overlay.h"
#include "widgets/wrap_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The object name is also the style selector. QLabel derives from QFrame, so a plain QFrame rule
// would give the labels inside the same background and rounding. The panel has no parent here; the
// builders return it to the overlay.
QFrame* categoryDialogPanel(const QString& objectName)
{
    auto* panel = new QFrame;
    panel->setObjectName(objectName);
    panel->setMinimumWidth(300);
    panel->setMaximumWidth(420);
    panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 20px; }").arg(objectName, cardBg().name()));
    return panel;
}

// The title in large bold type.
WrapLabel* categoryDialogTitle(QWidget* panel, const QString& title)
{
    auto* titleLabel = new WrapLabel(panel);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    titleLabel->setWordWrap(true);
    titleLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 18px; font-weight: 700; }").arg(primaryText().name()));
    titleLabel->setText(title);
    return titleLabel;
}

// The message under the title, in secondary text.
WrapLabel* categoryDialogMessage(QWidget* panel, const QString& message)
{
    auto* text = new WrapLabel(panel);
    text->setObjectName(QStringLiteral("dialogMessage"));
    text->setWordWrap(true);
    // HexArgb keeps the alpha of the colour, which name() alone would drop.
    text->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
    text->setText(message);
    return text;
}

// The circular badge with the icon, beside the title in large bold type.
QHBoxLayout* categoryDialogHead(QWidget* panel, LineIcons::Icon icon, const QColor& colour, const QString& title)
{
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* badge = new QLabel(panel);
    badge->setFixedSize(44, 44);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(LineIcons::pixmap(icon, 22, colour, panel->devicePixelRatioF()));
    // The radius is half of the fixed side, 44 / 2 = 22, which makes the square label a circle;
    // change both together.
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 22px; }").arg(statusFill(colour).name(QColor::HexArgb)));
    head->addWidget(badge, 0, Qt::AlignTop);
    head->addWidget(categoryDialogTitle(panel, title), 1);
    return head;
}

// A valid fill gives a solid button with its own style sheet. An invalid QColor() asks for a plain
// text button instead: it gets the property kind = "text", and onFill is ignored.
QPushButton* categoryDialogButton(QWidget* panel, const QString& objectName, const QString& text, const QColor& fill,
                                  const QColor& onFill)
{
    auto* button = new QPushButton(text, panel);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    if (fill.isValid())
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px; "
                                             "padding: 8px 18px; font-weight: 700; }")
                                  .arg(fill.name(), onFill.name()));
    else
        button->setProperty("kind", "text");
    return button;
}

// A blurred dialog that a click outside leaves open and Esc closes without a value.
QCoro::Task<QVariant> categoryDialogShow(QWidget* context, ModalOverlay::Builder builder)
{
    ModalOverlay::Options options;
    options.barrierDismissible = false;
    options.escapeDismisses = true;
    options.blur = true;
    options.scaleFrom = 0.94;
    options.barrierLabel = QStringLiteral("dialog");
    // If no overlay comes back, the caller gets an invalid QVariant, the same as for a dialog
    // closed without a value.
    QPointer<ModalOverlay> overlay = ModalOverlay::open(context, options, builder);
    if (!overlay)
        co_return QVariant();
    const QVariant result = co_await ModalOverlay::untilClosed(overlay);
    co_return result;
}

}  // namespace

// The answer and the text travel separately: close carries true or false, the text comes back
// through typed. The text is cleaned after the dialog has closed, so Save on an empty field closes
// it and yields none.
QCoro::Task<std::optional<QString>> CategoryDialogs::askForName(QWidget* context, LineIcons::Icon icon, QString initialName,
                                                                 Tx title, std::optional<Tx> subtitle)
{
    // Lives in the coroutine frame, which stays in place while the dialog is awaited, so the
    // builder and its lambdas can hold it by reference.
    QString typed;
    const ModalOverlay::Builder builder = [&typed, icon, initialName, title, subtitle](ModalOverlay& overlay) -> QWidget* {
        QFrame* panel = categoryDialogPanel(QStringLiteral("categoryNameDialog"));
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(24, 22, 24, 16);
        layout->setSpacing(12);
        layout->addLayout(categoryDialogHead(panel, icon, accentColor(), title));
        if (subtitle) {
            auto* sub = new WrapLabel(panel);
            sub->setObjectName(QStringLiteral("dialogSubtitle"));
            sub->setWordWrap(true);
            sub->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(secondaryText().name(QColor::HexArgb)));
            sub->setText(*subtitle);
            layout->addWidget(sub);
        }
        auto* label = new QLabel(Tx{"Name", "အမည်"}, panel);
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(secondaryText().name(QColor::HexArgb)));
        layout->addWidget(label);
        auto* field = new QLineEdit(initialName, panel);
        field->setObjectName(QStringLiteral("nameField"));
        layout->addWidget(field);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        QPushButton* cancel = categoryDialogButton(panel, QStringLiteral("cancelButton"), Tx{"Cancel", "မလုပ်တော့ပါ"}, QColor(), QColor());
        QPushButton* save = categoryDialogButton(panel, QStringLiteral("saveButton"), Tx{"Save", "သိမ်းရန်"}, accentColor(), onAccent());
        buttons->addWidget(cancel);
        buttons->addWidget(save);
        layout->addLayout(buttons);
        // Shared by Save and Enter. The text is copied before close, so reading the name later
        // does not depend on the field still existing.
        const auto accept = [&overlay, field, &typed] {
            typed = field->text();
            overlay.close(true);
        };
        // The overlay is the context object of these connections, so they end with it and the
        // captured reference is not used after that.
        QObject::connect(cancel, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(false); });
        QObject::connect(save, &QPushButton::clicked, &overlay, accept);
        QObject::connect(field, &QLineEdit::returnPressed, &overlay, accept);
        // Runs once control is back in the event loop, after the builder has returned the panel.
        // With field as the context, the call is dropped if the field is destroyed first.
        // Selecting the text lets typing replace the old name at once.
        QTimer::singleShot(0, field, [field] {
            field->setFocus();
            field->selectAll();
        });
        return panel;
    };
    const QVariant answer = co_await categoryDialogShow(context, builder);
    if (!answer.isValid() || !answer.toBool())
        co_return std::nullopt;
    // The second trim removes blanks that the conversion may leave at the ends; "  Tea " reaches
    // the conversion as "Tea".
    const QString name = Zawgyi::normalise(typed.trimmed()).trimmed();
    if (name.isEmpty())
        co_return std::nullopt;
    co_return name;
}

QCoro::Task<bool> CategoryDialogs::confirmDelete(QWidget* context, Tx title, Tx message)
{
    const ModalOverlay::Builder builder = [title, message](ModalOverlay& overlay) -> QWidget* {
        QFrame* panel = categoryDialogPanel(QStringLiteral("categoryDeleteDialog"));
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(24, 22, 24, 16);
        layout->setSpacing(12);
        layout->addLayout(categoryDialogHead(panel, LineIcons::Icon::Delete, dangerColor(), title));
        layout->addWidget(categoryDialogMessage(panel, message));
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        QPushButton* cancel = categoryDialogButton(panel, QStringLiteral("cancelButton"), Tx{"Cancel", "မလုပ်တော့ပါ"}, QColor(), QColor());
        QPushButton* remove = categoryDialogButton(panel, QStringLiteral("deleteButton"), Tx{"Delete", "ဖျက်ရန်"}, dangerColor(), Qt::white);
        buttons->addWidget(cancel);
        buttons->addWidget(remove);
        layout->addLayout(buttons);
        QObject::connect(cancel, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(false); });
        QObject::connect(remove, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(true); });
        return panel;
    };
    const QVariant answer = co_await categoryDialogShow(context, builder);
    // Delete is the one button here that passes true, so Cancel, Esc and an overlay that did not
    // open all answer false.
    co_return answer.isValid() && answer.toBool();
}

// Goes through showBlurredDialog because the fixed options of categoryDialogShow would keep the
// dialog open on a click outside. The close value is dropped, as there is nothing to choose.
QCoro::Task<> CategoryDialogs::showInUse(QWidget* context, Tx title, Tx message)
{
    const ModalOverlay::Builder builder = [title, message](ModalOverlay& overlay) -> QWidget* {
        QFrame* panel = categoryDialogPanel(QStringLiteral("categoryInUseDialog"));
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(24, 22, 24, 16);
        layout->setSpacing(12);
        layout->addWidget(categoryDialogTitle(panel, title));
        layout->addWidget(categoryDialogMessage(panel, message));
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        QPushButton* ok = categoryDialogButton(panel, QStringLiteral("okButton"), QStringLiteral("OK"), QColor(), QColor());
        // The two invalid colours above left the button without a sheet of its own; this one gives
        // it accent text and no fill.
        ok->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 700; border: none; padding: 8px 18px; }").arg(accentColor().name()));
        buttons->addWidget(ok);
        layout->addLayout(buttons);
        QObject::connect(ok, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(true); });
        return panel;
    };
    co_await showBlurredDialog(context, builder, true);
}
