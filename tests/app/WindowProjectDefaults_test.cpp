#include <gtest/gtest.h>

#include <fstream>

#include "app/GameWindow.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "resource/ResourceDirectory.h"
#include "support/GameFolderCache.h"

namespace {

class WindowProjectDefaultsTest : public test::GameFolderCache {
protected:
    void Store(PropertySet& set) {
        MetaStream meta;
        ASSERT_TRUE(meta.OpenForWrite(Symbol(GameWindow::kProjectDefaultsName), false));
        ASSERT_EQ(Meta::PerformOperation(&set, GetMetaClassDescription<PropertySet>(), nullptr,
                                         MetaOperation_Serialize, &meta),
                  eMetaOp_Succeed);
        const std::vector<uint8_t> bytes = BytesOf(meta.CloseToStream());
        std::ofstream(mFolder / GameWindow::kProjectDefaultsName, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ResourceDirectory::RefreshAll(); // written behind the folder's back
    }
    PropertySet* Load() {
        mLoaded = Handle<PropertySet>(ResourceAddress(Symbol(GameWindow::kProjectDefaultsName)));
        return mLoaded.GetObject();
    }
    void TearDown() override {
        mLoaded.Clear();
        GameFolderCache::TearDown();
    }
    Handle<PropertySet> mLoaded;
};

TEST_F(WindowProjectDefaultsTest, MissingFileIsMadeWithEveryKey) {
    ASSERT_TRUE(GameWindow::RegisterProjectDefaults(mLocation));
    PropertySet* set = Load();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetNumKeys(false), 14);
    Rect position;
    ASSERT_TRUE(set->GetKeyValue(Symbol("Game Window Position"), position, false));
    EXPECT_EQ(position, Rect(20, 124, 800, 450));
    bool windowed = true;
    ASSERT_TRUE(set->GetKeyValue(Symbol("Windowed"), windowed, false));
    EXPECT_FALSE(windowed);
    Vector2 size;
    ASSERT_TRUE(set->GetKeyValue(Symbol("Fullscreen Size"), size, false));
    EXPECT_EQ(size, Vector2(800.0f, 450.0f));
    String name;
    ASSERT_TRUE(set->GetKeyValue(Symbol("Game Window Name"), name, false));
    EXPECT_EQ(name, "Quillmark Games");
}

TEST_F(WindowProjectDefaultsTest, StoredValuesStayAndMissingOrMistypedKeysAreMended) {
    PropertySet stored;
    stored.SetKeyValue(Symbol("Windowed"), true, true);
    stored.SetKeyValue(Symbol("Window Size"), Vector2(1280.0f, 720.0f), true);
    stored.SetKeyValue(Symbol("Fullscreen Size"), String("big"), true); // hand-edited
    Store(stored);

    ASSERT_TRUE(GameWindow::RegisterProjectDefaults(mLocation));
    PropertySet* set = Load();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetNumKeys(false), 14);
    bool windowed = false;
    EXPECT_TRUE(set->GetKeyValue(Symbol("Windowed"), windowed, false));
    EXPECT_TRUE(windowed);
    Vector2 size;
    EXPECT_TRUE(set->GetKeyValue(Symbol("Window Size"), size, false));
    EXPECT_EQ(size, Vector2(1280.0f, 720.0f));
    EXPECT_TRUE(set->GetKeyValue(Symbol("Fullscreen Size"), size, false));
    EXPECT_EQ(size, Vector2(800.0f, 450.0f));
}

} // namespace
