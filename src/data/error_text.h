#pragma once

#include <QString>

#include <exception>

// The full text of a failure for classifying it (network trouble, missing database objects):
// the message, and for a backend refusal also its code, details and hint. Screens show
// failureText or OfflineSetup::readableError instead.
QString errorText(const std::exception_ptr& error);
