/*
 * Turns four inputs (online flag, pending count, failed count, sync state) into one strip of icon,
 * title, optional subtitle and optional progress bar. The constructor copies the current inputs
 * and listens for changes; a change goes through a setter into its field and then into rebuild().
 * There contentFor() picks what to show, and a snapshot of the last drawn state decides how much
 * of the strip is touched. Painting reads the same fields again for the background tint, so a
 * field must be set before rebuild() runs.
 */
#include "widgets/offline_banner.h"

#include "core/theme/app_colors.h"
#include "ground/online_notifier.h"
#include "l10n/retranslatable.h"
#include "widgets/percent_progress_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace {
constexpr int kIconSize = 18;

// Serves as the title while online and as the subtitle while offline, so both cases word the count
// alike.
Tx waitingText(int pending)
{
    return Tx::counted(pending, Tx{"1 change waiting to sync", "sync လုပ်ရန် အပြောင်းအလဲ ၁ ခု ကျန်ရှိသည်"},
                       Tx{"%1 changes waiting to sync", "sync လုပ်ရန် အပြောင်းအလဲ %1 ခု ကျန်ရှိသည်"});
}
} // namespace

OfflineBanner::OfflineBanner(QWidget* parent) : OfflineBanner(Sources{}, {}, parent) {}

OfflineBanner::OfflineBanner(const Sources& sources, std::function<void()> onTap, QWidget* parent)
    : TappableStrip(parent), m_onTap(std::move(onTap)), m_icon(new QLabel(this)), m_title(new WrapLabel(this)),
      m_subtitle(new WrapLabel(this)), m_chevron(new QLabel(this)),
      m_progress(new PercentProgressBar(0, QColor(), 4, this)), m_progressGap(new QWidget(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(0);
    m_icon->setFixedSize(kIconSize, kIconSize);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    m_progressGap->setFixedHeight(6);
    column->addWidget(m_progressGap);
    column->addWidget(m_progress);
    row->addLayout(column, 1);
    m_chevron->setFixedSize(kIconSize, kIconSize);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    m_subtitle->setWordWrap(true);
    m_title->setWordWrap(true);
    // With the labels transparent to the mouse, a press on an icon or a text lands on the strip
    // itself, which handles the tap.
    for (QLabel* label : {m_icon, m_title, m_subtitle, m_chevron})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Each bound value is copied straight into its field, not through the setter, so the
    // assignment itself starts no rebuild while other inputs are still unread.
    const Observable<bool>* online = sources.online ? sources.online : &onlineNotifier();
    m_online = online->value();
    online->listen(this, [this](bool v) { setOnline(v); });
    if (sources.pendingCount) {
        m_pending = sources.pendingCount->value();
        sources.pendingCount->listen(this, [this](int v) { setPendingCount(v); });
    }
    if (sources.failedCount) {
        m_failed = sources.failedCount->value();
        sources.failedCount->listen(this, [this](int v) { setFailedCount(v); });
    }
    if (sources.syncState) {
        m_sync = sources.syncState->value();
        sources.syncState->listen(this, [this](const SyncState& v) { setSyncState(v); });
    }
    // A theme change needs the forced redraw(): the secondary text colour of the chevron and the
    // subtitle is not part of the Shown snapshot, so a plain rebuild() could find nothing changed
    // and keep the old colour.
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { redraw(); });
    Retranslatable::bind(this, [this] { redraw(); });
}

void OfflineBanner::setOnline(bool online)
{
    m_online = online;
    rebuild();
}

void OfflineBanner::setPendingCount(int count)
{
    m_pending = count;
    rebuild();
}

void OfflineBanner::setFailedCount(int count)
{
    m_failed = count;
    rebuild();
}

void OfflineBanner::setSyncState(const SyncState& state)
{
    m_sync = state;
    rebuild();
}

