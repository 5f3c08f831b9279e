/*
 * Builds the two fields empty, with no value and no choices, and gives them equal stretch so that
 * they split the row's width evenly.
 */
#include "widgets/category_fields_row.h"

#include "l10n/tx.h"
#include "widgets/searchable_select_field.h"

CategoryFieldsRow::CategoryFieldsRow(QWidget* host)
{
    // A layout cannot parent a widget, so the fields are given to host directly.
    m_category = new SearchableSelectField(Tx{"Category", "အမျိုးအစား"}, QString(), {}, host);
    m_category->setObjectName(QStringLiteral("categoryField"));
    m_subCategory = new SearchableSelectField(Tx{"Sub Category", "အမျိုးအစားခွဲ"}, QString(), {}, host);
    m_subCategory->setObjectName(QStringLiteral("subCategoryField"));
    addWidget(m_category, 1);
    addWidget(m_subCategory, 1);
}
