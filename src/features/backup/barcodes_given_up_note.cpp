/*
 * Shows a closable, warning-coloured note about a list of items. setItems() is the one way in: it
 * stores the list, rebuilds the text and shows the note, or hides it when the list is empty.
 * retranslate() derives text, button label and colour from the stored list, so language and theme
 * changes can simply run it again.
 */
#include "features/backup/barcodes_given_up_note.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/backup/backup_service.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

BarcodesGivenUpNote::BarcodesGivenUpNote(QWidget* parent)
    : QFrame(parent), m_text(new WrapLabel(this)), m_close(new QPushButton(this))
{
    setObjectName(QStringLiteral("barcodesGivenUp"));
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 8);
    column->setSpacing(6);
    m_text->setObjectName(QStringLiteral("barcodesGivenUpText"));
    m_text->setWordWrap(true);
    column->addWidget(m_text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_close->setObjectName(QStringLiteral("barcodesGivenUpClose"));
    m_close->setProperty("kind", "text");
    m_close->setCursor(Qt::PointingHandCursor);
    // Inside a dialog an auto-default button can be triggered by Enter, which would dismiss the
    // note unintentionally.
    m_close->setAutoDefault(false);
    row->addWidget(m_close);
    column->addLayout(row);
    // Closing empties the list instead of only hiding the frame, so the text goes as well.
    connect(m_close, &QPushButton::clicked, this, [this] { setItems({}); });
    // Waits for the next turn of the event loop, so the colours are read after the theme change
    // has been applied. With this as context, the call is dropped if the note is destroyed first.
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { QTimer::singleShot(0, this, [this] { retranslate(); }); });
    Retranslatable::bind(this, [this] { retranslate(); });
    hide();
}

void BarcodesGivenUpNote::setItems(const QStringList& items)
{
    // Must come before retranslate(), which builds the text from m_items.
    m_items = items;
    retranslate();
    setVisible(!m_items.isEmpty());
}

QString BarcodesGivenUpNote::pointer()
{
    return Tx{"Some items came back without their barcode: their list stays on this page.",
              "ပစ္စည်းအချို့ barcode မပါဘဲ ပြန်ရောက်လာပါသည်- ၎င်းတို့၏ စာရင်းကို ဤစာမျက်နှာတွင် ထားပါသည်။"};
}

QString BarcodesGivenUpNote::text() const { return m_text->text(); }

void BarcodesGivenUpNote::retranslate()
{
    m_text->setText(m_items.isEmpty() ? QString() : BackupService::barcodesGivenUpMessage(m_items));
    m_close->setText(Tx{"Close", "ပိတ်ရန်"});
    const QString colour = warningColor().name(QColor::HexArgb);
    // The marker %1 stands in both rules, and one arg() call replaces every occurrence, so border
    // and text share the colour.
    setStyleSheet(QStringLiteral("QFrame#barcodesGivenUp { border: 1px solid %1; border-radius: 10px; }"
                                 "QLabel#barcodesGivenUpText { font-size: 13px; font-weight: 600; color: %1; }")
                      .arg(colour));
}
