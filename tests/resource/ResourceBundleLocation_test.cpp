// The bundle location, and bundles stored inside bundles.
#include <gtest/gtest.h>

#include <vector>

#include "resource/PropertySet.h"
#include "resource/ResourceConcreteLocation_Bundle.h"
#include "resource/ResourceLocationInfo.h"
#include "resource/support/BundleFixture.h"

namespace {

using test::Note;
using test::Picture;
using HOI = HandleObjectInfo;

bool SameTime(const DateTime& a, const DateTime& b) {
    return a.mYear == b.mYear && a.mYday == b.mYday && a.mHour == b.mHour && a.mMin == b.mMin && a.mSec == b.mSec;
}

class ResourceBundleLocationTest : public test::BundleFixture {
protected:
    // A saved bundle "loc.bundle" in the user folder holding two notes and a picture,
    // reopened through a fresh cache so that nothing of it is loaded.
    Ptr<ResourceConcreteLocation> SavedBundleLocation() {
        {
            Handle<ResourceBundle> h = NewBundle("loc.bundle", mUser.get());
            AddNote(*h.GetObject(), "first.note", 1);
            AddNote(*h.GetObject(), "second.note", 2);
            h->GetOrCreateResource("p.pic", GetMetaClassDescription<Picture>());
            h->GetOrCreateResource("settings.prop", GetMetaClassDescription<PropertySet>());
            EXPECT_TRUE(h.Save());
            Settle();
        }
        RestartCache();
        Handle<ResourceBundle> h = OpenBundle("loc.bundle", mUser.get());
        EXPECT_NE(h.GetObject(), nullptr);
        return h->mpLocation;
    }
};

TEST_F(ResourceBundleLocationTest, TheLocationAnswersForTheBundlesEntries) {
    Ptr<ResourceConcreteLocation> at = SavedBundleLocation();
    ASSERT_TRUE(at);
    struct NamesCase {
        const char* mMask; // null: no mask
        bool mResult;
        size_t mCount;
    };
    for (const NamesCase& c : std::vector<NamesCase>{
             {nullptr, true, 4}, {"*.note", true, 2}, {"*.pic", true, 1}, {"*.prop", true, 1},
             {"*.nosuchtype", false, 0}, {"first*", false, 0}, {"*", false, 0}, {"", false, 0}}) {
        Set<Symbol> names;
        String mask = c.mMask ? c.mMask : "";
        EXPECT_EQ(at->GetResourceNames(names, c.mMask ? &mask : nullptr), c.mResult) << (c.mMask ? c.mMask : "(none)");
        EXPECT_EQ(names.size(), c.mCount) << (c.mMask ? c.mMask : "(none)");
    }
    Set<String> spelled;
    at->GetResourceNameStrings(spelled, nullptr);
    EXPECT_EQ(spelled.count(String("second.note")), 1u);

    EXPECT_TRUE(at->HasResource(Symbol("first.note")));
    EXPECT_FALSE(at->HasResource(Symbol("absent.note")));
    EXPECT_EQ(at->GetResourceAccess(Symbol("first.note")), 3);
    EXPECT_EQ(at->GetResourceAccess(Symbol("absent.note")), 0);
    EXPECT_FALSE(at->SetResourceAccess(Symbol("first.note"), 3));
    EXPECT_FALSE(at->MakeResourceWritable(Symbol("first.note")));
    EXPECT_FALSE(at->ReservedResourceQuery(Symbol("first.note")));
    EXPECT_EQ(at->GetResourceName(Symbol("second.note")), "second.note");
    EXPECT_EQ(at->CreateResource("new.note", 2), nullptr);

    // Mode 1 only: the entry's window, named as a child of the location's own address.
    Ptr<DataStream> read = at->OpenResource(Symbol("second.note"), 1, 0);
    ASSERT_TRUE(read);
    EXPECT_EQ(BytesOf(read), test::NoteBytes(2, "second.note"));
    EXPECT_EQ(read->mResourceAddress, at->GetAddress().MakeChildAddress(Symbol("second.note")));
    EXPECT_EQ(at->GetAddress().GetKind(), kAddressBundle);
    EXPECT_EQ(at->OpenResource(Symbol("second.note"), 3, 0), nullptr);
    EXPECT_EQ(at->OpenResource(Symbol("second.note"), 2, 1), nullptr);
    EXPECT_EQ(at->OpenResource(Symbol("absent.note"), 1, 0), nullptr);

    // Handles to the contents load through the location.
    Handle<Note> second(at->GetAddress().MakeChildAddress(Symbol("second.note")));
    ASSERT_NE(second.GetObject(), nullptr);
    EXPECT_EQ(second->mValue, 2);
}

TEST_F(ResourceBundleLocationTest, InformationIsTheEntrysSizeAtTheFilesOffsetWithTheFilesTimes) {
    Ptr<ResourceConcreteLocation> at = SavedBundleLocation();
    ResourceLocationInfo file;
    ASSERT_TRUE(mUser->GetResourceInfo(Symbol("loc.bundle"), file));
    ResourceBundle* bundle = OpenBundle("loc.bundle", mUser.get()).GetObject();
    const ResourceBundle::ResourceInfo* entry = bundle->FindResourceInfo(Symbol("second.note"));

    ResourceLocationInfo info;
    info.mPreloadSize = 99;
    ASSERT_TRUE(at->GetResourceInfo(Symbol("second.note"), info));
    EXPECT_EQ(info.mSize, entry->mStreamSize);
    EXPECT_EQ(info.mOffset, file.mOffset + entry->mStreamOffset);
    EXPECT_GT(info.mOffset, 0u);
    EXPECT_EQ(info.mPreloadSize, 0u);
    EXPECT_TRUE(SameTime(info.mModificationTime, file.mModificationTime));
    EXPECT_TRUE(SameTime(info.mCreationTime, file.mCreationTime));
    EXPECT_FALSE(at->GetResourceInfo(Symbol("absent.note"), info));
}

TEST_F(ResourceBundleLocationTest, DeletingAnEntryChangesTheBundleInMemoryOnly) {
    Ptr<ResourceConcreteLocation> at = SavedBundleLocation();
    const std::vector<uint8_t> before = FileBytes("loc.bundle");
    EXPECT_TRUE(at->DeleteResource(Symbol("first.note")));
    EXPECT_FALSE(at->HasResource(Symbol("first.note")));
    EXPECT_FALSE(at->DeleteResource(Symbol("first.note")));
    EXPECT_EQ(FileBytes("loc.bundle"), before);
}

TEST_F(ResourceBundleLocationTest, AnUnloadedBundleLoadsAgainAndOneThatCannotLoadAnswersNothing) {
    Ptr<ResourceConcreteLocation> at = SavedBundleLocation();
    Ptr<HandleObjectInfo> record = mCache->FindHandleObjectInfo(mUser->GetAddress().MakeChildAddress(Symbol("loc.bundle")));
    ASSERT_TRUE(record->Unload());
    EXPECT_EQ(record->GetObject(), nullptr);
    EXPECT_TRUE(at->HasResource(Symbol("first.note")));
    EXPECT_NE(record->GetObject(), nullptr);

    // Released from the cache altogether, the next query makes the record again.
    ASSERT_TRUE(record->Unload());
    mCache->ReleaseHandleObjectInfo(record.get());
    record = nullptr;
    EXPECT_EQ(at->GetResourceName(Symbol("first.note")), "first.note");

    // A bundle file that no longer reads: every query answers nothing.
    RestartCache();
    std::ofstream(mFolder + "loc.bundle", std::ios::binary | std::ios::trunc) << "not a bundle";
    Set<Symbol> names;
    ResourceLocationInfo info;
    EXPECT_FALSE(at->GetResourceNames(names, nullptr));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(at->HasResource(Symbol("first.note")));
    EXPECT_EQ(at->GetResourceAccess(Symbol("first.note")), 0);
    EXPECT_FALSE(at->GetResourceInfo(Symbol("first.note"), info));
    EXPECT_EQ(at->GetResourceName(Symbol("first.note")), "");
    EXPECT_EQ(at->OpenResource(Symbol("first.note"), 1, 0), nullptr);
    EXPECT_FALSE(at->DeleteResource(Symbol("first.note")));
}

// ---- Nested bundles ----

class NestedBundleTest : public test::BundleFixture {
protected:
    // "outer.bundle" in Game holding "a.note" and "inner.bundle", which holds "n.note";
    // reopened through a fresh cache. The outer handle is returned, the inner one loaded.
    Handle<ResourceBundle> SavedNest() {
        {
            Handle<ResourceBundle> outer = NewBundle("outer.bundle");
            AddNote(*outer.GetObject(), "a.note", 1);
            HandleBase innerHandle = outer->GetOrCreateResource("inner.bundle", BundleClass());
            auto* inner = static_cast<ResourceBundle*>(innerHandle.GetObject());
            EXPECT_NE(inner, nullptr);
            if (!inner) return {};
            AddNote(*inner, "n.note", 7);
            EXPECT_TRUE(outer.Save());
            Settle();
        }
        RestartCache();
        Handle<ResourceBundle> outer = OpenBundle("outer.bundle");
        EXPECT_NE(outer.GetObject(), nullptr);
        return outer;
    }
    static ResourceBundle* Inner(ResourceBundle& outer) {
        return static_cast<ResourceBundle*>(outer.GetResourceHandle(Symbol("inner.bundle")).GetObject());
    }
};

TEST_F(NestedBundleTest, ANestedBundleLoadsFromItsParentsDataAndServesItsOwnEntries) {
    Handle<ResourceBundle> outer = SavedNest();
    ResourceBundle* inner = Inner(*outer.GetObject());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->mName, "inner.bundle");
    ASSERT_TRUE(inner->mpLocation);
    Symbol expected = outer->mpLocation->GetName();
    expected.Concat("inner.bundle/");
    EXPECT_EQ(inner->mpLocation->GetName(), expected);
    Note* n = EntryNote(*inner, "n.note");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->mValue, 7);
}

