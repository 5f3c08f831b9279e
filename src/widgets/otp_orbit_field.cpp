/*
 * A one-time-code field in which an invisible line edit holds the digits and the widget paints
 * everything seen. Edits run through filterText(), which cleans the text and then emits the
 * signals. setStatus() starts and stops animations; each animation writes one double and asks for
 * a repaint, and paintEvent() draws the boxes and the success badge from those doubles, the status
 * and the typed text. The doubles are the only link between animation and painting, so a status
 * change in mid-flight continues from the values on screen.
 */
#include "widgets/otp_orbit_field.h"

#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "l10n/retranslatable.h"
#include "widgets/line_icons.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QTimer>
#include <QPointer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

// The 40 is five gaps of 8 px between six boxes. A width of 280 gives boxes of (280 - 40) / 6 = 40
// by 46 px and an orbit radius of 67.2; a width of 360 reaches the upper limits, 46 px and 78.
OtpOrbitField::Geometry OtpOrbitField::geometryFor(double width)
{
    const double w = qBound(30.0, (width - 40.0) / 6.0, 46.0);
    return Geometry{w, 1.15 * w, qBound(54.0, 0.24 * width, 78.0)};
}

OtpOrbitField::OtpOrbitField(QWidget* parent, bool autofocus, int length)
    : QWidget(parent), m_input(new QLineEdit(this)), m_length(qMax(1, length)), m_autofocus(autofocus)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tab reaches the input; a click is handled by mousePressEvent (ignored while verifying).
    setFocusPolicy(Qt::TabFocus);
    // Giving focus to the field hands it to the input, so callers need not know about the inner
    // widget.
    setFocusProxy(m_input);
    setCursor(Qt::IBeamCursor);

    // The hidden input: it takes the keys and the paste, the boxes show what it holds.
    auto* invisible = new QGraphicsOpacityEffect(m_input);
    // Made transparent instead of hidden, because a hidden widget cannot hold the focus or receive
    // keys.
    invisible->setOpacity(0.0);
    m_input->setGraphicsEffect(invisible);
    m_input->setFrame(false);
    m_input->setContextMenuPolicy(Qt::NoContextMenu);
    // The hints merely advise an on-screen keyboard; filterText() is what enforces digits.
    m_input->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    m_input->setAccessibleName(QStringLiteral("one-time-code"));
    m_input->installEventFilter(this);
    // textChanged also fires for changes made in code, so setText() and clear() pass through the
    // same filter as typing.
    connect(m_input, &QLineEdit::textChanged, this, [this] { filterText(); });
    // Enter submits whatever is there, an incomplete or empty code included.
    connect(m_input, &QLineEdit::returnPressed, this, [this] { emit submitted(m_input->text()); });

    m_morphAnim = makeAnimation(kMorphMs, &m_morph);
    m_shakeAnim = makeAnimation(kShakeMs, &m_shake);
    m_boxesFade = makeAnimation(kBoxFadeMs, &m_boxesOpacity);
    m_successFade = makeAnimation(kSuccessFadeMs, &m_successOpacity);
    m_spinAnim = new QVariantAnimation(this);
    m_spinAnim->setDuration(kSpinMs);
    m_spinAnim->setLoopCount(-1);
    connect(m_spinAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // A turn may run from 0.7 to 1.7; the remainder keeps the stored value below 1, so 1.2
        // becomes 0.2, the same angle.
        m_spin = std::fmod(v.toDouble(), 1.0);
        update();
    });
    m_pulseAnim = new QVariantAnimation(this);
    m_pulseAnim->setDuration(kPulseMs);
    m_pulseAnim->setLoopCount(-1);
    m_pulseAnim->setStartValue(0.0);
    m_pulseAnim->setEndValue(1.0);
    connect(m_pulseAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_pulse = v.toDouble();
        update();
    });
    Retranslatable::bind(this, [this] { update(); });
}

// The target pointer must stay valid as long as the animation lives. The callers pass members of
// this field, which is also the animation's parent.
QVariantAnimation* OtpOrbitField::makeAnimation(int durationMs, double* target)
{
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(durationMs);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, target](const QVariant& v) {
        *target = v.toDouble();
        update();
    });
    return animation;
}

