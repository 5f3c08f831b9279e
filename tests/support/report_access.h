#pragma once

#include "core/rules/staff_access.h"

// The access of a member of the role ("admin", "staff", ...): any role but the admin's is
// granted the reports.
StaffAccess reportAccessAs(const char* role);
