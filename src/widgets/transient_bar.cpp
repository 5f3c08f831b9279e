#include "widgets/transient_bar.h"
#include "widgets/wrap_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

TransientBar::TransientBar(QWidget* window, Kind kind) : QFrame(window), m_label(new WrapLabel(this)), m_timer(new QTimer(this)), m_kind(kind)
{
    setObjectName(QStringLiteral("transientBar"));
    setProperty("barKind", kind == Kind::Failure ? "failure" : kind == Kind::Success ? "success" : "info");
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Its text can be selected, but a click on it leaves the keyboard where it was: in the field
    // the cashier was typing in, or the page's search, where a scan that follows must go.
    m_label->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_label);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QObject::deleteLater);
    window->installEventFilter(this);
}

TransientBar* TransientBar::show(QWidget* anchor, const QString& text, Kind kind, int durationMs)
{
    if (!anchor)
        return nullptr;
    QWidget* window = anchor->window();
    for (auto* old : window->findChildren<TransientBar*>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    auto* bar = new TransientBar(window, kind);
    bar->m_label->setText(text);
    bar->place();
    bar->QFrame::show();
    bar->raise();
    bar->m_timer->start(durationMs);
    return bar;
}

void TransientBar::dismissFailures(QWidget* anchor)
{
    if (!anchor)
        return;
    for (auto* bar : anchor->window()->findChildren<TransientBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (bar->m_kind == Kind::Failure) {
            bar->hide();
            bar->deleteLater();
        }
    }
}

QString TransientBar::text() const { return m_label->text(); }

bool TransientBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}

void TransientBar::place()
{
    auto* window = parentWidget();
    // Floating: 20 px from the sides, 16 px from the bottom.
    const int width = qMin(window->width() - 40, 640);
    setFixedWidth(qMax(width, 120));
    // Height for the width actually given (a wrapped label's own size hint is for a narrower box).
    ensurePolished();
    const int barHeight = hasHeightForWidth() ? heightForWidth(this->width()) : sizeHint().height();
    resize(this->width(), qMax(barHeight, minimumSizeHint().height()));
    move((window->width() - this->width()) / 2, window->height() - height() - 16);
}