// Scales the duration by the distance left, so the speed stays the same after an interruption:
// with a full time of 420 ms, going from 0.25 to 1.0 takes 315 ms. This suits values whose whole
// range is 0 to 1.
void OtpOrbitField::runTo(QVariantAnimation* animation, double from, double to)
{
    // Like a controller running forward or back: the time is the part of the way left.
    animation->stop();
    // The duration is overwritten below, so the full one is kept in a property on the first run.
    // Without it each run would scale an already shortened time.
    const int full = animation->property("fullDuration").isValid() ? animation->property("fullDuration").toInt() : animation->duration();
    animation->setProperty("fullDuration", full);
    const int duration = int(std::round(full * std::abs(to - from)));
    // Nothing is left to travel; a run of 1 ms with equal ends settles on the target.
    if (duration <= 0) {
        animation->setStartValue(to);
        animation->setEndValue(to);
        animation->setDuration(1);
        animation->start();
        return;
    }
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(duration);
    animation->start();
}

QString OtpOrbitField::text() const { return m_input->text(); }
void OtpOrbitField::setText(const QString& text) { m_input->setText(text); }
void OtpOrbitField::clear() { m_input->clear(); }

bool OtpOrbitField::isSpinning() const { return m_spinAnim->state() == QAbstractAnimation::Running; }
bool OtpOrbitField::isPulsing() const { return m_pulseAnim->state() == QAbstractAnimation::Running; }

void OtpOrbitField::setSuccessLabel(const Tx& label)
{
    m_successLabel = label;
    update();
}

// Each case starts what the new status needs and stops the loops it must not inherit. Since an
// equal status returns early, a second failure shakes again only if another status was set in
// between.
void OtpOrbitField::setStatus(OtpOrbitStatus status)
{
    if (status == m_status)
        return;
    const OtpOrbitStatus previous = m_status;
    m_status = status;
    switch (status) {
    case OtpOrbitStatus::entry:
        runTo(m_morphAnim, m_morph, 0.0);
        m_spinAnim->stop();
        m_pulseAnim->stop();
        break;
    case OtpOrbitStatus::verifying:
        runTo(m_morphAnim, m_morph, 1.0);
        if (m_spinAnim->state() != QAbstractAnimation::Running) {
            // Starts from the angle where the last spin stopped, so the boxes do not jump when
            // verifying begins again.
            m_spinAnim->setStartValue(m_spin);
            m_spinAnim->setEndValue(m_spin + 1.0);
            m_spinAnim->start();
        }
        m_pulseAnim->stop();
        break;
    case OtpOrbitStatus::success:
        // The morph is left alone here: the boxes fade out on the orbit instead of flying back to
        // the row.
        m_spinAnim->stop();
        if (m_pulseAnim->state() != QAbstractAnimation::Running)
            m_pulseAnim->start();
        break;
    case OtpOrbitStatus::error:
        runTo(m_morphAnim, m_morph, 0.0);
        m_spinAnim->stop();
        m_pulseAnim->stop();
        m_shakeAnim->stop();
        // Reset at once so that the shake plays its full length, even when an earlier one was cut
        // short.
        m_shake = 0.0;
        runTo(m_shakeAnim, 0.0, 1.0);
        break;
    }
    if (status == OtpOrbitStatus::success) {
        runTo(m_boxesFade, m_boxesOpacity, 0.0);
        runTo(m_successFade, m_successOpacity, 1.0);
    } else if (previous == OtpOrbitStatus::success) {
        // Only leaving success has to reverse the fades; between the other statuses the boxes are
        // already shown or fading in.
        runTo(m_boxesFade, m_boxesOpacity, 1.0);
        runTo(m_successFade, m_successOpacity, 0.0);
    }
    // The input is gone in success and ignores clicks while verifying.
    m_input->setVisible(status != OtpOrbitStatus::success);
    m_input->setAttribute(Qt::WA_TransparentForMouseEvents, status == OtpOrbitStatus::verifying);
    setCursor(status == OtpOrbitStatus::entry || status == OtpOrbitStatus::error ? Qt::IBeamCursor : Qt::ArrowCursor);
    update();
}

