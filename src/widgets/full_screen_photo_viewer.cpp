/*
 * Covers a window with a black child widget that moves between loading, shown and failed. The
 * constructor builds the children, turns the photo reference into a source and starts the load;
 * its result goes through setState, which decides which child is visible and whether the spinner
 * runs. The window's resize events reach eventFilter, which keeps the viewer as large as the
 * window. close() hides the viewer at once and leaves its deletion to the event loop.
 */
#include "widgets/full_screen_photo_viewer.h"

#include "core/theme/app_colors.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/item_photo_image.h"
#include "widgets/line_icons.h"
#include "widgets/photo_zoom_view.h"
#include "widgets/wrap_label.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// The bar's height follows from its parts: the back button is 56 - 16 = 40 pixels high, and the
// bar's margins add 8 above and 8 below.
constexpr int kTopBar = 56;
constexpr int kSpinner = 36;
} // namespace

FullScreenPhotoViewer* FullScreenPhotoViewer::open(QWidget* context, const ItemPhotoRef& photo)
{
    if (!context)
        return nullptr;
    // The window becomes the parent, not context, so the viewer can cover all of it and is deleted
    // along with it.
    return new FullScreenPhotoViewer(context->window(), photo);
}

FullScreenPhotoViewer::FullScreenPhotoViewer(QWidget* window, const ItemPhotoRef& photo)
    : QWidget(window), m_photo(photo), m_view(new PhotoZoomView(this)), m_back(new QToolButton(this)),
      m_failure(new QWidget(this)), m_failureIcon(new QLabel(m_failure)), m_failureText(new WrapLabel(m_failure)),
      m_spin(new QVariantAnimation(this))
{
    // Holds only as long as paintEvent fills the whole rectangle in every state, since Qt no
    // longer clears the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Must be read before m_view takes the focus below. The QPointer turns null if that widget is
    // deleted while the viewer is open.
    m_previousFocus = QApplication::focusWidget();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 8);
    bar->addWidget(m_back);
    bar->addStretch(1);
    page->addLayout(bar);
    page->addWidget(m_view, 1);
    // The top bar lies over the picture; the view takes the whole page under it.
    m_back->setFixedSize(kTopBar - 16, kTopBar - 16);
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::ArrowBack, 24, Qt::white, devicePixelRatioF())));
    m_back->setIconSize(QSize(24, 24));
    m_back->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; border-radius: 20px; }"
                                         "QToolButton:hover { background: rgba(255, 255, 255, 30); }"));
    connect(m_back, &QToolButton::clicked, this, [this] { close(); });

    auto* failureColumn = new QVBoxLayout(m_failure);
    failureColumn->setContentsMargins(24, 0, 24, 0);
    failureColumn->setSpacing(0);
    failureColumn->addStretch(1);
    m_failureIcon->setPixmap(
        LineIcons::pixmap(LineIcons::Icon::BrokenImage, 64, QColor::fromRgba(0x62FFFFFF), devicePixelRatioF()));
    failureColumn->addWidget(m_failureIcon, 0, Qt::AlignHCenter);
    failureColumn->addSpacing(12);
    m_failureText->setAlignment(Qt::AlignCenter);
    m_failureText->setWordWrap(true);
    m_failureText->setStyleSheet(QStringLiteral("color: #B3FFFFFF; background: transparent;"));
    failureColumn->addWidget(m_failureText);
    failureColumn->addStretch(1);
    m_failure->hide();

    // One turn a second without end; setState starts and stops it, and each step stores the angle
    // for paintEvent.
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1000);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_spinAngle = v.toDouble();
        update();
    });

    Retranslatable::bind(this, [this] { retranslate(); });
    // No layout of the window manages the viewer, so it learns of resizes through this filter.
    window->installEventFilter(this);
    setGeometry(window->rect());
    show();
    raise();
    m_view->setFocus(Qt::OtherFocusReason);

    // Size 0 asks for the picture undivided and unscaled, which zooming needs.
    const auto source = itemPhotoProvider(photo, 0);
    if (!source) {
        setState(State::failed);
        return;
    }
    setState(State::loading);
    // A picture in the memory cache is delivered before load returns, so the loading state has to
    // be set first. In that case, as when there is no source, stateChanged is emitted before the
    // caller of open can connect to it; such a caller should read state() too.
    ItemPhotoImage::load(*source, this, [this](const QImage& image) {
        if (image.isNull()) {
            setState(State::failed);
            return;
        }
        m_view->setImage(image);
        setState(State::shown);
    });
}

// isHidden looks at the notice's own flag, so the text is answered even while the window itself is
// not on screen.
QString FullScreenPhotoViewer::failureText() const { return m_failure->isHidden() ? QString() : m_failureText->text(); }

void FullScreenPhotoViewer::retranslate()
{
    m_failureText->setText(Tx{"Failed to load image", "ပုံဖွင့်၍ မရပါ"});
    m_back->setToolTip(Tx{"Back", "နောက်သို့"});
    m_back->setAccessibleName(m_back->toolTip());
}

void FullScreenPhotoViewer::setState(State state)
{
    // Stored before anything else, because both paintEvent and the receivers of stateChanged read
    // it.
    m_state = state;
    m_failure->setVisible(state == State::failed);
    m_view->setVisible(state == State::shown);
    if (state == State::loading)
        m_spin->start();
    else
        m_spin->stop();
    // The failure notice is centred on the whole page, under the top bar.
    m_failure->setGeometry(rect());
    // The failure notice was created after the back button and spans the page, so without this it
    // would lie on top and take the button's clicks.
    m_back->raise();
    update();
    emit stateChanged(state);
}

void FullScreenPhotoViewer::close()
{
    if (m_closing)
        return;
    // Set before the signal, so a receiver that calls close() again returns at once and closed()
    // is emitted a single time.
    m_closing = true;
    emit closed();
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    hide();
    // close() can run inside the back button's click or a key event of this widget, so the object
    // must outlive the current call.
    deleteLater();
}

void FullScreenPhotoViewer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (m_state != State::loading)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    // The 36 pixel square is inset by 2 below, half the pen's width of 4, so the stroke stays
    // inside it.
    const QRectF ring(width() / 2.0 - kSpinner / 2.0, height() / 2.0 - kSpinner / 2.0, kSpinner, kSpinner);
    p.setPen(QPen(accentColor(), 4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counterclockwise. The minus makes the arc
    // turn clockwise: at 90 degrees it starts at -1440, and its span of 4320 is three quarters of
    // a circle.
    p.drawArc(ring.adjusted(2, 2, -2, -2), int(-m_spinAngle * 16), 270 * 16);
}

void FullScreenPhotoViewer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        event->accept();
        close();
        return;
    }
    event->accept(); // keys never reach the page behind
}

bool FullScreenPhotoViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // The notice is in no layout, so its geometry is set by hand after the viewer's own.
        m_failure->setGeometry(rect());
    }
    return QWidget::eventFilter(watched, event);
}
