#pragma once

#include "app/auth_gate_services.h"
#include "shop/dashboard/dashboard_stats.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <optional>

class AuthClient;
class PercentProgressBar;
class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;

// The first page: the logo and name on the night-blue gradient for at least 1700 ms. With a
// session it meanwhile reads the member's access rights and, for a member who may see the
// dashboard, computes the dashboard figures, so the home shell opens with them. Then it hands
// over (finished), with the figures when there are any. A failed read or preload still hands
// over, without figures.
class SplashPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumMs = 1700;
    static constexpr int kEntranceMs = 1500;

    using Finished = std::function<void(const std::optional<DashboardStats>& preloaded)>;

    SplashPage(AuthClient* auth, AuthGateServices services, Finished onFinished, QWidget* parent = nullptr);
    ~SplashPage() override;

    double progress() const { return m_progress; }
    bool waitingWithoutSession() const { return m_waitingWithoutSession; }
    // The fraction the loader's bar shows now.
    double barValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> bootstrap();
    // Hands over (once) when the shortest stay since the start is over.
    void handOverAfterMinimum(const std::optional<DashboardStats>& preloaded);
    void setProgress(double value);
    void layoutLoader();
    void updateLoader();
    void retranslate();
    // The column's fixed heights and where its parts sit for the current size.
    struct Column {
        QRectF logo;
        QRectF name;
        QRectF subtitle;
        QRectF loader;
    };
    Column column() const;
    QFont nameFont() const;
    QFont subtitleFont() const;

    AuthClient* m_auth;
    AuthGateServices m_services;
    Finished m_onFinished;
    QVariantAnimation* m_ctrl;
    QVariantAnimation* m_waitCtrl;
    QWidget* m_loader;
    QGraphicsOpacityEffect* m_loaderOpacity;
    PercentProgressBar* m_bar;
    QLabel* m_loading;
    QString m_subtitle;
    QElapsedTimer m_since;
    double m_progress = 0;
    bool m_waitingWithoutSession = false;
};