// With a length of 6, pasting "12 34-5678" yields "123456": the input is rewritten, then
// textChanged and completed go out once each.
void OtpOrbitField::filterText()
{
    // The setText() below fires textChanged again and re-enters this method; the flag ends that
    // inner call.
    if (m_filtering)
        return;
    const QString raw = m_input->text();
    QString digits;
    for (const QChar ch : raw) {
        // Compared by range because QChar::isDigit() would also accept the digits of other
        // scripts.
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9') && digits.size() < m_length)
            digits.append(ch);
    }
    const QString previous = property("_lastText").toString();
    if (digits != raw) {
        m_filtering = true;
        // A refused character leaves the earlier text (and the cursor at its end).
        m_input->setText(digits);
        m_input->setCursorPosition(int(digits.size()));
        m_filtering = false;
    }
    // A refused character ends here, since the cleaned text equals the one last announced, and no
    // signal is sent.
    if (digits == previous)
        return;
    // Stored before the signals, so a slot that changes the text again is compared with this text
    // and not with an older one.
    setProperty("_lastText", digits);
    update();
    emit textChanged(digits);
    // Fires on reaching full length from a shorter text. Replacing one full code by another sends
    // textChanged alone.
    if (digits.size() == m_length && previous.size() < m_length)
        emit completed(digits);
}

QSize OtpOrbitField::sizeHint() const { return QSize(360, kHeight); }
QSize OtpOrbitField::minimumSizeHint() const { return QSize(200, kHeight); }

void OtpOrbitField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeInput();
}

void OtpOrbitField::placeInput()
{
    const Geometry g = geometryFor(width());
    // The input covers the whole width at box height. With boxes 52.9 px high it starts at y 81
    // and is 53 px high.
    m_input->setGeometry(0, int(std::round(kCentreY - g.boxHeight / 2)), width(), int(std::round(g.boxHeight)));
}

void OtpOrbitField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeInput();
    // Focus is taken on the first show only, so a later show does not pull it away from another
    // widget.
    if (m_autofocus && !m_focusedOnce) {
        m_focusedOnce = true;
        m_input->setFocus(Qt::OtherFocusReason);
        // A page switch may hand the focus on after this show (to the page or the button that
        // opened the step): take it back once the switch is done, so typing reaches the boxes.
        QPointer<QLineEdit> input(m_input);
        QTimer::singleShot(0, m_input, [input] {
            if (input && input->isVisible() && !input->hasFocus())
                input->setFocus(Qt::OtherFocusReason);
        });
    }
}

void OtpOrbitField::mousePressEvent(QMouseEvent* event)
{
    // Accepted in every status, so a click on the field does not pass on to the parent.
    event->accept();
    if (m_status == OtpOrbitStatus::entry || m_status == OtpOrbitStatus::error)
        m_input->setFocus(Qt::MouseFocusReason);
}

bool OtpOrbitField::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed here and still reaches the input.
    if (watched == m_input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void OtpOrbitField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // During the cross-fade both opacities are above zero, and the badge is drawn over the boxes.
    if (m_boxesOpacity > 0.0)
        paintBoxes(painter);
    if (m_successOpacity > 0.0)
        paintSuccess(painter);
}