TEST_F(NestedBundleTest, RequestsAndReleasesReachLoadedNestedBundles) {
    Handle<ResourceBundle> outer = SavedNest();
    ResourceBundle* inner = Inner(*outer.GetObject());
    ASSERT_NE(inner, nullptr);
    outer->SetPendingRequest(77);
    EXPECT_EQ(inner->mPendingRequest, 77u);
    outer->SetPendingRequest(0);
    EXPECT_EQ(inner->mPendingRequest, 0u);

    ASSERT_TRUE(inner->mpDataStream);
    outer->ReleaseDataStreams();
    EXPECT_FALSE(outer->mpDataStream);
    EXPECT_FALSE(inner->mpDataStream);

    // Binding again reaches the nested bundle at its entry's offset.
    outer->ReloadFromStream(nullptr, mGame->OpenResource(Symbol("outer.bundle"), 1, 0));
    ASSERT_TRUE(outer->mpDataStream);
    ASSERT_TRUE(inner->mpDataStream);
    EXPECT_EQ(BytesOf(inner->OpenResourceStream(Symbol("n.note"))), test::NoteBytes(7, "n.note"));
}

TEST_F(NestedBundleTest, ASaveOfTheParentRebindsTheNestedBundleToTheNewImage) {
    Handle<ResourceBundle> outer = SavedNest();
    ResourceBundle* inner = Inner(*outer.GetObject());
    ASSERT_NE(inner, nullptr);
    AddNote(*outer.GetObject(), "b.note", 2);
    ASSERT_TRUE(outer.Save());
    // Before the copy completed the nested bundle already reads from the image.
    EXPECT_EQ(BytesOf(inner->OpenResourceStream(Symbol("n.note"))), test::NoteBytes(7, "n.note"));
    Settle();
    EXPECT_EQ(BytesOf(inner->OpenResourceStream(Symbol("n.note"))), test::NoteBytes(7, "n.note"));
}

TEST_F(NestedBundleTest, ReleasingTheEntryReleasesTheNestedBundlesStreams) {
    Handle<ResourceBundle> outer = SavedNest();
    HandleLock<ResourceBundle> held(
        Handle<ResourceBundle>(outer->GetResourceHandle(Symbol("inner.bundle")).GetHandleObjectInfo()));
    ResourceBundle* inner = held.GetObject();
    ASSERT_NE(inner, nullptr);
    ASSERT_TRUE(inner->mpDataStream);
    EXPECT_TRUE(outer->RemoveResource(Symbol("inner.bundle")));
    EXPECT_FALSE(inner->mpDataStream); // locked, so still loaded, but cut off
}

TEST_F(NestedBundleTest, ABundleThatRefersToItselfDoesNotRecurse) {
    Handle<ResourceBundle> h = NewBundle("self.bundle");
    h->AddResource(h);
    h->SetPendingRequest(5);
    EXPECT_EQ(h->mPendingRequest, 5u);
    h->SetPendingRequest(0);
    h->ReleaseDataStreams();
    ASSERT_TRUE(h->RemoveResource(Symbol("self.bundle")));
}

} // namespace
