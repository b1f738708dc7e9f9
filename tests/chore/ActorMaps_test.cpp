// The agent map and the actor-agent mapper: their descriptions, construction and stored
// forms.
#include <gtest/gtest.h>

#include <vector>

#include "chore/ActorAgentMapper.h"
#include "chore/AgentMap.h"
#include "chore/ChoreMetaClasses.h"
#include "meta/Meta.h"
#include "scene/support/SceneStreams.h"

using namespace scenetest;

namespace {

MetaClassDescription* MapClass() { return GetMetaClassDescription<AgentMap>(); }
MetaClassDescription* MapperClass() { return GetMetaClassDescription<ActorAgentMapper>(); }

// "name:type" of every member, in order.
std::vector<std::string> Members(MetaClassDescription* d) {
    std::vector<std::string> out;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) {
        MetaClassDescription* md = m->GetMemberClassDescription();
        out.push_back(std::string(m->mpName) + ":" + (md ? md->GetTypeName().c_str() : "?"));
    }
    return out;
}

AgentMap::AgentMapEntry Entry(const char* name, const char* actor, std::initializer_list<const char*> models) {
    AgentMap::AgentMapEntry e;
    e.mzName = name;
    e.mzActor = actor;
    for (const char* m : models) e.mazModels.insert(m);
    return e;
}

// Two agents whose keys sort byte-wise: upper case before lower case.
AgentMap SampleMap() {
    AgentMap map;
    map.maAgents["guard"] = Entry("guard", "Guard", {});
    map.maAgents["Bob"] = Entry("Bob", "BOB", {"obj_bobHead", "obj_bobBody"});
    return map;
}

ByteBuilder EntryBytes(const char* name, const char* actor, std::initializer_list<const char*> models) {
    ByteBuilder set;
    set.U32(uint32_t(models.size()));
    for (const char* m : models) set.Str(m);
    ByteBuilder e;
    e.Block(ByteBuilder().Str(name)).Block(ByteBuilder().Str(actor)).Block(set);
    return e;
}

bool Equivalent(void* a, void* b, MetaClassDescription* d) {
    MetaEquivalenceArgs args;
    args.mpOther = b;
    EXPECT_EQ(Meta::PerformOperation(a, d, nullptr, MetaOperation_Equivalence, &args), eMetaOp_Succeed);
    return args.mbEqual;
}

TEST(ActorMaps, DescriptionsNameTheirTypesExtensionsAndMembersInOrder) {
    RegisterChoreMetaClasses();
    EXPECT_EQ(MetaClassDescription::FindByExtension("amap"), MapClass());
    EXPECT_EQ(MetaClassDescription::FindByExtension("AAM"), MapperClass());
    EXPECT_EQ(MapClass()->GetTypeName(), "AgentMap");
    EXPECT_EQ(MapperClass()->GetTypeName(), "ActorAgentMapper");
    EXPECT_EQ(MapClass()->mFlags & ~uint32_t(MetaFlag_Initialized), 0u);
    EXPECT_EQ(MapperClass()->mFlags & ~uint32_t(MetaFlag_Initialized), 0u);

    EXPECT_EQ(Members(MapClass()),
              (std::vector<std::string>{"maAgents:Map<String,AgentMap::AgentMapEntry,less<String>>"}));
    MetaClassDescription* entry = GetMetaClassDescription<AgentMap::AgentMapEntry>();
    EXPECT_EQ(entry->GetTypeName(), "AgentMap::AgentMapEntry");
    EXPECT_EQ(entry->mpExtension, nullptr);
    EXPECT_EQ(Members(entry), (std::vector<std::string>{"mzName:String", "mzActor:String",
                                                        "mazModels:Set<String,less<String>>"}));
    EXPECT_EQ(Members(MapperClass()),
              (std::vector<std::string>{"mActorAgentMap:PropertySet", "mActionActors:Set<String,less<String>>"}));

    // The map member is the engine map's own description.
    MetaClassDescription* agents = MapClass()->GetFirstMember()->GetMemberClassDescription();
    EXPECT_TRUE(agents->mFlags & MetaFlag_ContainerType);
    EXPECT_EQ(Members(agents), (std::vector<std::string>{"Baseclass_ContainerInterface:ContainerInterface"}));
    for (int id : {MetaOperation_Serialize, MetaOperation_ObjectCrc, MetaOperation_Equivalence})
        EXPECT_NE(agents->FindOperation(id), nullptr) << id;

    // Only the mapper has operations of its own.
    for (int id : {MetaOperation_Op4, MetaOperation_Op16, MetaOperation_SetObjectName}) {
        EXPECT_EQ(MapClass()->FindOperation(id), nullptr) << id;
        EXPECT_NE(MapperClass()->FindOperation(id), nullptr) << id;
    }
}

