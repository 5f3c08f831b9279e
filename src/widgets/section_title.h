#pragma once

#include "l10n/tx.h"
#include "widgets/line_icons.h"

#include <QWidget>

class QLabel;

// The heading of a settings card: a tinted circle holding the icon, the title in bold and a
// one-line description in the secondary text colour.
class SectionTitle : public QWidget {
    Q_OBJECT
public:
    SectionTitle(LineIcons::Icon icon, Tx title, Tx description, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* descriptionLabel() const { return m_description; }

private:
    void recolour();

    LineIcons::Icon m_icon;
    Tx m_titleText;
    Tx m_descriptionText;
    QLabel* m_badge;
    QLabel* m_title;
    QLabel* m_description;
};
