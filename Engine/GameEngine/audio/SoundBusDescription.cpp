#include "audio/SoundBusDescription.h"

#include <string>

#include "core/CRC32.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "meta/SerializedVersionInfo.h"

namespace SoundBusSystem {
namespace {

// Descriptions being read or written on this thread, outermost first.
thread_local int tBusSerializeDepth = 0;

// Children nest through the map's serialiser back into this one, so a hostile file could
// otherwise nest until the stack runs out.
int SerializeBusDescription(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    if (tBusSerializeDepth >= kMaxBusDepth) {
        auto* stream = static_cast<MetaStreamInterface*>(arg);
        std::string name = stream ? std::string(stream->GetName().c_str()) : std::string();
        if (name.empty() && stream) name = stream->GetAddressSymbol().DisplayText().c_str();
        if (ConsoleBase* console = GetEngineConsole())
            console->WriteLine(0, "Sound", "Sound bus file " + name + " nests bus descriptions deeper than " +
                                               std::to_string(kMaxBusDepth) + " levels");
        return eMetaOp_Fail;
    }
    ++tBusSerializeDepth;
    const int result = Meta::MetaOperation_Serialize(obj, desc, member, arg);
    --tBusSerializeDepth;
    return result;
}

int HolderKeepsNoName(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

// A holder's stored version differs from the one its members alone would give.
int HolderVersionInfo(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    if (Meta::MetaOperation_SerializedVersionInfo(obj, desc, member, arg) != eMetaOp_Succeed) return eMetaOp_Fail;
    auto* info = static_cast<SerializedVersionInfo*>(arg);
    const uint8_t one = 1;
    info->mVersionCrc = CRC32_Compute(info->mVersionCrc, &one, 1);
    return eMetaOp_Succeed;
}

} // namespace

void BusDescription::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, BusDescription, fVolumedB, 0);
    GE_META_MEMBER(d, BusDescription, fReverbWetLeveldB, 0);
    GE_META_MEMBER(d, BusDescription, fReverbDryLeveldB, 0);
    GE_META_MEMBER(d, BusDescription, fLowPassFrequencyCutoff, 0);
    GE_META_MEMBER(d, BusDescription, fHighPassFrequencyCutoff, 0);
    GE_META_MEMBER(d, BusDescription, bEnableLowPass, 0);
    GE_META_MEMBER(d, BusDescription, bEnableHighPass, 0);
    GE_META_MEMBER(d, BusDescription, children, 0);
    GE_META_MEMBER(d, BusDescription, autoAssignPatternCollection, 0);
    d.InstallOperation(MetaOperation_Serialize, &SerializeBusDescription);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d);
}

void BusHolder::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, BusHolder, masterBus, 0);
    GE_META_MEMBER(d, BusHolder, assetMap, MemberFlag_NoEquivalence);
    d.InstallOperation(MetaOperation_SetObjectName, &HolderKeepsNoName);
    d.InstallOperation(MetaOperation_SerializedVersionInfo, &HolderVersionInfo);
}

} // namespace SoundBusSystem