void OtpOrbitField::paintBoxes(QPainter& painter)
{
    const double W = width();
    const Geometry g = geometryFor(W);
    const double w = g.boxWidth;
    const double h = g.boxHeight;
    const QPointF orbitCentre(W / 2, kCentreY);
    painter.save();
    painter.setOpacity(m_boxesOpacity);

    // The dashed orbit ring under the boxes.
    if (m_morph > 0.01) {
        painter.save();
        // setOpacity() replaces the painter's value instead of multiplying it, so the boxes'
        // opacity has to be part of the product.
        painter.setOpacity(m_boxesOpacity * m_morph);
        painter.setPen(QPen(ColorMath::withAlpha(accentColor(), 0.35), 1.5, Qt::SolidLine, Qt::FlatCap));
        const double R = g.orbitRadius;
        // One dash for each 10 px of circumference, 2 px drawn and 8 left open: a radius of 78
        // gives 490 / 10 = 49 dashes.
        const int dashes = int(std::floor(2 * kPi * R / 10.0));
        const QRectF circle(orbitCentre.x() - R, orbitCentre.y() - R, 2 * R, 2 * R);
        for (int k = 0; k < dashes; ++k) {
            // Angles clockwise from 3 o'clock; Qt's arcs run counter-clockwise in 1/16 degrees.
            const double startDeg = (k * 10.0 / R) * 180.0 / kPi;
            const double spanDeg = (2.0 / R) * 180.0 / kPi;
            painter.drawArc(circle, int(std::round(-startDeg * 16)), int(std::round(-spanDeg * 16)));
        }
        painter.restore();
    }

    const QString typed = m_input->text();
    const int n = int(typed.size());
    // The positions follow an eased morph: at 0.25 the boxes have covered only 0.0625 of the way.
    const double m = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(m_morph);
    const double rowWidth = 6 * w + 40;
    QFont font = this->font();
    font.setPixelSize(qMax(1, int(std::round(0.42 * w))));
    font.setWeight(QFont::ExtraBold);
    painter.setFont(font);
    for (int i = 0; i < m_length; ++i) {
        // In a field 360 px wide with 46 px boxes the row measures 316 px, so the first box is
        // centred at x 45 and the second at 99.
        const QPointF row(W / 2 - rowWidth / 2 + w / 2 + i * (w + kGap), kCentreY);
        // Box 0 starts at the top (-90 degrees) and each next one 60 degrees further clockwise, as
        // y grows downwards. A spin of 0.25 adds a quarter turn.
        const double theta = (i * 60.0 - 90.0 + m_spin * 360.0) * kPi / 180.0;
        const QPointF orbit = orbitCentre + QPointF(g.orbitRadius * std::cos(theta), g.orbitRadius * std::sin(theta));
        QPointF centre = row + (orbit - row) * m;
        // Three full swings that die away: at a shake of 1/12 the offset is 1 * 11/12 * 8, about
        // 7.3 px to the right. It is zero at both ends, so the boxes come to rest in place.
        if (m_status == OtpOrbitStatus::error)
            centre.rx() += std::sin(m_shake * 6 * kPi) * (1 - m_shake) * 8;
        // Marks the first empty box with a thicker border; with all digits typed no box matches.
        const bool next = i == n;
        QColor border;
        if (m_status == OtpOrbitStatus::error)
            border = dangerColor();
        else if (i < n || next)
            border = accentColor();
        else
            border = chipBorder();
        const QRectF box(centre.x() - w / 2, centre.y() - h / 2, w, h);
        painter.setBrush(chipBg());
        painter.setPen(QPen(border, next ? 1.6 : 1.1));
        painter.drawRoundedRect(box, 10, 10);
        if (i < n) {
            painter.setPen(inputTextColor());
            painter.drawText(box, Qt::AlignCenter, typed.mid(i, 1));
        }
    }
    painter.restore();
}

void OtpOrbitField::paintSuccess(QPainter& painter)
{
    const QColor success = successColor();
    QFont font = this->font();
    font.setPixelSize(15);
    font.setWeight(QFont::ExtraBold);
    const QFontMetrics metrics(font);
    const int labelHeight = metrics.height();
    // The column is a 96 px badge area, a 14 px gap and the label. With a label 18 px high it
    // measures 128, so in the 214 px high field it starts at 43 and the badge is centred at 91.
    const double columnHeight = 96 + 14 + labelHeight;
    const double top = (height() - columnHeight) / 2;
    const QPointF badgeCentre(width() / 2.0, top + 48);

    painter.save();
    painter.setOpacity(m_successOpacity);
    const QRectF square(badgeCentre.x() - 28, badgeCentre.y() - 28, 56, 56);
    static constexpr double phases[] = {0.0, 0.33, 0.66};
    for (double phase : phases) {
        // Three rings run a third of a cycle apart, each growing from 0.5 to 1.4 times the badge
        // while fading out. At a pulse of 0.5 the third has t = 0.16, scale 0.644 and opacity
        // factor 0.42.
        const double t = std::fmod(m_pulse + phase, 1.0);
        painter.save();
        painter.setOpacity(m_successOpacity * 0.5 * (1 - t));
        // Moving the origin to the badge centre and back makes the ring grow around that centre
        // instead of the widget's corner.
        painter.translate(badgeCentre);
        painter.scale(0.5 + 0.9 * t, 0.5 + 0.9 * t);
        painter.translate(-badgeCentre);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(success, 1.4));
        painter.drawRoundedRect(square, 18, 18);
        painter.restore();
    }
    painter.setBrush(ColorMath::withAlpha(success, 0.16));
    painter.setPen(QPen(success, 1.6));
    painter.drawRoundedRect(square, 18, 18);
    LineIcons::paint(painter, LineIcons::Icon::Check, QRectF(badgeCentre - QPointF(15, 15), QSizeF(30, 30)), success);

    painter.setFont(font);
    painter.setPen(success);
    // Leaves 8 px free on each side; a caption wider than that is cut with an ellipsis.
    const QRectF labelRect(8, top + 96 + 14, width() - 16, labelHeight + 4);
    painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop,
                     metrics.elidedText(m_successLabel.text(), Qt::ElideRight, int(labelRect.width())));
    painter.restore();
}
