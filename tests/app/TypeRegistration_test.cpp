// The start-up type registration: the installers' order, the listed types and both families
// found by name and extension, and a second run or a wiped and restarted registry giving
// the same descriptions.
#include "app/TypeRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "anim/AnimationMixerHandles.h"
#include "core/EngineHeap.h"
#include "core/EventFrame.h"
#include "core/EventLog.h"
#include "core/support/RecordingEventLog.h"
#include "meta/DCArray.h"
#include "meta/MetaClass.h"
#include "meta/MetaHooks.h"
#include "scene/Rules.h"

namespace {

const char* const kTypeRegistrationInstallerOrder[] = {
    "InstallIntrinsicSerializeOperations", "InstallToStringOperations", "InstallFromStringOperations",
    "InstallOperation14Defaults", "InstallIntrinsicCrcOperations", "InstallAnimationMixerFactories",
    "InstallEquivalenceOperations", "InstallInterpolateOperations", "InstallConvertFromOperations",
    "InstallComparisonOperations", "InstallArithmeticOperations", "InstallComputedValueFactories",
};

// The listed registrations, in order.
const char* const kTypeRegistrationListed[] = {
    "ActingOverridablePropOwner", "CameraFacingTypes", "Chore::EnumExtentsMode", "Color",
    "CompressedPhonemeKeys", "CompressedQuaternionKeys2", "CompressedSkeletonPoseKeys", "CompressedTransformKeys",
    "CompressedVector3Keys2", "CompressedVertexNormalKeys", "CompressedVertexPositionKeys",
    "DCArray<bool>", "DCArray<Color>", "DCArray<DCArray<String>>", "DCArray<float>", "DCArray<Handle<AnimOrChore>>",
    "DCArray<Handle<AudioData>>", "DCArray<Handle<SoundData>>", "DCArray<Handle<Chore>>", "DCArray<Handle<D3DMesh>>",
    "DCArray<Handle<PropertySet>>", "DCArray<Handle<Rules>>", "DCArray<Handle<Scene>>", "DCArray<Handle<K3Texture>>",
    "DCArray<HandleLock<Scene>>", "DCArray<Map<String,String,less<String>>>", "DCArray<int>", "DCArray<String>",
    "DCArray<K3ToonGradientRegion>", "DCArray<unsignedchar>", "DCArray<Vector3>",
    "List<bool>", "List<Color>", "List<DCArray<String>>", "List<float>", "List<Handle<AnimOrChore>>",
    "List<Handle<AudioData>>", "List<Handle<SoundData>>", "List<Handle<Chore>>", "List<Handle<D3DMesh>>",
    "List<Handle<PropertySet>>", "List<Handle<Rules>>", "List<Handle<Scene>>", "List<Handle<K3Texture>>",
    "List<HandleLock<Scene>>", "List<Map<String,String,less<String>>>", "List<int>", "List<String>",
    "List<K3ToonGradientRegion>", "List<Vector3>", "List<PropertySet>",
    "DialogItem::EnumPlaybackMode",
    "DlgChoice", "DlgChoicesChildPre", "DlgChoicesChildPost", "DlgConditionalCase", "DlgConditionInput",
    "DlgConditionRule", "DlgConditionTime", "DlgFolderChild", "DlgNodeChoices", "DlgNodeConditional",
    "DlgNodeChore", "DlgNodeExchange", "DlgNodeExit", "DlgNodeIdle", "DlgNodeJump", "DlgNodeLogic",
    "DlgNodeNotes", "DlgObjectProps", "DlgNodeScript", "DlgNodeSequence", "DlgNodeSequence::Element",
    "DlgNodeParallel", "DlgNodeParallel::PElement", "DlgNodeStart", "DlgNodeText", "DlgNodeWait",
    "DlgNodeMarker", "DlgNodeCancelChoices",
    "DlgObjID", "LanguageRes", "LanguageResProxy", "LanguageLookupMap",
    "Map<String,DCArray<unsignedchar>,less<String>>", "Map<DlgObjID,int,DlgObjIDLess>",
    "DlgNodeInstanceSequence::ElemInstanceData", "DCArray<DlgNodeInstanceSequence::ElemInstanceData>",
    "DlgNodeInstanceParallel::ElemInstanceData", "DCArray<DlgNodeInstanceParallel::ElemInstanceData>",
    "EnumPlatformType", "EnumRenderMaskTest", "EnumRenderMaskWrite", "EnumHTextAlignmentType",
    "EnumVTextAlignmentType", "EventStorage", "FilterArea", "FootSteps::FootstepBank",
    "Handle<D3DMesh>", "Handle<PhonemeTable>", "Handle<VoiceData>", "IdleSlotDefaults",
    "InverseKinematics", "InverseKinematicsAttach",
    "KeyframedValue<K3VertexBufferSample<K3NormalSampleData,K3HeapAllocator>>", "KeyframedValue<Handle<Chore>>",
    "LightType",
    "Map<int,LanguageResource,less<int>>", "Map<int,String,less<int>>", "Map<int,Symbol,less<int>>",
    "Map<int,PropertySet,less<int>>", "Map<String,bool,less<String>>", "Map<String,float,less<String>>",
    "Map<String,int,less<String>>", "Map<String,PhonemeTable::PhonemeEntry,less<String>>",
    "Map<String,String,less<String>>", "Map<String,StyleGuideRef,less<String>>", "Map<Symbol,bool,less<Symbol>>",
    "Map<Symbol,int,less<Symbol>>", "Map<Symbol,PhonemeTable::PhonemeEntry,less<Symbol>>",
    "Map<Symbol,Symbol,less<Symbol>>", "Map<Symbol,String,less<Symbol>>", "Map<String,DCArray<String>,less<String>>",
    "Map<String,Vector3,less<String>>", "Map<String,PropertySet,less<String>>",
    "Map<SoundFootsteps::EnumMaterial,DCArray<Handle<SoundData>>,less<SoundFootsteps::EnumMaterial>>",
    "Map<Symbol,FootSteps::FootstepBank,less<Symbol>>",
    "MovieCaptureInfo", "NavCam::EnumMode", "PhonemeKey", "PhonemeTable", "Polar",
    "Procedural_LookAt", "Procedural_LookAt::Constraint", "DCArray<Procedural_LookAt::Constraint>",
    "Procedural_LookAt_Value", "ProceduralEyes", "Rect",
    "Set<int,less<int>>", "Set<String,less<String>>", "Set<Symbol,less<Symbol>>",
    "SingleQuaternionValue", "SingleVector3Value", "SkeletonPoseValue", "SoundReverbPreset",
    "SoundBusSystem::BusDescription", "SoundBusSystem::BusHolder", "SoundReverbDefinition", "StringFilter",
    "Symbol", "Scene::AgentInfo", "TRange<float>", "UID::Generator", "UID::Owner", "Vector2", "Vector3",
    "K3RenderStateBlock", "K3SamplerStateBlock", "K3ToonGradientRegion", "TextAlignmentType", "ZTestFunction",
    "K3EffectBinaryDataHlsl_D3D",
};

const char* const kTypeRegistrationHandleFamily[] = {
    "ActorAgentMapper", "AgentMap", "Animation", "AnimOrChore", "AudioData", "BlendMode", "SoundData", "Chore",
    "D3DMesh", "DialogResource", "Dlg", "EventStorage", "Font", "InputMapper", "LanguageDatabase",
    "LanguageResource", "PhonemeTable", "PropertySet", "ResourceBundle", "Rule", "Rules", "SaveGame", "Scene",
    "Skeleton", "SoundReverbDefinition", "StyleGuide", "StyleGuideRef", "K3EffectBinary", "K3Texture", "WalkBoxes",
};

const char* const kTypeRegistrationValueFamily[] = {
    "AnimOrChore", "bool", "Color", "float", "Handle<D3DMesh>", "Handle<Dlg>", "Handle<Font>",
    "Handle<PhonemeTable>", "Handle<PropertySet>", "Handle<SoundData>", "Handle<SoundReverbDefinition>",
    "Handle<K3Texture>", "Handle<WalkBoxes>", "int", "PhonemeKey", "Quaternion", "ScriptEnum", "String",
    "K3VertexBufferSample<K3PositionSampleData,K3HeapAllocator>",
    "K3VertexBufferSample<K3NormalSampleData,K3HeapAllocator>", "Transform", "Vector3", "Polar",
};

// Extensions a start-up type must answer to, with the type.
const struct {
    const char* extension;
    const char* type;
} kTypeRegistrationExtensions[] = {
    {"estore", "EventStorage"}, {"lang", "LanguageRes"}, {"llm", "LanguageLookupMap"},
    {"ptable", "PhonemeTable"}, {"look", "Procedural_LookAt"}, {"reverb", "SoundReverbDefinition"},
    {"audiobus", "SoundBusSystem::BusHolder"}, {"epage", "EventStoragePage"},
};

std::string TypeRegistrationUpper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

MetaClassDescription* TypeRegistrationFind(const std::string& name) {
    return MetaClassDescription::FindBySymbol(Symbol(name.c_str()));
}

// What a description holds, in list order: member names with their types, operation ids
// with their functions.
struct TypeRegistrationShape {
    std::string name;
    uint32_t flags = 0;
    std::vector<std::string> members;
    std::vector<std::pair<int, MetaOperationFn>> operations;
    bool operator==(const TypeRegistrationShape&) const = default;
};

TypeRegistrationShape TypeRegistrationShapeOf(MetaClassDescription* d) {
    TypeRegistrationShape s;
    s.name = d->GetTypeName().c_str();
    s.flags = d->mFlags;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) {
        MetaClassDescription* type = m->GetMemberClassDescription();
        s.members.push_back(std::string(m->mpName) + ":" + (type ? type->GetTypeName().c_str() : "?"));
    }
    for (MetaOperationDescription* op = d->mpFirstOperation; op; op = op->mpNext)
        s.operations.emplace_back(op->mId, op->mpOpFn);
    std::sort(s.operations.begin(), s.operations.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return s;
}

void PrintTo(const TypeRegistrationShape& s, std::ostream* os) {
    *os << s.name << " flags " << s.flags << " members";
    for (const std::string& m : s.members) *os << " " << m;
    *os << " operations";
    for (const auto& op : s.operations) *os << " " << op.first;
}

// The one name two descriptions share: a DCArray with another growth minimum registers
// under the same name.
bool TypeRegistrationNameShared(const std::string& name) { return name == "DCArray<Vector3>"; }

// Every description the driver vouches for, with its name: the listed ones not pending,
// both families.
std::vector<std::pair<std::string, MetaClassDescription*>> TypeRegistrationAll() {
    std::vector<std::pair<std::string, MetaClassDescription*>> all;
    for (const TypeRegistrationRow& row : GetTypeRegistrationRows())
        if (row.mGetter) all.emplace_back(row.mName, row.mGetter());
    for (const ResourceHandleFamilyMember& member : GetResourceHandleFamily()) {
        all.emplace_back(member.mName, member.mType());
        all.emplace_back(std::string("Handle<") + member.mName + ">", member.mHandle());
    }
    for (const char* t : kTypeRegistrationValueFamily)
        for (const char* kind : {"KeyframedValue<", "CompressedKeys<", "SingleValue<"}) {
            const std::string name = std::string(kind) + t + ">";
            all.emplace_back(name, TypeRegistrationFind(name));
        }
    return all;
}

std::vector<TypeRegistrationShape> TypeRegistrationShapes() {
    std::vector<TypeRegistrationShape> shapes;
    for (const auto& [name, d] : TypeRegistrationAll()) {
        EXPECT_NE(d, nullptr) << name;
        shapes.push_back(d ? TypeRegistrationShapeOf(d) : TypeRegistrationShape{name + " missing", 0, {}, {}});
    }
    return shapes;
}

// Member types are initialised when first resolved (WalkBoxes' DCArray<Vector3> with its own
// growth minimum among them); once they were, a restarted registration initialises them
// again. Resolving them first makes a test's counts independent of the tests run before it.
void TypeRegistrationResolveMembers() {
    for (const auto& entry : TypeRegistrationAll())
        for (MetaMemberDescription* m = entry.second->GetFirstMember(); m; m = m->mpNextMember)
            m->GetMemberClassDescription();
}

class TypeRegistration : public ::testing::Test {
protected:
    void SetUp() override { RegisterMetaClassDescriptions(); }
};

TEST_F(TypeRegistration, InstallersRunInTheirFixedOrder) {
    std::vector<std::string> names;
    for (const TypeRegistrationInstaller& i : GetTypeRegistrationInstallers()) names.emplace_back(i.mName);
    EXPECT_EQ(names, std::vector<std::string>(std::begin(kTypeRegistrationInstallerOrder),
                                              std::end(kTypeRegistrationInstallerOrder)));
}

TEST_F(TypeRegistration, EveryListedTypeIsFoundByItsNameAndThePendingOnesArePrinted) {
    auto rows = GetTypeRegistrationRows();
    ASSERT_EQ(rows.size(), std::size(kTypeRegistrationListed));
    std::string pending;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(kTypeRegistrationListed[i]);
        EXPECT_STREQ(rows[i].mName, kTypeRegistrationListed[i]);
        if (!rows[i].mGetter) {
            pending += std::string(" ") + rows[i].mName;
            continue;
        }
        MetaClassDescription* d = rows[i].mGetter();
        EXPECT_EQ(d->GetTypeName(), String(kTypeRegistrationListed[i]));
        if (TypeRegistrationNameShared(rows[i].mName)) {
            EXPECT_NE(TypeRegistrationFind(kTypeRegistrationListed[i]), nullptr);
        } else {
            EXPECT_EQ(TypeRegistrationFind(kTypeRegistrationListed[i]), d);
            EXPECT_EQ(MetaClassDescription::FindByHash(d->GetNameSymbol().GetCRC()), d);
        }
    }
    std::printf("pending registrations:%s\n", pending.c_str());
}

