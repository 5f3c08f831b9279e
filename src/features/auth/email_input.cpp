/*
 * Builds one line edit, owned by the given parent, and returns it ready to place; the input hints
 * guide an on-screen keyboard and do not validate the text.
 */
#include "features/auth/email_input.h"

#include "widgets/app_fields.h"

#include <QLineEdit>

QLineEdit* EmailInput::create(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("email"));
    edit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    edit->setProperty("autofillHints", QStringLiteral("email"));
    AppInputDecoration::Options options;
    options.prefixIcon = AppInputDecoration::Icon{LineIcons::Icon::Mail};
    appDialogInput(edit, Tx{"Email", "အီးမေးလ်"}, options);
    return edit;
}
