// The note editor's tool file: created with its four defaults, an existing value kept.
#include <gtest/gtest.h>

#include "core/Rect.h"
#include "dialog/Note.h"
#include "meta/ValueTypes.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"

namespace {

class NoteToolProperties : public scenetest::SceneFixture {};

TEST_F(NoteToolProperties, CreatesTheFourDefaultsAndKeepsAStoredValue) {
    const Ptr<ResourceConcreteLocation> game(mGame);
    ASSERT_TRUE(InitNoteToolProperties(game));
    PropertySet stored;
    ASSERT_TRUE(PropertyResourceFile::Read(game, Symbol("tool_note.prop"), stored));
    Set<Symbol> keys;
    stored.GetKeys(keys, false);
    EXPECT_EQ(keys.size(), 4u);
    String text("x");
    EXPECT_TRUE(stored.GetKeyValue(Symbol(kNoteUserNameKey), text, false) && text.empty());
    text = "x";
    EXPECT_TRUE(stored.GetKeyValue(Symbol(kNoteCurrentCategoryKey), text, false) && text.empty());
    bool filter = true;
    EXPECT_TRUE(stored.GetKeyValue(Symbol(kNoteFilterByCategoryKey), filter, false) && !filter);
    Rect at;
    EXPECT_TRUE(stored.GetKeyValue(Symbol(kNoteEditorPositionKey), at, false));
    EXPECT_EQ(at, Rect(100, 100, 600, 450));

    PropertySet mine;
    mine.SetKeyValue(Symbol(kNoteUserNameKey), String("Robin"), true);
    mGame->Put("tool_note.prop", scenetest::StreamBytesOf(&mine, GetMetaClassDescription<PropertySet>()));
    ASSERT_TRUE(InitNoteToolProperties(game));
    PropertySet merged;
    ASSERT_TRUE(PropertyResourceFile::Read(game, Symbol("tool_note.prop"), merged));
    EXPECT_TRUE(merged.GetKeyValue(Symbol(kNoteUserNameKey), text, false));
    EXPECT_EQ(std::string(text), "Robin");
    Set<Symbol> mergedKeys;
    merged.GetKeys(mergedKeys, false);
    EXPECT_EQ(mergedKeys.size(), 4u);
}

} // namespace
