// The launcher with a test page in place of the launcher page: everything else is the product.
#include "shell/assets.h"
#include "src/launcher.h"

namespace manifest {
shell::EmbeddedAssets navigation_test_assets();  // generated from navigation_page.html
}

int main() {
    return launcher::main(manifest::navigation_test_assets());
}
