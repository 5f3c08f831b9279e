#include "widgets/app_fields.h"

AppInputDecoration* appInput(QLineEdit* edit, const Tx& label, const AppInputDecoration::Options& options)
{
    return AppInputDecoration::apply(edit, label, options);
}

AppInputDecoration* appDialogInput(QLineEdit* edit, const Tx& label, const AppInputDecoration::Options& options)
{
    return appInput(edit, label, options);
}
