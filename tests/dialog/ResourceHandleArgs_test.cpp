// Resource handles as the dialog, chore and text code meet them: script arguments naming
// any of the ten script-named resource types, and the handle descriptions of fonts,
// dialog resources and chores (stored form, conversions, computed values).
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "anim/Animation.h"
#include "chore/Chore.h"
#include "chore/ChoreMetaClasses.h"
#include "core/ComputedValueBase.h"
#include "dialog/DialogResource.h"
#include "meta/Meta.h"
#include "meta/MethodOptimizedImpl.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"
#include "renderdevice/K3Texture.h"
#include "resource/ResourceNameClass.h"
#include "renderdevice/D3DMesh.h"
#include "dialog/support/DialogScriptFamilies.h"
#include "scene/LuaAgents.h"
#include "scene/Scene.h"
#include "scene/ScriptAgentCalls.h"
#include "scene/Skeleton.h"
#include "scene/WalkBoxes.h"
#include "scene/support/AgentWorld.h"
#include "scene/support/SceneScriptWorldOf.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptValues.h"
#include "text/Font.h"

namespace {

template <class T> HandleBase HandleArgsRead(lua_State* L, int index) { return ScriptArgToHandle<T>(L, index); }

struct HandleArgsType {
    const char* extension;
    MetaClassDescription* desc;
    HandleBase (*read)(lua_State*, int);
};

std::vector<HandleArgsType> HandleArgsTypes() {
    return {
        {"prop", GetMetaClassDescription<PropertySet>(), &HandleArgsRead<PropertySet>},
        {"d3dtx", GetMetaClassDescription<K3Texture>(), &HandleArgsRead<K3Texture>},
        {"anm", GetMetaClassDescription<Animation>(), &HandleArgsRead<Animation>},
        {"wbox", GetMetaClassDescription<WalkBoxes>(), &HandleArgsRead<WalkBoxes>},
        {"font", GetMetaClassDescription<Font>(), &HandleArgsRead<Font>},
        {"dlg", GetMetaClassDescription<DialogResource>(), &HandleArgsRead<DialogResource>},
        {"chore", GetMetaClassDescription<Chore>(), &HandleArgsRead<Chore>},
        {"skl", GetMetaClassDescription<Skeleton>(), &HandleArgsRead<Skeleton>},
        {"scene", GetMetaClassDescription<Scene>(), &HandleArgsRead<Scene>},
        {"d3dmesh", GetMetaClassDescription<D3DMesh>(), &HandleArgsRead<D3DMesh>},
    };
}

// The three handle types the dialog code stores, each with its resource class.
struct HandleArgsHandleType {
    MetaClassDescription* handle;
    MetaClassDescription* element;
};

std::vector<HandleArgsHandleType> HandleArgsHandleTypes() {
    return {{GetMetaClassDescription<Handle<Font>>(), GetMetaClassDescription<Font>()},
            {GetMetaClassDescription<Handle<DialogResource>>(), GetMetaClassDescription<DialogResource>()},
            {GetMetaClassDescription<Handle<Chore>>(), GetMetaClassDescription<Chore>()}};
}

bool HandleArgsUntouched(const HandleObjectInfo* record) {
    return record && !record->GetObject() &&
           !record->HasFlags(HandleObjectInfo::Loaded | HandleObjectInfo::LoadFailed | HandleObjectInfo::Loading);
}

struct HandleArgsListener {
    std::vector<Symbol> names;
    void OnChore(const Handle<Chore>& h) { names.push_back(h.GetObjectName()); }
};

// Operation 48 of Handle<T> with a buffer that holds the value and with one that does not.
template <class T> void HandleArgsCheckComputed() {
    MetaClassDescription* d = GetMetaClassDescription<Handle<T>>();
    SCOPED_TRACE(d->GetTypeName().c_str());
    alignas(16) unsigned char buffer[256];
    for (uint32_t size : {uint32_t(sizeof buffer), 8u}) {
        MetaCreateComputedValueArgs args;
        args.mpBuffer = buffer;
        args.mBufferSize = size;
        ASSERT_EQ(Meta::PerformOperation(nullptr, d, nullptr, MetaOperation_CreateComputedValue, &args),
                  eMetaOp_Succeed);
        ASSERT_NE(args.mpValue, nullptr);
        EXPECT_EQ(static_cast<void*>(args.mpValue) == buffer, size == sizeof buffer) << size;
        auto* value = static_cast<ComputedValue<Handle<T>>*>(args.mpValue->GetComputedValue());
        EXPECT_TRUE(value->mValue.IsEmpty());
        EXPECT_TRUE(value->mAdditiveValue.IsEmpty());
        EXPECT_EQ(value->mContribution, 0.0f);
        EXPECT_EQ(value->mAdditivePassThrough, 1.0f);
        ComputedValueBase::Release(args.mpValue);
    }
}

class ResourceHandleArgsTest : public scenetest::SceneScriptWorldOf<scenetest::AgentWorld> {
protected:
    void SetUp() override {
        SceneScriptWorldOf::SetUp();
        dlgtest::InstallScriptFamilies();
        RegisterChoreMetaClasses();
        Font::RegisterDescription();
        StartScripts();
        L = ScriptManager::GetState();
        ASSERT_NE(L, nullptr);
        ScriptManager::SetCurrent(nullptr, L); // as a running script, so readers report
    }
    void TearDown() override {
        lua_settop(L, 0);
        ScriptManager::SetCurrent(nullptr, nullptr);
        PropertySet::ProcessPendingChanges();
        SceneScriptWorldOf::TearDown();
    }
    // A cache record of name and class holding object.
    HandleObjectInfo* Record(const char* name, MetaClassDescription* desc, void* object) {
        return mCache->CreateHandleObjectInfo(ResourceAddress(Symbol(name)), object, desc).get();
    }
    // Runs read on the value pushed by push; the reports it made come back in reports.
    template <class Push> HandleBase ReadPushed(const HandleArgsType& t, Push push, int* reports) {
        ClearReports();
        push();
        HandleBase h = t.read(L, -1);
        lua_settop(L, 0);
        *reports = Reports("ScriptError");
        return h;
    }

