#pragma once

#include "core/rules/business_type.h"
#include "shop/sales/receipt_look.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

class BusyButton;
class ChoiceChip;
class ProgressCircle;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class ReceiptPreview;
class SwitchRow;

// The "Shop / Receipt Info" card of the settings page: the only editor of the shop's profile.
// Chips, switches and inputs change the card alone until "Save Shop Info" sends them all; a
// logo is stored as soon as it is picked. The receipt preview follows every keystroke.
class ShopProfileCard : public QWidget {
    Q_OBJECT
public:
    // Chooses a picture file; an empty answer means nothing was chosen. Tests put their own in
    // place of the system's file dialog; null restores it.
    using LogoPicker = std::function<QString(QWidget* parent)>;
    static void setLogoPicker(LogoPicker picker);

    // The month-cycle line for the chosen start day, on the given day.
    static QString monthCycleText(int day, const QDate& today);

    explicit ShopProfileCard(QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> changeLogo();
    QCoro::Task<> save();

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool isUploadingLogo() const { return m_uploadingLogo; }
    // The preview inside the card, shown below the wide layout only.
    void setInlinePreviewShown(bool shown);
    ReceiptPreview* inlinePreview() const { return m_preview; }
    ReceiptLook look() const;

    // The text inputs by name: shopName, tagline, phone, address, wholesale, alertQty, footer,
    // taxId, social, customLabel, currency.
    QLineEdit* input(const QString& name) const { return m_inputs.value(name); }
    QPushButton* colorTile(bool primary) const { return primary ? m_primaryTile : m_accentTile; }
    QString primaryHex() const { return m_primary; }
    QString accentHex() const { return m_accent; }
    void setPrimaryHex(const QString& hex);
    void setAccentHex(const QString& hex);
    int monthStartDay() const { return m_monthDay; }
    ChoiceChip* monthChip(int day) const { return m_monthChips.value(day - 1); }
    ChoiceChip* paperChip(int mm) const { return mm == 58 ? m_paperChips.value(0) : m_paperChips.value(1); }
    ChoiceChip* textSizeChip(const QString& size) const;
    ChoiceChip* positionChip(const QString& position) const;
    ChoiceChip* businessChip(BusinessType type) const;
    SwitchRow* switchRow(const QString& name) const;  // tagline, watermark, border
    QLabel* monthCycleLabel() const { return m_monthCycle; }
    BusyButton* saveButton() const { return m_save; }
    QAbstractButton* logoButton() const { return m_logo; }

signals:
    // A value the preview shows changed.
    void lookChanged();

private:
    QCoro::Task<> pickColor(bool primary);
    void retranslate();
    void refresh();
    void refreshLogo();

    bool m_loading = true;
    bool m_saving = false;
    bool m_uploadingLogo = false;
    QString m_primary = QStringLiteral("001F3F");
    QString m_accent = QStringLiteral("D4AF37");
    bool m_showWatermark = true;
    bool m_showBorder = true;
    bool m_showTagline = true;
    int m_paperWidth = 80;
    QString m_fontScale = QStringLiteral("normal");
    QString m_position = QStringLiteral("suffix");
    int m_monthDay = 1;
    BusinessType m_businessType = BusinessType::general;

    ProgressCircle* m_progress;
    QWidget* m_body;
    QAbstractButton* m_logo;
    QHash<QString, QLineEdit*> m_inputs;
    QHash<QString, QLabel*> m_labels;
    ReceiptPreview* m_preview;
    QPushButton* m_primaryTile;
    QPushButton* m_accentTile;
    QHash<QString, SwitchRow*> m_switches;
    QList<ChoiceChip*> m_paperChips;
    QList<ChoiceChip*> m_sizeChips;
    QList<ChoiceChip*> m_monthChips;
    QList<ChoiceChip*> m_positionChips;
    QList<ChoiceChip*> m_businessChips;
    QLabel* m_monthCycle;
    QWidget* m_customRow;
    BusyButton* m_save;
    bool m_previewShown = true;
};
