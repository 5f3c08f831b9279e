#pragma once

class DevBackend;

// The stand-in's category-tree functions, all inside the idempotency frame: upsert_category_v1,
// rename_category_v1, delete_category_v1, upsert_subcategory_v1, rename_subcategory_v1,
// delete_subcategory_v1, reorder_subcategories_v1 and rebuild_categories_from_items_v1.
//
// Names are compared trimmed and without letter case. A name already used by another active row
// (a category, or a sub-category of the same category) is refused with "CATEGORY_NAME_TAKEN"
// in the message; a creation under the name of a deactivated row brings that row back. Renames
// carry the new name into the items' "category" / "sub_category" text; a deletion keeps a row
// that items still use and answers how many do ("in_use").
class DevCategoryRpcs {
public:
    static void registerAll(DevBackend& backend);
};
