#include "resource/PropertyValue.h"

#include <cstring>
#include <utility>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/EngineHeap.h"
#include "meta/MetaClassDescription.h"

namespace {

bool FitsInPlace(const MetaClassDescription* desc) { return desc->mClassSize <= PropertyValue::kInPlaceSize; }

} // namespace

PropertyValue::PropertyValue(const PropertyValue& other) {
    SetValue(other.mpDataDescription, other.GetData());
}

PropertyValue& PropertyValue::operator=(const PropertyValue& other) {
    if (this != &other) SetValue(other.mpDataDescription, other.GetData());
    return *this;
}

bool PropertyValue::IsInPlace() const { return mpDataDescription && FitsInPlace(mpDataDescription); }

void* PropertyValue::Address() const {
    if (FitsInPlace(mpDataDescription)) return const_cast<unsigned char*>(mStorage);
    void* block;
    std::memcpy(&block, mStorage, sizeof(block));
    return block;
}

void PropertyValue::Clear() {
    if (!mpDataDescription) return;
    void* value = Address();
    const bool inPlace = FitsInPlace(mpDataDescription);
    mpDataDescription->DestroyObject(value);
    if (!inPlace) EngineHeap::Free(value);
    mpDataDescription = nullptr;
    std::memset(mStorage, 0, sizeof(mStorage));
}

void PropertyValue::TakeFrom(PropertyValue& other) {
    if (&other == this) return;
    if (!other.mpDataDescription || FitsInPlace(other.mpDataDescription)) {
        SetValue(other.mpDataDescription, other.GetData());
        other.Clear();
        return;
    }
    Clear();
    mpDataDescription = std::exchange(other.mpDataDescription, nullptr);
    std::memcpy(mStorage, other.mStorage, sizeof(mStorage));
    std::memset(other.mStorage, 0, sizeof(other.mStorage));
}

bool PropertyValue::SetValue(MetaClassDescription* desc, const void* source) {
    if (source && source == GetData()) {
        if (desc == mpDataDescription) return true; // assigning a value to itself
        PropertyValue copy(*this);
        return SetValue(desc, copy.GetData());
    }
    Clear();
    if (!desc) return true;
    const bool canBuild = source ? desc->mLifecycle.mpCopyConstruct != nullptr : desc->mLifecycle.mpConstruct != nullptr;
    if (!canBuild) {
        if (ConsoleBase* console = GetEngineConsole())
            console->WriteLine(0, "PropertySet", "PropertyValue: a " + desc->GetTypeName() + " cannot be built in place");
        return false;
    }
    void* place = mStorage;
    if (!FitsInPlace(desc)) {
        place = EngineHeap::Alloc(desc->mClassSize, desc->GetBlockAlignment(kBlockAlignment));
        if (!place) return false;
        std::memcpy(mStorage, &place, sizeof(place));
    }
    if (source) desc->CopyConstructObject(place, source);
    else desc->ConstructObject(place);
    mpDataDescription = desc;
    return true;
}
