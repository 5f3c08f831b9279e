#pragma once

class DevBackend;

// The stand-in's functions for shops, staff and access: get_my_access, create_shop_and_admin,
// join_shop_with_invite, get_or_create_shop_invite, revoke_shop_invite, the role functions
// (create_shop_role, update_shop_role, delete_shop_role, set_shop_default_role), the staff
// functions (set_staff_role_assignment, set_staff_permissions, set_staff_role,
// set_staff_active, remove_staff) and update_own_profile.
//
// Checks as the hosted backend makes them: only an active admin of the shop changes roles,
// staff and invitations (403 / 42501 otherwise); an admin cannot demote, deactivate or remove
// themselves; members are found only within the caller's shop; a deactivated member reads only
// their own access and changes only their own profile.
void registerAccessRpcs(DevBackend& backend);