    lua_State* L = nullptr;
};

} // namespace

TEST_F(ResourceHandleArgsTest, NamesGainTheTypesExtensionAndNothingIsLoaded) {
    int n = 0;
    for (const HandleArgsType& t : HandleArgsTypes()) {
        SCOPED_TRACE(t.extension);
        ASSERT_NE(t.desc->GetExtension(), nullptr);
        EXPECT_EQ(std::string(t.desc->GetExtension()), t.extension);
        EXPECT_EQ(MetaClassDescription::FindByExtension(t.extension), t.desc);
        const std::string id = std::to_string(n++);
        const struct {
            std::string pushed;
            std::string name;
        } names[] = {
            {"bare" + id, "bare" + id + "." + t.extension},
            {"given" + id + ".chore", "given" + id + ".chore"},
            {"UPPER" + id + ".DLG", "upper" + id + ".dlg"},
        };
        for (const auto& c : names) {
            int reports = -1;
            HandleBase h = ReadPushed(t, [&] { lua_pushstring(L, c.pushed.c_str()); }, &reports);
            // A name whose extension belongs to another class is refused, once, and names
            // nothing: a record of this class would make that file unloadable as itself.
            if (const MetaClassDescription* named = ClassOfResourceName(String(c.name.c_str()));
                named && named != t.desc) {
                EXPECT_EQ(h.GetObjectName(), Symbol()) << c.pushed;
                EXPECT_EQ(reports, 1) << c.pushed;
                continue;
            }
            EXPECT_EQ(h.GetObjectName(), Symbol(c.name.c_str())) << c.pushed;
            EXPECT_EQ(h.GetObjectClass(), t.desc) << c.pushed;
            EXPECT_TRUE(HandleArgsUntouched(h.GetHandleObjectInfo())) << c.pushed << " was loaded";
            EXPECT_EQ(reports, 0);
        }
        // A Symbol proxy names the record with this type's class.
        const std::string symbolName = "symbol" + id + "." + t.extension;
        int reports = -1;
        HandleBase bySymbol = ReadPushed(t, [&] { ScriptPushSymbol(L, Symbol(symbolName.c_str())); }, &reports);
        EXPECT_EQ(bySymbol.GetObjectName(), Symbol(symbolName.c_str()));
        EXPECT_EQ(bySymbol.GetObjectClass(), t.desc);
        EXPECT_TRUE(HandleArgsUntouched(bySymbol.GetHandleObjectInfo()));
    }

    // A number where a property set is expected is read as its text.
    int reports = -1;
    HandleBase number = ReadPushed(HandleArgsTypes()[0], [&] { lua_pushnumber(L, 12); }, &reports);
    EXPECT_EQ(number.GetObjectName(), Symbol("12.prop"));
    EXPECT_EQ(number.GetObjectClass(), GetMetaClassDescription<PropertySet>());
}

