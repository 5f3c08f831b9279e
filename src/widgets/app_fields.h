#pragma once

#include "widgets/app_input_decoration.h"

class QLineEdit;
class QWidget;

// The one decoration of every text field of the app (label, hint, icons; fill and outline from
// the theme). appDialogInput is the same decoration for fields inside dialogs.
//
//   auto* email = new QLineEdit(card);
//   appInput(email, Tx{"Email", "အီးမေးလ်"}, {.prefixIcon = AppInputDecoration::Icon{LineIcons::Icon::Search}});
AppInputDecoration* appInput(QLineEdit* edit, const Tx& label, const AppInputDecoration::Options& options = {});
AppInputDecoration* appDialogInput(QLineEdit* edit, const Tx& label, const AppInputDecoration::Options& options = {});
// A page's search box: the decoration with the search icon, and a clear button of its own.
QLineEdit* appSearchInput(QWidget* parent, const QString& objectName, const Tx& label);
