// Saving, copying and deleting bundle files, the requests in flight, and the data-stream
// release and reload.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "stream/AsyncStreamManager.h"
#include "stream/support/FakeStream.h"
#include "resource/ResourceLocationInfo.h"
#include "resource/support/BundleFixture.h"

namespace {

using test::Note;
using HOI = HandleObjectInfo;
using Info = ResourceBundle::ResourceInfo;

// A location holding "r.bundle", whose every open gives a stream that refuses writes.
class RefusingLocation final : public ResourceConcreteLocation {
public:
    RefusingLocation() : ResourceConcreteLocation(Symbol("Refusing"), 1), mAddress("/refusing/", kAddressFile) {}

    bool GetResourceNames(Set<Symbol>& names, const String*) override {
        names.insert(Symbol("r.bundle"));
        return true;
    }
    const ResourceAddress& GetAddress() override { return mAddress; }
    bool HasResource(const Symbol& name) override { return name == Symbol("r.bundle"); }
    int32_t GetResourceAccess(const Symbol& name) override { return HasResource(name) ? 3 : 0; }
    bool SetResourceAccess(const Symbol&, int32_t) override { return false; }
    bool MakeResourceWritable(const Symbol& name) override { return HasResource(name); }
    bool ReservedResourceQuery(const Symbol&) override { return false; }
    bool GetResourceInfo(const Symbol& name, ResourceLocationInfo&) override { return HasResource(name); }
    String GetResourceName(const Symbol& name) override { return HasResource(name) ? "r.bundle" : ""; }
    Ptr<DataStream> CreateResource(const String&, int32_t) override { return nullptr; }
    Ptr<DataStream> OpenResource(const Symbol& name, int32_t, int32_t) override {
        if (!HasResource(name)) return nullptr;
        ++mOpens;
        Ptr<FakeStream> stream = FakeStream::Make({}, kDataStreamLaneFile);
        stream->mbRefuseWrites = true;
        return Ptr<DataStream>(stream.get());
    }
    bool DeleteResource(const Symbol&) override { return false; }

