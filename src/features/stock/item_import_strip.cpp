/*
 * Draws the progress of a running import and lets the user stop it. The strip keeps no import
 * state of its own: a change in ItemImportRun's progress and a change of language both lead to
 * showProgress, which reads the current value and redraws from it. The Stop button just asks
 * ItemImportRun to stop; its new look comes back through the published progress. Colours are
 * handled apart, in restyle, on a theme change.
 */
#include "features/stock/item_import_strip.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "features/stock/item_import_flow.h"
#include "l10n/retranslatable.h"
#include "shop/catalogue/item_import_run.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

ItemImportStrip::ItemImportStrip(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("importProgress"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 10, 8);
    layout->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    m_label = new WrapLabel(this);
    m_label->setObjectName(QStringLiteral("importProgressText"));
    m_label->setWordWrap(true);
    column->addWidget(m_label);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("importProgressBar"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    column->addWidget(m_bar);
    layout->addLayout(column, 1);
    m_stop = new QPushButton(this);
    m_stop->setObjectName(QStringLiteral("importStop"));
    m_stop->setProperty("kind", "text");
    m_stop->setAutoDefault(false);
    layout->addWidget(m_stop, 0, Qt::AlignVCenter);
    connect(m_stop, &QPushButton::clicked, this, [] { ItemImportRun::stop(); });

    // Has to follow the creation of the label and the bar, since restyle sets style sheets on
    // both.
    restyle();
    connect(&appThemeNotifier(), &ObservableBase::changed, this, &ItemImportStrip::restyle);
    ItemImportRun::progress().listen(this, [this](const ItemImportProgress&) { showProgress(); });
    Retranslatable::bind(this, [this] { showProgress(); });
}

void ItemImportStrip::showProgress()
{
    const ItemImportProgress now = ItemImportRun::progress().value();
    setVisible(now.running);
    if (!now.running)
        return;
    // The range is set before the value because QProgressBar ignores a value outside its range. A
    // total of 0 is raised to 1, as a range of 0 to 0 would turn the bar into a moving busy
    // indicator.
    m_bar->setRange(0, std::max(1, now.total));
    m_bar->setValue(now.done);
    m_label->setText(ItemImportFlow::progressText(now.done, now.total));
    m_stop->setEnabled(!now.stopping);
    m_stop->setText(now.stopping ? Tx{"Stopping…", "ရပ်နေသည်…"} : Tx{"Stop", "ရပ်မည်"});
}

void ItemImportStrip::restyle()
{
    setStyleSheet(QStringLiteral("QFrame#importProgress { background: %1; border-bottom: 1px solid %2; }")
                      .arg(cardBg().name(), chipBg().name(QColor::HexArgb)));
    m_label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(primaryText().name()));
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                        "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                             .arg(chipBg().name(QColor::HexArgb), accentColor().name()));
}
