#pragma once

#include "l10n/tx.h"

#include <QHash>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class SearchableSelectField;
class StockListState;
struct StockSummary;

// What stands above the Stock tab's first card and scrolls away with the cards: the sync state
// (a spinner while a reload runs), the movement history and, for an admin, the import menu; the
// counts of the items in scope (items, low, out); the search; the category and sub-category
// filters; the status chips; the sort and the button that clears the filters. It shows what
// the state holds and hands each press to the page.
class StockPageHeader : public QWidget {
    Q_OBJECT
public:
    StockPageHeader(bool admin, QWidget* parent = nullptr);

    void retranslate();
    // The colours of the theme now.
    void recolour();
    // Shows the sync state, the chosen filters and the sort.
    void showState(const StockListState& state, bool reloading);
    void showSummary(const StockSummary& summary);

    static Tx sortLabel(const QString& sort);

    QLineEdit* searchBox() const { return m_search; }
    QToolButton* syncButton() const { return m_sync; }
    QToolButton* historyButton() const { return m_history; }
    QToolButton* importButton() const { return m_import; }
    QPushButton* statusChip(const QString& key) const { return m_chips.value(key); }
    QLabel* summaryCount(int which) const;  // 0 items, 1 low, 2 out

signals:
    void syncRequested();
    void historyRequested();
    void importRequested();
    void templateRequested();
    void statusChosen(const QString& status);
    void categoryTapped();
    void subCategoryTapped();
    void sortTapped();
    void clearRequested();

private:
    QStackedWidget* m_syncStack = nullptr;
    QToolButton* m_sync = nullptr;
    QToolButton* m_history = nullptr;
    QToolButton* m_import = nullptr;
    QFrame* m_summaryBoxes[3] = {};
    QLabel* m_summaryCaptions[3] = {};
    QLabel* m_summaryCounts[3] = {};
    QLineEdit* m_search = nullptr;
    SearchableSelectField* m_categoryField = nullptr;
    SearchableSelectField* m_subCategoryField = nullptr;
    QHash<QString, QPushButton*> m_chips;
    SearchableSelectField* m_sortField = nullptr;
    QPushButton* m_clear = nullptr;
};
