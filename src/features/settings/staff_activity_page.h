#pragma once

#include "data/load_generation.h"
#include "shop/staff/staff_activity_entry.h"
#include "shop/staff/staff_activity_service.h"
#include "widgets/admin_page_frame.h"

#include <QCoroTask>
#include <QList>

class CardListView;
class EmptyState;
class QStackedWidget;
class CardListModel;
class QToolButton;
class SkeletonListPage;

// One member's activity, newest first, as an endless list: the next page is read as soon as the
// last row shows. A next page that fails stops the reading and leaves a "Retry" row that reads
// it again when clicked.
class StaffActivityPage : public AdminPageFrame {
    Q_OBJECT
public:
    StaffActivityPage(QString userId, QString displayName, QWidget* parent = nullptr);

    QCoro::Task<> reload();
    QCoro::Task<> nextPage();
    // The "Retry" row's action: reads the failed page again.
    void retryNextPage();

    const QList<StaffActivityEntry>& entries() const { return m_entries; }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    bool showsRetry() const { return m_moreFailed; }
    CardListView* listView() const { return m_list; }
    CardListModel* model() const { return m_model; }
    EmptyState* emptyState() const { return m_empty; }

    // The text of a kind's label.
    static Tx kindLabel(StaffActivityKind kind);
    // The label of one entry: the kind's, or the debt-added form of a credit entry of kind "ADD".
    static Tx entryLabel(const StaffActivityEntry& e);

signals:
    void loadFinished();
    void moreFinished();

protected:
    void startLoads() override;
    void dropLoads() override;

private:
    void retranslate();
    void rebuild();
    void askMoreIfLastRowShows();

    QString m_userId;
    QString m_name;
    StaffActivityService m_service;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    bool m_moreFailed = false;
    QList<StaffActivityEntry> m_entries;
    LoadGeneration m_loads;

    QToolButton* m_refresh = nullptr;
    QStackedWidget* m_stack = nullptr;
    SkeletonListPage* m_skeleton = nullptr;
    CardListView* m_list = nullptr;
    CardListModel* m_model = nullptr;
    EmptyState* m_empty = nullptr;
};
