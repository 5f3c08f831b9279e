#pragma once

#include "core/rules/terms_document.h"
#include "widgets/auth_page_frame.h"

#include <QUrl>

#include <optional>

class LinkTile;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The terms and conditions as the app carries them, in English or Myanmar at the reader's
// choice (the app language until the reader picks), with a link to the copy published on the
// product's web host (open-or-copy). It records nothing: consent is given on the sign-up page
// and the notice of a revision marks it read. backRequested closes it.
class TermsPage : public AuthPageFrame {
    Q_OBJECT
public:
    explicit TermsPage(QWidget* parent = nullptr);

    // The web version: "/tolvane/terms" on the product's web host; empty without one.
    static QUrl webVersionUrl();
    // One block as the page shows it; tables scroll sideways inside their own area.
    static QWidget* blockWidget(const TermsBlock& block, QWidget* parent);

    // Picks the document by hand (true: Myanmar), as the language switch does.
    void choose(bool myanmar);
    bool showsMyanmar() const;
    const TermsDocument& document() const;
    QPushButton* myanmarSegment() const { return m_my; }
    QPushButton* englishSegment() const { return m_en; }
    LinkTile* webLink() const { return m_web; }
    // The section cards shown now.
    QList<QWidget*> sectionCards() const { return m_sections; }

private:
    void retranslate();
    void rebuild();

    std::optional<bool> m_choice;
    bool m_builtMyanmar = false;
    bool m_built = false;
    QPushButton* m_my;
    QPushButton* m_en;
    QWidget* m_documentBox;
    QVBoxLayout* m_documentColumn;
    QList<QWidget*> m_sections;
    LinkTile* m_web;
};
