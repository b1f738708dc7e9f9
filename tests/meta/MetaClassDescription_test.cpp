#include "meta/MetaClassDescription.h"

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "core/EngineHeap.h"
#include "meta/DebugString.h"
#include "meta/Flags.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaHooks.h"
#include "meta/PtrBase.h"
#include "meta/support/TestTypes.h"

using namespace MetaTest;

namespace {
struct Local {
    int32_t mX = 0;
    GE_META_CLASS("MetaTest::OperationsLocal", 0) { (void)d; }
};
struct NoDefault {
    explicit NoDefault(int) {}
    GE_META_CLASS("MetaTest::NoDefault", 0) { (void)d; }
};
} // namespace

// One table drives normalisation and the three look-ups: name, name hash and (where the
// type has one) extension, spelled as a caller might: any case, with or without the dot.
TEST(MetaRegistry, NamesAreNormalisedAndTypesFoundByNameHashAndExtension) {
    RegisterIntrinsicMetaClasses();
    struct Case {
        const char* declared;
        const char* name;
        MetaClassDescription* desc; // null: normalisation only
        const char* extension;
    } cases[] = {
        {"int", "int", GetMetaClassDescription<int32_t>(), nullptr},
        {"unsigned int", "unsignedint", GetMetaClassDescription<uint32_t>(), nullptr},
        {"long", "long", GetMetaClassDescription<MetaLong>(), nullptr},
        {"unsigned long", "unsignedlong", GetMetaClassDescription<MetaULong>(), nullptr},
        {"__int64", "__int64", GetMetaClassDescription<int64_t>(), nullptr},
        {"unsigned __int64", "unsigned__int64", GetMetaClassDescription<uint64_t>(), nullptr},
        {"unsigned char", "unsignedchar", GetMetaClassDescription<unsigned char>(), nullptr},
        {"class String", "String", GetMetaClassDescription<String>(), nullptr},
        {"Symbol", "Symbol", GetMetaClassDescription<Symbol>(), nullptr},
        {"Ptr<PtrBase>", "Ptr<PtrBase>", GetMetaClassDescription<Ptr<PtrBase>>(), nullptr},
        {"struct MetaTest::Record", "MetaTest::Record", GetMetaClassDescription<Record>(), nullptr},
        {"class Dog", "Dog", GetMetaClassDescription<Dog>(), "DOG"},
        {"Dog", "Dog", GetMetaClassDescription<Dog>(), ".dog"},
        {"std::map<class String, class String, struct std::less<class String> >",
         "map<String,String,less<String>>", nullptr, nullptr},
        {"Map<String, String, less<String> >", "Map<String,String,less<String>>", nullptr, nullptr},
        {"KeyframedValue<class Handle<class Chore> >", "KeyframedValue<Handle<Chore>>", nullptr, nullptr},
        {"", "", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declared);
        EXPECT_EQ(MetaClassDescription::NormalizeTypeName(c.declared), c.name);
        if (!c.desc) continue;
        EXPECT_EQ(c.desc->GetTypeName(), c.name);
        EXPECT_EQ(c.desc->GetNameSymbol(), Symbol(c.name));
        EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol(c.name)), c.desc);
        // Symbols fold case, so the name in another case finds the same type.
        String upper(c.name);
        for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(MetaClassDescription::FindByHash(Symbol(upper).GetCRC()), c.desc);
        if (c.extension) {
            EXPECT_EQ(MetaClassDescription::FindByExtension(c.extension), c.desc);
        }
    }
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("NoSuchType")), nullptr);
    EXPECT_EQ(MetaClassDescription::FindByExtension("cat"), nullptr);
    EXPECT_EQ(MetaClassDescription::FindByExtension(""), nullptr);
    EXPECT_EQ(MetaClassDescription::FindByExtension("."), nullptr);
}