// Depends on its arguments alone. Failures outrank a running sync, which outranks waiting changes
// and the offline notice. Offline with 3 pending, none failed and no sync gives the offline title
// with the waiting text for 3 as subtitle; 2 failures during a pull give the error title and no
// bar.
OfflineBanner::Content OfflineBanner::contentFor(bool online, int pending, int failed, const SyncState& sync)
{
    Content c;
    // Counts of zero or below are at rest, so a negative count does not bring the strip up.
    if (online && pending <= 0 && failed <= 0 && sync.phase == SyncPhase::idle)
        return c;
    c.visible = true;
    if (failed >= 1) {
        c.color = dangerColor();
        c.icon = LineIcons::Icon::ErrorOutline;
        c.title = Tx::counted(failed, Tx{"1 change could not sync", "အပြောင်းအလဲ ၁ ခု sync မရပါ"},
                              Tx{"%1 changes could not sync", "အပြောင်းအလဲ %1 ခု sync မရပါ"});
        c.subtitle = Tx{"Needs your attention", "သင် စစ်ဆေးပေးရန် လိုပါသည်"};
    } else if (sync.phase != SyncPhase::idle) {
        c.color = tunedForCard(QColor::fromRgba(0xFF40C4FF));
        c.icon = LineIcons::Icon::Sync;
        c.title = Tx{"Syncing...", "Sync လုပ်နေသည်..."};
    } else if (online) {
        // Here pending is at least 1: online and idle without pending or failed changes has
        // already returned above.
        c.color = warningColor();
        c.icon = LineIcons::Icon::CloudUpload;
        c.title = waitingText(pending);
    } else {
        c.color = warningColor();
        c.icon = LineIcons::Icon::CloudOff;
        c.title = Tx{"Offline mode", "အင်တာနက် မရှိပါ"};
        c.subtitle = pending <= 0 ? Tx{"Showing saved data. New sales are stored on this device.",
                                       "သိမ်းထားသော ဒေတာကို ပြနေပါသည်။ အရောင်းအသစ်များကို ဒီဖုန်းထဲမှာ သိမ်းထားပါမည်။"}
                                  : waitingText(pending);
    }
    // A push shows the syncing title without a bar, and so does a pull that has no progress value
    // yet.
    if (sync.phase == SyncPhase::pulling && failed <= 0 && sync.progress)
        c.progress = *sync.progress;
    return c;
}

QString OfflineBanner::titleText() const { return m_title->text(); }
// isHidden() reads the label's own hidden flag, so the answer holds even while the strip or its
// window is not on screen.
QString OfflineBanner::subtitleText() const { return m_subtitle->isHidden() ? QString() : m_subtitle->text(); }

void OfflineBanner::redraw()
{
    // Clearing the flag makes rebuild() pass over its equality shortcut and render the icons and
    // style sheets again.
    m_drawn = false;
    rebuild();
}

void OfflineBanner::rebuild()
{
    const Content c = content();
    const Shown now{c.visible, c.color.rgba(), c.icon, c.title.text(),
                    c.subtitle ? std::optional<QString>(c.subtitle->text()) : std::nullopt, c.progress.has_value()};
    // The snapshot is replaced before the early returns, so a hidden state is remembered too. When
    // the strip comes back, was.visible is false and the icons and colours are set afresh, which
    // also picks up a theme change made meanwhile.
    const Shown was = std::exchange(m_shown, now);
    const bool drawn = std::exchange(m_drawn, true);
    if (!c.visible) {
        hide();
        return;
    }
    // A banner without a parent is only shown again once it was shown (never as a stray window).
    if (parentWidget() && isHidden())
        show();
    // The snapshot records whether there is a bar, not its value. A pull going from 0.40 to 0.41
    // therefore ends here: the bar moves, while texts, icons and the redraw count stay as they
    // are.
    if (drawn && now == was) {
        if (c.progress && m_progress->target() != PercentProgressBar::clampValue(*c.progress))
            m_progress->setValue(*c.progress);
        return;
    }
    ++m_redraws;
    // The icons and colours only when they change: the count in the text changes with every
    // write queued or sent.
    if (!drawn || !was.visible || now.color != was.color || now.icon != was.icon) {
        const qreal dpr = devicePixelRatioF();
        m_icon->setPixmap(LineIcons::pixmap(c.icon, kIconSize, c.color, dpr));
        m_chevron->setPixmap(LineIcons::pixmap(LineIcons::Icon::ChevronRight, kIconSize, secondaryText(), dpr));
        m_title->setStyleSheet(
            QStringLiteral("color: %1; font-size: 13px; font-weight: 700;").arg(c.color.name(QColor::HexArgb)));
        m_subtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(secondaryText().name(QColor::HexArgb)));
        // The bar was constructed with an invalid colour and gets its real one here, before it is
        // made visible.
        m_progress->setColor(c.color);
    }
    m_title->setText(now.title);
    m_subtitle->setText(now.subtitle.value_or(QString()));
    m_subtitle->setVisible(now.subtitle.has_value());
    // The gap is a widget of its own so that it can be hidden with the bar; a hidden widget takes
    // no room in the layout.
    m_progressGap->setVisible(now.progress);
    m_progress->setVisible(now.progress);
    if (c.progress && m_progress->target() != PercentProgressBar::clampValue(*c.progress))
        m_progress->setValue(*c.progress);
    setAccessibleName(now.title);
    update();
}

void OfflineBanner::paintEvent(QPaintEvent*)
{
    // The tint is the title's colour at 14 percent opacity, worked out from the current fields.
    QColor fill = content().color;
    fill.setAlphaF(0.14f);
    QPainter p(this);
    p.fillRect(rect(), fill);
}

void OfflineBanner::activate()
{
    // The signal goes out first and does not depend on a callback being set. The callback's
    // exceptions are caught because they must not travel up through Qt's event handling.
    emit tapped();
    if (!m_onTap)
        return;
    try {
        m_onTap();
    } catch (...) {
        UiGuard::report(QStringLiteral("offlineBanner.tap"), std::current_exception());
    }
}

