#include <gtest/gtest.h>

#include "resource/Handle.h"
#include "resource/ResourcePatchSet.h"
#include "resource/support/CacheFixture.h"

namespace {

using test::Note;
using HOI = HandleObjectInfo;

// An object that keeps another resource locked while it lives.
struct Keeper {
    HandleLock<Note> mhHeld;
    GE_META_CLASS("ResourceTest::Keeper", 0);
};

// A set "Patch" mapping an in-memory location "Patch" into the master, enabled.
class PatchSetUnload : public test::CacheFixture {
protected:
    void SetUp() override {
        CacheFixture::SetUp();
        mPatch = new test::MemoryLocation("Patch", "/mem/patch/");
        mSet = new ResourcePatchSet();
        mSet->SetName(Symbol("Patch"));
        mSet->SetPriority(20);
        mSet->AddMapping(Symbol("Patch"), Symbol("<>"));
        ASSERT_TRUE(mSet->Enable(false));
    }

    void PutPatchNote(const char* name, int32_t value) { mPatch->Put(name, test::NoteBytes(value, name)); }
    bool Mounted() const {
        for (const ResourceLogicalLocationMount& m : GetMasterLocation()->GetSubLocations())
            if (m.mSetName == Symbol("Patch")) return true;
        return false;
    }

    test::MemoryLocation* mPatch = nullptr; // deleted with every location
    ResourcePatchSet* mSet = nullptr;       // deleted with every location
};

} // namespace

void Keeper::BuildMetaClass(MetaClassDescription&) {}

TEST_F(PatchSetUnload, DisablingUnloadsTheSetsResourcesAndEnablingLetsFailedOnesLoad) {
    PutPatchNote("p.note", 5);
    Handle<Note> h(ResourceAddress("p.note"));
    ASSERT_NE(h.GetObject(), nullptr);
    HOI* record = h.GetHandleObjectInfo();
    EXPECT_EQ(record->mpLocation.get(), mPatch);

    ASSERT_TRUE(mSet->Disable(false, nullptr));
    EXPECT_FALSE(Mounted());
    EXPECT_FALSE(record->HasFlags(HOI::Loaded));
    EXPECT_EQ(Note::sLive, 0);
    EXPECT_EQ(h.GetObject(), nullptr) << "the location was forgotten: the search finds nothing now";
    EXPECT_TRUE(record->HasFlags(HOI::LoadFailed));

    ASSERT_TRUE(mSet->Enable(false));
    EXPECT_FALSE(record->HasFlags(HOI::LoadFailed)) << "enabling resets failed records";
    ASSERT_NE(h.GetObject(), nullptr);
    EXPECT_EQ(h->mValue, 5);
}

TEST_F(PatchSetUnload, ALockedResourceBlocksDisablingUnlessForced) {
    PutPatchNote("locked.note", 1);
    PutPatchNote("free.note", 2);
    Handle<Note> free(ResourceAddress("free.note"));
    ASSERT_NE(free.GetObject(), nullptr);
    {
        HandleLock<Note> lock(Handle<Note>(ResourceAddress("locked.note")));
        ASSERT_NE(lock.GetObject(), nullptr);

        DCArray<Symbol> stillLoaded;
        EXPECT_FALSE(mSet->Disable(false, &stillLoaded));
        ASSERT_EQ(stillLoaded.GetSize(), 1);
        EXPECT_EQ(stillLoaded[0], Symbol("locked.note"));
        EXPECT_TRUE(mSet->IsEnabled()) << "nothing changed";
        EXPECT_TRUE(Mounted());
        EXPECT_FALSE(mSet->Enable(true)) << "reapplying refuses the same way";
        EXPECT_TRUE(lock.GetHandleObjectInfo()->HasFlags(HOI::Loaded));

        EXPECT_TRUE(mSet->Disable(true, nullptr));
        EXPECT_FALSE(mSet->IsEnabled());
        EXPECT_FALSE(Mounted());
        EXPECT_EQ(lock->mValue, 1) << "forced: the locked resource stays loaded";
    }
    EXPECT_FALSE(free.GetHandleObjectInfo()->HasFlags(HOI::Loaded)) << "the unlocked one was unloaded";
}

