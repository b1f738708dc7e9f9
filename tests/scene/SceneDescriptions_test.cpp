// One table over the descriptions of the scene data types: later scene types add rows.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/EngineHeap.h"
#include "meta/DArray.h"
#include "meta/DCArray.h"
#include "meta/Map.h"
#include "meta/SArray.h"
#include "meta/ValueTypes.h"
#include "resource/Handle.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Camera.h"
#include "scene/EnumMeshDebugRenderType.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

struct DescriptionRow {
    MetaClassGetter mGetter;
    const char* mName;
    uint32_t mFlags; // besides the initialised bit
    const char* mExtension;
    std::vector<std::string> mMembers;
    std::set<int> mOperations;
    bool mNewAnswersNull;
};

const std::vector<std::string> kCameraMembers = {
    "mpAgent", "mHFOV", "mHFOVScale", "mNearClip", "mFarClip", "mDOFNear", "mDOFFar", "mDOFNearRamp",
    "mDOFFarRamp", "mbDOFEnabled", "mFXColorActive", "mFXColor", "mFXColorOpacity", "mFXLevelsActive",
    "mFXLevelsBlack", "mFXLevelsWhite", "mFXLevelsIntensity", "mFXRadialBlurActive", "mFXRadialBlurInnerRadius",
    "mFXRadialBlurOuterRadius", "mFXRadialBlurIntensity", "mFXRadialBlurTint", "mFXRadialBlurTintIntensity",
    "mFXRadialBlurScale"};

const std::vector<std::string> kArrayMembers = {"Baseclass_ContainerInterface", "mSize", "mCapacity"};
const std::set<int> kArrayOps = {MetaOperation_Serialize, MetaOperation_ObjectCrc, MetaOperation_Equivalence,
                                 MetaOperation_FromString, MetaOperation_ToString,
                                 MetaOperation_PreloadDependantResources};
const std::set<int> kMapOps = {MetaOperation_Serialize, MetaOperation_ObjectCrc, MetaOperation_Equivalence};
const std::set<int> kHandleOps = {MetaOperation_Serialize, MetaOperation_ObjectCrc,
                                  MetaOperation_Equivalence, MetaOperation_ConvertFrom,
                                  MetaOperation_LoadDependantResources, MetaOperation_GetObjectName,
                                  MetaOperation_CreateComputedValue, MetaOperation_FromString,
                                  MetaOperation_PreloadDependantResources};
const std::set<int> kLockOps = {MetaOperation_Serialize, MetaOperation_ObjectCrc, MetaOperation_ToString,
                                MetaOperation_FromString, MetaOperation_Equivalence, MetaOperation_ConvertFrom};
const std::set<int> kVectorOps = {MetaOperation_Serialize, MetaOperation_ToString, MetaOperation_FromString,
                                  MetaOperation_Equivalence};

const std::vector<DescriptionRow>& Rows() {
    static const std::vector<DescriptionRow> rows = {
        {&GetMetaClassDescription<Camera>, "Camera", 0, nullptr, kCameraMembers, {}, false},
        {&GetMetaClassDescription<Node>, "Node", 0, nullptr, {"mName", "mFlags", "mLocalXform", "mGlobalXform"}, {}, true},
        {&GetMetaClassDescription<HandleObjectInfo>, "HandleObjectInfo", 0, nullptr,
         {"mObjectName", "mFlags", "mHandleCount", "mLockCount"},
         {MetaOperation_ScriptLock, MetaOperation_ScriptUnlock, MetaOperation_ToString, MetaOperation_GetObjectName},
         true},
        {&GetMetaClassDescription<Scene>, "Scene", 0, "scene", {}, {}, false},
        {&GetMetaClassDescription<EnumMeshDebugRenderType>, "EnumMeshDebugRenderType", 0x8008, nullptr,
         {"mVal", "Baseclass_EnumBase"},
         {MetaOperation_ConvertFrom, MetaOperation_FromString, MetaOperation_ToString}, false},
        {&GetMetaClassDescription<Vector3>, "Vector3", 0x6, nullptr, {"x", "y", "z"}, kVectorOps, false},
        {&GetMetaClassDescription<Quaternion>, "Quaternion", 0x6, nullptr, {"x", "y", "z", "w"}, kVectorOps, false},
        {&GetMetaClassDescription<Transform>, "Transform", 0, nullptr, {"mRot", "mTrans"},
         {MetaOperation_ToString, MetaOperation_FromString}, false},
        {&GetMetaClassDescription<TRange<float>>, "TRange<float>", 0x6, nullptr, {"min", "max"}, {}, false},
        {&GetMetaClassDescription<BoundingBox>, "BoundingBox", 0x2, nullptr, {"mMin", "mMax"}, {}, false},
        {&GetMetaClassDescription<Sphere>, "Sphere", 0, nullptr, {"mCenter", "mRadius"}, {}, false},
        {&GetMetaClassDescription<Handle<Scene>>, "Handle<Scene>", 0x20004, nullptr, {"Baseclass_HandleBase"},
         kHandleOps, false},
        {&GetMetaClassDescription<HandleLock<Scene>>, "HandleLock<Scene>", 0x4, nullptr, {}, kLockOps, false},
        {&GetMetaClassDescription<Map<Symbol, Symbol>>, "Map<Symbol,Symbol,less<Symbol>>", 0x100, nullptr,
         {"Baseclass_ContainerInterface"}, kMapOps, false},
        {&GetMetaClassDescription<Map<Symbol, float>>, "Map<Symbol,float,less<Symbol>>", 0x100, nullptr,
         {"Baseclass_ContainerInterface"}, kMapOps, false},
        {&GetMetaClassDescription<Map<String, float>>, "Map<String,float,less<String>>", 0x100, nullptr,
         {"Baseclass_ContainerInterface"}, kMapOps, false},
        {&GetMetaClassDescription<DCArray<int32_t>>, "DCArray<int>", 0x100, nullptr, kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<DCArray<uint16_t>>, "DCArray<unsignedshort>", 0x100, nullptr, kArrayMembers,
         kArrayOps, false},
        {&GetMetaClassDescription<DCArray<Vector3>>, "DCArray<Vector3>", 0x100, nullptr, kArrayMembers, kArrayOps,
         false},
        {&GetMetaClassDescription<DCArray<DCArray<int32_t>>>, "DCArray<DCArray<int>>", 0x100, nullptr,
         kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<DCArray<HandleLock<Scene>>>, "DCArray<HandleLock<Scene>>", 0x100, nullptr,
         kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<SArray<int32_t, 3>>, "SArray<int,3>", 0, nullptr, {},
         {MetaOperation_Serialize, MetaOperation_SerializedVersionInfo}, false},
        {&GetMetaClassDescription<SArray<float, 3>>, "SArray<float,3>", 0, nullptr, {},
         {MetaOperation_Serialize, MetaOperation_SerializedVersionInfo}, false},
        {&GetMetaClassDescription<SArray<uint16_t, 4>>, "SArray<unsignedshort,4>", 0, nullptr, {},
         {MetaOperation_Serialize, MetaOperation_SerializedVersionInfo}, false},
        {&GetMetaClassDescription<SArray<int32_t, 11>>, "SArray<int,11>", 0, nullptr, {},
         {MetaOperation_Serialize, MetaOperation_SerializedVersionInfo}, false},
        {&GetMetaClassDescription<SArray<TRange<float>, 3>>, "SArray<TRange<float>,3>", 0, nullptr, {},
         {MetaOperation_Serialize, MetaOperation_SerializedVersionInfo}, false},
        {&GetMetaClassDescription<DArray<int32_t>>, "DArray<int>", 0, nullptr, {"mSize", "mCapacity"},
         {MetaOperation_Serialize, MetaOperation_ObjectCrc}, false},
    };
    return rows;
}

