#pragma once

#include "features/stock/category_list_page.h"
#include "ground/row.h"

#include <QCoroTask>

class QToolButton;

// The Categories page: the saved categories and the names only items carry, each with its item
// count; search, add, rename, delete (refused while items use it) and recovery of the category
// tables from the items (online only). A click on a category opens its sub-category page. A
// failed read shows the load error, never an empty list.
class CategoryManagerPage : public CategoryListPage {
    Q_OBJECT
public:
    explicit CategoryManagerPage(QWidget* parent = nullptr);

    QCoro::Task<> rebuildFromItems();
    // Opens the sub-category page of the row and reloads when it closes.
    QCoro::Task<> openDetail(Row row);

    QToolButton* recoverButton() const { return m_recover; }
    QToolButton* refreshButton() const;

protected:
    QCoro::Task<Rows> readRows() override;
    QCoro::Task<CategoryService::Counts> readCounts() override;
    QCoro::Task<bool> renameRow(Row row, QString name, QString oldName) override;
    QCoro::Task<bool> createRow(QString name) override;
    QCoro::Task<DeletedWrite> deleteWrite(QJsonValue id) override;
    void dropDeleted(const Row& row) override;
    Tx nameTakenMessage(const QString& quoted) const override;
    Tx deleteQuestion(const QString& name) const override;
    void dressCard(CardRow& card, int index, const Row& row) const override;
    void otherRowAction(const QString& key, int shownRow, const Row& row) override;

private:
    QToolButton* m_recover;
};
