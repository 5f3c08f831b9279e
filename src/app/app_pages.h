#pragma once

class PageRegistry;

// The pages of the signed-in app, registered in one place. (A self-registering static object in
// each page's unit would be dropped when the static library is linked.)
class AppPages {
public:
    // Registers every page that exists on registry.
    static void registerAll(PageRegistry& registry);
    // The app's registry, filled on first use.
    static PageRegistry& registry();
};
