// The dependency loader: its stored form, loading what it names during the owner's read
// (in order, once, passing over what cannot load) and owning its list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meta/IntrinsicTypes.h"
#include "resource/Handle.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "text/DependencyLoader.h"

using namespace scenetest;

namespace {

std::vector<std::string> gReads; // what finished reading, in order

// A resource that is only named: its read logs its tag.
struct DepLeaf {
    int32_t mTag = 0;
    std::string LogName() const { return "leaf " + std::to_string(mTag); }
    GE_META_CLASS("DepLeaf", 0);
    static constexpr const char* kMetaExtension = "depleaf";
};

// A resource that names others, with a member after the loader.
struct DepOwner {
    DependencyLoader<1> mDependencies;
    int32_t mAfter = 0;
    std::string LogName() const { return "owner " + std::to_string(mAfter); }
    GE_META_CLASS("DepOwner", 0);
    static constexpr const char* kMetaExtension = "depowner";
};

// The default read, then the object's entry in the log.
template <class T> int LoggedSerialize(void* obj, MetaClassDescription* d, MetaMemberDescription* m, void* arg) {
    const int r = Meta::MetaOperation_Serialize(obj, d, m, arg);
    if (!static_cast<MetaStreamInterface*>(arg)->IsWrite()) gReads.push_back(static_cast<T*>(obj)->LogName());
    return r;
}

void DepLeaf::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, DepLeaf, mTag, 0);
    d.InstallOperation(MetaOperation_Serialize, &LoggedSerialize<DepLeaf>);
}

void DepOwner::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, DepOwner, mDependencies, 0);
    GE_META_MEMBER(d, DepOwner, mAfter, 0);
    d.InstallOperation(MetaOperation_Serialize, &LoggedSerialize<DepOwner>);
}

using Loader = DependencyLoader<1>;
MetaClassDescription* LoaderClass() { return GetMetaClassDescription<Loader>(); }

DCArray<String> Names(std::initializer_list<const char*> names) {
    DCArray<String> out;
    for (const char* n : names) out.PushBack(String(n));
    return out;
}

std::vector<std::string> NamesOf(const Loader& l) {
    std::vector<std::string> out;
    if (l.GetResNames())
        for (const String& n : *l.GetResNames()) out.push_back(n);
    return out;
}

ByteBuilder ListBytes(std::initializer_list<const char*> names) {
    ByteBuilder b;
    b.U8('1').Sym("DCArray<String>").U32(uint32_t(names.size()));
    for (const char* n : names) b.Str(n);
    return b;
}

TEST(DependencyLoader, StoredFormIsAFlagTheListTypeAndTheNames) {
    Loader none;
    EXPECT_EQ(MainSectionOf(&none, LoaderClass()), std::vector<uint8_t>{'0'});
    Loader two;
    two.SetResNames(Names({"a.depleaf", "b.depleaf"}));
    EXPECT_EQ(MainSectionOf(&two, LoaderClass()), ListBytes({"a.depleaf", "b.depleaf"}).Get());

    // Without an object cache nothing loads; the names are kept.
    Loader read;
    ASSERT_EQ(ReadSection(&read, LoaderClass(), ListBytes({"x.depleaf"}).Get()), eMetaOp_Succeed);
    EXPECT_EQ(NamesOf(read), std::vector<std::string>{"x.depleaf"});
    // A '0' read into a loader holding a list frees it (ASan watches).
    ASSERT_EQ(ReadSection(&read, LoaderClass(), {'0'}), eMetaOp_Succeed);
    EXPECT_EQ(read.GetResNames(), nullptr);
    // A second list read replaces the first.
    ASSERT_EQ(ReadSection(&read, LoaderClass(), ListBytes({"p.depleaf"}).Get()), eMetaOp_Succeed);
    ASSERT_EQ(ReadSection(&read, LoaderClass(), ListBytes({"q.depleaf", "r.depleaf"}).Get()), eMetaOp_Succeed);
    EXPECT_EQ(NamesOf(read), (std::vector<std::string>{"q.depleaf", "r.depleaf"}));
    // A truncated list fails and leaves no list.
    std::vector<uint8_t> cut = ListBytes({"q.depleaf"}).Get();
    cut.pop_back();
    EXPECT_EQ(ReadSection(&read, LoaderClass(), cut), eMetaOp_Fail);
    EXPECT_EQ(read.GetResNames(), nullptr);
}