TEST_F(TypeRegistration, FamiliesAreCompleteAndFoundByExtensionInAnyCase) {
    auto family = GetResourceHandleFamily();
    ASSERT_EQ(family.size(), std::size(kTypeRegistrationHandleFamily));
    for (size_t i = 0; i < family.size(); ++i) {
        SCOPED_TRACE(kTypeRegistrationHandleFamily[i]);
        EXPECT_STREQ(family[i].mName, kTypeRegistrationHandleFamily[i]);
        MetaClassDescription* type = family[i].mType();
        MetaClassDescription* handle = family[i].mHandle();
        EXPECT_EQ(type->GetTypeName(), String(family[i].mName));
        EXPECT_EQ(handle->GetTypeName(), String((std::string("Handle<") + family[i].mName + ">").c_str()));
        if (!TypeRegistrationNameShared(family[i].mName)) {
            EXPECT_EQ(TypeRegistrationFind(family[i].mName), type);
            EXPECT_EQ(TypeRegistrationFind(std::string("Handle<") + family[i].mName + ">"), handle);
        }
        EXPECT_NE(handle->FindOperation(MetaOperation_CreateAnimationMixer), nullptr);
        EXPECT_EQ(handle->mFlags & 0x20004u, 0x20004u);
        if (const char* ext = type->GetExtension()) {
            MetaClassDescription* byExt = MetaClassDescription::FindByExtension(TypeRegistrationUpper(ext));
            ASSERT_NE(byExt, nullptr) << ext;
            EXPECT_STRCASEEQ(byExt->GetExtension(), ext);
        }
    }
    for (const auto& e : kTypeRegistrationExtensions) {
        SCOPED_TRACE(e.extension);
        for (const std::string& ext : {std::string(e.extension), TypeRegistrationUpper(e.extension)}) {
            MetaClassDescription* d = MetaClassDescription::FindByExtension(ext);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->GetTypeName(), String(e.type));
        }
    }
    for (const char* t : kTypeRegistrationValueFamily) {
        SCOPED_TRACE(t);
        for (const char* kind : {"KeyframedValue<", "CompressedKeys<", "SingleValue<"})
            EXPECT_NE(TypeRegistrationFind(std::string(kind) + t + ">"), nullptr) << kind;
    }
}

