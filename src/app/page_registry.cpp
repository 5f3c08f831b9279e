/*
 * Keeps page builders by target number and makes pages from them.
 */
#include "app/page_registry.h"

#include "features/home/placeholder_page.h"

#include <QWidget>

void PageRegistry::add(PageTarget target, Builder builder) { m_builders.insert(int(target), std::move(builder)); }

// Relies on the tab targets coming first in PageTarget, with more as the last of them.
bool PageRegistry::isTab(PageTarget target) { return int(target) <= int(PageTarget::more); }

QWidget* PageRegistry::build(PageTarget target, const PageContext& context)
{
    const Builder builder = m_builders.value(int(target));
    QWidget* page = builder ? builder(context) : nullptr;
    if (!page)
        page = new PlaceholderPage(PageTargets::title(target), !isTab(target));
    return page;
}