TEST(MetaRegistry, FlagsOfTheBasicTypes) {
    RegisterIntrinsicMetaClasses();
    const uint32_t init = MetaFlag_Initialized;
    EXPECT_EQ(GetMetaClassDescription<int32_t>()->mFlags, 0x6u | init);
    EXPECT_EQ(GetMetaClassDescription<bool>()->mFlags, 0x6u | init);
    EXPECT_EQ(GetMetaClassDescription<String>()->mFlags, 0x4u | init);
    EXPECT_EQ(GetMetaClassDescription<Symbol>()->mFlags, 0x400002u | init);
    EXPECT_EQ(GetMetaClassDescription<Ptr<PtrBase>>()->mFlags, 0x1u | init);
    EXPECT_EQ(GetMetaClassDescription<EnumBase>()->mFlags, 0x1u | init);
    EXPECT_EQ(GetMetaClassDescription<EnumColour>()->mFlags, 0x8008u | init);
    EXPECT_EQ(GetMetaClassDescription<MetaLong>()->mClassSize, 4u);
    EXPECT_EQ(GetMetaClassDescription<MetaULong>()->mClassSize, 4u);

    MetaMemberDescription* crc = GetMetaClassDescription<Symbol>()->GetMemberDescription("mCrc64");
    ASSERT_NE(crc, nullptr);
    EXPECT_EQ(crc->GetMemberClassDescription(), GetMetaClassDescription<uint64_t>());
    EXPECT_TRUE(crc->mFlags & MemberFlag_TypeResolved);

    MetaMemberDescription* val = GetMetaClassDescription<EnumColour>()->GetFirstMember();
    ASSERT_NE(val, nullptr);
    EXPECT_STREQ(val->mpName, "mVal");
    EXPECT_EQ(val->mFlags & ~uint32_t(MemberFlag_TypeResolved), uint32_t(MemberFlag_EnumIntValue));
    ASSERT_NE(val->mpNextMember, nullptr);
    EXPECT_STREQ(val->mpNextMember->mpName, "Baseclass_EnumBase");
    EXPECT_EQ(val->mpNextMember->mFlags & ~uint32_t(MemberFlag_TypeResolved), uint32_t(MemberFlag_BaseClass));
    // Enumerators are pushed at the head: the last declared comes first.
    ASSERT_NE(val->mpEnumDescriptions, nullptr);
    EXPECT_STREQ(val->mpEnumDescriptions->mpEnumName, "eBlue");
}

namespace {
int OpA(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return 1; }
int OpB(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return 0; }
} // namespace

TEST(MetaOperations, FirstInstalledWinsAndAHitMovesToTheFront) {
    MetaClassDescription* d = GetMetaClassDescription<Local>();
    d->InstallOperation(MetaOperation_ToString, &OpA);
    d->InstallOperation(MetaOperation_ToString, &OpB);
    d->InstallOperation(MetaOperation_FromString, &OpB);
    EXPECT_EQ(d->FindOperation(MetaOperation_ToString), &OpA);
    EXPECT_EQ(d->mpFirstOperation->mId, MetaOperation_ToString);
    EXPECT_EQ(d->FindOperation(MetaOperation_FromString), &OpB);
    EXPECT_EQ(d->mpFirstOperation->mId, MetaOperation_FromString);
    EXPECT_EQ(d->FindOperation(MetaOperation_Equivalence), nullptr);
    int count = 0;
    for (MetaOperationDescription* op = d->mpFirstOperation; op; op = op->mpNext) ++count;
    EXPECT_EQ(count, 2);
}

namespace {
struct Snapshot {
    String name;
    uint32_t flags;
    uint32_t size;
    std::vector<std::pair<String, size_t>> members;
    int operations;
};

Snapshot Take(MetaClassDescription* d) {
    Snapshot s{d->GetTypeName(), d->mFlags, d->mClassSize, {}, 0};
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) s.members.emplace_back(m->mpName, m->mOffset);
    for (MetaOperationDescription* op = d->mpFirstOperation; op; op = op->mpNext) ++s.operations;
    return s;
}

std::vector<Symbol> gEvents;
void CountEvent(const char* event, Symbol value, int severity) {
    EXPECT_STREQ(event, "Meta Class Initialized");
    EXPECT_EQ(severity, 10);
    gEvents.push_back(value);
}
} // namespace

TEST(MetaRegistry, EveryTypeIsFoundAgainAfterReleaseAllAndReregistration) {
    // Start from registration alone: other tests in this process may have installed more.
    MetaClassDescription::ReleaseAll();
    MetaClassDescription::RegisterKnownTypes();
    RegisterIntrinsicMetaClasses();
    MetaClassDescription* types[] = {GetMetaClassDescription<Dog>(), GetMetaClassDescription<Record>(),
                                     GetMetaClassDescription<Symbol>(), GetMetaClassDescription<EnumColour>(),
                                     GetMetaClassDescription<float>(), GetMetaClassDescription<DebugString>()};
    std::vector<Snapshot> before;
    for (MetaClassDescription* d : types) before.push_back(Take(d));

    MetaClassDescription::ReleaseAll();
    for (MetaClassDescription* d : types) {
        EXPECT_EQ(d->mFlags, 0u);
        EXPECT_EQ(d->GetFirstMember(), nullptr);
    }
    for (const Snapshot& s : before) EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol(s.name)), nullptr);

    Meta::SetEventHook(&CountEvent);
    MetaClassDescription::RegisterKnownTypes();
    Meta::SetEventHook(nullptr);
    EXPECT_GE(gEvents.size(), std::size(types));

    for (size_t i = 0; i < std::size(types); ++i) {
        SCOPED_TRACE(before[i].name);
        EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol(before[i].name)), types[i]);
        Snapshot after = Take(types[i]);
        EXPECT_EQ(after.name, before[i].name);
        EXPECT_EQ(after.flags, before[i].flags);
        EXPECT_EQ(after.size, before[i].size);
        EXPECT_EQ(after.members, before[i].members);
        EXPECT_EQ(after.operations, before[i].operations);
    }
    EXPECT_EQ(MetaClassDescription::FindByExtension("dog"), GetMetaClassDescription<Dog>());
    // Running the registration again changes nothing.
    Snapshot dog = Take(types[0]);
    MetaClassDescription::RegisterKnownTypes();
    EXPECT_EQ(Take(types[0]).members, dog.members);
}

