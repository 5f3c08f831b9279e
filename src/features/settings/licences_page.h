#pragma once

#include "widgets/auth_page_frame.h"

#include <QList>

class LinkTile;
class QPlainTextEdit;
class QPushButton;

// "Open source licences": the app logo on top, then every package and font the app is built on
// with its licence; a tap unfolds the full licence text. "About Qt" opens Qt's own window.
class LicencesPage : public AuthPageFrame {
    Q_OBJECT
public:
    explicit LicencesPage(QWidget* parent = nullptr);

    const QList<LinkTile*>& tiles() const { return m_tiles; }
    // The full text under a package's tile (hidden until the tile is tapped).
    QPlainTextEdit* textOf(int index) const { return m_texts.value(index); }
    QPushButton* aboutQtButton() const { return m_aboutQt; }

private:
    void retranslate();

    QList<LinkTile*> m_tiles;
    QList<QPlainTextEdit*> m_texts;
    QPushButton* m_aboutQt;
};
