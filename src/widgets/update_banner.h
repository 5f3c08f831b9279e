#pragma once

#include "core/rules/update_info.h"
#include "widgets/tappable_strip.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

// The strip that announces a newer version of the app. It follows UpdateBannerService::pending()
// and takes no space while nothing is pending. A click on the strip (or Enter/Space when
// focused) calls onDownload with the pending update; the close button dismisses that update
// through UpdateBannerService::dismiss, which hides it for good for its build.
class UpdateBanner : public TappableStrip {
    Q_OBJECT
public:
    explicit UpdateBanner(std::function<void(const UpdateInfo&)> onDownload = {}, QWidget* parent = nullptr);

    void setOnDownload(std::function<void(const UpdateInfo&)> onDownload) { m_onDownload = std::move(onDownload); }
    const std::optional<UpdateInfo>& shownUpdate() const { return m_info; }
    QString titleText() const;
    QString noteText() const;
    QToolButton* closeButton() const { return m_close; }

signals:
    void downloadRequested(const UpdateInfo& info);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Asks for the download.
    void activate() override;

private:
    void rebuild();
    void dismiss();
    static QColor bannerColor();

    std::function<void(const UpdateInfo&)> m_onDownload;
    std::optional<UpdateInfo> m_info;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_note;
    QToolButton* m_close;
};
