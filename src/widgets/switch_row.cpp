/*
 * Places two wrapped labels by hand and paints the switch beside them, with no layout object.
 * heightForWidth() and place() work out the text width in the same way, so the height told to the
 * parent layout fits the label geometry set later. A new text or size places the labels again and
 * calls updateGeometry(), so the parent asks for the height anew. A theme change runs recolour(),
 * which restyles the labels, while paintEvent() reads the switch colours at each paint.
 */
#include "widgets/switch_row.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "widgets/wrap_label.h"

#include <QLabel>
#include <QPainter>

namespace {
constexpr int kSwitchRowTrackW = 44;
constexpr int kSwitchRowTrackH = 24;
}  // namespace

SwitchRow::SwitchRow(QWidget* parent) : QAbstractButton(parent), m_title(new WrapLabel(this)), m_subtitle(new WrapLabel(this))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    m_subtitle->setVisible(false);
    // A press on the text goes to the row, whose hitButton() takes its whole area.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    recolour();
    connect(&appThemeNotifier(), &ObservableBase::changed, this, &SwitchRow::recolour);
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
}

void SwitchRow::setTitle(const QString& title)
{
    m_title->setText(title);
    setAccessibleName(title);
    place();
    updateGeometry();
}

void SwitchRow::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    place();
    updateGeometry();
}

int SwitchRow::heightForWidth(int width) const
{
    // The track and a 16 px allowance come off the width: 260 leaves 260 - 44 - 16 = 200 for the
    // text. Below 120 the text width stays at 60. Keep this in step with place().
    const int textWidth = qMax(60, width - kSwitchRowTrackW - 16);
    int h = m_title->heightForWidth(textWidth);
    // isVisibleTo() tells whether the subtitle would show along with the row, so its height counts
    // even before the row is first shown.
    if (m_subtitle->isVisibleTo(this))
        h += 2 + m_subtitle->heightForWidth(textWidth);
    return qMax(h, kSwitchRowTrackH) + 12;
}

QSize SwitchRow::sizeHint() const { return QSize(260, heightForWidth(qMax(width(), 260))); }

QSize SwitchRow::minimumSizeHint() const { return QSize(160, sizeHint().height()); }

void SwitchRow::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    place();
    updateGeometry();
}

void SwitchRow::place()
{
    const int textWidth = qMax(60, width() - kSwitchRowTrackW - 16);
    const int th = m_title->heightForWidth(textWidth);
    m_title->setGeometry(0, 6, textWidth, th);
    if (m_subtitle->isVisibleTo(this))
        m_subtitle->setGeometry(0, 6 + th + 2, textWidth, m_subtitle->heightForWidth(textWidth));
}

void SwitchRow::recolour()
{
    m_title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 600; }").arg(primaryText().name()));
    // HexArgb keeps the alpha of the colour, which plain name() drops.
    m_subtitle->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(secondaryText().name(QColor::HexArgb)));
    update();
}

void SwitchRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2 px left at the right edge hold the focus outline, drawn 2 px outside the track.
    const QRectF track(width() - kSwitchRowTrackW - 2, (height() - kSwitchRowTrackH) / 2.0, kSwitchRowTrackW, kSwitchRowTrackH);
    const bool on = isChecked();
    QColor fill = on ? accentColor() : chipBg();
    if (!isEnabled())
        fill.setAlphaF(0.4);
    p.setPen(on ? Qt::NoPen : QPen(chipBorder(), 1));
    p.setBrush(fill);
    p.drawRoundedRect(track, kSwitchRowTrackH / 2.0, kSwitchRowTrackH / 2.0);
    // The knob is 24 - 6 = 18 px across, which leaves 3 px to the track above, below and at the
    // end it rests on.
    const double d = kSwitchRowTrackH - 6;
    const double x = on ? track.right() - 3 - d : track.left() + 3;
    p.setPen(Qt::NoPen);
    p.setBrush(on ? onAccent() : secondaryText());
    p.drawEllipse(QRectF(x, track.top() + 3, d, d));
    if (hasFocus()) {
        p.setPen(QPen(accentColor(), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-2, -2, 2, 2), kSwitchRowTrackH / 2.0 + 2, kSwitchRowTrackH / 2.0 + 2);
    }
}
