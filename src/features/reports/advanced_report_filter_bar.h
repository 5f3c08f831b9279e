#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class ChoiceChip;
class QPushButton;
class SearchableSelectField;

// The top of the advanced report: the "From" and "To" day boxes, the quick range chips (today,
// the last seven days, this month) and the category and sub-category fields. Shows the range
// and the filter it is given; what a tap does is the page's.
class AdvancedReportFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit AdvancedReportFilterBar(QWidget* parent = nullptr);

    void retranslate();
    // category "ALL" and no sub-category read as all of them.
    void showFilter(const QDateTime& from, const QDateTime& to, const QString& category, const std::optional<QString>& sub);

    QPushButton* fromBox() const { return m_fromBox; }
    QPushButton* toBox() const { return m_toBox; }
    // Today, Last 7 Days, This Month.
    QList<ChoiceChip*> rangeChips() const { return m_rangeChips; }
    SearchableSelectField* categoryField() const { return m_categoryField; }
    SearchableSelectField* subCategoryField() const { return m_subCategoryField; }

private:
    QPushButton* m_fromBox = nullptr;
    QPushButton* m_toBox = nullptr;
    QList<ChoiceChip*> m_rangeChips;
    SearchableSelectField* m_categoryField = nullptr;
    SearchableSelectField* m_subCategoryField = nullptr;
};
