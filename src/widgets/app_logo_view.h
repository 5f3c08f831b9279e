#pragma once

#include <QWidget>

// The app's own logo as a widget of a fixed square size, drawn by the one logo painter the
// splash screen also uses.
class AppLogoView : public QWidget {
    Q_OBJECT
public:
    explicit AppLogoView(int side, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
