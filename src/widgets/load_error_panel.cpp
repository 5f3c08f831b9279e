/*
 * Builds a label and a retry button once, then lets setError() fill and show them or hide the
 * whole panel. A click on the button goes straight out as retryRequested, so the reload is left to
 * whoever listens.
 */
#include "widgets/load_error_panel.h"

#include "core/theme/app_colors.h"
#include "widgets/theme_restyle.h"
#include "widgets/wrap_label.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

LoadErrorPanel::LoadErrorPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new WrapLabel(this);
    m_label->setObjectName(QStringLiteral("loadError"));
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    m_retry = new QPushButton(this);
    m_retry->setObjectName(QStringLiteral("retryLoad"));
    m_retry->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_label);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    connect(m_retry, &QPushButton::clicked, this, &LoadErrorPanel::retryRequested);
    // Starts the panel hidden; the button has no text until this call.
    setError(std::nullopt);
    // The colour is written into the style sheet as a fixed value, so a theme change has to build
    // the string again.
    ThemeRestyle::follow(this, [this] { m_label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(dangerColor().name())); });
}

void LoadErrorPanel::setError(const std::optional<Tx>& error)
{
    m_label->setText(error ? error->text() : QString());
    m_label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(dangerColor().name()));
    m_retry->setText(Tx{"Try again", "ထပ်မံကြိုးစားပါ"});
    m_label->setVisible(error.has_value());
    m_retry->setVisible(error.has_value());
    setVisible(error.has_value());
}
