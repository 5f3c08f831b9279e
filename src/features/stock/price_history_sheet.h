#pragma once

#include "ground/row.h"

#include <QCoroTask>
#include <QFrame>
#include <QHash>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The bottom sheet of an item's prices: "Purchase" (the costs it was received at, admin only)
// and "Sell" (its sale-price changes). Both reads start once when the sheet opens; each tab
// shows a skeleton while its read runs, "Load error: " when it failed, an empty state, or one
// card per row, newest first, with the change against the older price.
class PriceHistorySheet : public QFrame {
    Q_OBJECT
public:
    PriceHistorySheet(Row item, bool canSeeCost, QHash<QString, QString> supplierNames, QWidget* parent = nullptr);

    // "purchase" or "sell".
    QString currentTab() const { return m_tab; }
    void selectTab(const QString& tab);
    QPushButton* purchaseChip() const { return m_purchaseChip; }
    QPushButton* sellChip() const { return m_sellChip; }
    // What the tab shows: "loading", "error", "empty" or "list".
    QString shownState(const QString& tab) const;
    // The change texts of a tab's cards, in order (empty for a flat line).
    QStringList changeTexts(const QString& tab) const;

    QCoro::Task<> load();

    static QCoro::Task<> show(QWidget* context, Row item, bool canSeeCost, QHash<QString, QString> supplierNames);

signals:
    void loaded();

private:
    struct TabState {
        std::optional<Rows> rows;
        std::optional<QString> error;
        QStackedWidget* stack = nullptr;
        QVBoxLayout* list = nullptr;
        QStringList changes;
    };
    QCoro::Task<> loadTab(QString tab);
    void showTab(const QString& tab);
    void fillList(const QString& tab);
    TabState& state(const QString& tab) { return tab == QLatin1String("purchase") ? m_purchase : m_sell; }
    const TabState& state(const QString& tab) const { return tab == QLatin1String("purchase") ? m_purchase : m_sell; }

    Row m_item;
    bool m_canSeeCost;
    QHash<QString, QString> m_supplierNames;
    QString m_tab;
    TabState m_purchase;
    TabState m_sell;
    int m_pending = 0;
    QLabel* m_current;
    QPushButton* m_purchaseChip;
    QPushButton* m_sellChip;
    QStackedWidget* m_tabs;
};
