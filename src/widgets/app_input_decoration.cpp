#include "widgets/app_input_decoration.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "l10n/retranslatable.h"

#include <QAction>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>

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
    // Room above the text for the label.
    if (!label.en.isEmpty())
        edit->setTextMargins(0, kLabelPixelSize + 2, 0, 0);
    edit->setMinimumHeight(label.en.isEmpty() ? 44 : 54);
    edit->installEventFilter(decoration);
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
    if (m_edit->accessibleName().isEmpty() || m_edit->property("_appInputNamed").toBool()) {
        m_edit->setAccessibleName(m_label.text());
        m_edit->setProperty("_appInputNamed", true);
    }
    m_edit->update();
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
    if (event->type() == QEvent::Paint && !m_painting && !m_label.en.isEmpty() && watched == m_edit) {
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
    QFont font = m_edit->font();
    font.setPixelSize(kLabelPixelSize);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::PercentageSpacing, 100);  // a field may space its own text out
    painter.setFont(font);
    painter.setPen(m_edit->isEnabled() ? accentColor() : secondaryText());
    // The label starts where the text starts (after the leading icon, if any).
    int left = 13;
    if (m_prefix)
        left += 26;
    const QRect box(left, kLabelTop - 2, m_edit->width() - left - 13 - (m_suffix ? 26 : 0), kLabelPixelSize + 6);
    const QString text = painter.fontMetrics().elidedText(m_label.text(), Qt::ElideRight, box.width());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
}
