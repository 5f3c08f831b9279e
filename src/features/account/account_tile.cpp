/*
 * Draws one clickable row of the account page and turns a left click or a confirming key into
 * clicked(). m_busy is the state that matters: setBusy() swaps the chevron for the progress
 * circle, and both event handlers read the flag before they emit. Colours come from the theme, so
 * recolour() runs once in the constructor and again at each theme change.
 */
#include "features/account/account_tile.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "widgets/line_icons.h"
#include "widgets/progress_circle.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

AccountTile::AccountTile(QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_title(new QLabel(this)), m_subtitle(new WrapLabel(this)),
      m_chevron(new QLabel(this)), m_progress(new ProgressCircle(18, this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    m_subtitle->setProperty("role", "muted");
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addWidget(m_icon);
    // The stretch of 1 gives the text column the spare width, which keeps the chevron or the
    // progress circle at the far end.
    row->addLayout(texts, 1);
    row->addWidget(m_chevron);
    row->addWidget(m_progress);
    m_progress->setVisible(false);
    recolour();
    connect(&appThemeNotifier(), &ObservableBase::changed, this, &AccountTile::recolour);
}

void AccountTile::setIcon(const QPixmap& icon) { m_icon->setPixmap(icon); }

void AccountTile::setTexts(const QString& title, const QString& subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
}

QString AccountTile::title() const { return m_title->text(); }
QString AccountTile::subtitle() const { return m_subtitle->text(); }

void AccountTile::setBusy(bool busy)
{
    m_busy = busy;
    m_chevron->setVisible(!busy);
    m_progress->setVisible(busy);
}

void AccountTile::recolour()
{
    m_title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 600; }").arg(accentColor().name()));
    m_chevron->setPixmap(LineIcons::pixmap(LineIcons::Icon::ChevronRight, 20, secondaryText()));
    m_progress->setColor(accentColor());
}

void AccountTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that took the press, even when the pointer has moved off
    // it, so the rect() test lets the user cancel by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !m_busy)
        emit clicked();
}

void AccountTile::keyPressEvent(QKeyEvent* event)
{
    // While busy these keys fall through to QWidget, which ignores them and so passes them on to
    // the parent.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && !m_busy) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}
