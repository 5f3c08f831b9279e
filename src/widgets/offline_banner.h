#pragma once

#include "ground/observable.h"
#include "l10n/tx.h"
#include "widgets/line_icons.h"
#include "widgets/tappable_strip.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class PercentProgressBar;
class QLabel;

// The one-line strip at the top of the home shell that tells whether the device is offline,
// whether changes wait to be synchronised, whether a sync runs and whether queued changes
// failed. It takes no space while everything is online, synchronised and idle. A click (or
// Enter/Space when focused) calls onTap, which shows the synchronisation details.
//
// The banner redraws from four observables. Pass them in through Sources; a source left null
// counts as its resting value (no pending or failed changes, idle), and online defaults to
// onlineNotifier(), which the data layer's connectivity keeps. The outbox counts bind as they are; the sync engine's status is
// handed over as a SyncState observable, filled from the engine's own status notifier:
//
//   static Observable<OfflineBanner::SyncState> syncState;
//   SyncEngine::status().listen(qApp, [](const SyncStatus& s) {
//       syncState.set({s.phase == SyncPhase::pulling   ? OfflineBanner::SyncPhase::pulling
//                      : s.phase == SyncPhase::pushing ? OfflineBanner::SyncPhase::pushing
//                                                      : OfflineBanner::SyncPhase::idle,
//                      s.progress});
//   });
//   auto* banner = new OfflineBanner({.pendingCount = &Outbox::pendingCount(),
//                                     .failedCount = &Outbox::failedCount(),
//                                     .syncState = &syncState});
//
// The setters below override a bound value until its observable changes again (tests, gallery).
class OfflineBanner : public TappableStrip {
    Q_OBJECT
public:
    enum class SyncPhase { idle, pushing, pulling };
    struct SyncState {
        SyncPhase phase = SyncPhase::idle;
        std::optional<double> progress; // 0..1 while pulling, else absent
        bool operator==(const SyncState&) const = default;
    };
    struct Sources {
        const Observable<bool>* online = nullptr;      // null: onlineNotifier()
        const Observable<int>* pendingCount = nullptr;
        const Observable<int>* failedCount = nullptr;
        const Observable<SyncState>* syncState = nullptr;
    };
    // What the strip shows for a state (first matching case wins); visible false means nothing.
    struct Content {
        bool visible = false;
        QColor color;
        LineIcons::Icon icon = LineIcons::Icon::CloudOff;
        Tx title;
        std::optional<Tx> subtitle;
        std::optional<double> progress; // the bar's value when one is shown
    };

    // Bound to onlineNotifier() only.
    explicit OfflineBanner(QWidget* parent = nullptr);
    explicit OfflineBanner(const Sources& sources, std::function<void()> onTap = {}, QWidget* parent = nullptr);

    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    void setOnline(bool online);
    void setPendingCount(int count);
    void setFailedCount(int count);
    void setSyncState(const SyncState& state);

    static Content contentFor(bool online, int pending, int failed, const SyncState& sync);
    Content content() const { return contentFor(m_online, m_pending, m_failed, m_sync); }
    QString titleText() const;
    QString subtitleText() const; // empty when there is no subtitle
    PercentProgressBar* progressBar() const { return m_progress; }
    // Times the strip was drawn anew (icons, texts and colours set; tests watch it).
    int redraws() const { return m_redraws; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void activate() override;

private:
    // What the strip shows, as it was last drawn; the bar's value aside.
    struct Shown {
        bool visible = false;
        QRgb color = 0;
        LineIcons::Icon icon = LineIcons::Icon::CloudOff;
        QString title;
        std::optional<QString> subtitle;
        bool progress = false;
        bool operator==(const Shown&) const = default;
    };
    // Draws the strip for the state now when what it shows differs from what it showed (a
    // queued write while a sync runs changes nothing shown); the bar follows its value anyway.
    void rebuild();
    // Draws it anew whatever it showed (the theme or the language changed).
    void redraw();

    std::function<void()> m_onTap;
    bool m_online = true;
    int m_pending = 0;
    int m_failed = 0;
    SyncState m_sync;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_chevron;
    PercentProgressBar* m_progress;
    QWidget* m_progressGap;
    Shown m_shown;
    bool m_drawn = false;
    int m_redraws = 0;
};
