// The text and dialog module files: a fresh file's keys and values, and an existing file
// that keeps its values and gains only what it lacks.
#include <gtest/gtest.h>

#include "anim/ResourceStandIns.h"
#include "meta/Meta.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "text/TextAlignment.h"
#include "text/TextModules.h"

namespace {

class TextModulesTest : public scenetest::SceneFixture {
protected:
    bool Read(const char* name, PropertySet& out) {
        return PropertyResourceFile::Read(Ptr<ResourceConcreteLocation>(mGame), Symbol(name), out);
    }
};

TEST_F(TextModulesTest, AFreshTextFileHoldsEveryKey) {
    ASSERT_TRUE(RegisterTextModuleDefaults(Ptr<ResourceConcreteLocation>(mGame)));
    PropertySet stored;
    ASSERT_TRUE(Read("module_text.prop", stored));
    EXPECT_EQ(stored.GetNumKeys(false), 36);
    Color background;
    ASSERT_TRUE(stored.GetKeyValue(Symbol("Text Background Color"), background, false));
    EXPECT_EQ(background.r, 0.27451f);
    EXPECT_EQ(background.g, 0.447059f);
    EXPECT_EQ(background.b, 0.843137f);
    EXPECT_EQ(background.a, 1.0f);
    EnumHTextAlignmentType h;
    ASSERT_TRUE(stored.GetKeyValue(Symbol("Text Alignment Horizontal"), h, false));
    EXPECT_EQ(h.mVal, EnumHTextAlignmentType::eCentered);
    Vector2 screen;
    ASSERT_TRUE(stored.GetKeyValue(Symbol("Text Reference Screen Size"), screen, false));
    EXPECT_EQ(screen, Vector2(800.0f, 600.0f));
    float speed = 0.0f;
    ASSERT_TRUE(stored.GetKeyValue(Symbol("Text Playback Speed"), speed, false));
    EXPECT_EQ(speed, 5.0f);
}

TEST_F(TextModulesTest, AnExistingTextFileKeepsItsValues) {
    PropertySet mine;
    mine.SetKeyValue(Symbol("Text Scale"), 3.0f, true);
    mine.SetKeyValue(Symbol("Mine"), 1, true);
    mGame->Put("module_text.prop", scenetest::StreamBytesOf(&mine, GetMetaClassDescription<PropertySet>()));
    ASSERT_TRUE(RegisterTextModuleDefaults(Ptr<ResourceConcreteLocation>(mGame)));
    PropertySet stored;
    ASSERT_TRUE(Read("module_text.prop", stored));
    EXPECT_EQ(stored.GetNumKeys(false), 37);
    float scale = 0.0f;
    ASSERT_TRUE(stored.GetKeyValue(Symbol("Text Scale"), scale, false));
    EXPECT_EQ(scale, 3.0f);
    EXPECT_TRUE(stored.HasKey(Symbol("Text Kerning"), false));
}

TEST_F(TextModulesTest, TheDialogFileNamesTheDefaultDialog) {
    ASSERT_TRUE(RegisterDialogModuleDefaults(Ptr<ResourceConcreteLocation>(mGame)));
    PropertySet stored;
    ASSERT_TRUE(Read("module_dialog.prop", stored));
    EXPECT_EQ(stored.GetNumKeys(false), 3);
    String name;
    ASSERT_TRUE(stored.GetKeyValue(Symbol("Dialog Name"), name, false));
    EXPECT_EQ(name, "default");
}

TEST(TextAlignment, NamesReadAndWrite) {
    struct {
        const char* text;
        int32_t value;
    } vertical[] = {{"None", 0}, {"Top", 1}, {"Middle", 2}, {"Bottom", 3}};
    for (auto& c : vertical) {
        EnumVTextAlignmentType v;
        String text(c.text);
        ASSERT_NE(Meta::PerformOperation(&v, GetMetaClassDescription<EnumVTextAlignmentType>(), nullptr,
                                         MetaOperation_FromString, &text),
                  eMetaOp_Fail);
        EXPECT_EQ(v.mVal, c.value) << c.text;
    }
    EnumHTextAlignmentType h;
    h.mVal = 3;
    String out;
    ASSERT_NE(Meta::PerformOperation(&h, GetMetaClassDescription<EnumHTextAlignmentType>(), nullptr,
                                     MetaOperation_ToString, &out),
              eMetaOp_Fail);
    EXPECT_EQ(out, "Right Justified");
    EXPECT_EQ(MakeFontHandle("").GetObjectName(), Symbol(""));
}

} // namespace
