/*
 * Builds the page once, in the constructor: logo, app name with version and build, a tile and a
 * folded text box for each licence, then the Qt button. Tiles and text boxes go into two lists
 * filled in step, so one index finds both halves of a licence. Title, button text and box colours
 * are left to retranslate(), which the constructor binds last.
 */
#include "features/settings/licences_page.h"

#include "core/theme/app_colors.h"
#include "ground/build_config.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/settings/open_source_licences.h"
#include "widgets/app_logo_view.h"
#include "widgets/link_tile.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

LicencesPage::LicencesPage(QWidget* parent) : AuthPageFrame(true, Background::Plain, parent, 760), m_aboutQt(new QPushButton(this))
{
    setObjectName(QStringLiteral("licencesPage"));
    alignTop();
    column()->addWidget(new AppLogoView(72, this), 0, Qt::AlignHCenter);
    // The two-string arg() fills %1 and %2 in one pass; the second call then takes the lowest
    // marker left, %3, for the build number.
    auto* name = new QLabel(QStringLiteral("%1 %2 (build %3)").arg(BuildConfig::kAppName, BuildConfig::kVersion).arg(BuildConfig::kBuildNumber), this);
    name->setAlignment(Qt::AlignHCenter);
    name->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; font-size: 16px; }"));
    column()->addWidget(name);
    for (const OpenSourceLicence& licence : OpenSourceLicence::all()) {
        auto* tile = new LinkTile(std::nullopt, this);
        tile->setObjectName(QStringLiteral("licence_") + licence.package);
        tile->setTexts(licence.package, licence.licence);
        auto* text = new QPlainTextEdit(this);
        text->setReadOnly(true);
        text->setMinimumHeight(320);
        const QString body = licence.text();
        text->setPlainText(licence.copyright.isEmpty() ? body : licence.copyright + QStringLiteral("\n\n") + body);
        text->setVisible(false);
        column()->addWidget(tile);
        column()->addWidget(text);
        m_tiles << tile;
        m_texts << text;
        // The text box is the connection's context, so the link ends with it. Each tile toggles
        // its own box; others stay as they are.
        connect(tile, &QAbstractButton::clicked, text, [text] { text->setVisible(!text->isVisible()); });
    }
    m_aboutQt->setObjectName(QStringLiteral("aboutQt"));
    m_aboutQt->setProperty("kind", "outline");
    column()->addWidget(m_aboutQt);
    column()->addStretch();
    connect(m_aboutQt, &QPushButton::clicked, this, [] { QApplication::aboutQt(); });
    // Bound after the loop, because retranslate() walks m_texts and needs the boxes to be there.
    Retranslatable::bind(this, [this] { retranslate(); });
}

void LicencesPage::retranslate()
{
    setTitle(Tx{"Open source licences", "Open source လိုင်စင်များ"});
    m_aboutQt->setText(Tx{"About Qt", "Qt အကြောင်း"});
    // The boxes carry theme colours in their style sheet, so they are rebuilt here with the texts.
    // HexArgb keeps the border's alpha, which plain name() would drop.
    for (QPlainTextEdit* text : m_texts)
        text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                                           " font-family: monospace; font-size: 11px; }")
                                .arg(cardBg().name(), primaryText().name(), chipBorder().name(QColor::HexArgb)));
}
