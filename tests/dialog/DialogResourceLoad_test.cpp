// Dialog resources through the object cache: the "dlg" type is the real class, a sound file
// loads and is named, a damaged one is refused with a report.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "dialog/DialogResource.h"
#include "dialog/support/DialogResourceFixture.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "text/TextModules.h"

namespace {

class DialogResourceLoad : public scenetest::SceneFixture {};

TEST_F(DialogResourceLoad, DlgIsTheRealTypeAndTheTextModuleKeyStillReads) {
    DialogResource::RegisterDescription(); // as the engine's start does
    MetaClassDescription* real = ::GetMetaClassDescription<DialogResource>();
    MetaClassDescription* desc = MetaClassDescription::FindByExtension("dlg");
    ASSERT_EQ(desc, real);
    EXPECT_NE(desc->GetFirstMember(), nullptr);

    const Ptr<ResourceConcreteLocation> game(mGame);
    ASSERT_TRUE(RegisterTextModuleDefaults(game));
    PropertySet stored;
    ASSERT_TRUE(PropertyResourceFile::Read(game, Symbol("module_text.prop"), stored));
    Handle<DialogResource> dialogFile;
    EXPECT_TRUE(stored.GetKeyValue(Symbol("Text Dialog File"), dialogFile, false));
}

TEST_F(DialogResourceLoad, ASoundFileLoadsNamedAndADamagedOneIsRefused) {
    DialogResource source;
    DialogResTestFill(source);
    const std::vector<uint8_t> stream = scenetest::StreamBytesOf(&source, ::GetMetaClassDescription<DialogResource>());
    mGame->Put("town.dlg", stream);
    Handle<DialogResource> town(ResourceAddress("town.dlg"));
    DialogResource* loaded = town.GetObject();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetResourceName(), "town.dlg");
    EXPECT_EQ(loaded->mResItems.size(), 4u);
    EXPECT_EQ(loaded->GetResText(1)->GetRule()->mName, ":greeting"); // named before the load names the resource

    // The six counts claim three texts where one is stored: the records run past the end.
    std::vector<uint8_t> cut = stream;
    const uint32_t counts[6] = {1, 1, 4, 2, 3, 1};
    const uint8_t* first = reinterpret_cast<const uint8_t*>(counts);
    auto at = std::search(cut.begin(), cut.end(), first, first + sizeof(counts));
    ASSERT_NE(at, cut.end());
    at[20] = 3;
    mGame->Put("cut.dlg", cut);
    ASSERT_TRUE(CreateEngineConsole(false));
    Handle<DialogResource> damaged(ResourceAddress("cut.dlg"));
    EXPECT_EQ(damaged.GetObject(), nullptr);
    int hits = 0;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) {
        const std::string text = GetEngineConsole()->GetLine(i).mText.c_str();
        hits += text == "Failed to load resource cut.dlg: it is cut short or damaged";
    }
    EXPECT_EQ(hits, 1);
    DestroyEngineConsole();
}

} // namespace