TEST(DependencyLoader, CopiesOwnTheirListsAndOperation59DropsIt) {
    auto* original = new Loader;
    original->SetResNames(Names({"a.depleaf"}));
    Loader copy(*original);
    Loader assigned;
    assigned.SetResNames(Names({"old.depleaf"}));
    assigned = *original;
    EXPECT_NE(copy.GetResNames(), original->GetResNames());
    delete original;
    EXPECT_EQ(NamesOf(copy), std::vector<std::string>{"a.depleaf"});
    EXPECT_EQ(NamesOf(assigned), std::vector<std::string>{"a.depleaf"});

    EXPECT_EQ(Meta::PerformOperation(&copy, LoaderClass(), nullptr, MetaOperation_Op59, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(copy.GetResNames(), nullptr);
    auto* described = static_cast<Loader*>(LoaderClass()->NewObject());
    described->SetResNames(Names({"b.depleaf"}));
    LoaderClass()->DeleteObject(described); // frees the list too
}

class DependencyLoading : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        gReads.clear();
        // Known by extension from now on.
        GetMetaClassDescription<DepLeaf>();
        GetMetaClassDescription<DepOwner>();
        PutLeaf("a.depleaf", 1);
        PutLeaf("b.depleaf", 2);
    }
    void PutLeaf(const char* name, int32_t tag) {
        DepLeaf leaf;
        leaf.mTag = tag;
        mGame->Put(name, StreamBytesOf(&leaf, GetMetaClassDescription<DepLeaf>()));
    }
    void PutOwner(const char* name, const DCArray<String>& names, int32_t after) {
        DepOwner owner;
        owner.mDependencies.SetResNames(names);
        owner.mAfter = after;
        mGame->Put(name, StreamBytesOf(&owner, GetMetaClassDescription<DepOwner>()));
        gReads.clear();
    }
    bool IsLoaded(const char* name) {
        Ptr<HandleObjectInfo> r = mCache->FindHandleObjectInfo(ResourceAddress(name));
        return r && r.get() != mCache->GetEmptyRecord() && r->HasFlags(HandleObjectInfo::Loaded);
    }
};

TEST_F(DependencyLoading, NamesLoadInListOrderBeforeTheOwnersReadReturns) {
    PutOwner("o.depowner", Names({"b.depleaf", "a.depleaf"}), 7);
    Handle<DepOwner> h(ResourceAddress("o.depowner"));
    ASSERT_NE(h.GetObject(), nullptr);
    EXPECT_EQ(gReads, (std::vector<std::string>{"leaf 2", "leaf 1", "owner 7"}));
    EXPECT_TRUE(IsLoaded("a.depleaf"));
    EXPECT_TRUE(IsLoaded("b.depleaf"));
    EXPECT_EQ(NamesOf(h->mDependencies), (std::vector<std::string>{"b.depleaf", "a.depleaf"}));
}

TEST_F(DependencyLoading, ANoListLoadsNothing) {
    PutOwner("o.depowner", Names({}), 3);
    ByteBuilder section;
    section.Block(ByteBuilder().U8('0')).U32(3);
    DepOwner owner;
    ASSERT_EQ(ReadSection(&owner, GetMetaClassDescription<DepOwner>(), section.Get()), eMetaOp_Succeed);
    EXPECT_EQ(owner.mDependencies.GetResNames(), nullptr);
    EXPECT_EQ(owner.mAfter, 3);
    EXPECT_EQ(gReads, std::vector<std::string>{"owner 3"});
}

TEST_F(DependencyLoading, AResourceNamingItselfLoadsOnce) {
    PutOwner("self.depowner", Names({"self.depowner", "a.depleaf"}), 1);
    PutOwner("loop1.depowner", Names({"loop2.depowner"}), 1);
    PutOwner("loop2.depowner", Names({"loop1.depowner", "b.depleaf"}), 2);
    Handle<DepOwner> self(ResourceAddress("self.depowner"));
    ASSERT_NE(self.GetObject(), nullptr);
    EXPECT_EQ(gReads, (std::vector<std::string>{"leaf 1", "owner 1"}));

    gReads.clear();
    Handle<DepOwner> loop(ResourceAddress("loop1.depowner"));
    ASSERT_NE(loop.GetObject(), nullptr);
    EXPECT_EQ(gReads, (std::vector<std::string>{"leaf 2", "owner 2", "owner 1"}));
    EXPECT_TRUE(IsLoaded("loop2.depowner"));
}

TEST_F(DependencyLoading, NamesThatCannotLoadArePassedOver) {
    PutOwner("o.depowner", Names({"notype.xyzext", "noext", "missing.depleaf", "a.depleaf", "", "b.depleaf"}), 5);
    Handle<DepOwner> h(ResourceAddress("o.depowner"));
    ASSERT_NE(h.GetObject(), nullptr);
    EXPECT_EQ(gReads, (std::vector<std::string>{"leaf 1", "leaf 2", "owner 5"}));
    EXPECT_FALSE(IsLoaded("missing.depleaf"));
}

TEST_F(DependencyLoading, AListOfAnotherTypeIsNeitherMadeNorReadAndTheOwnerReadsOn) {
    for (const char* type : {"DCArray<int>", "NoSuchType", "DepLeaf"}) {
        SCOPED_TRACE(type);
        ByteBuilder loader;
        loader.U8('1').Sym(type).U32(2).U32(1).U32(2);
        ByteBuilder section;
        section.Block(loader).U32(9);
        DepOwner owner;
        owner.mDependencies.SetResNames(Names({"a.depleaf"}));
        gReads.clear();
        ASSERT_EQ(ReadSection(&owner, GetMetaClassDescription<DepOwner>(), section.Get()), eMetaOp_Succeed);
        EXPECT_EQ(owner.mDependencies.GetResNames(), nullptr);
        EXPECT_EQ(owner.mAfter, 9);
        EXPECT_EQ(gReads, std::vector<std::string>{"owner 9"});
    }
}

} // namespace