TEST_F(ResourceHandleArgsTest, NilBooleansAndAgentsGiveEmptyHandlesOnlyBooleansReport) {
    Scene* room = MakeScene("room.scene");
    Agent* guard = room->CreateAgent("guard", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    ASSERT_NE(guard, nullptr);
    for (const HandleArgsType& t : HandleArgsTypes()) {
        SCOPED_TRACE(t.extension);
        const struct {
            const char* label;
            void (*push)(lua_State*, Agent*);
            int reports;
        } cases[] = {
            {"nil", [](lua_State* s, Agent*) { lua_pushnil(s); }, 0},
            {"boolean", [](lua_State* s, Agent*) { lua_pushboolean(s, 1); }, 1},
            {"agent", [](lua_State* s, Agent* a) { ScriptPushAgent(s, a); }, 0},
        };
        for (const auto& c : cases) {
            int reports = -1;
            HandleBase h = ReadPushed(t, [&] { c.push(L, guard); }, &reports);
            EXPECT_TRUE(h.IsEmpty()) << c.label;
            EXPECT_EQ(reports, c.reports) << c.label;
        }
    }
}

TEST_F(ResourceHandleArgsTest, ARecordProxyIsTakenOnlyForItsOwnClass) {
    auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->NewObject());
    HandleObjectInfo* record = Record("talk.chore", GetMetaClassDescription<Chore>(), chore);
    ClearReports();
    ScriptPushHandle(L, HandleBase(record));
    Handle<DialogResource> dialog = ScriptArgToHandle<DialogResource>(L, -1);
    EXPECT_EQ(Reports("ScriptError"), 1) << "a chore's record handed over as a dialog resource";
    Handle<Chore> asChore = ScriptArgToHandle<Chore>(L, -1);
    lua_settop(L, 0);
    EXPECT_TRUE(dialog.IsEmpty()) << "a chore's record yields no dialog resource";
    EXPECT_EQ(asChore.GetObject(), chore);
    EXPECT_EQ(record->GetObject(), chore);
    EXPECT_EQ(Reports("ScriptError"), 1);

    // By extension: the record's class comes from the name, which gains nothing.
    const struct {
        const char* name;
        MetaClassDescription* desc;
    } byExtension[] = {{"a.chore", GetMetaClassDescription<Chore>()},
                       {"b.dlg", GetMetaClassDescription<DialogResource>()},
                       {"c.font", GetMetaClassDescription<Font>()}};
    for (const auto& c : byExtension) {
        lua_pushstring(L, c.name);
        Ptr<HandleObjectInfo> info = ScriptArgToHandleObjectInfo(L, -1);
        lua_settop(L, 0);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_EQ(info->GetObjectName(), Symbol(c.name));
        EXPECT_EQ(info->GetObjectDescription(), c.desc) << c.name;
        EXPECT_TRUE(HandleArgsUntouched(info.get())) << c.name;
    }
}

