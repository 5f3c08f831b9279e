/*
 * Paints a pill with a cloud icon and a label for a row not yet synced, and takes no space for
 * other rows. setRow() works out m_pending, which the text, size and painting all follow. The
 * width depends on the label's language, so a language change updates the geometry too, while a
 * theme change only repaints.
 */
#include "widgets/pending_sync_badge.h"

#include "core/theme/app_colors.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/line_icons.h"

#include <QPainter>

namespace {
constexpr int kLead = 8;    // space before the pill
constexpr int kPadX = 8;
constexpr int kPadY = 2;
constexpr int kIcon = 12;
constexpr int kGap = 4;

Tx label() { return Tx{"Not synced", "မပို့ရသေး"}; }
} // namespace

PendingSyncBadge::PendingSyncBadge(const Row& row, QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setRow(row);
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { update(); });
    Retranslatable::bind(this, [this] { retranslate(); });
}

bool PendingSyncBadge::isPending(const Row& row)
{
    // Only a JSON true counts: a missing key, the number 1 or the string "true" all give false.
    const QJsonValue v = row.value(QStringLiteral("_pending"));
    return v.isBool() && v.toBool();
}

// Can be called again when the row changes. A badge without a parent is not shown here, since
// show() would open it as a window of its own.
void PendingSyncBadge::setRow(const Row& row)
{
    m_pending = isPending(row);
    // Nothing to show takes no space; a hidden child stays hidden when its parent is shown.
    if (!m_pending)
        hide();
    else if (parentWidget())
        show();
    updateGeometry();
    update();
}

QString PendingSyncBadge::text() const { return m_pending ? label().text() : QString(); }

void PendingSyncBadge::retranslate()
{
    setToolTip(Tx{"Saved on this device only. It reaches the server on the next sync.",
                  "ဤစက်ထဲတွင်သာ သိမ်းထားသည်။ နောက်တစ်ကြိမ် sync လုပ်သည့်အခါ ဆာဗာသို့ ရောက်ပါမည်။"});
    setAccessibleName(label());
    updateGeometry();
    update();
}

QFont PendingSyncBadge::labelFont() const
{
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize PendingSyncBadge::sizeHint() const
{
    if (!m_pending)
        return QSize(0, 0);
    const QFontMetrics fm(labelFont());
    const int inner = qMax(kIcon, fm.height());
    return QSize(kLead + kPadX + kIcon + kGap + fm.horizontalAdvance(label().text()) + kPadX, inner + 2 * kPadY + 2);
}

void PendingSyncBadge::paintEvent(QPaintEvent*)
{
    if (!m_pending)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor warn = warningColor();
    QColor fill = warn;
    fill.setAlphaF(0.15f);
    QColor border = warn;
    border.setAlphaF(0.5f);
    // The half-pixel inset puts the 1 pixel border on pixel centres, so it stays sharp and its
    // outer half is not cut off at the widget's edge.
    const QRectF pill = QRectF(kLead, 0, width() - kLead, height()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const QRectF icon(kLead + kPadX, (height() - kIcon) / 2.0, kIcon, kIcon);
    LineIcons::paint(p, LineIcons::Icon::CloudUpload, icon, warn);
    p.setFont(labelFont());
    p.setPen(warn);
    // The icon ends at 28, so at a width of 90 the text box starts at 32 and is 90 - 28 - 4 - 8 =
    // 50 wide, just what sizeHint() allowed for the label. A change to the spacing there has to be
    // made here as well.
    p.drawText(QRectF(icon.right() + kGap, 0, width() - icon.right() - kGap - kPadX, height()),
               Qt::AlignLeft | Qt::AlignVCenter, label().text());
}
