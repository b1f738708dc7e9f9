#pragma once
// Meta operations: numbered functions a type installs on its description. Every one is
// called as (object, its description, the member it sits in or null, argument record)
// and answers a MetaOpResult.
#include <cstdint>

class ComputedValueBase;
class MetaClassDescription;
struct MetaMemberDescription;

enum MetaOpResult : int {
    eMetaOp_Fail = 0,
    eMetaOp_Succeed = 1,
    eMetaOp_NotApplicable = 2,
};

using MetaOperationFn = int (*)(void* obj, MetaClassDescription* desc, MetaMemberDescription* member,
                                void* arg);

// The shared numbering 0..71. Ids without a name of their own keep their number.
enum MetaOperationId : int {
    MetaOperation_AttachToHandle = 0,
    MetaOperation_SetupChoreResource = 2,
    MetaOperation_AddToChore = 3,
    MetaOperation_Op4 = 4,
    MetaOperation_ConvertFrom = 6,
    MetaOperation_CreateAnimationMixer = 7,
    MetaOperation_Equivalence = 9,
    MetaOperation_FromString = 10,
    MetaOperation_GetLength = 11,
    MetaOperation_Interpolate = 12,
    MetaOperation_LoadDependantResources = 13,
    MetaOperation_Op14 = 14,
    MetaOperation_ObjectCrc = 15,
    MetaOperation_Op16 = 16,
    MetaOperation_ScriptLock = 18,
    MetaOperation_ScriptUnlock = 19,
    MetaOperation_Serialize = 20,
    MetaOperation_SerializedVersionInfo = 21,
    MetaOperation_SetObjectName = 22,
    MetaOperation_ToString = 23,
    MetaOperation_GetObjectName = 24,
    MetaOperation_Load = 25,
    MetaOperation_Unlock = 26,
    MetaOperation_Lock = 27,
    MetaOperation_CollectObjectsOfType = 28,
    MetaOperation_Op30 = 30,
    MetaOperation_ClearDlgObjIDs = 31,
    MetaOperation_Op34 = 34,
    MetaOperation_CollectResourceNames = 37,
    MetaOperation_Op39 = 39,
    MetaOperation_Comparison = 41,
    MetaOperation_Arithmetic = 42,
    MetaOperation_CreateComputedValue = 48,
    MetaOperation_PreloadDependantResources = 54,
    MetaOperation_Op59 = 59,
    MetaOperation_CollectHandleObjectInfos = 62,
    MetaOperation_SaveToLocation = 68,
    MetaOperation_CopyResource = 70,
    MetaOperation_DeleteResource = 71,
    MetaOperation_Count = 72,
};

// Argument records of the operations whose defaults live in this layer.

// 6: convert the source value into the object.
struct MetaConvertFromArgs {
    const void* mpFromObject = nullptr;
    MetaClassDescription* mpFromObjDescription = nullptr;
};

// 9: mbEqual receives whether the object equals *mpOther (same type).
struct MetaEquivalenceArgs {
    bool mbEqual = false;
    const void* mpOther = nullptr;
};

// 15: the object's bytes are folded into the running CRC-32.
struct MetaObjectCrcArgs {
    uint32_t mCrc = 0;
};

// 41: the three answers for object vs *mpOther.
struct MetaComparisonArgs {
    bool mbEqual = false;
    bool mbGreater = false;
    bool mbLess = false;
    const void* mpOther = nullptr;
};

// 42: *mpResult = object + other (mode 0) or object - other (mode 1); any other mode
// writes nothing and still answers 1.
struct MetaArithmeticArgs {
    int mMode = 0;
    const void* mpOther = nullptr;
    void* mpResult = nullptr;
};

// 12: the object moves towards *mpTarget (same type) by mFactor, in place.
struct MetaInterpolateArgs {
    float mFactor = 0.0f;
    const void* mpTarget = nullptr;
};

// 48: a fresh computed value of the object's type into mpValue, built in mpBuffer when its
// mBufferSize bytes hold it (else in a block of its own; null when none can be had), with
// *mpInitial (when given) as its value. The caller ends it with ComputedValueBase::Release.
struct MetaCreateComputedValueArgs {
    ComputedValueBase* mpValue = nullptr;
    const void* mpInitial = nullptr;
    void* mpBuffer = nullptr;
    uint32_t mBufferSize = 0;
};

// 62 takes a Set<HandleObjectInfo*>: the object inserts the cache records it refers to.

// 28: every embedded object of mpWantedType (or, with flag 0x2, of a type derived
// from it) is handed to mpCollect.
struct MetaCollectObjectsArgs {
    enum : uint32_t { eFlag_Derived = 0x2 };
    MetaClassDescription* mpWantedType = nullptr;
    uint32_t mFlags = 0;
    void (*mpCollect)(void* context, void* obj, MetaClassDescription* desc) = nullptr;
    void* mpContext = nullptr;
};
