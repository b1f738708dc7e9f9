#pragma once
// The resource runtime of CacheFixture plus a real folder registered as "<User>/", a count
// of storage-access calls, and helpers to make, fill, save and reopen bundles. TearDown
// checks that no bundle, no request in flight and no sibling file is left.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "resource/ResourceBundle.h"
#include "resource/ResourceBundleStorage.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"
#include "resource/support/CacheFixture.h"

namespace test {

class BundleFixture : public CacheFixture {
protected:
    static int sAccessCalls;
    static void CountAccess() { ++sAccessCalls; }

    void SetUp() override {
        CacheFixture::SetUp();
        GetMetaClassDescription<ResourceBundle>();
        sAccessCalls = 0;
        BundleStorage::SetStorageAccessHook(&CountAccess);
        char pattern[] = "/tmp/ge-bundle-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mFolder = std::string(pattern) + "/";
        mUser = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("<User>/"), mFolder.c_str(), false);
        ASSERT_TRUE(mUser);
    }

    void TearDown() override {
        Note::sFailWrites = false;
        mUser = nullptr;
        CacheFixture::TearDown();
        EXPECT_EQ(ResourceBundle::GetBundleList().GetCount(), 0);
        EXPECT_EQ(ResourceBundle::GetRequestsInFlight(), 0);
        for (const auto& file : std::filesystem::directory_iterator(mFolder))
            EXPECT_EQ(file.path().extension(), ".bundle") << "left behind: " << file.path();
        ResourceDirectory::ReleaseCached();
        BundleStorage::SetStorageAccessHook(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(mFolder, ec);
    }

    static MetaClassDescription* BundleClass() { return GetMetaClassDescription<ResourceBundle>(); }
    static MetaClassDescription* NoteClass() { return GetMetaClassDescription<Note>(); }

    // A new bundle in memory attached to a record for name in location (Game when null);
    // the resource is made (empty) when missing, as a save needs it.
    Handle<ResourceBundle> NewBundle(const char* name, ResourceConcreteLocation* location = nullptr) {
        if (!location) location = mGame;
        if (!location->HasResource(Symbol(name))) {
            if (location == mGame) mGame->Put(name, {});
            else location->CreateResource(name, 2);
        }
        void* bundle = BundleClass()->NewObject();
        Ptr<HandleObjectInfo> record =
            mCache->CreateHandleObjectInfo(location->GetAddress().MakeChildAddress(Symbol(name)), bundle, BundleClass());
        return Handle<ResourceBundle>(record.get());
    }

    // The record of name in location (Game when null), loading on first use.
    Handle<ResourceBundle> OpenBundle(const char* name, ResourceConcreteLocation* location = nullptr) {
        if (!location) location = mGame;
        return Handle<ResourceBundle>(location->GetAddress().MakeChildAddress(Symbol(name)));
    }

    // A note made inside bundle under name.
    static Note* AddNote(ResourceBundle& bundle, const char* name, int32_t value, int32_t payload = 0) {
        HandleBase handle = bundle.GetOrCreateResource(name, NoteClass());
        auto* note = static_cast<Note*>(handle.GetObject());
        if (note) {
            note->mValue = value;
            note->mText = name;
            std::vector<uint8_t> fill(size_t(payload), 0x5a);
            note->mPayload.Resize(payload, fill.data());
        }
        return note;
    }

    // The note of an entry, loaded from the bundle; null when it does not load.
    static Note* EntryNote(ResourceBundle& bundle, const char* name) {
        return static_cast<Note*>(bundle.GetResourceHandle(Symbol(name)).GetObject());
    }

    // Polls the stream manager until no bundle request is in flight (bounded).
    static void Settle() {
        for (int i = 0; i < 20000 && ResourceBundle::IsSaving(); ++i) {
            AsyncStreamManager::GetInstance()->Poll();
            if (ResourceBundle::IsSaving()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // The engine restarting its cache: every record and object goes, locations stay.
    void RestartCache() {
        ShutDownObjectCache(mCache);
        mCache = new ObjCacheMgr;
    }

    std::vector<uint8_t> FileBytes(const std::string& name) const {
        std::ifstream in(mFolder + name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    bool FileExists(const std::string& name) const { return std::filesystem::exists(mFolder + name); }

    std::string mFolder;
    Ptr<ResourceConcreteLocation> mUser;
};

inline int BundleFixture::sAccessCalls = 0;

} // namespace test
