#include "app/PlatformProps.h"

std::unique_ptr<PlatformProps> OpenPlatformProps() {
    // No loadable ".prop" type yet: the file counts as missing.
    return nullptr;
}
