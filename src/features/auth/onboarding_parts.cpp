/*
 * Builds the labels and buttons the onboarding pages have in common, so that they look alike. Each
 * function creates a widget under the given parent, which owns it, and sets an object name and,
 * except for the icon, a role or kind property that style sheets can select on. Texts are left to
 * the caller.
 */
#include "features/auth/onboarding_parts.h"

#include "widgets/busy_button.h"
#include "widgets/wrap_label.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>

QLabel* OnboardingParts::heading(QWidget* parent, bool centred)
{
    auto* label = new WrapLabel(parent);
    label->setObjectName(QStringLiteral("heading"));
    label->setProperty("role", "title");
    label->setWordWrap(true);
    QFont font = label->font();
    // The size and weight are given twice, in the font and in the style sheet below, and the two
    // must agree: 24 pixels when centred, otherwise 26.
    font.setPixelSize(centred ? 24 : 26);
    font.setWeight(QFont::Black);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 900;").arg(centred ? 24 : 26));
    if (centred)
        label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* OnboardingParts::lead(QWidget* parent, bool centred)
{
    auto* label = new WrapLabel(parent);
    label->setObjectName(QStringLiteral("lead"));
    label->setProperty("role", "muted");
    label->setWordWrap(true);
    if (centred)
        label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* OnboardingParts::errorLine(QWidget* parent)
{
    auto* label = new WrapLabel(parent);
    label->setObjectName(QStringLiteral("errorLine"));
    label->setProperty("role", "error");
    label->setWordWrap(true);
    // Hidden from the start, so that the empty line takes no room in a layout until the caller
    // shows it.
    label->hide();
    return label;
}

BusyButton* OnboardingParts::mainButton(QWidget* parent, const char* objectName)
{
    auto* button = new BusyButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setProperty("kind", "primary");
    // Fixed rather than minimum, so a layout cannot stretch the button vertically.
    button->setFixedHeight(kMainButtonHeight);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton* OnboardingParts::textButton(QWidget* parent, const char* objectName)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setProperty("kind", "text");
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* OnboardingParts::iconLabel(QWidget* parent)
{
    auto* label = new WrapLabel(parent);
    label->setObjectName(QStringLiteral("icon"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}
