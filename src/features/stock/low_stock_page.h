#pragma once

#include "data/load_generation.h"
#include "ground/row.h"
#include "l10n/tx.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class CardListModel;
class CardListStack;
class CardListView;
class EmptyState;
class LoadErrorPanel;
class PageHeaderBar;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class SearchableSelectField;
class SkeletonListPage;

// The items that need attention, in two views: "LOW" (at or below their alert quantity, out of
// stock included) and "EXPIRING" (an expiry date at most 30 days away or past). It reads the
// catalogue and the balances when it opens and on refresh (button or F5); it does not follow
// sync signals. A click on a card closes the page and opens the item's form on the Stock tab,
// when the member has that tab.
class LowStockPage : public QWidget {
    Q_OBJECT
public:
    // onEditItem: none when the member has no Stock tab (cards then do not react). canSeeCost
    // (the member may see cost prices) adds the buy price to the low cards.
    LowStockPage(std::function<void(const QString& itemId)> onEditItem, bool canSeeCost, QWidget* parent = nullptr);
    ~LowStockPage() override;

    QCoro::Task<> load();
    void setViewMode(const QString& mode);  // "LOW" or "EXPIRING": resets category and search
    void setStatus(const QString& status);
    void toggleSort();
    void clearFilters();
    QCoro::Task<> pickCategory();
    void setCategory(const QString& category);  // "ALL" for every category
    // What a click on the card of the row does.
    void activate(const Row& row);

    Rows filtered() const;
    Rows filteredExpiring() const;
    int lowCount() const;
    int outCount() const;
    int expiringSoonCount() const;
    int expiredCount() const;
    QStringList categories() const;
    const Rows& lowItems() const { return m_lowItems; }
    const Rows& expiringItems() const { return m_expiringItems; }
    QString viewMode() const { return m_viewMode; }
    QString status() const { return m_status; }
    QString sort() const { return m_sort; }
    QString category() const { return m_category; }
    bool isLoading() const { return m_loading; }

    QLineEdit* searchBox() const { return m_search; }
    QPushButton* viewTab(const QString& mode) const;
    QPushButton* statusChip(const QString& key) const { return m_chips.value(key); }
    QPushButton* sortButton() const { return m_sortButton; }
    QPushButton* clearButton() const { return m_clear; }
    QLabel* matchedLabel() const { return m_matched; }
    QLabel* countLabel(int which) const { return m_countValues[which]; }  // left card, right card
    QLabel* countCaption(int which) const { return m_countCaptions[which]; }
    SearchableSelectField* categoryField() const { return m_categoryField; }
    CardListView* listView() const { return m_list; }
    EmptyState* emptyState() const { return m_empty; }
    LoadErrorPanel* loadErrorPanel() const { return m_loadError; }
    QToolButton* refreshButton() const;

signals:
    void backRequested();
    void loadFinished();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void rebuild();
    QDate today() const;

    std::function<void(const QString&)> m_onEditItem;
    bool m_canSeeCost;
    bool m_loading = true;
    Rows m_lowItems;
    Rows m_expiringItems;
    QString m_category = QStringLiteral("ALL");
    QString m_status = QStringLiteral("ALL");
    QString m_sort = QStringLiteral("QTY_ASC");
    QString m_viewMode = QStringLiteral("LOW");
    Rows m_shown;
    bool m_loadedOnce = false;
    std::optional<Tx> m_failure;  // the newest load's failure
    LoadGeneration m_loads;

    PageHeaderBar* m_header;
    QStackedWidget* m_stack;
    SkeletonListPage* m_skeleton;
    QWidget* m_contentCap;
    QPushButton* m_tabs[2];
    QFrame* m_countCards[2];
    QLabel* m_countCaptions[2];
    QLabel* m_countIcons[2];
    QLabel* m_countValues[2];
    QLineEdit* m_search;
    QWidget* m_chipRow;
    QHash<QString, QPushButton*> m_chips;
    SearchableSelectField* m_categoryField;
    QLabel* m_matched;
    QPushButton* m_sortButton;
    QPushButton* m_clear;
    CardListStack* m_listStack;
    CardListView* m_list;
    CardListModel* m_model;
    EmptyState* m_empty;
    LoadErrorPanel* m_loadError;
};
