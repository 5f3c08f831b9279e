/*
 * Builds a page with one centred title label. The title's text is set in a function bound to the
 * page through Retranslatable, so that a language change can set it again.
 */
#include "app/gate_placeholder_page.h"

#include "l10n/retranslatable.h"

#include <QLabel>
#include <QVBoxLayout>

GatePlaceholderPage::GatePlaceholderPage(const QString& name, Tx title, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(this);
    label->setProperty("role", QStringLiteral("title"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    Retranslatable::bind(this, [label, title] { label->setText(title); });
}
