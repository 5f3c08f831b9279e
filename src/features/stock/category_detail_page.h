#pragma once

#include "features/stock/category_list_page.h"
#include "ground/row.h"

#include <QCoroTask>
#include <QJsonValue>

class QLabel;

// The page of one category: its saved sub-categories and the names only its items carry, each
// with its item count; search, add, rename, delete (refused while items use it) and a new order
// of the saved ones (drag a card, or "Move up" / "Move down" in its menu). A sub-category added
// to a category that is not saved yet saves the category first.
class CategoryDetailPage : public CategoryListPage {
    Q_OBJECT
public:
    // category: {id (null when not saved yet), name}.
    explicit CategoryDetailPage(Row category, QWidget* parent = nullptr);

    // Moves the saved row at oldIndex to the drop position newIndex (counted before the removal)
    // and sends the new order; a failure puts the old order back.
    QCoro::Task<> onReorder(int oldIndex, int newIndex);

    Rows saved() const;
    Rows unsaved() const;
    QJsonValue categoryId() const { return m_categoryId; }
    QString categoryName() const { return m_categoryName; }

    QLabel* dragHint() const { return m_dragHint; }
    QLabel* unsavedHint() const { return m_unsavedHint; }

protected:
    QCoro::Task<Rows> readRows() override;
    QCoro::Task<CategoryService::Counts> readCounts() override;
    QCoro::Task<bool> renameRow(Row row, QString name, QString oldName) override;
    QCoro::Task<bool> createRow(QString name) override;
    QCoro::Task<DeletedWrite> deleteWrite(QJsonValue id) override;
    void dropDeleted(const Row& row) override;
    Tx nameTakenMessage(const QString& quoted) const override;
    Tx deleteQuestion(const QString& name) const override;
    Rows arrangeShown() override;
    void dressCard(CardRow& card, int index, const Row& row) const override;
    void otherRowAction(const QString& key, int shownRow, const Row& row) override;
    void retranslatePage() override;

private:
    QJsonValue m_categoryId;
    QString m_categoryName;

    QLabel* m_dragHint;
    QLabel* m_unsavedHint;
};