TEST(ActorMaps, AMapperStartsEmptyWithItsPropertySetMarkedAndItsOwnOperationsChangeNothing) {
    auto* fresh = static_cast<ActorAgentMapper*>(MapperClass()->NewObject());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->mActorAgentMap.mPropertyFlags, uint32_t(PropertySet::eActorAgentMapper));
    Set<Symbol> keys;
    fresh->mActorAgentMap.GetKeys(keys, true);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(fresh->mActionActors.empty());

    fresh->mActionActors.insert("Guard");
    String name = "mapper.aam";
    for (int id : {MetaOperation_Op4, MetaOperation_Op16, MetaOperation_SetObjectName})
        EXPECT_EQ(Meta::PerformOperation(fresh, MapperClass(), nullptr, id, &name), eMetaOp_Succeed) << id;
    EXPECT_EQ(name, "mapper.aam");
    EXPECT_EQ(fresh->mActionActors.size(), 1u);

    ActorAgentMapper copy;
    MapperClass()->DestroyObject(&copy);
    MapperClass()->CopyConstructObject(&copy, fresh);
    EXPECT_TRUE(copy.mActionActors.Contains("Guard"));
    EXPECT_EQ(copy.mActorAgentMap.mPropertyFlags, uint32_t(PropertySet::eActorAgentMapper));
    MapperClass()->DeleteObject(fresh);
}

TEST(ActorMaps, TheAgentMapIsStoredAsItsMapOfEntriesInByteWiseKeyOrder) {
    AgentMap map = SampleMap();
    ByteBuilder agents;
    agents.U32(2)
        .Str("Bob")
        .Bytes(EntryBytes("Bob", "BOB", {"obj_bobBody", "obj_bobHead"}).Get())
        .Str("guard")
        .Bytes(EntryBytes("guard", "Guard", {}).Get());
    const std::vector<uint8_t> fixture = ByteBuilder().Block(agents).Get();
    EXPECT_EQ(MainSectionOf(&map, MapClass()), fixture);

    AgentMap read;
    ASSERT_EQ(ReadSection(&read, MapClass(), fixture), eMetaOp_Succeed);
    EXPECT_TRUE(Equivalent(&read, &map, MapClass()));
    ASSERT_EQ(read.maAgents.size(), 2u);
    EXPECT_EQ(read.maAgents.begin()->first, "Bob");
    EXPECT_TRUE(read.maAgents["Bob"].mazModels.Contains("obj_bobHead"));

    // A whole stream, with its version records, reads back with the check on.
    AgentMap back;
    ASSERT_EQ(ReadStream(&back, MapClass(), StreamBytesOf(&map, MapClass())), eMetaOp_Succeed);
    EXPECT_TRUE(Equivalent(&back, &map, MapClass()));

    // A cut-short map fails instead of reading past its end.
    std::vector<uint8_t> cut(fixture.begin(), fixture.end() - 3);
    AgentMap partial;
    EXPECT_EQ(ReadSection(&partial, MapClass(), cut), eMetaOp_Fail);
}

TEST(ActorMaps, TheMapperIsStoredAsItsPropertySetThenItsActionActors) {
    ActorAgentMapper mapper;
    mapper.mActorAgentMap.SetKeyValue(Symbol("Bob"), String("bob_agent"), true);
    mapper.mActionActors.insert("Guard");
    mapper.mActionActors.insert("Archer");

    ByteBuilder props;
    props.U32(1).U32(PropertySet::eActorAgentMapper).U32(0).U32(1);
    props.Sym("String").Block(ByteBuilder().U32(1).Sym("Bob").Str("bob_agent"));
    ByteBuilder actors;
    actors.U32(2).Str("Archer").Str("Guard");
    const std::vector<uint8_t> fixture = ByteBuilder().Block(props).Block(actors).Get();
    EXPECT_EQ(MainSectionOf(&mapper, MapperClass()), fixture);

    ActorAgentMapper read;
    ASSERT_EQ(ReadSection(&read, MapperClass(), fixture), eMetaOp_Succeed);
    String agent;
    EXPECT_TRUE(read.mActorAgentMap.GetKeyValue(Symbol("bob"), agent, false)); // keys ignore case
    EXPECT_EQ(agent, "bob_agent");
    EXPECT_EQ(read.mActionActors.size(), 2u);
    EXPECT_TRUE(read.mActionActors.Contains("Archer"));
    EXPECT_EQ(read.mActorAgentMap.mPropertyFlags & PropertySet::eActorAgentMapper,
              uint32_t(PropertySet::eActorAgentMapper));

    ActorAgentMapper back;
    ASSERT_EQ(ReadStream(&back, MapperClass(), StreamBytesOf(&mapper, MapperClass())), eMetaOp_Succeed);
    EXPECT_TRUE(back.mActionActors.Contains("Guard"));
}

} // namespace
