/*
 * Lets the user choose a colour by ready-made dots, three RGB sliders or a typed hex code, and
 * hands it back as six upper-case hex digits. The inputs meet in m_rgb: each one writes it and
 * then refresh brings the sliders, numbers, dots and swatch into line. Because setting a widget
 * from code fires the same signals as the user does, m_syncing is raised around such writes and
 * the handlers return early while it is up. The result is taken from the hex field, not from
 * m_rgb, so accept checks the text once more before closing.
 */
#include "features/settings/color_picker_dialog.h"

#include "core/rules/receipt_color.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "l10n/tx.h"
#include "widgets/app_fields.h"
#include "widgets/app_fx.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icons.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

QColor colorPickerOf(const QString& hex) { return QColor::fromRgba(ReceiptColor::argbOf(hex)); }

// One ready colour: a filled circle, ringed thicker with a check mark while it is the chosen one.
class ColorPickerDot : public QPushButton {
public:
    // The object name carries the hex code, and refresh and readyButton identify a dot by it.
    ColorPickerDot(const QString& hex, QWidget* parent) : QPushButton(parent), m_hex(hex)
    {
        setFixedSize(38, 38);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("ready_") + hex);
        setAccessibleName(QStringLiteral("#") + hex);
        setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    }
    void setChosen(bool chosen)
    {
        m_chosen = chosen;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = colorPickerOf(m_hex);
        const double ring = m_chosen ? 3.0 : 1.0;
        p.setPen(QPen(m_chosen ? accentColor() : chipBorder(), ring));
        p.setBrush(fill);
        // A pen is centred on the outline, so the inset is half the ring plus 1 px: 2.5 px when
        // chosen, 1.5 px otherwise. The outer edge is then 36 px across in both states, and the
        // thicker ring grows inwards.
        p.drawEllipse(QRectF(rect()).adjusted(ring / 2 + 1, ring / 2 + 1, -ring / 2 - 1, -ring / 2 - 1));
        if (m_chosen) {
            // The mark contrasts with the dot's own fill, white on dark and near-black on light,
            // independent of the app theme.
            const QColor mark = ColorMath::isDarkSurface(fill) ? QColor(Qt::white) : QColor(0x1A, 0x1A, 0x1A);
            LineIcons::paint(p, LineIcons::Icon::Check, QRectF(rect()).adjusted(9, 9, -9, -9), mark);
        }
    }

private:
    QString m_hex;
    bool m_chosen = false;
};

