#pragma once

#include "core/rules/business_type.h"
#include "core/rules/custom_field_def.h"
#include "ground/observable.h"

#include <QCoroTask>
#include <QList>

// Loads the extra item fields of one business type from the backend (the definitions have no
// local copy) into a notifier that lives for the whole run.
class CustomFieldService {
public:
    // The definitions of the last load; empty at start and after a failed load.
    static Observable<QList<CustomFieldDef>>& notifier();

    // The active definitions of the type, highest sort order first (none last). Never fails: any
    // failure, no network included, gives the empty list in the notifier and as the answer.
    static QCoro::Task<QList<CustomFieldDef>> load(BusinessType type);
};
