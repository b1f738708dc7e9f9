#include "resource/PropertyResourceFile.h"

#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "resource/PendingPrefsWrites.h"
#include "resource/PropertySet.h"
#include "resource/ResourceConcreteLocation.h"

namespace PropertyResourceFile {

Ptr<DataStream> StoredForm(PropertySet& set, const String& name) {
    MetaStream stream;
    if (!stream.OpenForWrite(Symbol(name), false))
        return nullptr;
    if (Meta::PerformOperation(&set, GetMetaClassDescription<PropertySet>(), nullptr, MetaOperation_Serialize,
                               &stream) == eMetaOp_Fail)
        return nullptr;
    return stream.CloseToStream();
}

bool Read(const Ptr<ResourceConcreteLocation>& location, const Symbol& name, PropertySet& set) {
    Ptr<DataStream> file = location->OpenResource(name, 1, 0);
    if (!file || file->GetSize() > kMaxBytes)
        return false;
    MetaStream stream;
    if (!stream.Open(file, MetaStream::eMode_Read, 0))
        return false;
    return Meta::PerformOperation(&set, GetMetaClassDescription<PropertySet>(), nullptr, MetaOperation_Serialize,
                                  &stream) != eMetaOp_Fail;
}

} // namespace PropertyResourceFile

bool MergeDefaultsIntoPropertyResource(const Ptr<ResourceConcreteLocation>& location, const String& name,
                                       PropertySet& defaults) {
    using namespace PropertyResourceFile;
    if (!location || name.empty())
        return false;
    const Symbol symbol(name);
    if (location->HasResource(symbol)) {
        PropertySet stored;
        if (!Read(location, symbol, stored))
            return false;
        if (!stored.MergeDefaults(defaults))
            return true;
        Ptr<DataStream> bytes = StoredForm(stored, name);
        location->SetResourceAccess(symbol, 2);
        const bool written = bytes && PendingPrefsWrites::WriteNow(location, name, bytes);
        location->SetResourceAccess(symbol, 1);
        return written;
    }
    Ptr<DataStream> bytes = StoredForm(defaults, name);
    const bool written = bytes && PendingPrefsWrites::WriteNow(location, name, bytes);
    if (written)
        location->SetResourceAccess(symbol, 1);
    return written;
}
