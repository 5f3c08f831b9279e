#pragma once

#include "navigation/page_target.h"
#include "widgets/auth_page_frame.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

class LinkTile;
class QLabel;
class QWidget;

// "App Info": which build runs and for which shop, and the way to what's new, help, the update
// check, sharing the app, the privacy policy, the terms, the account-deletion request and the
// open-source licences. Every asynchronous step checks that the page is still there.
class PageFactory;

class AboutPage : public AuthPageFrame {
    Q_OBJECT
public:
    // pages builds the help and terms pages its tiles open (without one, those tiles do nothing).
    explicit AboutPage(QWidget* parent = nullptr, PageFactory* pages = nullptr);

    // "Tolvane - inventory, sales and credit for your shop, works offline: " and the store link.
    static QString shareText();

    bool isChecking() const { return m_checking; }
    std::optional<QString> shopName() const { return m_shopName; }
    // The fact rows shown now, as "label: value".
    QStringList facts() const;
    // The tiles by name: whatsNew, help, update, share, privacy, terms, deleteAccount, licences.
    LinkTile* tile(const QString& name) const { return m_tiles.value(name); }

    // What a tap on the update tile does; nothing while a check runs.
    void startUpdateCheck();
    void share();

private:
    PageFactory* m_pages = nullptr;
    QCoro::Task<> loadShop();
    QCoro::Task<> runUpdateCheck();
    void retranslate();
    void openPage(QWidget* page);
    void openTarget(PageTarget target);

    std::optional<QString> m_shopName;
    bool m_checking = false;
    QHash<QString, LinkTile*> m_tiles;
    QLabel* m_name;
    QLabel* m_tagline;
    QLabel* m_spreadHeading;
    QLabel* m_legalHeading;
    QWidget* m_facts;
    QHash<QString, QLabel*> m_factLabels;
    QHash<QString, QLabel*> m_factValues;
};
