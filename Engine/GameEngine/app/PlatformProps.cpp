#include "app/PlatformProps.h"

#include "resource/Handle.h"
#include "resource/PropertySet.h"

namespace {

// Holds the set's handle, so the set stays loaded while start-up reads it.
class LoadedPlatformProps final : public PlatformProps {
public:
    explicit LoadedPlatformProps(const Handle<PropertySet>& set) : mSet(set) {}
    bool GetString(const Symbol& key, String& out) const override { return Get(key, out); }
    bool GetInt(const Symbol& key, int32_t& out) const override { return Get(key, out); }
    bool GetBool(const Symbol& key, bool& out) const override { return Get(key, out); }
    bool GetTexture(const Symbol& key, Handle<K3Texture>& out) const override { return Get(key, out); }

private:
    template <class T> bool Get(const Symbol& key, T& out) const {
        PropertySet* set = mSet.GetObject();
        return set && set->GetKeyValue(key, out, true);
    }
    HandleLock<PropertySet> mSet;
};

} // namespace

std::unique_ptr<PlatformProps> OpenPlatformProps() {
    Handle<PropertySet> set{ResourceAddress(Symbol("platform.prop"))};
    // A game need not ship the file: its absence is no failure to report.
    if (!set.GetObjectIfPresent()) return nullptr;
    return std::make_unique<LoadedPlatformProps>(set);
}
