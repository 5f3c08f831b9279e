#pragma once

class BusyButton;
class QLabel;
class QPushButton;
class QWidget;

// The pieces the shop onboarding pages (create-or-join, create, join, suspended) share: the big
// heading, the lead text in the secondary colour, the error line in the danger colour, the full
// width main button (height 52) and the text button at the bottom.
class OnboardingParts {
public:
    static constexpr int kMainButtonHeight = 52;

    static QLabel* heading(QWidget* parent, bool centred = false);
    static QLabel* lead(QWidget* parent, bool centred = false);
    static QLabel* errorLine(QWidget* parent);
    static BusyButton* mainButton(QWidget* parent, const char* objectName);
    static QPushButton* textButton(QWidget* parent, const char* objectName);
    // A centred icon label (accent or danger colour is painted by the caller).
    static QLabel* iconLabel(QWidget* parent);
};