TEST(MetaLifecycle, CopyAndDestroyThroughTheDescriptionPairUp) {
    MetaClassDescription* d = GetMetaClassDescription<Record>();
    const int live = gLiveTrackers;
    auto* a = static_cast<Record*>(d->NewObject());
    ASSERT_NE(a, nullptr);
    a->mId = 7;
    a->mNote = "a note long enough to live on the heap, not in the inline buffer";
    EXPECT_EQ(EngineHeap::GetBlockSize(a), sizeof(Record) + 16);

    alignas(Record) unsigned char place[sizeof(Record)];
    d->CopyConstructObject(place, a);
    auto* b = reinterpret_cast<Record*>(place);
    EXPECT_EQ(b->mId, 7);
    EXPECT_EQ(b->mNote, a->mNote);
    EXPECT_EQ(gLiveTrackers, live + 2);
    d->DestroyObject(b);
    d->DeleteObject(a);
    EXPECT_EQ(gLiveTrackers, live);

    d->ConstructObject(place);
    EXPECT_EQ(gLiveTrackers, live + 1);
    d->DestroyObject(place);
    EXPECT_EQ(gLiveTrackers, live);

    // Null addresses are ignored.
    d->ConstructObject(nullptr);
    d->CopyConstructObject(nullptr, a);
    d->DeleteObject(nullptr);
    d->DestroyObject(nullptr);
    EXPECT_EQ(gLiveTrackers, live);
}

TEST(MetaLifecycle, TypesWithoutEntriesAnswerNull) {
    MetaClassDescription* d = GetMetaClassDescription<NoDefault>();
    EXPECT_EQ(d->NewObject(), nullptr);
    void* obj = nullptr;
    MetaClassDescription* desc = d;
    MetaClassDescription::CastToConcrete(&obj, &desc); // no entry: unchanged, no crash
    EXPECT_EQ(desc, d);
}

TEST(MetaCasts, CastToBaseWalksTwoLevelsOfBaseClasses) {
    Dog dog;
    MetaClassDescription* dogDesc = GetMetaClassDescription<Dog>();
    MetaClassDescription* mammal = GetMetaClassDescription<Mammal>();
    MetaClassDescription* animal = GetMetaClassDescription<Animal>();
    EXPECT_EQ(dogDesc->CastToBase(&dog, dogDesc), &dog);
    EXPECT_EQ(dogDesc->CastToBase(&dog, mammal), static_cast<Mammal*>(&dog));
    EXPECT_EQ(dogDesc->CastToBase(&dog, animal), static_cast<Animal*>(&dog));
    EXPECT_NE(static_cast<void*>(static_cast<Animal*>(&dog)), static_cast<void*>(&dog)); // offsets really differ
    EXPECT_TRUE(dogDesc->IsDerivedFrom(animal));
    EXPECT_FALSE(animal->IsDerivedFrom(dogDesc));
    EXPECT_EQ(animal->CastToBase(static_cast<Animal*>(&dog), dogDesc), nullptr);
    EXPECT_EQ(dogDesc->CastToBase(&dog, GetMetaClassDescription<Record>()), nullptr);
    EXPECT_EQ(dogDesc->CastToBase(nullptr, animal), nullptr);

    MetaMemberDescription* base = dogDesc->GetMemberDescription("Baseclass_Mammal");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->mFlags & ~uint32_t(MemberFlag_TypeResolved), uint32_t(MemberFlag_BaseClass));
}

TEST(MetaCasts, CastToConcreteFindsTheCompleteObjectAndItsType) {
    MetaClassDescription* animal = GetMetaClassDescription<Animal>();
    auto* dog = static_cast<Dog*>(GetMetaClassDescription<Dog>()->NewObject());
    ASSERT_NE(dog, nullptr);
    void* obj = static_cast<Animal*>(dog);
    MetaClassDescription* desc = animal;
    MetaClassDescription::CastToConcrete(&obj, &desc);
    EXPECT_EQ(obj, static_cast<void*>(dog));
    EXPECT_EQ(desc, GetMetaClassDescription<Dog>());
    // Deleting through the base description frees the complete block.
    animal->DeleteObject(static_cast<Animal*>(dog));
}
