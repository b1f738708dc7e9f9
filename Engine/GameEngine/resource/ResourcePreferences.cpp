#include "resource/ResourcePreferences.h"

namespace ResourcePreferences {
namespace {
Getter sGetter = nullptr;
} // namespace

void SetGetter(Getter getter) { sGetter = getter; }

PropertySet* Get() { return sGetter ? sGetter() : nullptr; }

} // namespace ResourcePreferences
