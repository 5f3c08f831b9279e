#pragma once

#include <QHBoxLayout>

class SearchableSelectField;

// The category and sub-category choice fields side by side, sharing the row's width, as one row
// of a page's column. The page shows the chosen values and opens its choices on a tap.
class CategoryFieldsRow : public QHBoxLayout {
    Q_OBJECT
public:
    // The fields are children of host, the widget whose layout takes the row.
    explicit CategoryFieldsRow(QWidget* host);

    SearchableSelectField* category() const { return m_category; }
    SearchableSelectField* subCategory() const { return m_subCategory; }

private:
    SearchableSelectField* m_category;
    SearchableSelectField* m_subCategory;
};
