/*
 * Gives text fields one decoration: the dialog and search variants both go through appInput, so a
 * change there reaches all three.
 */
#include "widgets/app_fields.h"

#include <QLineEdit>

AppInputDecoration* appInput(QLineEdit* edit, const Tx& label, const AppInputDecoration::Options& options)
{
    return AppInputDecoration::apply(edit, label, options);
}

AppInputDecoration* appDialogInput(QLineEdit* edit, const Tx& label, const AppInputDecoration::Options& options)
{
    return appInput(edit, label, options);
}

QLineEdit* appSearchInput(QWidget* parent, const QString& objectName, const Tx& label)
{
    // The field belongs to parent; with a null parent the caller must own it.
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setClearButtonEnabled(true);
    appInput(edit, label, {.prefixIcon = AppInputDecoration::Icon{LineIcons::Icon::Search}});
    return edit;
}