std::vector<std::string> MemberNames(MetaClassDescription* d) {
    std::vector<std::string> names;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) names.push_back(m->mpName);
    return names;
}

std::set<int> OperationIds(MetaClassDescription* d) {
    std::set<int> ids;
    for (MetaOperationDescription* op = d->mpFirstOperation; op; op = op->mpNext) ids.insert(op->mId);
    return ids;
}

TEST(SceneDescriptions, EachIsBuiltOnceWithItsNameFlagsMembersAndOperations) {
    for (const DescriptionRow& row : Rows()) {
        SCOPED_TRACE(row.mName);
        MetaClassDescription* d = row.mGetter();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetTypeName(), row.mName);
        EXPECT_EQ(d->mFlags, row.mFlags | MetaFlag_Initialized);
        EXPECT_STREQ(d->GetExtension(), row.mExtension);
        EXPECT_EQ(MemberNames(d), row.mMembers);
        EXPECT_EQ(OperationIds(d), row.mOperations);
        EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol(row.mName)), d);
        // A second call answers the same record, members in the same order.
        MetaMemberDescription* first = d->GetFirstMember();
        EXPECT_EQ(row.mGetter(), d);
        EXPECT_EQ(d->GetFirstMember(), first);
        EXPECT_EQ(MemberNames(d), row.mMembers);
    }
}

// Leaks and double destruction show under the sanitizer builds.
TEST(SceneDescriptions, NewCopyDestroyAndDeletePairUp) {
    for (const DescriptionRow& row : Rows()) {
        SCOPED_TRACE(row.mName);
        MetaClassDescription* d = row.mGetter();
        void* obj = d->NewObject();
        if (row.mNewAnswersNull) {
            EXPECT_EQ(obj, nullptr);
            continue;
        }
        ASSERT_NE(obj, nullptr);
        void* copy = EngineHeap::Alloc(d->mClassSize, 16);
        ASSERT_NE(copy, nullptr);
        d->CopyConstructObject(copy, obj);
        d->DestroyObject(copy);
        d->ConstructObject(copy);
        d->DestroyObject(copy);
        EngineHeap::Free(copy);
        d->DeleteObject(obj);
    }
}

TEST(SceneDescriptions, NewAnswersNullAndConstructsNothingWhenTheHeapRefuses) {
    const int32_t cameras = Camera::GetCameraList().GetCount();
    for (const DescriptionRow& row : Rows()) {
        SCOPED_TRACE(row.mName);
        MetaClassDescription* d = row.mGetter();
        EngineHeap::FailNthAllocation(1);
        void* obj = d->NewObject();
        EngineHeap::FailNthAllocation(0);
        EXPECT_EQ(obj, nullptr);
        d->DeleteObject(obj);
    }
    // A camera's constructor would have joined the camera list.
    EXPECT_EQ(Camera::GetCameraList().GetCount(), cameras);
}

TEST(SceneDescriptions, NodeAndRecordLifecycleEntriesDoNothing) {
    for (MetaClassDescription* d : {GetMetaClassDescription<Node>(), GetMetaClassDescription<HandleObjectInfo>()}) {
        SCOPED_TRACE(d->GetTypeName().c_str());
        alignas(16) unsigned char bytes[512] = {};
        ASSERT_LE(d->mClassSize, sizeof bytes);
        unsigned char untouched[512] = {};
        d->ConstructObject(bytes);
        d->CopyConstructObject(bytes, untouched);
        d->DestroyObject(bytes);
        d->DeleteObject(bytes);
        EXPECT_EQ(std::memcmp(bytes, untouched, sizeof bytes), 0);
    }
}

} // namespace