    int mOpens = 0;

private:
    ResourceAddress mAddress;
};

class ResourceBundleStorageTest : public test::BundleFixture {
protected:
    // "name" saved in the user folder with the notes given, and nothing of it loaded.
    void SaveToUser(const char* name, std::initializer_list<std::pair<const char*, int32_t>> notes) {
        {
            Handle<ResourceBundle> h = NewBundle(name, mUser.get());
            for (auto [note, value] : notes) AddNote(*h.GetObject(), note, value);
            ASSERT_TRUE(h.Save());
            Settle();
        }
        RestartCache();
    }
    Handle<ResourceBundle> User(const char* name) { return OpenBundle(name, mUser.get()); }
    // The value of a note in the user folder's bundle, read through a fresh cache.
    int32_t StoredValue(const char* bundle, const char* note) {
        RestartCache();
        Handle<ResourceBundle> h = User(bundle);
        Note* n = h.GetObject() ? EntryNote(*h.GetObject(), note) : nullptr;
        return n ? n->mValue : -1;
    }
};

TEST_F(ResourceBundleStorageTest, ASavedBundleReadsBackInAFreshCache) {
    SaveToUser("x.bundle", {{"a.note", 1}, {"b.note", 2}});
    EXPECT_FALSE(FileExists("x.bundle.new"));
    Handle<ResourceBundle> h = User("x.bundle");
    ASSERT_NE(h.GetObject(), nullptr);
    ASSERT_EQ(h->mResourceInfo.GetSize(), 2);
    for (const Info& e : h->mResourceInfo) EXPECT_EQ(e.mState, ResourceBundle::eResource_Stored);
    EXPECT_EQ(EntryNote(*h.GetObject(), "a.note")->mValue, 1);
    EXPECT_EQ(EntryNote(*h.GetObject(), "b.note")->mValue, 2);
}

TEST_F(ResourceBundleStorageTest, IsSavingHoldsFromTheSaveUntilItsCompletionRan) {
    Handle<ResourceBundle> h = NewBundle("s.bundle", mUser.get());
    AddNote(*h.GetObject(), "a.note", 1);
    EXPECT_FALSE(ResourceBundle::IsSaving());
    ASSERT_TRUE(h.Save());
    // The completion runs on the main thread only: until a poll, the save is in flight.
    EXPECT_TRUE(ResourceBundle::IsSaving());
    EXPECT_EQ(ResourceBundle::GetRequestsInFlight(), 1);
    EXPECT_NE(h->mPendingRequest, 0u);
    h->WaitForPendingRequest();
    EXPECT_FALSE(ResourceBundle::IsSaving());
    EXPECT_EQ(h->mPendingRequest, 0u);
    EXPECT_EQ(StoredValue("s.bundle", "a.note"), 1);
}

TEST_F(ResourceBundleStorageTest, ATargetThatAlwaysFailsIsRetriedAFewTimesThenGivenUp) {
    auto* refusing = new RefusingLocation; // deleted with every location
    Handle<ResourceBundle> h = NewBundle("r.bundle", refusing);
    AddNote(*h.GetObject(), "a.note", 1);
    ASSERT_TRUE(h.Save());
    bool savingUntilGivenUp = true;
    AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
    for (int i = 0; i < 20000 && ResourceBundle::IsSaving(); ++i) {
        manager->Poll();
        if (!ResourceBundle::IsSaving() && sAccessCalls < BundleStorage::kMaxTransferRetries) savingUntilGivenUp = false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_TRUE(savingUntilGivenUp);
    EXPECT_FALSE(ResourceBundle::IsSaving());
    EXPECT_EQ(sAccessCalls, BundleStorage::kMaxTransferRetries); // once before each retry
    EXPECT_EQ(refusing->mOpens, 1);
    EXPECT_EQ(h->mPendingRequest, 0u);
    // The bundle stays on its new image.
    EXPECT_EQ(BytesOf(h->OpenResourceStream(Symbol("a.note"))), test::NoteBytes(1, "a.note"));

    // Destroyed while such a save is in flight, the bundle waits through the retries.
    sAccessCalls = 0;
    ASSERT_TRUE(h.Save());
    HOI* record = h.GetHandleObjectInfo();
    h.Clear();
    ASSERT_TRUE(record->Unload());
    EXPECT_EQ(sAccessCalls, BundleStorage::kMaxTransferRetries);
    EXPECT_FALSE(ResourceBundle::IsSaving());
}

TEST_F(ResourceBundleStorageTest, TwoSavesInARowLeaveTheSecondImage) {
    Handle<ResourceBundle> h = NewBundle("twice.bundle", mUser.get());
    Note* note = AddNote(*h.GetObject(), "a.note", 1);
    ASSERT_TRUE(h.Save());
    note->mValue = 2;
    ASSERT_TRUE(h.Save()); // the first copy is cancelled (or done) before the second image
    EXPECT_EQ(ResourceBundle::GetRequestsInFlight(), 1);
    Settle();
    EXPECT_FALSE(FileExists("twice.bundle.new"));
    h.Clear();
    EXPECT_EQ(StoredValue("twice.bundle", "a.note"), 2);
}

TEST_F(ResourceBundleStorageTest, AnUnopenableTargetAnswersZeroAndTheBundleReadsTheNewImage) {
    mGame->mbWritable = false;
    Handle<ResourceBundle> h = NewBundle("ro.bundle");
    AddNote(*h.GetObject(), "a.note", 3);
    EXPECT_FALSE(h.Save());
    EXPECT_FALSE(ResourceBundle::IsSaving());
    EXPECT_EQ(h->mResourceInfo[0].mState, ResourceBundle::eResource_Stored);
    EXPECT_EQ(BytesOf(h->OpenResourceStream(Symbol("a.note"))), test::NoteBytes(3, "a.note"));
    mGame->mbWritable = true;

    // In a folder: a read-only bundle file is not replaced either, and no sibling stays.
    Handle<ResourceBundle> folder = NewBundle("locked.bundle", mUser.get());
    AddNote(*folder.GetObject(), "a.note", 4);
    ASSERT_TRUE(mUser->SetResourceAccess(Symbol("locked.bundle"), 1));
    EXPECT_FALSE(folder.Save());
    EXPECT_FALSE(FileExists("locked.bundle.new"));
    EXPECT_TRUE(FileBytes("locked.bundle").empty());
    mUser->SetResourceAccess(Symbol("locked.bundle"), 3);
}

TEST_F(ResourceBundleStorageTest, AFolderSaveReplacesTheFileOnlyOnceTheCopyCompleted) {
    SaveToUser("r.bundle", {{"a.note", 1}});
    const std::vector<uint8_t> old = FileBytes("r.bundle");
    Handle<ResourceBundle> h = User("r.bundle");
    AddNote(*h.GetObject(), "b.note", 2);
    ASSERT_TRUE(h.Save());
    // Whatever the lane has done, the file is replaced only by the completion.
    EXPECT_EQ(FileBytes("r.bundle"), old);
    EXPECT_TRUE(FileExists("r.bundle.new"));
    Settle();
    EXPECT_NE(FileBytes("r.bundle"), old);
    EXPECT_FALSE(FileExists("r.bundle.new"));
    // The entries now read from the file.
    EXPECT_EQ(BytesOf(h->OpenResourceStream(Symbol("b.note"))), test::NoteBytes(2, "b.note"));
    h.Clear();
    EXPECT_EQ(StoredValue("r.bundle", "b.note"), 2);
}

TEST_F(ResourceBundleStorageTest, ACancelledSaveKeepsTheOldFileAndTheBundleOnItsImage) {
    SaveToUser("c.bundle", {{"a.note", 1}});
    const std::vector<uint8_t> old = FileBytes("c.bundle");
    Handle<ResourceBundle> h = User("c.bundle");
    AddNote(*h.GetObject(), "b.note", 2);
    ASSERT_TRUE(h.Save());
    h->CancelPendingRequest();
    EXPECT_FALSE(ResourceBundle::IsSaving());
    EXPECT_EQ(FileBytes("c.bundle"), old);
    EXPECT_FALSE(FileExists("c.bundle.new"));
    EXPECT_EQ(BytesOf(h->OpenResourceStream(Symbol("b.note"))), test::NoteBytes(2, "b.note"));
    EXPECT_EQ(BytesOf(h->OpenResourceStream(Symbol("a.note"))), test::NoteBytes(1, "a.note"));
}

TEST_F(ResourceBundleStorageTest, AShortReadOfAnOldEntryFailsTheSaveAndChangesNothing) {
    SaveToUser("short.bundle", {{"a.note", 1}, {"b.note", 2}});
    const std::vector<uint8_t> old = FileBytes("short.bundle");
    Handle<ResourceBundle> h = User("short.bundle");
    ASSERT_NE(h.GetObject(), nullptr);
    const std::vector<uint8_t> data = BytesOf(h->mpDataStream);
    const Info second = h->mResourceInfo[1];

    struct Case {
        const char* mWhat;
        uint64_t mFailFrom; // reads reaching here fail
        size_t mKeep;       // bytes the data stream still holds
    };
    for (const Case& c : {Case{"a failing read", second.mStreamOffset + 3, data.size()},
                          Case{"a range past the data", UINT64_MAX, size_t(second.mStreamOffset + 5)}}) {
        Ptr<FakeStream> broken = FakeStream::Make(std::vector<uint8_t>(data.begin(), data.begin() + c.mKeep));
        broken->mFailReadsFrom = c.mFailFrom;
        h->mpDataStream = Ptr<DataStream>(broken.get());
        AddNote(*h.GetObject(), "new.note", 3);
        EXPECT_FALSE(h.Save()) << c.mWhat;
        EXPECT_FALSE(ResourceBundle::IsSaving()) << c.mWhat;
        EXPECT_EQ(h->mpDataStream.get(), broken.get()) << c.mWhat;
        ASSERT_EQ(h->mResourceInfo.GetSize(), 3);
        EXPECT_EQ(h->mResourceInfo[1].mStreamOffset, second.mStreamOffset) << c.mWhat;
        EXPECT_EQ(h->mResourceInfo[1].mStreamSize, second.mStreamSize) << c.mWhat;
        EXPECT_EQ(h->mResourceInfo[2].mState, ResourceBundle::eResource_Created) << c.mWhat;
        EXPECT_EQ(FileBytes("short.bundle"), old) << c.mWhat;
        EXPECT_TRUE(h->RemoveResource(Symbol("new.note")));
    }
}

TEST_F(ResourceBundleStorageTest, ACopyIsWrittenUnderItsNameKeepsItsDataAndLoadsItsKeptResources) {
    SaveToUser("src.bundle", {{"metadata_slot.prop", 5}, {"b.note", 6}});
    Handle<ResourceBundle> source = User("src.bundle");
    ASSERT_NE(source.GetObject(), nullptr);
    ASSERT_TRUE(mCache->CopyResource(source.GetHandleObjectInfo(), String(mFolder + "dst.bundle")));
    Settle();
    EXPECT_FALSE(ResourceBundle::IsSaving());
    ASSERT_TRUE(FileExists("dst.bundle"));
    EXPECT_FALSE(FileExists("dst.bundle.new"));
    Handle<ResourceBundle> copy = User("dst.bundle");
    ASSERT_NE(copy.GetObject(), nullptr);
    EXPECT_EQ(copy->mName, "dst.bundle");
    HOI* kept = mCache->FindHandleObjectInfo(copy->GetEntryAddress(Symbol("metadata_slot.prop"))).get();
    ASSERT_NE(kept, mCache->GetEmptyRecord());
    EXPECT_TRUE(kept->HasFlags(HOI::Loaded));
    EXPECT_TRUE(kept->HasFlags(HOI::DeferUnload));

    // The copy owns its bytes: the source changing and going leaves it whole.
    EntryNote(*source.GetObject(), "b.note")->mValue = 60;
    ASSERT_TRUE(source.Save());
    Settle();
    EXPECT_EQ(copy->mpDataStream->GetSize(), BytesOf(copy->mpDataStream).size());
    ASSERT_TRUE(mCache->DeleteResource(source));
    EXPECT_FALSE(FileExists("src.bundle"));
    copy.Clear();
    EXPECT_EQ(StoredValue("dst.bundle", "b.note"), 6);
    EXPECT_EQ(StoredValue("dst.bundle", "metadata_slot.prop"), 5);
}

TEST_F(ResourceBundleStorageTest, ACancelledCopyReadEndsTheCopyUnsaved) {
    SaveToUser("src.bundle", {{"a.note", 1}});
    SaveToUser("dst.bundle", {{"old.note", 9}});
    const std::vector<uint8_t> old = FileBytes("dst.bundle");
    Handle<ResourceBundle> source = User("src.bundle");
    ASSERT_NE(source.GetObject(), nullptr);
    ASSERT_TRUE(mCache->CopyResource(source.GetHandleObjectInfo(), String(mFolder + "dst.bundle")));
    // An existing target is not emptied by the copy's start.
    EXPECT_EQ(FileBytes("dst.bundle"), old);
    Handle<ResourceBundle> copy = User("dst.bundle");
    ASSERT_NE(copy.GetObject(), nullptr);
    ASSERT_NE(copy->mPendingRequest, 0u);
    copy->CancelPendingRequest();
    EXPECT_FALSE(ResourceBundle::IsSaving());
    Settle();
    EXPECT_EQ(FileBytes("dst.bundle"), old);
}

TEST_F(ResourceBundleStorageTest, DeletingUnloadsWhatTheBundleServedThenTheFile) {
    SaveToUser("del.bundle", {{"a.note", 1}});
    Handle<ResourceBundle> h = User("del.bundle");
    Handle<Note> a(h->GetEntryAddress(Symbol("a.note")));
    ASSERT_NE(a.GetObject(), nullptr);
    const int32_t live = Note::sLive;
    AddNote(*h.GetObject(), "b.note", 2);
    ASSERT_TRUE(h.Save()); // in flight while the bundle is deleted
    ASSERT_TRUE(mCache->DeleteResource(h));
    EXPECT_FALSE(a.GetHandleObjectInfo()->HasFlags(HOI::Loaded));
    EXPECT_EQ(Note::sLive, live - 1); // a unloaded; b, made since, gone with the bundle
    EXPECT_FALSE(FileExists("del.bundle"));
    EXPECT_FALSE(ResourceBundle::IsSaving());
    a.Clear();
}

TEST_F(ResourceBundleStorageTest, DataStreamsAreReleasedAndReloadedForEveryBundle) {
    SaveToUser("one.bundle", {{"a.note", 1}});
    SaveToUser("two.bundle", {{"b.note", 2}});
    Handle<ResourceBundle> one = User("one.bundle");
    Handle<ResourceBundle> two = User("two.bundle");
    ASSERT_TRUE(one.GetObject() && two.GetObject());
    const std::vector<uint8_t> old = FileBytes("one.bundle");
    AddNote(*one.GetObject(), "c.note", 3);
    ASSERT_TRUE(one.Save());

    ResourceBundle::ReleaseAllDataStreams();
    EXPECT_FALSE(ResourceBundle::IsSaving()); // the save was cancelled
    EXPECT_EQ(FileBytes("one.bundle"), old);
    EXPECT_FALSE(one->mpDataStream);
    EXPECT_FALSE(two->mpDataStream);
    EXPECT_EQ(two->OpenResourceStream(Symbol("b.note")), nullptr);

    ResourceBundle::ReloadAllDataStreams();
    EXPECT_EQ(BytesOf(two->OpenResourceStream(Symbol("b.note"))), test::NoteBytes(2, "b.note"));
    EXPECT_EQ(BytesOf(one->OpenResourceStream(Symbol("a.note"))), test::NoteBytes(1, "a.note"));
}

TEST_F(ResourceBundleStorageTest, ARequestTheStreamManagerDroppedIsGivenUp) {
    SaveToUser("drop.bundle", {{"a.note", 1}});
    const std::vector<uint8_t> old = FileBytes("drop.bundle");
    Handle<ResourceBundle> h = User("drop.bundle");
    AddNote(*h.GetObject(), "b.note", 2);
    ASSERT_TRUE(h.Save());
    AsyncStreamManager::Destroy(); // frees the request without its completion
    h->WaitForPendingRequest();
    EXPECT_EQ(h->mPendingRequest, 0u);
    EXPECT_FALSE(ResourceBundle::IsSaving());
    EXPECT_FALSE(FileExists("drop.bundle.new"));
    EXPECT_EQ(FileBytes("drop.bundle"), old);
    ASSERT_TRUE(AsyncStreamManager::Create());
}

} // namespace
