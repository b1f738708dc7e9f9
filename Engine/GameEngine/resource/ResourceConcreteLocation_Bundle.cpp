#include "resource/ResourceConcreteLocation_Bundle.h"

#include "meta/MetaClassDescription.h"
#include "stream/DataStream.h"
#include "resource/Handle.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceBundle.h"
#include "resource/ResourceLocationInfo.h"

namespace {
using Hold = CriticalSectionLock;
} // namespace

Ptr<ResourceConcreteLocation> ResourceConcreteLocation_Bundle::FindOrCreate(const Symbol& name,
                                                                            const ResourceAddress& bundleAddress) {
    // The look-up and the construction are one step, and the logical lock comes first.
    Hold hold(LogicalRegistryLock());
    if (Ptr<ResourceConcreteLocation> existing = FindByName(name)) return existing;
    return new ResourceConcreteLocation_Bundle(name, bundleAddress);
}

ResourceConcreteLocation_Bundle::ResourceConcreteLocation_Bundle(const Symbol& name,
                                                                 const ResourceAddress& bundleAddress)
    : ResourceConcreteLocation(name, 1), mBundleAddress(bundleAddress),
      mContentAddress(bundleAddress.MakeContainerAddress(kAddressBundle)) {}

ResourceConcreteLocation_Bundle::~ResourceConcreteLocation_Bundle() {
    mContentAddress.Clear();
    mBundleAddress.Clear();
}

ResourceBundle* ResourceConcreteLocation_Bundle::ObtainBundle(HandleBase& holder) {
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!cache || mBundleAddress.IsEmpty()) return nullptr;
    MetaClassDescription* bundleClass = GetMetaClassDescription<ResourceBundle>();
    Ptr<HandleObjectInfo> record = cache->FindOrCreateHandleObjectInfo(mBundleAddress, bundleClass);
    if (record == cache->GetEmptyRecord() || record->GetObjectDescription() != bundleClass) return nullptr;
    holder.SetObjectInfo(record.get());
    record->StampLastUse();
    if (record->HasFlags(HandleObjectInfo::kMaskMustLoad)) record->Load();
    return static_cast<ResourceBundle*>(record->GetObject());
}

bool ResourceConcreteLocation_Bundle::GetResourceNames(Set<Symbol>& names, const String* mask) {
    MetaClassDescription* type = nullptr;
    if (mask) {
        if (mask->size() < 2 || (*mask)[0] != '*' || (*mask)[1] != '.') return false;
        type = MetaClassDescription::FindByExtension(std::string_view(*mask).substr(2));
        if (!type) return false;
    }
    HandleBase holder;
    ResourceBundle* bundle = ObtainBundle(holder);
    if (!bundle) return false;
    bundle->GetResourceNames(names, type);
    return true;
}

bool ResourceConcreteLocation_Bundle::HasResource(const Symbol& name) {
    HandleBase holder;
    ResourceBundle* bundle = ObtainBundle(holder);
    return bundle && bundle->FindResourceInfo(name);
}

int32_t ResourceConcreteLocation_Bundle::GetResourceAccess(const Symbol& name) { return HasResource(name) ? 3 : 0; }

bool ResourceConcreteLocation_Bundle::GetResourceInfo(const Symbol& name, ResourceLocationInfo& info) {
    HandleBase holder;
    ResourceBundle* bundle = ObtainBundle(holder);
    ResourceBundle::ResourceInfo* entry = bundle ? bundle->FindResourceInfo(name) : nullptr;
    if (!entry) return false;
    HandleObjectInfo* record = holder.GetHandleObjectInfo();
    if (Ptr<ResourceConcreteLocation> file = record->GetLocation())
        file->GetResourceInfo(record->GetObjectName(), info);
    info.mSize = entry->mStreamSize;
    info.mOffset += entry->mStreamOffset;
    info.mPreloadSize = 0;
    return true;
}

String ResourceConcreteLocation_Bundle::GetResourceName(const Symbol& name) {
    HandleBase holder;
    ResourceBundle* bundle = ObtainBundle(holder);
    return bundle ? bundle->GetResourceName(name) : String();
}

Ptr<DataStream> ResourceConcreteLocation_Bundle::OpenResource(const Symbol& name, int32_t mode, int32_t) {
    if (mode != 1) return nullptr;
    HandleBase holder;
    ResourceBundle* bundle = ObtainBundle(holder);
    if (!bundle) return nullptr;
    return bundle->OpenResourceStream(name, mContentAddress.MakeChildAddress(name));
}

bool ResourceConcreteLocation_Bundle::DeleteResource(const Symbol& name) {
    HandleBase holder;
    ResourceBundle* bundle = ObtainBundle(holder);
    return bundle && bundle->RemoveResource(name);
}
