#include "text/DlgStandIns.h"

#include <atomic>

// Unlike the other stand-ins Dlg loads (as an empty object): the lookup map tells a loaded
// graph from an unloaded one, and its users need a graph that can be loaded.
void Dlg::BuildMetaClass(MetaClassDescription&) {}

namespace {

std::atomic<DialogResourceType::Builder> gDialogResourceBuilder{nullptr};
std::atomic<bool> gDialogResourceBuilt{false};

// Name and extension only: handles are named, stored and resolved; nothing is loaded.
void BuildDialogResource(MetaClassDescription& d) {
    gDialogResourceBuilt.store(true);
    if (DialogResourceType::Builder builder = gDialogResourceBuilder.load()) {
        builder(d);
        return;
    }
    d.Initialize(DialogResourceType::kName, 0);
    d.mpExtension = DialogResourceType::kExtension;
}

} // namespace

template <> MetaClassDescription* GetMetaClassDescription<DialogResource>() {
    static MetaClassDescription sDesc;
    if (!sDesc.IsReady())
        MetaClassDescription::BuildOnce(sDesc, &::GetMetaClassDescription<DialogResource>, &BuildDialogResource);
    return &sDesc;
}

bool DialogResourceType::SetBuilder(Builder builder) {
    if (gDialogResourceBuilder.load() == builder) return true;
    if (gDialogResourceBuilt.load()) return false;
    gDialogResourceBuilder.store(builder);
    return true;
}
