#pragma once

#include "ground/observable.h"
#include "widgets/offline_banner.h"

#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <vector>

// One page that shows every shared component in the theme and language in force. Dialogs,
// sheets and the photo viewer are shown as pictures taken in small offscreen windows; the
// rest are live widgets.
class GalleryPage : public QWidget {
    Q_OBJECT
public:
    explicit GalleryPage(QWidget* parent = nullptr);
    ~GalleryPage() override;

private:
    QWidget* section(const QString& title, QWidget* body);
    QWidget* bannersSection();
    QWidget* cardsSection();
    QWidget* inputsSection();
    QWidget* navigationSection();
    QWidget* skeletonsSection();
    QWidget* photosSection();
    QWidget* overlaysSection();
    QWidget* iconsSection();
    QString photoPath() const;

    // Feeds of the offline banners, as the data layer will hold them.
    struct BannerFeeds {
        Observable<bool> online{true};
        Observable<int> pending{0};
        Observable<int> failed{0};
        Observable<OfflineBanner::SyncState> sync;
    };
    std::vector<std::unique_ptr<BannerFeeds>> m_feeds;
    QTemporaryDir m_files;
};
