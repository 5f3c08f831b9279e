#pragma once

#include "data/load_generation.h"
#include "data/write_result.h"
#include "l10n/tx.h"
#include "shop/shifts/cash_breakdown.h"
#include "shop/shifts/shift_session.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class BusyButton;
class PageHeaderBar;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;
class PremiumCard;
class SkeletonListPage;

// The cash drawer: opens a shift with the cash the drawer starts with, shows while it is open
// what the drawer should hold, takes the counted cash, shows the difference and closes the
// shift; below, the past closes with their counted and expected cash.
//
// Loads when first shown, on the refresh button or F5, after each open or close, and 400 ms
// after the last of a run of sync data changes. Loads may overlap: only the newest one sets the
// shift, the figures and the past closes, and an open or a close makes every load started
// before it stale, so a late answer never shows a state from before the write.
class DayClosePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kReloadDebounceMs = 400;

    explicit DayClosePage(QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> openShift();
    QCoro::Task<> closeShift();

    // The message shown for a failed open or close.
    static QString readableShiftError(const std::exception_ptr& error);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    const std::optional<ShiftSession>& current() const { return m_current; }
    const CashBreakdown& breakdown() const { return m_breakdown; }
    const QList<ShiftSession>& recent() const { return m_recent; }
    // Whole kyat the drawer should hold by the last load. Throws MoneyOutOfRange when the
    // figures cannot be held in whole kyat (figuresFailed()).
    qint64 expectedCash() const;
    // The last load's figures cannot be counted in whole kyat: the page shows the failure in
    // place of the expected cash and does not close the drawer on them.
    bool figuresFailed() const { return m_figuresFailed; }

    QLineEdit* floatField() const { return m_float; }
    QLineEdit* countedField() const { return m_counted; }
    QLineEdit* noteField() const { return m_note; }
    BusyButton* openButton() const { return m_openButton; }
    BusyButton* closeButton() const { return m_closeButton; }
    QToolButton* refreshButton() const;
    QToolButton* backButton() const;
    QWidget* openCard() const;
    QWidget* shiftCards() const;
    QLabel* varianceLabel() const { return m_varianceText; }
    QWidget* varianceBanner() const { return m_banner; }
    QWidget* historyBox() const { return m_history; }

signals:
    // The back arrow: the page stack around the page closes it.
    void backRequested();
    // After each load that was allowed to land (tests wait on it), and after each open or close.
    void loadFinished();
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildOpenCard();
    void buildShiftCards();
    void retranslate();
    void recolour();
    void showState();
    void refreshFigures();
    void refreshVariance();
    void rebuildHistory();
    void setBusy(bool busy);
    void announce(const QString& text);
    // Runs the drawer's write (the page is busy); then clears amount and the note and announces
    // queuedText or doneText, or shows why the write failed, and reloads before the page is free.
    QCoro::Task<> writeShift(std::function<QCoro::Task<WriteResult>()> write, QLineEdit* amount, Tx queuedText, Tx doneText);
    void scheduleReload();

    bool m_loading = true;
    bool m_loadedOnce = false;
    bool m_busy = false;
    bool m_reloadWhenFree = false;
    std::optional<ShiftSession> m_current;
    CashBreakdown m_breakdown;
    bool m_figuresFailed = false;
    QList<ShiftSession> m_recent;
    LoadGeneration m_loads;
    QTimer* m_debounce;

    PageHeaderBar* m_header;
    QStackedWidget* m_stack;
    SkeletonListPage* m_skeleton;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;

    PremiumCard* m_openCard;
    QVBoxLayout* m_openLayout;
    QLabel* m_openTitle;
    QLabel* m_openText;
    QLineEdit* m_float;
    BusyButton* m_openButton;

    QWidget* m_shiftCards;
    PremiumCard* m_figuresCard;
    QLabel* m_openSinceIcon;
    QLabel* m_openSince;
    QList<QLabel*> m_rowCaptions;
    QList<QLabel*> m_rowAmounts;
    QLabel* m_cashNote;
    PremiumCard* m_countCard;
    QVBoxLayout* m_countLayout;
    QLabel* m_countTitle;
    QLineEdit* m_counted;
    QWidget* m_banner;
    QLabel* m_varianceIcon;
    QLabel* m_varianceText;
    BusyButton* m_closeButton;

    QLineEdit* m_note;  // shared by the open and the close forms, moved to the one shown

    QLabel* m_historyHeading;
    QWidget* m_history;
    QVBoxLayout* m_historyLayout;
};
