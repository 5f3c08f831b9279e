/*
 * Mirrors the pending update of UpdateBannerService in m_info and shows or hides the strip to
 * match. Changes of the pending update, the theme or the language end in rebuild(), which redoes
 * texts, colours and icons. Activating the strip emits downloadRequested and then runs the
 * callback. Closing it only asks the service to dismiss the update: m_info stays until pending()
 * brings a new value.
 */
#include "widgets/update_banner.h"

#include "core/services/update_check_service.h"
#include "core/theme/app_colors.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/line_icons.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kIconSize = 18;

// Takes its own copy of the update, so the coroutine does not depend on the banner or its m_info
// while it waits. Nobody awaits this task, so a failure is caught and reported here.
QCoro::Task<> dismissReported(UpdateInfo info)
{
    try {
        co_await UpdateBannerService::dismiss(info);
    } catch (...) {
        UiGuard::report(QStringLiteral("updateBanner.dismiss"), std::current_exception());
    }
}
} // namespace

UpdateBanner::UpdateBanner(std::function<void(const UpdateInfo&)> onDownload, QWidget* parent)
    : TappableStrip(parent), m_onDownload(std::move(onDownload)), m_icon(new QLabel(this)), m_title(new WrapLabel(this)),
      m_note(new WrapLabel(this)), m_close(new QToolButton(this))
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
    column->addWidget(m_note);
    row->addLayout(column, 1);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    m_title->setWordWrap(true);
    m_note->setWordWrap(true);
    // Clicks on the icon and the texts fall through to the strip. The close button is left out, so
    // it keeps its own clicks.
    for (QLabel* label : {m_icon, m_title, m_note})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setIconSize(QSize(kIconSize, kIconSize));
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; }"));
    connect(m_close, &QToolButton::clicked, this, [this] { dismiss(); });

    // Picks up an update that was pending before the banner existed; the listener follows later
    // changes.
    m_info = UpdateBannerService::pending().value();
    UpdateBannerService::pending().listen(this, [this](const std::optional<UpdateInfo>& info) {
        m_info = info;
        rebuild();
    });
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { rebuild(); });
    Retranslatable::bind(this, [this] { rebuild(); });
}

QColor UpdateBanner::bannerColor() { return tunedForCard(QColor::fromRgba(0xFFB2FF59)); }

// rebuild() returns early without an update and leaves the old texts in the labels, so m_info
// decides whether they count.
QString UpdateBanner::titleText() const { return m_info ? m_title->text() : QString(); }
QString UpdateBanner::noteText() const { return m_info ? m_note->text() : QString(); }

void UpdateBanner::rebuild()
{
    if (!m_info) {
        hide();
        return;
    }
    // Without a parent, show() would open the banner as a window of its own.
    if (parentWidget())
        show();
    const QColor c = bannerColor();
    const qreal dpr = devicePixelRatioF();
    m_icon->setPixmap(LineIcons::pixmap(LineIcons::Icon::SystemUpdate, kIconSize, c, dpr));
    m_title->setText(Tx{"Version %1 is available", "ဗားရှင်း %1 ထွက်ရှိပါပြီ"}.arg(m_info->version));
    m_title->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 700;").arg(c.name(QColor::HexArgb)));
    m_note->setText(Tx{"Large file - it may take several minutes. Please wait.",
                       "ဖိုင်ကြီးသဖြင့် မိနစ်အနည်းငယ် ကြာနိုင်ပါသည်။ ခဏစောင့်ပေးပါ။"});
    m_note->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(secondaryText().name(QColor::HexArgb)));
    m_close->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Close, kIconSize, secondaryText(), dpr)));
    const QString notNow = Tx{"Not now", "ယခုမလုပ်သေးပါ"};
    m_close->setToolTip(notNow);
    m_close->setAccessibleName(notNow);
    setAccessibleName(m_title->text());
    update();
}

void UpdateBanner::paintEvent(QPaintEvent*)
{
    QColor fill = bannerColor();
    // The background is the title's colour at 14 % opacity.
    fill.setAlphaF(0.14f);
    QPainter p(this);
    p.fillRect(rect(), fill);
}

void UpdateBanner::activate()
{
    if (!m_info)
        return;
    // A copy, because a slot or the callback may lead to m_info being replaced or emptied while it
    // still uses the update.
    const UpdateInfo info = *m_info;
    emit downloadRequested(info);
    if (!m_onDownload)
        return;
    // This runs inside a mouse or key event handler, which an exception must not leave.
    try {
        m_onDownload(info);
    } catch (...) {
        UiGuard::report(QStringLiteral("updateBanner.download"), std::current_exception());
    }
}

void UpdateBanner::dismiss()
{
    if (!m_info)
        return;
    // Not awaited: the task handles its own failure, so the click returns without waiting for it
    // to finish.
    dismissReported(*m_info);
}

