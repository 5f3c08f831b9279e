#include "widgets/app_input_decoration.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "l10n/retranslatable.h"
#include "widgets/field_label_metrics.h"

#include <QAction>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {
const char* const kProperty = "_appInputDecoration";

QColor iconColour(const AppInputDecoration::Icon& icon) { return icon.accent ? accentColor() : secondaryText(); }
} // namespace

AppInputDecoration::AppInputDecoration(QLineEdit* edit, const Tx& label, const Options& options)
    : QObject(edit), m_edit(edit), m_label(label), m_options(options)
{
}

AppInputDecoration* AppInputDecoration::apply(QLineEdit* edit, const Tx& label, const Options& options)
{
    if (!edit)
        return nullptr;
    if (auto* old = of(edit)) {
        edit->removeEventFilter(old);
        if (old->m_prefix)
            edit->removeAction(old->m_prefix);
        if (old->m_suffix)
            edit->removeAction(old->m_suffix);
        old->deleteLater();
    }
    auto* decoration = new AppInputDecoration(edit, label, options);
    edit->setProperty(kProperty, QVariant::fromValue(static_cast<QObject*>(decoration)));
    if (options.prefixIcon)
        decoration->m_prefix = edit->addAction(QIcon(), QLineEdit::LeadingPosition);
    if (options.suffixIcon)
        decoration->m_suffix = edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    edit->installEventFilter(decoration);
    decoration->relayout();
    decoration->recolour();
    QObject::connect(&appThemeNotifier(), &ObservableBase::changed, decoration, [decoration] { decoration->recolour(); });
    Retranslatable::bind(decoration, [decoration] { decoration->retranslate(); });
    return decoration;
}

AppInputDecoration* AppInputDecoration::of(const QLineEdit* edit)
{
    if (!edit)
        return nullptr;
    return qobject_cast<AppInputDecoration*>(edit->property(kProperty).value<QObject*>());
}

void AppInputDecoration::retranslate()
{
    if (!m_edit)
        return;
    m_edit->setPlaceholderText(m_options.hint.text());
    relayout();
    if (m_edit->accessibleName().isEmpty() || m_edit->property("_appInputNamed").toBool()) {
        m_edit->setAccessibleName(m_label.text());
        m_edit->setProperty("_appInputNamed", true);
    }
    m_edit->update();
}

void AppInputDecoration::relayout()
{
    if (!m_edit)
        return;
    // The text line lies inside the field's outline and padding, which come from the style.
    QStyleOptionFrame option;
    option.initFrom(m_edit);
    option.rect = QRect(0, 0, qMax(m_edit->width(), 100), 100);
    option.lineWidth = m_edit->hasFrame() ? m_edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, m_edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect inner = m_edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, m_edit);
    const int top = qMax(0, inner.top());
    const int bottom = qMax(0, option.rect.bottom() - inner.bottom());
    // Room above the text for the label, and a text line that holds Myanmar marks whole: the
    // field centres the line of whatever it shows within the room it has.
    const FieldLabelMetrics metrics(m_edit->font(), m_label.text());
    const int labelRoom = m_label.en.isEmpty() ? 0 : qMax(0, metrics.textTop() - top);
    if (m_edit->textMargins().top() != labelRoom)
        m_edit->setTextMargins(0, labelRoom, 0, 0);
    m_edit->setMinimumHeight(top + labelRoom + metrics.textLineHeight() + bottom);
}

void AppInputDecoration::recolour()
{
    if (m_prefix && m_options.prefixIcon)
        m_prefix->setIcon(QIcon(LineIcons::pixmap(m_options.prefixIcon->icon, 20, iconColour(*m_options.prefixIcon))));
    if (m_suffix && m_options.suffixIcon)
        m_suffix->setIcon(QIcon(LineIcons::pixmap(m_options.suffixIcon->icon, 20, iconColour(*m_options.suffixIcon))));
    if (m_edit)
        m_edit->update();
}

bool AppInputDecoration::eventFilter(QObject* watched, QEvent* event)
{
    // The filter also sees the events of the field's own destruction, when it is a QLineEdit no
    // more: the event type is tested before the field is looked at.
    const QEvent::Type type = event->type();
    if (type == QEvent::Polish && watched == m_edit) {
        // The style polishes the field while it handles this event, and may set a minimum height
        // of its own then: let it, and size the field after it.
        watched->event(event);
        relayout();
        return true;
    }
    if ((type == QEvent::FontChange || type == QEvent::StyleChange) && watched == m_edit) {
        relayout();
        return QObject::eventFilter(watched, event);
    }
    if (type == QEvent::Paint && !m_painting && !m_label.en.isEmpty() && watched == m_edit) {
        // Let the field paint itself, then draw the label over its top edge.
        m_painting = true;
        watched->event(event);
        m_painting = false;
        paintLabel();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void AppInputDecoration::paintLabel()
{
    QPainter painter(m_edit);
    const FieldLabelMetrics metrics(m_edit->font(), m_label.text());
    painter.setFont(metrics.labelFont());
    painter.setPen(m_edit->isEnabled() ? accentColor() : secondaryText());
    // The label starts where the text starts (after the leading icon, if any).
    int left = 13;
    if (m_prefix)
        left += 26;
    const int room = m_edit->width() - left - 13 - (m_suffix ? 26 : 0);
    const QString text = painter.fontMetrics().elidedText(m_label.text(), Qt::ElideRight, room);
    painter.drawText(QPointF(left, metrics.labelBaseline()), text);
}
