/*
 * Paints the animated start page and, behind it, runs the start-up reads. One 0 to 1 animation
 * drives the entrance: each part takes its own slice of it through interval(), in paintEvent for
 * the logo and texts and through an opacity effect for the loader. The bootstrap() coroutine reads
 * the access rights, may preload the dashboard figures, and ends in handOverAfterMinimum(), which
 * calls the finish callback once the shortest stay is over. The loader's bar follows the clock
 * without a session and the reads with one.
 */
#include "app/splash_page.h"

#include "core/theme/app_font_size.h"
#include "core/theme/app_fonts.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "platform/backend/auth_client.h"
#include "widgets/app_logo.h"
#include "widgets/app_scanner.h"
#include "widgets/percent_progress_bar.h"
#include "widgets/ui_guard.h"

#include <QElapsedTimer>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>



namespace {

const QColor kGold(0xD4, 0xAF, 0x37);
constexpr double kLogoSide = 132;
constexpr double kLogoGap = 26;
constexpr double kSubtitleGap = 8;
constexpr double kBottomGap = 44;
constexpr int kLoaderWidth = 200;

// The part of an animation between from and to of its whole run, eased.
double interval(double t, double from, double to, const QEasingCurve& curve)
{
    // The two early returns also keep the division below from a zero span. For the loader's slice,
    // 0.55 to 1.0, t = 0.775 is half way, which OutQuad eases to 0.75.
    if (t <= from)
        return 0;
    if (t >= to)
        return 1;
    return curve.valueForProgress((t - from) / (to - from));
}

// Read afresh at each call, so the name and subtitle fonts, which are built at each paint, use the
// current text size.
double textScale() { return AppFontSizeX::textScale(fontSizeNotifier().value()); }

QVariantAnimation* controller(QObject* parent, int ms)
{
    // The run stays linear; easing is applied per slice in interval(), so parts with different
    // curves can share one animation. The caller starts it.
    auto* a = new QVariantAnimation(parent);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(ms);
    return a;
}

}  // namespace

// Members are initialised in the order the header declares them, so m_loader must stay declared
// before the effect, the bar and the label that take it as parent. The wait animation lasts
// exactly the shortest stay, so without a session the bar fills as the page is due to leave.
SplashPage::SplashPage(AuthClient* auth, AuthGateServices services, Finished onFinished, QWidget* parent)
    : QWidget(parent), m_auth(auth), m_services(std::move(services)), m_onFinished(std::move(onFinished)),
      m_ctrl(controller(this, kEntranceMs)), m_waitCtrl(controller(this, kMinimumMs)), m_loader(new QWidget(this)),
      m_loaderOpacity(new QGraphicsOpacityEffect(m_loader)), m_bar(new PercentProgressBar(0, kGold, 5, m_loader)),
      m_loading(new QLabel(m_loader))
{
    setObjectName(QStringLiteral("splashPage"));
    AppScanner::startsTheApp(this);  // a scan made now waits for the page that follows

    QColor track(Qt::white);
    track.setAlphaF(0.12);
    m_bar->setBackgroundColor(track);
    QFont label = AppFonts::uiFont(textScale());
    label.setPixelSize(AppFonts::scaledPixels(12, textScale()));
    label.setBold(true);
    m_bar->setLabelFont(label);
    m_bar->setLabelWidth(40);
    QColor labelColor(Qt::white);
    labelColor.setAlphaF(0.75);
    m_bar->setLabelColor(labelColor);

    QFont loadingFont = AppFonts::uiFont(textScale());
    loadingFont.setPixelSize(AppFonts::scaledPixels(12.5, textScale()));
    m_loading->setFont(loadingFont);
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->setObjectName(QStringLiteral("splashLoading"));
    m_loading->setStyleSheet(QStringLiteral("color: rgba(255,255,255,50%); background: transparent;"));

    auto* loaderLayout = new QVBoxLayout(m_loader);
    loaderLayout->setContentsMargins(0, 0, 0, 0);
    loaderLayout->setSpacing(14);
    loaderLayout->addWidget(m_bar);
    loaderLayout->addWidget(m_loading);
    m_loader->setFixedWidth(kLoaderWidth);
    // The effect fades the bar and the label as one. It starts at 0 and stays there until 0.55 of
    // the entrance, about 825 ms in.
    m_loader->setGraphicsEffect(m_loaderOpacity);
    m_loaderOpacity->setOpacity(0);

    connect(m_ctrl, &QVariantAnimation::valueChanged, this, [this] {
        m_loaderOpacity->setOpacity(interval(m_ctrl->currentValue().toDouble(), 0.55, 1.0, QEasingCurve(QEasingCurve::OutQuad)));
        // The logo and texts are painted from this animation's value, so each step needs a
        // repaint.
        update();
    });
    connect(m_waitCtrl, &QVariantAnimation::valueChanged, this, [this] { updateLoader(); });

    Retranslatable::bind(this, [this] { retranslate(); });
    m_ctrl->start();
    // Started last, because the coroutine starts the wait animation and moves the bar, which must
    // exist by then.
    UiGuard::launch(this, QString(), [this]() { return bootstrap(); });
}

