/*
 * Draws a pressable row and turns a left click or the Return, Enter and Space keys into clicked(),
 * all by way of click(), which does nothing while the tile is disabled. Colours are set in
 * restyle(), which runs again after a theme change. The look that depends on the enabled and busy
 * state is set in showState(), reached from setBusy() and from any change of the enabled state.
 */
#include "features/backup/backup_tile.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "widgets/progress_circle.h"
#include "widgets/wrap_label.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QTimer>

BackupTile::BackupTile(LineIcons::Icon icon, QWidget* parent) : QFrame(parent), m_iconKind(icon)
{
    setObjectName(QStringLiteral("backupTile"));
    setCursor(Qt::PointingHandCursor);
    // Lets the tile take focus by Tab as well as by click; without focus keyPressEvent() would not
    // be reached.
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(44, 44);
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("tileTitle"));
    m_subtitle = new WrapLabel(this);
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_chevron = new QLabel(this);
    m_spinner = new ProgressCircle(18, this);
    m_spinner->hide();
    row->addWidget(m_chevron);
    row->addWidget(m_spinner);
    m_fade = new QGraphicsOpacityEffect(this);
    m_fade->setOpacity(1.0);
    // Switched off at full opacity, so that the tile is painted directly and not through the
    // effect; showState() switches it on for the faded look.
    m_fade->setEnabled(false);
    setGraphicsEffect(m_fade);
    // The theme's colours are in force once the change has been applied: restyle after it.
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { QTimer::singleShot(0, this, [this] { restyle(); }); });
    restyle();
}

void BackupTile::restyle()
{
    setStyleSheet(QStringLiteral("QFrame#backupTile { background: %1; border: 1px solid %2; border-radius: 16px; }")
                      .arg(cardBg().name(QColor::HexArgb), chipBorder().name(QColor::HexArgb)));
    m_icon->setPixmap(LineIcons::pixmap(m_iconKind, 24, accentColor()));
    // A radius of 22 is half of the label's fixed 44 pixels, which makes the background a circle.
    // Change both together.
    m_icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 22px;").arg(statusFill(accentColor()).name(QColor::HexArgb)));
    m_title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700; color: %1;").arg(primaryText().name(QColor::HexArgb)));
    m_subtitle->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(secondaryText().name(QColor::HexArgb)));
    m_chevron->setPixmap(LineIcons::pixmap(LineIcons::Icon::ChevronRight, 20, secondaryText()));
    m_spinner->setColor(accentColor());
}

void BackupTile::setTexts(const QString& title, const QString& subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
}

QString BackupTile::title() const { return m_title->text(); }

QString BackupTile::subtitle() const { return m_subtitle->text(); }

void BackupTile::setBusy(bool busy)
{
    // Stored before setEnabled(), which can run showState() at once through changeEvent() and
    // would otherwise draw the old busy state.
    m_busy = busy;
    // Busy and enabled are tied together: setBusy(false) enables the tile even if a caller had
    // disabled it for another reason, so such a caller must disable it again afterwards.
    setEnabled(!busy);
    // Needed besides changeEvent(): on a tile that was already disabled, setEnabled(false) sends
    // no event, and the spinner would not appear.
    showState();
}

void BackupTile::showState()
{
    // A tile that cannot be pressed (busy, or nothing to act on) is drawn faded, without its
    // chevron and without the pointing hand.
    const bool on = isEnabled();
    m_fade->setOpacity(on ? 1.0 : 0.5);
    m_fade->setEnabled(!on);
    m_chevron->setVisible(on);
    // Follows m_busy and not the enabled state, so a tile that is disabled but not busy shows
    // neither chevron nor spinner.
    m_spinner->setVisible(m_busy);
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void BackupTile::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // Catches setEnabled() called from outside and the disabling of a parent widget, neither of
    // which passes through setBusy().
    if (event->type() == QEvent::EnabledChange)
        showState();
}

void BackupTile::click()
{
    if (isEnabled())
        emit clicked();
}

void BackupTile::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // The release must fall inside the tile, so pressing it and dragging off before letting go
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
}

void BackupTile::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        click();
        // Returns without the base handler, which would ignore the key and let it travel on to the
        // parent widget.
        return;
    }
    QFrame::keyPressEvent(event);
}