// Holds no colour of its own; it asks the dialog at each paint, so refresh only has to call
// update(). It is created while the dialog is still being constructed and just stores the pointer
// then.
class ColorPickerSwatch : public QWidget {
public:
    explicit ColorPickerSwatch(ColorPickerDialog* dialog, QWidget* parent) : QWidget(parent), m_dialog(dialog)
    {
        setFixedSize(52, 52);
        setObjectName(QStringLiteral("colorSwatch"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(chipBorder(), 1));
        p.setBrush(m_dialog->current());
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    ColorPickerDialog* m_dialog;
};

}  // namespace

// Entries must stay upper case and without "#", because chosenReady looks up the upper-cased text
// of the field among them.
const QStringList& ColorPickerDialog::readyColors()
{
    static const QStringList colors{"001F3F", "D4AF37", "0D1B2A", "1B4332", "6A040F", "7209B7",
                                    "023047", "B5651D", "2B2D42", "386641", "8D0801", "333333"};
    return colors;
}

// Each channel must be within 0 to 255 to give exactly two digits, padded with a zero: 0, 31, 63
// becomes "001F3F".
QString ColorPickerDialog::rgbToHex(int r, int g, int b)
{
    return QStringLiteral("%1%2%3")
        .arg(r, 2, 16, QLatin1Char('0'))
        .arg(g, 2, 16, QLatin1Char('0'))
        .arg(b, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// The parameters are taken by value because the coroutine is suspended while the dialog is open
// and the caller's arguments may be gone by then. An answer without a value means that nothing was
// chosen and becomes nullopt.
QCoro::Task<std::optional<QString>> ColorPickerDialog::pick(QWidget* context, QString hex, QString title, QString fallback)
{
    const QString start = ReceiptColor::orDefault(hex.trimmed(), fallback);
    const ModalOverlay::Builder builder = [start, title](ModalOverlay& overlay) -> QWidget* {
        return new ColorPickerDialog(overlay, start, title);
    };
    const QVariant answer = co_await showBlurredDialog(context, builder);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}

// Keeps a reference to the overlay, which must outlive the dialog since both buttons close through
// it.
ColorPickerDialog::ColorPickerDialog(ModalOverlay& overlay, const QString& hex, const QString& title, QWidget* parent)
    : QFrame(parent), m_overlay(overlay), m_hex(new QLineEdit(this)), m_swatch(new ColorPickerSwatch(this, this)),
      m_error(new WrapLabel(this)), m_ok(new QPushButton(this)), m_cancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("colorPickerDialog"));
    setFixedWidth(360);
    setStyleSheet(QStringLiteral("QFrame#colorPickerDialog { background: %1; border-radius: 18px; }").arg(cardBg().name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("pickerTitle"));
    heading->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 17px; font-weight: 700; }").arg(accentColor().name()));
    column->addWidget(heading);

    auto* readyBox = new QWidget(this);
    auto* flow = new FlowLayout(readyBox, 10, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& ready : readyColors()) {
        auto* dot = new ColorPickerDot(ready, readyBox);
        flow->addWidget(dot);
        m_ready << dot;
        // setText emits textChanged only if the text differs, so the colour and the error are also
        // set directly, which covers a click on the colour the field already holds.
        connect(dot, &QPushButton::clicked, this, [this, ready] {
            m_hex->setText(ready);
            setFromHex(ready);
            m_error->clear();
        });
    }
    column->addWidget(readyBox);
    column->addWidget(m_swatch, 0, Qt::AlignHCenter);

    const char* names[3] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QString::fromLatin1(names[c]), this);
        label->setFixedWidth(16);
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 700; }").arg(primaryText().name()));
        m_sliders[c] = new QSlider(Qt::Horizontal, this);
        m_sliders[c]->setObjectName(QStringLiteral("slider") + QString::fromLatin1(names[c]));
        m_sliders[c]->setRange(0, 255);
        m_values[c] = new QLabel(this);
        m_values[c]->setFixedWidth(32);
        m_values[c]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_values[c]->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(primaryText().name()));
        row->addWidget(label);
        row->addWidget(m_sliders[c], 1);
        row->addWidget(m_values[c]);
        column->addLayout(row);
        // Ignores changes made by refresh. A user's move replaces one channel and rewrites the hex
        // text: with 001F3F shown, dragging R to 255 gives FF1F3F.
        connect(m_sliders[c], &QSlider::valueChanged, this, [this, c](int value) {
            if (m_syncing)
                return;
            m_rgb[c] = value;
            m_syncing = true;
            m_hex->setText(rgbToHex(m_rgb[0], m_rgb[1], m_rgb[2]));
            // Lowered before refresh is called, since m_syncing is a plain flag and not a counter:
            // refresh raises and clears it itself.
            m_syncing = false;
            m_error->clear();
            refresh();
        });
    }

    auto* hexRow = new QHBoxLayout;
    auto* hash = new QLabel(QStringLiteral("#"), this);
    hash->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 16px; font-weight: 700; }").arg(secondaryText().name()));
    m_hex->setObjectName(QStringLiteral("hexInput"));
    m_hex->setMaxLength(6);
    AppInputDecoration::Options hint;
    hint.hint = Tx::same("001F3F");
    appDialogInput(m_hex, Tx{"Custom Hex (e.g. 001F3F)", "စိတ်ကြိုက် Hex (ဥပမာ 001F3F)"}, hint);
    hexRow->addWidget(hash);
    hexRow->addWidget(m_hex, 1);
    column->addLayout(hexRow);
    m_error->setObjectName(QStringLiteral("hexError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(dangerColor().name()));
    column->addWidget(m_error);
    // Text that is not yet a valid colour changes nothing in m_rgb. Deleting the last digit of
    // 001F3F leaves the sliders and swatch at 0, 31, 63, while refresh takes the check mark off
    // the dot because the text no longer matches it.
    connect(m_hex, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_syncing)
            return;
        m_error->clear();
        const QString t = text.trimmed();
        if (ReceiptColor::isValidHex(t))
            setFromHex(t);
        else
            refresh();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel->setObjectName(QStringLiteral("pickerCancel"));
    m_cancel->setText(Tx{"Cancel", "မလုပ်တော့ပါ"});
    m_cancel->setProperty("kind", "text");
    m_ok->setObjectName(QStringLiteral("pickerOk"));
    m_ok->setText(QStringLiteral("OK"));
    m_ok->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_overlay.close(); });
    connect(m_ok, &QPushButton::clicked, this, &ColorPickerDialog::accept);

    // The first text is set with the handler muted, then parsed once by setFromHex. This comes
    // last because refresh needs the sliders, value labels, dots and swatch in place.
    m_syncing = true;
    m_hex->setText(hex);
    m_syncing = false;
    setFromHex(hex);
}

