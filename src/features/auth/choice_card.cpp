/*
 * A clickable card with a round icon badge, a title, a subtitle and a chevron, which emits
 * tapped() for a left click or for Return, Enter or Space. Colours reach the screen in two ways:
 * recolour() writes them into the pixmaps and label style sheets, while paintEvent() reads those
 * of the background and border at each paint. A theme change therefore runs recolour(), which also
 * asks for a repaint.
 */
#include "features/auth/choice_card.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "ground/observable.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ChoiceCard::ChoiceCard(LineIcons::Icon icon, Tx title, Tx subtitle, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_titleText(std::move(title)), m_subtitleText(std::move(subtitle)),
      m_badge(new QLabel(this)), m_title(new WrapLabel(this)), m_subtitle(new WrapLabel(this)), m_chevron(new QLabel(this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint when the pointer enters or leaves, which paintEvent() needs to switch the
    // border colour.
    setAttribute(Qt::WA_Hover);
    m_badge->setFixedSize(2 * kBadgeRadius, 2 * kBadgeRadius);
    m_badge->setAlignment(Qt::AlignCenter);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    m_title->setWordWrap(true);
    m_subtitle->setObjectName(QStringLiteral("cardSubtitle"));
    m_subtitle->setWordWrap(true);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 12, 16);
    row->setSpacing(14);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);

    recolour();
    connect(&appThemeNotifier(), &ObservableBase::changed, this, &ChoiceCard::recolour);
    Retranslatable::bind(this, [this] { retranslate(); });
}

void ChoiceCard::retranslate()
{
    m_title->setText(m_titleText.text());
    m_subtitle->setText(m_subtitleText.text());
    setAccessibleName(m_titleText.text());
}

void ChoiceCard::recolour()
{
    const qreal dpr = devicePixelRatioF();
    const QColor accent = accentColor();
    // Sized in device pixels to stay sharp: at a ratio of 2 it has twice the pixels each way,
    // while the painting below keeps to logical units.
    QPixmap badge(QSize(2 * kBadgeRadius, 2 * kBadgeRadius) * dpr);
    badge.setDevicePixelRatio(dpr);
    badge.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is handed to the label.
        QPainter p(&badge);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = accent;
        fill.setAlphaF(0.16);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(0, 0, 2 * kBadgeRadius, 2 * kBadgeRadius));
        // Starting 12 before the centre puts the 24-pixel icon in the middle of the badge.
        LineIcons::paint(p, m_icon, QRectF(kBadgeRadius - 12, kBadgeRadius - 12, 24, 24), accent);
    }
    m_badge->setPixmap(badge);
    m_chevron->setPixmap(LineIcons::pixmap(LineIcons::Icon::ChevronRight, 22, secondaryText(), dpr));
    m_title->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 800; background: transparent;")
                               .arg(primaryText().name()));
    m_subtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 12.5px; background: transparent;").arg(secondaryText().name()));
    update();
}

void ChoiceCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1-pixel pen is centred on the outline, so half a pixel of inset keeps it inside: at a
    // width of 100 the outline runs from 0.5 to 99.5 and the stroke fills 0 to 100.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = hasFocus() || underMouse() ? accentColor() : chipBorder();
    p.setPen(QPen(border, 1));
    p.setBrush(cardBg());
    p.drawRoundedRect(box, 18, 18);
}

void ChoiceCard::mousePressEvent(QMouseEvent* event)
{
    // Taking the press makes the release come here too.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void ChoiceCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release here even when the pointer has left the card, so dragging off before
    // letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit tapped();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ChoiceCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}