TEST_F(TypeRegistration, ASecondRunOrAWipeAndRestartGivesTheSameDescriptions) {
    const std::vector<TypeRegistrationShape> first = TypeRegistrationShapes();
    std::vector<MetaMemberDescription*> heads;
    for (const auto& entry : TypeRegistrationAll()) heads.push_back(entry.second->GetFirstMember());

    for (const TypeRegistrationShape& shape : first)
        for (const std::string& member : shape.members)
            EXPECT_EQ(member.find(":?"), std::string::npos) << shape.name << " " << member;

    RegisterMetaClassDescriptions();
    EXPECT_EQ(TypeRegistrationShapes(), first);
    std::vector<MetaMemberDescription*> headsAgain;
    for (const auto& entry : TypeRegistrationAll()) headsAgain.push_back(entry.second->GetFirstMember());
    EXPECT_EQ(headsAgain, heads);

    MetaClassDescription::ReleaseAll();
    EXPECT_EQ(TypeRegistrationFind("DCArray<String>"), nullptr);
    RegisterMetaClassDescriptions();
    const std::vector<TypeRegistrationShape> restarted = TypeRegistrationShapes();
    ASSERT_EQ(restarted.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(restarted[i], first[i]) << first[i].name;
    for (const auto& [name, d] : TypeRegistrationAll())
        if (!TypeRegistrationNameShared(name)) {
            EXPECT_EQ(TypeRegistrationFind(name), d) << name;
        }
}

// A saved game's dialog runtime states hold the items' used exchange ids; a load finds their
// type by name before any dialog has played.
TEST_F(TypeRegistration, SavedDialogItemStateTypesAreFoundByName) {
    MetaClassDescription* used = TypeRegistrationFind("DCArray<unsignedint>");
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(used, GetMetaClassDescription<DCArray<uint32_t>>());
}

// The handle mixers name Rule and Rules too; whichever registers first, a stored
// Handle<Rules> and a "rules" file find the game-logic types, whose stored form loads.
TEST_F(TypeRegistration, RuleNamesFindTheGameLogicTypesInEitherRegistrationOrder) {
    for (bool mixersFirst : {true, false}) {
        SCOPED_TRACE(mixersFirst ? "handle mixers first" : "game logic first");
        MetaClassDescription::ReleaseAll();
        if (mixersFirst) InstallHandleMixerOperations();
        RegisterGameLogicMetaClasses();
        if (!mixersFirst) InstallHandleMixerOperations();
        RegisterMetaClassDescriptions();

        MetaClassDescription* rules = GetMetaClassDescription<Rules>();
        EXPECT_EQ(TypeRegistrationFind("Rules"), rules);
        EXPECT_EQ(TypeRegistrationFind("Rule"), GetMetaClassDescription<Rule>());
        EXPECT_EQ(TypeRegistrationFind("Handle<Rules>"), GetMetaClassDescription<Handle<Rules>>());
        EXPECT_EQ(TypeRegistrationFind("Handle<Rule>"), GetMetaClassDescription<Handle<Rule>>());
        EXPECT_EQ(MetaClassDescription::FindByExtension("rules"), rules);
        EXPECT_EQ(MetaClassDescription::FindByHash(Symbol("Handle<Rules>").GetCRC()),
                  GetMetaClassDescription<Handle<Rules>>());
        EXPECT_EQ(rules->FindOperation(MetaOperation_Serialize), &Rules::MetaOperation_Serialize);
    }
}

std::vector<std::pair<Symbol, int>> gTypeRegistrationEvents;
void TypeRegistrationRecordEvent(const char* event, Symbol value, int severity) {
    if (std::string(event) == "Meta Class Initialized") gTypeRegistrationEvents.emplace_back(value, severity);
}

TEST_F(TypeRegistration, AFreshRunRecordsEachInitialisationOnceAndTakesNoEngineHeap) {
    TypeRegistrationResolveMembers();
    MetaClassDescription::ReleaseAll();
    gTypeRegistrationEvents.clear();
    Meta::SetEventHook(&TypeRegistrationRecordEvent);
    const uint32_t heapBefore = EngineHeap::GetBytesInUse();
    RegisterMetaClassDescriptions();
    const uint32_t heapAfter = EngineHeap::GetBytesInUse();
    const auto firstRun = gTypeRegistrationEvents;
    gTypeRegistrationEvents.clear();
    RegisterMetaClassDescriptions();
    Meta::SetEventHook(nullptr);

    EXPECT_EQ(heapAfter, heapBefore);
    EXPECT_TRUE(gTypeRegistrationEvents.empty());
    for (const auto& entry : TypeRegistrationAll()) {
        const std::string& name = entry.first;
        SCOPED_TRACE(name);
        const Symbol sym(name.c_str());
        const auto events = std::count_if(firstRun.begin(), firstRun.end(), [&](const auto& e) { return e.first == sym; });
        EXPECT_EQ(events, TypeRegistrationNameShared(name) ? 2 : 1);
    }
    for (const auto& e : firstRun) EXPECT_EQ(e.second, 10);
}

// The same through the engine's own path: each event is a frame of its own, delivered to a
// registered log. The thread's frame heap exists once one frame was opened and closed, so
// the driver's events then take nothing more from the engine heap.
TEST_F(TypeRegistration, AFreshRunThroughTheEventLogRecordsEachInitialisationOnceAndTakesNoEngineHeap) {
    EventFrame::Initialize();
    eventtest::RecordingEventLog log;
    EventFrame::Begin(__FILE__, __LINE__);
    EventFrame::End();
    const Symbol key("Meta Class Initialized");
    const auto initialised = [&](size_t from) {
        std::vector<std::pair<Symbol, int>> out;
        for (size_t i = from; i < log.events.size(); ++i)
            if (const eventtest::RecordedGroup* g = log.events[i].Find(key)) {
                EXPECT_EQ(g->values.size(), 1u);
                for (const eventtest::RecordedValue& v : g->values) {
                    EXPECT_EQ(v.kind, eEventValue_Symbol);
                    out.emplace_back(Symbol(v.bits), v.severity);
                }
            }
        return out;
    };

    TypeRegistrationResolveMembers();
    MetaClassDescription::ReleaseAll();
    const size_t before = log.events.size();
    const uint32_t heapBefore = EngineHeap::GetBytesInUse();
    RegisterMetaClassDescriptions();
    const uint32_t heapAfter = EngineHeap::GetBytesInUse();
    const auto firstRun = initialised(before);
    const size_t afterFirst = log.events.size();
    RegisterMetaClassDescriptions();
    const auto secondRun = initialised(afterFirst);
    EventLog::UnregisterAll(&log);
    EventFrame::Shutdown();

    EXPECT_EQ(heapAfter, heapBefore);
    EXPECT_TRUE(secondRun.empty());
    for (const auto& entry : TypeRegistrationAll()) {
        const std::string& name = entry.first;
        SCOPED_TRACE(name);
        const Symbol sym(name.c_str());
        const auto events = std::count_if(firstRun.begin(), firstRun.end(), [&](const auto& e) { return e.first == sym; });
        EXPECT_EQ(events, TypeRegistrationNameShared(name) ? 2 : 1);
    }
    for (const auto& e : firstRun) EXPECT_EQ(e.second, 10);
}

TEST_F(TypeRegistration, FlagsMembersAndOperationsByKind) {
    const struct {
        const char* type;
        uint32_t flags;
        std::vector<const char*> members; // leading members, in order
        std::vector<int> operations;
    } cases[] = {
        {"DCArray<int>", 0x100, {"Baseclass_ContainerInterface", "mSize", "mCapacity"}, {20, 15, 9, 10, 23, 54}},
        {"DCArray<Procedural_LookAt::Constraint>", 0x100, {"Baseclass_ContainerInterface", "mSize", "mCapacity"},
         {20, 15, 9, 10, 23, 54}},
        {"List<Handle<Scene>>", 0x100, {"Baseclass_ContainerInterface"}, {20, 15}},
        {"Map<String,int,less<String>>", 0x100, {"Baseclass_ContainerInterface"}, {20, 15, 9}},
        {"Map<Symbol,FootSteps::FootstepBank,less<Symbol>>", 0x100, {"Baseclass_ContainerInterface"}, {20, 15, 9}},
        {"Set<Symbol,less<Symbol>>", 0x100, {"Baseclass_ContainerInterface"}, {20}},
        {"Handle<D3DMesh>", 0x20004, {"Baseclass_HandleBase"}, {20, 15, 9, 6, 13, 24, 48, 10, 54, 7}},
        {"Handle<VoiceData>", 0x20004, {"Baseclass_HandleBase"}, {20, 15, 9, 6, 13, 24, 48, 10, 54}},
        {"EnumPlatformType", 0x8008, {"mVal", "Baseclass_EnumBase"}, {6, 10, 23}},
        {"EnumRenderMaskWrite", 0x8008, {"mVal", "Baseclass_EnumBase"}, {6, 10, 23}},
        {"NavCam::EnumMode", 0x8008, {"mVal", "Baseclass_EnumBase"}, {6, 10, 23}},
        {"EnumHTextAlignmentType", 0x8008, {"mVal", "Baseclass_EnumBase"}, {6, 10, 23}},
        {"int", 0x2, {}, {}}, {"float", 0x2, {}, {}}, {"bool", 0x2, {}, {}}, {"unsignedchar", 0x2, {}, {}},
        {"Symbol", 0x2, {"mCrc64"}, {9, 6, 23, 10, 20}},
        {"Vector2", 0x2, {"x", "y"}, {23, 10, 9}},
        {"Vector3", 0x2, {"x", "y", "z"}, {23, 10, 9, 20}},
        {"Color", 0x2, {"r", "g", "b", "a"}, {23, 10, 9}},
        {"TRange<float>", 0x2, {"min", "max"}, {}},
        {"Rect", 0x2, {"left", "right", "top", "bottom"}, {}},
        {"Polar", 0, {"mR", "mTheta", "mPhi"}, {23, 10, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        MetaClassDescription* d = TypeRegistrationFind(c.type);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->mFlags & c.flags, c.flags);
        MetaMemberDescription* m = d->GetFirstMember();
        for (const char* name : c.members) {
            ASSERT_NE(m, nullptr) << name;
            EXPECT_STREQ(m->mpName, name);
            if (std::string(name) == "mVal") {
                EXPECT_NE(m->mFlags & MemberFlag_EnumIntValue, 0u);
            }
            if (std::string(name).starts_with("Baseclass_")) {
                EXPECT_NE(m->mFlags & MemberFlag_BaseClass, 0u);
            }
            m = m->mpNextMember;
        }
        for (int id : c.operations) EXPECT_NE(d->FindOperation(id), nullptr) << "operation " << id;
    }
}

} // namespace
