#include "text/DlgStandIns.h"

#include <atomic>

namespace {

// What a graph is without the dialog layer: an empty object that loads, so that the lookup
// map tells a loaded graph from an unloaded one.
struct DlgEmptyGraph {
    static constexpr const char* kMetaExtension = DlgType::kExtension;
    GE_META_CLASS("Dlg", 8) { (void)d; }
};

std::atomic<DlgType::Builder> gDlgBuilder{nullptr};
std::atomic<bool> gDlgBuilt{false};

void BuildDlg(MetaClassDescription& d) {
    gDlgBuilt.store(true);
    if (DlgType::Builder builder = gDlgBuilder.load()) {
        builder(d);
        return;
    }
    MetaDetail::Build<DlgEmptyGraph>(d);
}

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

template <> MetaClassDescription* GetMetaClassDescription<Dlg>() {
    static MetaClassDescription sDesc;
    if (!sDesc.IsReady()) MetaClassDescription::BuildOnce(sDesc, &::GetMetaClassDescription<Dlg>, &BuildDlg);
    return &sDesc;
}

bool DlgType::SetBuilder(Builder builder) {
    if (gDlgBuilder.load() == builder) return true;
    if (gDlgBuilt.load()) return false;
    gDlgBuilder.store(builder);
    return true;
}