TEST_F(ResourceHandleArgsTest, SetKeyValueLeavesAParentsKeyUnlessForced) {
    const Symbol key("Background Chore");
    HandleObjectInfo* parentRecord = Record("args_parent.prop", GetMetaClassDescription<PropertySet>(),
                                            GetMetaClassDescription<PropertySet>()->NewObject());
    Handle<PropertySet> parent(parentRecord);
    parent->SetKeyValue(key, Handle<Chore>(ResourceAddress(Symbol("old.chore"))), true);
    PropertySet child;
    child.AddParent(parent, false);
    PropertySet::ProcessPendingChanges();
    HandleArgsListener listener;
    ASSERT_TRUE(child.AddKeyCallback(key, MakeMethodCallback(&listener, &HandleArgsListener::OnChore)));

    const Handle<Chore> fresh{ResourceAddress(Symbol("new.chore"))};
    child.SetKeyValue(key, fresh, false);
    PropertySet::ProcessPendingChanges();
    EXPECT_FALSE(child.HasKey(key, false)) << "no own key made";
    EXPECT_EQ(child.GetKeyValuePtr<Handle<Chore>>(key, true)->GetObjectName(), Symbol("old.chore"));
    EXPECT_TRUE(listener.names.empty());

    child.SetKeyValue(key, fresh, true);
    PropertySet::ProcessPendingChanges();
    ASSERT_TRUE(child.HasKey(key, false));
    EXPECT_EQ(child.GetKeyValuePtr<Handle<Chore>>(key, false)->GetObjectName(), Symbol("new.chore"));
    EXPECT_EQ(parent->GetKeyValuePtr<Handle<Chore>>(key, false)->GetObjectName(), Symbol("old.chore"));
    EXPECT_EQ(listener.names, std::vector<Symbol>{Symbol("new.chore")}) << "one notification";
    child.ClearCallbacks();
}

TEST_F(ResourceHandleArgsTest, HandleDescriptionsOfFontsDialogsAndChores) {
    const std::set<int> operations = {MetaOperation_Serialize,
                                      MetaOperation_ObjectCrc,
                                      MetaOperation_Equivalence,
                                      MetaOperation_ConvertFrom,
                                      MetaOperation_LoadDependantResources,
                                      MetaOperation_GetObjectName,
                                      MetaOperation_CreateComputedValue,
                                      MetaOperation_FromString,
                                      MetaOperation_PreloadDependantResources};
    for (const HandleArgsHandleType& t : HandleArgsHandleTypes()) {
        SCOPED_TRACE(t.handle->GetTypeName().c_str());
        EXPECT_EQ(t.handle->mFlags & 0x20004u, 0x20004u);
        EXPECT_EQ(t.handle->GetExtension(), nullptr);
        MetaMemberDescription* member = t.handle->GetFirstMember();
        ASSERT_NE(member, nullptr);
        EXPECT_STREQ(member->mpName, "Baseclass_HandleBase");
        EXPECT_EQ(member->mFlags & MemberFlag_BaseClass, uint32_t(MemberFlag_BaseClass));
        EXPECT_EQ(member->mpNextMember, nullptr);
        std::set<int> ids;
        for (MetaOperationDescription* op = t.handle->mpFirstOperation; op; op = op->mpNext) ids.insert(op->mId);
        EXPECT_EQ(ids, operations);
    }
}

