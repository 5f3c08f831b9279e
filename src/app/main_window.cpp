#include "app/main_window.h"

#include "core/build_config.h"
#include "features/lock/inactivity_guard.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), m_pages(new QStackedWidget(this))
{
    setWindowTitle(BuildConfig::kAppName);
    resize(1200, 800);
    setMinimumSize(800, 560);
    // Every page sits inside the inactivity guard, which lays the lock screen over the window.
    setCentralWidget(new InactivityGuard(m_pages, this));

    auto* placeholder = new QWidget(m_pages);
    placeholder->setObjectName(QStringLiteral("startPage"));
    auto* layout = new QVBoxLayout(placeholder);
    auto* title = new QLabel(BuildConfig::kAppName, placeholder);
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 2.4);
    f.setBold(true);
    title->setFont(f);
    auto* version = new QLabel(QStringLiteral("%1 (%2)").arg(BuildConfig::kVersion).arg(BuildConfig::kBuildNumber), placeholder);
    version->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addStretch();
    m_pages->addWidget(placeholder);
}
