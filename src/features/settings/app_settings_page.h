#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>

class AppLockCard;
class ChoiceChip;
class PremiumCard;
class ProgressCircle;
class QLabel;
class QScrollArea;
class QToolButton;
class ReceiptPreview;
class ShopProfileCard;
class SwitchRow;
class ThemePresetTile;

// The admin's page of preferences ("App Settings"): six cards in one scrolling list (language
// with Myanmar digits, font size, theme, app lock, backup reminder, shop and receipt info).
// Device settings act the moment a control is used, with no Save; only the shop card saves, and
// only it reaches the backend. From 1100 px of window width a 300 px side column at the right
// holds the receipt preview; below that the preview stands inside the shop card.
class AppSettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 1100;
    static constexpr int kSideWidth = 300;
    static constexpr int kListMaxWidth = 760;

    explicit AppSettingsPage(QWidget* parent = nullptr);

    bool isWide() const { return m_wide; }
    bool reminderLoading() const { return m_reminderLoading; }
    int reminderDays() const { return m_reminderDays; }

    ChoiceChip* languageChip(const QString& code) const;
    SwitchRow* digitsSwitch() const { return m_digits; }
    ChoiceChip* fontChip(const QString& name) const;
    const QList<ThemePresetTile*>& themeTiles() const { return m_tiles; }
    ChoiceChip* reminderChip(int days) const;
    AppLockCard* lockCard() const { return m_lock; }
    ShopProfileCard* shopCard() const { return m_shop; }
    ReceiptPreview* sidePreview() const { return m_sidePreview; }
    QWidget* sideColumn() const { return m_side; }
    QWidget* list() const { return m_list; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The six cards, in order.
    const QList<PremiumCard*>& cards() const { return m_cards; }

signals:
    void backRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> loadBackupReminderState();
    QCoro::Task<> setBackupReminderFrequency(int days);
    void applyLayout();
    void refreshDeviceCards();
    void retranslate();

    bool m_wide = false;
    bool m_reminderLoading = true;
    int m_reminderDays = 7;

    QToolButton* m_back;
    QLabel* m_title;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QWidget* m_side;
    QLabel* m_sideHeading;
    ReceiptPreview* m_sidePreview;
    QList<PremiumCard*> m_cards;
    QList<ChoiceChip*> m_languageChips;
    SwitchRow* m_digits;
    QList<ChoiceChip*> m_fontChips;
    QList<ThemePresetTile*> m_tiles;
    ProgressCircle* m_reminderProgress;
    QWidget* m_reminderChipsBox;
    QList<ChoiceChip*> m_reminderChips;
    AppLockCard* m_lock;
    ShopProfileCard* m_shop;
};
