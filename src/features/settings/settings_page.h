#pragma once

#include "core/rules/staff_access.h"
#include "features/settings/settings_menu.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>

class PageFactory;
class QFrame;
class QGridLayout;
class QLabel;
class QScrollArea;

// The More tab: the menu of every page without a tab of its own, built for the member's access
// (the shell hands in the access it holds and makes the page afresh on each entry into More).
// Two columns from 1150 px of available width (the list at most 1400 px wide), else one (at most
// 760 px). Pages open above the shell; the privacy policy opens in the browser (open-or-copy).
// Logout asks first about an unfinished sale and about unsent writes.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTwoColumnsFrom = 1150;
    static constexpr int kTwoColumnMaxWidth = 1400;
    static constexpr int kOneColumnMaxWidth = 760;

    struct Services {
        PageFactory* pages = nullptr;  // not owned
        // The sale screen's cart lines, and the outbox's pending plus failed writes, read when
        // Logout is chosen.
        std::function<int()> cartLines;
        std::function<int()> unsentWrites;
        // Signs out on this device only; the gate takes over from there.
        std::function<QCoro::Task<>()> signOut;
    };

    SettingsPage(StaffAccess access, Services services, QWidget* parent = nullptr);

    const QList<SettingsEntry>& entries() const { return m_entries; }
    QStringList entryIds() const;
    // The card of an entry (by id), or null.
    QFrame* card(const QString& id) const;
    bool isTwoColumns() const { return m_twoColumns; }
    QWidget* list() const { return m_list; }

    // What a click on the entry does.
    void activate(const QString& id);
    QCoro::Task<> signOutFlow();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutCards();
    void openPrivacyPolicy();

    StaffAccess m_access;
    Services m_services;
    QList<SettingsEntry> m_entries;
    QList<QFrame*> m_cards;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QLabel* m_heading;
    QGridLayout* m_grid;
    bool m_twoColumns = false;
    bool m_laidOut = false;
};
