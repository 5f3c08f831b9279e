#include "core/theme/theme_animator.h"

#include "core/theme/app_theme.h"

#include <QApplication>
#include <QBackingStore>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace {

// The window as it stands on screen: its backing store's picture when that is an image (the usual
// raster case) is copied as it is, which costs no painting; otherwise the window is painted anew
// into a picture (its cards' shadows make that the dearer way by far).
QPixmap shownPicture(QWidget* window)
{
    if (QBackingStore* store = window->backingStore()) {
        if (auto* image = dynamic_cast<QImage*>(store->paintDevice()); image && !image->isNull()) {
            const qreal ratio = window->devicePixelRatio();
            const QSize size = (QSizeF(window->size()) * ratio).toSize();
            if (image->width() >= size.width() && image->height() >= size.height()) {
                QPixmap picture = QPixmap::fromImage(image->copy(QRect(QPoint(0, 0), size)));
                picture.setDevicePixelRatio(ratio);
                return picture;
            }
        }
    }
    return window->grab();
}

}  // namespace

ThemeAnimator::ThemeAnimator(QApplication& app, QObject* parent)
    : QObject(parent), m_app(app), m_target(appThemeNotifier().value())
{
    m_fade.setDuration(kDurationMs);
    m_fade.setStartValue(1.0);
    m_fade.setEndValue(0.0);
    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        for (const QPointer<QWidget>& cover : std::as_const(m_covers))
            if (cover)
                if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(cover->graphicsEffect()))
                    effect->setOpacity(value.toDouble());
    });
    connect(&m_fade, &QVariantAnimation::finished, this, &ThemeAnimator::dropCovers);
}

ThemeAnimator::~ThemeAnimator() { dropCovers(); }

void ThemeAnimator::start()
{
    m_fade.stop();
    dropCovers();
    m_target = appThemeNotifier().value();
    apply(m_target);
    if (m_listening)
        return;
    m_listening = true;
    appThemeNotifier().listen(this, [this](const AppThemeSettings& settings) { animateTo(settings); });
    fontSizeNotifier().listen(this, [this](AppFontSize) { apply(m_target); });
}

void ThemeAnimator::animateTo(const AppThemeSettings& target)
{
    m_fade.stop();
    // A change during the fade starts from what is on screen now, the covers included.
    dropCovers();
    coverWindows();
    m_target = target;
    // Restyling every widget takes a moment on a slow machine: the pointer shows it is under way.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    apply(target);
    QApplication::restoreOverrideCursor();
    m_fade.start();
}

QList<QWidget*> ThemeAnimator::covers() const
{
    QList<QWidget*> shown;
    for (const QPointer<QWidget>& cover : m_covers)
        if (cover)
            shown << cover.data();
    return shown;
}

void ThemeAnimator::coverWindows()
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        const Qt::WindowType type = window->windowType();
        if (!window->isVisible() || window->isMinimized() || type == Qt::Popup || type == Qt::ToolTip || window->size().isEmpty())
            continue;
        auto* cover = new QLabel(window);
        cover->setObjectName(QStringLiteral("themeFadeCover"));
        cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        cover->setPixmap(shownPicture(window));
        cover->setGeometry(window->rect());
        cover->setGraphicsEffect(new QGraphicsOpacityEffect(cover));
        cover->show();
        cover->raise();
        m_covers << cover;
    }
}

void ThemeAnimator::dropCovers()
{
    for (const QPointer<QWidget>& cover : std::as_const(m_covers))
        if (cover)
            cover->deleteLater();
    m_covers.clear();
}

void ThemeAnimator::apply(const AppThemeSettings& settings)
{
    AppTheme::from(settings).applyTo(m_app, fontSizeNotifier().value());
    emit applied();
}