TEST_F(ResourceHandleArgsTest, HandlesAreStoredAsTheirResourceName) {
    const uint32_t kVersion4 = MakeMetaStreamTag('M', 'S', 'V', '4');
    for (const HandleArgsHandleType& t : HandleArgsHandleTypes()) {
        SCOPED_TRACE(t.handle->GetTypeName().c_str());
        const std::vector<uint8_t> zero(8, 0);
        HandleBase empty;
        EXPECT_EQ(MainSectionOf(&empty, t.handle), zero);
        HandleBase back;
        ASSERT_EQ(ReadSection(&back, t.handle, zero), eMetaOp_Succeed);
        EXPECT_TRUE(back.IsEmpty());

        // A record made for an object in memory names no resource.
        void* object = t.element->NewObject();
        ASSERT_NE(object, nullptr);
        HandleBase inMemory(HandleObjectInfo::Create(ResourceAddress(Symbol("memory_only"), kAddressCache),
                                                     t.element, object));
        ASSERT_FALSE(inMemory.IsResourceBacked());
        EXPECT_EQ(MainSectionOf(&inMemory, t.handle), zero);

        // The text of a name (version 4) and its Symbol (version 5) give one record.
        const std::string extension = t.element->GetExtension();
        HandleBase fromText;
        HandleBase fromSymbol;
        ASSERT_EQ(ReadSection(&fromText, t.handle, ByteBuilder().Str("Scene_Intro." + extension).Get(), kVersion4),
                  eMetaOp_Succeed);
        ASSERT_EQ(ReadSection(&fromSymbol, t.handle, ByteBuilder().Sym(("scene_intro." + extension).c_str()).Get()),
                  eMetaOp_Succeed);
        ASSERT_FALSE(fromText.IsEmpty());
        EXPECT_EQ(fromText.GetHandleObjectInfo(), fromSymbol.GetHandleObjectInfo());
        EXPECT_EQ(fromText.GetObjectClass(), t.element);
        EXPECT_EQ(MainSectionOf(&fromText, t.handle), ByteBuilder().Sym(("scene_intro." + extension).c_str()).Get());

        // An empty name leaves the handle as it was, in either version.
        ASSERT_EQ(ReadSection(&fromText, t.handle, zero), eMetaOp_Succeed);
        ASSERT_EQ(ReadSection(&fromText, t.handle, ByteBuilder().Str("").Get(), kVersion4), eMetaOp_Succeed);
        EXPECT_EQ(fromText.GetHandleObjectInfo(), fromSymbol.GetHandleObjectInfo());
        // The name is free again for the next class.
        HandleObjectInfo* named = fromText.GetHandleObjectInfo();
        fromText.Clear();
        fromSymbol.Clear();
        mCache->ReleaseHandleObjectInfo(named);
        inMemory.Clear();
        HandleObjectInfo::DestroyUnreferenced();
        t.element->DeleteObject(object);
    }
}

TEST_F(ResourceHandleArgsTest, HandlesConvertFromNamesAndOtherHandles) {
    auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->NewObject());
    HandleObjectInfo* choreRecord = Record("walk.chore", GetMetaClassDescription<Chore>(), chore);
    for (const HandleArgsHandleType& t : HandleArgsHandleTypes()) {
        SCOPED_TRACE(t.handle->GetTypeName().c_str());
        auto convert = [&](HandleBase& target, const void* from, MetaClassDescription* fromDesc) {
            MetaConvertFromArgs args;
            args.mpFromObject = from;
            args.mpFromObjDescription = fromDesc;
            return Meta::PerformOperation(&target, t.handle, nullptr, MetaOperation_ConvertFrom, &args);
        };
        HandleBase target;
        const String intro("intro");
        EXPECT_EQ(convert(target, &intro, GetMetaClassDescription<String>()), eMetaOp_Succeed);
        EXPECT_EQ(target.GetObjectName(), Symbol("intro")) << "no extension is added";
        EXPECT_EQ(target.GetObjectClass(), t.element);
        HandleObjectInfo* introRecord = target.GetHandleObjectInfo();
        target.Clear();
        mCache->ReleaseHandleObjectInfo(introRecord); // the name is free again for the next class

        // Another handle: the record of its name with this class. The cache keeps one class
        // per name, so a name held by another class gives its shared empty record.
        const Handle<Chore> source(choreRecord);
        EXPECT_EQ(convert(target, &source, GetMetaClassDescription<Handle<Chore>>()), eMetaOp_Succeed);
        if (t.element == GetMetaClassDescription<Chore>()) {
            EXPECT_EQ(target.GetHandleObjectInfo(), choreRecord);
        } else {
            EXPECT_EQ(target.GetHandleObjectInfo(), mCache->GetEmptyRecord());
        }
        EXPECT_EQ(choreRecord->GetObject(), chore);

        // Anything else goes to the default conversion.
        const float number = 2.0f;
        HandleBase viaDefault;
        MetaConvertFromArgs args;
        args.mpFromObject = &number;
        args.mpFromObjDescription = GetMetaClassDescription<float>();
        const int expected = Meta::MetaOperation_ConvertFrom(&viaDefault, t.handle, nullptr, &args);
        EXPECT_EQ(convert(target, &number, GetMetaClassDescription<float>()), expected);
    }
}

TEST_F(ResourceHandleArgsTest, ComputedHandlesUseALargeEnoughBufferElseAPoolBlock) {
    HandleArgsCheckComputed<Font>();
    HandleArgsCheckComputed<DialogResource>();
    HandleArgsCheckComputed<Chore>();
}
