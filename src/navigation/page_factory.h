#pragma once

#include "navigation/page_context.h"
#include "navigation/page_target.h"

class QWidget;

// Makes the page of a target. The app's registry is the one implementation; the shell and the
// settings menu reach every page through it.
class PageFactory {
public:
    virtual ~PageFactory() = default;
    // A new page, owned by the caller. Never null: a target without a page yet gives a page that
    // says so.
    virtual QWidget* build(PageTarget target, const PageContext& context) = 0;
    // Whether the target has a page of its own (not the stand-in that says it comes later).
    virtual bool builds(PageTarget) const { return true; }
};
