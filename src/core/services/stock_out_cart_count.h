#pragma once

#include "ground/observable.h"

// The number of lines in the sale screen's cart; the sale screen sets it on every change.
// While it is above 0 the inactivity guard never signs the member out.
Observable<int>& stockOutCartCountNotifier();