TEST_F(PatchSetUnload, WhichRecordsHoldUpADisable) {
    struct Case {
        const char* mName;
        void (*mSetUp)(HOI&);
        void (*mUndo)(HOI&);
        bool mBlocks;
        bool mStaysLoaded;
    } cases[] = {
        {"unlocked and loaded", [](HOI&) {}, [](HOI&) {}, false, false},
        {"locked", [](HOI& r) { r.ModifyLockCount(1); }, [](HOI& r) { r.ModifyLockCount(-1); }, true, true},
        {"kept loaded", [](HOI& r) { r.SetKeepLoaded(true); }, [](HOI& r) { r.SetKeepLoaded(false); }, true, true},
        {"loading", [](HOI& r) { r.SetFlag(HOI::Loading, true); }, [](HOI& r) { r.SetFlag(HOI::Loading, false); },
         true, true},
        {"drawn in this render pass", [](HOI& r) { r.StampRendered(); }, [](HOI&) { HOI::AdvanceRenderPass(); },
         true, true},
        {"located by its own address", [](HOI& r) { r.SetFlag(HOI::LocateBySearch, false); },
         [](HOI& r) { r.SetFlag(HOI::LocateBySearch, true); }, false, true},
    };
    int value = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        ASSERT_TRUE(mSet->Enable(false));
        String name(c.mName);
        name.ReplaceAll(" ", "_");
        name += ".note";
        PutPatchNote(name.c_str(), ++value);
        Handle<Note> h{ResourceAddress(name)};
        ASSERT_NE(h.GetObject(), nullptr);
        HOI& record = *h.GetHandleObjectInfo();
        c.mSetUp(record);
        EXPECT_EQ(mSet->Disable(false, nullptr), !c.mBlocks);
        EXPECT_EQ(record.HasFlags(HOI::Loaded), c.mStaysLoaded);
        c.mUndo(record);
        ASSERT_TRUE(mSet->Disable(false, nullptr));
        EXPECT_FALSE(Mounted());
    }
    // A failed record and one never loaded have nothing to unload.
    ASSERT_TRUE(mSet->Enable(false));
    PutPatchNote("later.note", 1);
    Handle<Note> failed(ResourceAddress("missing.note"));
    EXPECT_EQ(failed.GetObject(), nullptr);
    mPatch->Put("missing.note", test::NoteBytes(2, "missing.note"));
    Handle<Note> notYet(ResourceAddress("later.note"));
    EXPECT_TRUE(mSet->Disable(false, nullptr));
}

TEST_F(PatchSetUnload, AResourceHeldByAnotherUnloadsInTheNextPass) {
    // Names are visited in Symbol order: the held one must come first, so that only a
    // second pass can free it.
    const char* held = "held.note";
    String keeperName;
    for (int i = 0; keeperName.empty(); ++i) {
        const String candidate = String::Format("keeper%d.note", i);
        if (Symbol(candidate) > Symbol(held)) keeperName = candidate;
    }
    PutPatchNote(held, 9);
    mPatch->Put(keeperName, test::NoteBytes(0, "keeper"));
    auto* keeper = static_cast<Keeper*>(GetMetaClassDescription<Keeper>()->NewObject());
    keeper->mhHeld = HandleLock<Note>(Handle<Note>(ResourceAddress(held)));
    ASSERT_NE(keeper->mhHeld.GetObject(), nullptr);
    HOI* heldRecord = keeper->mhHeld.GetHandleObjectInfo();
    Handle<Keeper> hKeeper(
        mCache->CreateHandleObjectInfo(ResourceAddress(Symbol(keeperName)), keeper, GetMetaClassDescription<Keeper>())
            .get());
    ASSERT_TRUE(hKeeper.GetHandleObjectInfo()->HasFlags(HOI::LocateBySearch));

    EXPECT_TRUE(mSet->Disable(false, nullptr));
    EXPECT_FALSE(hKeeper.GetHandleObjectInfo()->HasFlags(HOI::Loaded));
    EXPECT_FALSE(heldRecord->HasFlags(HOI::Loaded));
    EXPECT_EQ(Note::sLive, 0);
}