SplashPage::~SplashPage() = default;

void SplashPage::retranslate()
{
    m_subtitle = Tx{"SHOP INVENTORY SYSTEM", "ဆိုင်ပစ္စည်းစီမံခန့်ခွဲမှုစနစ်"};
    m_loading->setText(Tx{"Loading...", "ဖွင့်နေသည်..."});
    QFont loadingFont = m_loading->font();
    // The spacing is worked out from the text itself, so it has to follow setText() whenever the
    // language changes.
    AppFonts::setSpacingFor(loadingFont, 0.6, m_loading->text());
    m_loading->setFont(loadingFont);
    // The subtitle is painted, not a label, so new words show only after a repaint.
    update();
}

QCoro::Task<> SplashPage::bootstrap()
{
    // The page may be deleted while the coroutine is suspended. After each await, self is checked
    // before any member is touched.
    QPointer<SplashPage> self(this);
    // The shortest stay starts now and runs alongside the reads.
    m_since.start();

    std::optional<DashboardStats> preloaded;
    if (!m_auth->currentSession()) {
        m_waitingWithoutSession = true;
        m_waitCtrl->start();
    } else {
        GateAccess access;
        // Stays false when the read throws or no fetchAccess is set, and then the preload is
        // skipped.
        bool accessRead = false;
        try {
            if (m_services.fetchAccess) {
                access = co_await m_services.fetchAccess();
                accessRead = true;
            }
        } catch (...) {
            // The gate reads the access again and decides; the splash only loses its preload.
        }
        // Placed after the try block so that it covers a failed read as well as a good one.
        if (!self)
            co_return;
        if (accessRead && access.mayDashboard && m_services.preloadDashboard) {
            // The preload and the shortest stay run together.
            // (Named, not temporaries of the co_await expression: GCC 12 mishandles those when
            // the awaited task throws.)
            std::function<void(int, int)> onProgress = [self](int done, int total) {
                // The callback holds the guarded pointer rather than this, as it may be called
                // when the page is gone. Adding one to both counts keeps the bar above zero and
                // rules out dividing by zero: with a total of 4, done 0 gives 0.2 and done 4 gives
                // 1.
                if (self)
                    self->setProgress(double(done + 1) / double(total + 1));
            };
            try {
                QCoro::Task<DashboardStats> preload = m_services.preloadDashboard(std::move(onProgress));
                preloaded = co_await preload;
            } catch (...) {
                preloaded.reset();
            }
            if (!self)
                co_return;
        }
        // Fills the bar on every path with a session, including a failed read or a skipped
        // preload.
        setProgress(1);
    }
    handOverAfterMinimum(preloaded);
}

void SplashPage::handOverAfterMinimum(const std::optional<DashboardStats>& preloaded)
{
    // The rest of the shortest stay is a timer of this page, not a wait inside the coroutine: a
    // splash closed meanwhile (the app quit) takes the timer with it and leaves nothing waiting.
    // A timer may end a little early, so it is set again until the clock agrees.
    const qint64 left = kMinimumMs - m_since.elapsed();
    // If the reads took 600 ms, the timer is set for 1100 ms; if it fires at 1698 ms, another 2 ms
    // follow. Reads longer than the stay hand over at once. The lambda copies the figures, since
    // the coroutine's own are gone by the time it fires.
    if (left > 0) {
        QTimer::singleShot(int(left), this, [this, preloaded] { handOverAfterMinimum(preloaded); });
        return;
    }
    if (!m_onFinished)
        return;
    const Finished done = m_onFinished;
    // Emptied before the call, so a second arrival here, even from within the callback, returns at
    // the check above.
    m_onFinished = {};
    UiGuard::run(this, QString(), [&] { done(preloaded); });
}

void SplashPage::setProgress(double value)
{
    m_progress = value;
    updateLoader();
}

double SplashPage::barValue() const
{
    // Without a session nothing reports progress, so the bar shows the elapsed share of the
    // shortest stay instead.
    return m_waitingWithoutSession ? m_waitCtrl->currentValue().toDouble() : m_progress;
}

void SplashPage::updateLoader() { m_bar->setValue(barValue()); }