QColor ColorPickerDialog::current() const { return QColor(m_rgb[0], m_rgb[1], m_rgb[2]); }

// The match is case-sensitive, so the code must be written as in readyColors; anything else gives
// null.
QPushButton* ColorPickerDialog::readyButton(const QString& hex) const
{
    for (QPushButton* b : m_ready)
        if (b->objectName() == QStringLiteral("ready_") + hex)
            return b;
    return nullptr;
}

// Judges by the text in the field, not by m_rgb, so a half-typed code counts as no ready colour
// even though the last valid colour is still displayed.
QString ColorPickerDialog::chosenReady() const
{
    const QString typed = m_hex->text().trimmed().toUpper();
    return readyColors().contains(typed) ? typed : QString();
}

void ColorPickerDialog::setFromHex(const QString& hex)
{
    if (!ReceiptColor::isValidHex(hex))
        return;
    // Two digits per channel, starting at c * 2: in 001F3F channel 1 reads "1F", which is 31.
    for (int c = 0; c < 3; ++c)
        m_rgb[c] = hex.mid(c * 2, 2).toInt(nullptr, 16);
    refresh();
}

// Leaves the hex field alone, so text being typed is not rewritten under the cursor. Without the
// flag, the first setValue that moves a slider would run its handler, which does rewrite the
// field.
void ColorPickerDialog::refresh()
{
    m_syncing = true;
    for (int c = 0; c < 3; ++c) {
        m_sliders[c]->setValue(m_rgb[c]);
        m_values[c]->setText(QString::number(m_rgb[c]));
    }
    m_syncing = false;
    const QString chosen = chosenReady();
    // The cast holds because the constructor puts only ColorPickerDot objects into m_ready.
    for (QPushButton* b : m_ready)
        static_cast<ColorPickerDot*>(b)->setChosen(b->objectName() == QStringLiteral("ready_") + chosen);
    m_swatch->update();
}

// Invalid text keeps the dialog open with a message, which the next edit clears. A valid code is
// passed to close() as the answer, which is how pick tells OK from Cancel.
void ColorPickerDialog::accept()
{
    const QString t = m_hex->text().trimmed();
    if (!ReceiptColor::isValidHex(t)) {
        m_error->setText(Tx{"Enter a valid 6-digit hex color", "မှန်ကန်သော ဂဏန်း ၆ လုံး hex အရောင် ထည့်ပါ"});
        return;
    }
    m_overlay.close(t.toUpper());
}
