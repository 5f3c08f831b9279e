#pragma once

#include "navigation/page_factory.h"

#include <QHash>

#include <functional>

// The one map from page target to the builder of its page. A target without a builder gives a
// stand-in page with the target's title and the line that the page comes in a later build:
// pushed as a page it has a back arrow, as a tab's content (the seven tabs) it has none.
class PageRegistry : public PageFactory {
public:
    using Builder = std::function<QWidget*(const PageContext& context)>;

    // Sets the builder of target, replacing one set before.
    void add(PageTarget target, Builder builder);
    bool has(PageTarget target) const { return m_builders.contains(int(target)); }

    QWidget* build(PageTarget target, const PageContext& context) override;
    bool builds(PageTarget target) const override { return has(target); }

    static bool isTab(PageTarget target);

private:
    QHash<int, Builder> m_builders;
};