QFont SplashPage::nameFont() const
{
    QFont font = AppFonts::uiFont(textScale());
    font.setPixelSize(AppFonts::scaledPixels(30, textScale()));
    font.setWeight(QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    return font;
}

QFont SplashPage::subtitleFont() const
{
    QFont font = AppFonts::uiFont(textScale());
    font.setPixelSize(AppFonts::scaledPixels(11.5, textScale()));
    font.setWeight(QFont::DemiBold);
    // Depends on the current subtitle text, so this font cannot be kept across a language change.
    AppFonts::setSpacingFor(font, 2.4, m_subtitle);
    return font;
}

SplashPage::Column SplashPage::column() const
{
    const double nameH = QFontMetricsF(nameFont()).height();
    const double subH = QFontMetricsF(subtitleFont()).height();
    const double loaderH = m_loader->sizeHint().height();
    const double fixed = kLogoSide + kLogoGap + nameH + kSubtitleGap + subH + loaderH + kBottomGap;
    // One share goes above the logo, the other between subtitle and loader. With a height of 800
    // and fixed parts of 400, each is 200, and the loader ends 44 above the bottom edge. In a
    // window too low for the fixed parts both are 0 and the column runs on from the top.
    const double flex = qMax(0.0, height() - fixed) / 2;  // two flexible spaces of equal weight
    const double cx = width() / 2.0;

    Column c;
    double y = flex;
    c.logo = QRectF(cx - kLogoSide / 2, y, kLogoSide, kLogoSide);
    y += kLogoSide + kLogoGap;
    c.name = QRectF(0, y, width(), nameH);
    y += nameH + kSubtitleGap;
    c.subtitle = QRectF(0, y, width(), subH);
    y += subH + flex;
    c.loader = QRectF(cx - kLoaderWidth / 2.0, y, kLoaderWidth, loaderH);
    return c;
}

// Uses the same column() as paintEvent, so the loader widget lines up with the painted parts.
void SplashPage::layoutLoader() { m_loader->setGeometry(column().loader.toRect()); }

void SplashPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutLoader();
}

void SplashPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient background(rect().topLeft(), rect().bottomRight());
    background.setColorAt(0, QColor(0x00, 0x0D, 0x1A));
    background.setColorAt(0.5, QColor(0x00, 0x1F, 0x3F));
    background.setColorAt(1, QColor(0x00, 0x2B, 0x4D));
    p.fillRect(rect(), background);

    const double t = m_ctrl->currentValue().toDouble();
    const Column c = column();

    // The logo fades in and grows, slightly overshooting, to its size.
    QEasingCurve overshoot(QEasingCurve::OutBack);
    // The eased value passes 1 before it settles, so the scale briefly exceeds full size. It comes
    // to rest at 0.6 of the entrance, 900 ms in.
    overshoot.setOvershoot(1.2);
    const double logoOpacity = interval(t, 0, 0.45, QEasingCurve(QEasingCurve::OutQuad));
    const double logoScale = 0.7 + 0.3 * interval(t, 0, 0.6, overshoot);
    if (logoOpacity > 0) {
        p.save();
        p.setOpacity(logoOpacity);
        // Moving the origin to the logo's centre makes the scaling grow it from the middle; the
        // box below is therefore centred on zero.
        p.translate(c.logo.center());
        p.scale(logoScale, logoScale);
        const QRectF box(-kLogoSide / 2, -kLogoSide / 2, kLogoSide, kLogoSide);
        // The golden glow: rings fading outwards approximate a 44-point blur spread by 2.
        for (int i = 22; i >= 1; --i) {
            QColor glow = kGold;
            // Each ring is a filled shape and they overlap, so the faint layers add up towards the
            // logo. The outermost, i = 22, has an alpha near 0.001 and the innermost, i = 1, about
            // 0.03.
            glow.setAlphaF(0.35 * 0.09 * (1.0 - double(i) / 23.0));
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            // Runs from 24 down to 3. The corner radius grows by the same amount, which keeps the
            // outlines parallel.
            const double grow = 2 + i;
            p.drawRoundedRect(box.adjusted(-grow, -grow, grow, grow), 28 + grow, 28 + grow);
        }
        AppLogo::paint(p, box);
        p.restore();
    }

    // The name and subtitle fade in and slide up from a quarter of their height.
    const double textT = interval(t, 0.35, 0.75, QEasingCurve(QEasingCurve::OutQuad));
    if (textT > 0) {
        p.save();
        p.setOpacity(textT);
        const QFont name = nameFont();
        QPainterPath path;
        const QFontMetricsF nm(name);
        const double nameWidth = nm.horizontalAdvance(QStringLiteral("TOLVANE"));
        const double slide = (1 - textT) * c.name.height() / 4;
        // Text is added at its baseline, hence the ascent on top of the row's upper edge. As a
        // path, the name has exact bounds for the gradient to run across, from its left edge to
        // its right.
        path.addText(QPointF((width() - nameWidth) / 2, c.name.top() + nm.ascent() + slide), name, QStringLiteral("TOLVANE"));
        QLinearGradient gold(path.boundingRect().left(), 0, path.boundingRect().right(), 0);
        gold.setColorAt(0, QColor(0xF6, 0xDE, 0x95));
        gold.setColorAt(0.5, kGold);
        gold.setColorAt(1, QColor(0xB8, 0x86, 0x0B));
        p.setPen(Qt::NoPen);
        p.setBrush(gold);
        p.drawPath(path);

        QColor sub(Qt::white);
        sub.setAlphaF(0.6);
        p.setPen(sub);
        p.setFont(subtitleFont());
        // Shrinks to 0 as textT reaches 1, so the text comes to rest exactly in its row of the
        // column.
        const double subSlide = (1 - textT) * c.subtitle.height() / 4;
        p.drawText(c.subtitle.translated(0, subSlide), Qt::AlignHCenter | Qt::AlignTop, m_subtitle);
        p.restore();
    }
}
