#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "renderdevice/K3Texture.h"
#include "app/LuaDebugging.h"
#include "app/ScriptFamilyTable.h"
#include "script/ScriptFunctionList.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

const bool kFamilyTableInstalled = (InstallScriptFamilyTable(), true);

// Texture contents as a render device would keep them.
struct TextureContents {
    uint32_t mips = 1;
    uint32_t sampler = 0;
};
std::map<K3Texture*, TextureContents> gContents;

bool MipCount(K3Texture* texture, uint32_t& count) {
    auto it = gContents.find(texture);
    if (it == gContents.end()) return false;
    count = it->second.mips;
    return true;
}
uint32_t* SamplerState(K3Texture* texture) {
    auto it = gContents.find(texture);
    return it == gContents.end() ? nullptr : &it->second.sampler;
}

class DebuggingScriptsTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(kFamilyTableInstalled);
        ScriptCacheFixture::SetUp();
        gContents.clear();
    }
    void TearDown() override {
        SetTextureContentAccess(nullptr);
        gContents.clear();
        ScriptCacheFixture::TearDown();
    }
    K3Texture* MakeTexture(const char* name) {
        return static_cast<K3Texture*>(MakeRecord(name, GetMetaClassDescription<K3Texture>())->GetObject());
    }
    std::string Answer(const std::string& call) {
        return Eval("(function(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring(select(i, ...)) end "
                    "return select('#', ...) .. ':' .. table.concat(t, ',') end)(" +
                    call + ")");
    }
};

TEST_F(DebuggingScriptsTest, NoDatabaseNoDebuggerNoAlbum) {
    const struct {
        const char* call;
        const char* answer;
    } kCases[] = {
        {"SQLConnect()", "1:false"},
        {"SQLConnect('server', 'user', 'secret')", "1:false"},
        {"SQLDisconnect()", "0:"},
        {"SQLSetLanguage('french')", "0:"},
        {"SQLSetProjectName('Greyhaven')", "0:"},
        {"Trace('text', true)", "0:"},
        {"Trace(5)", "0:"},
        {"BreakIntoDebugger()", "0:"},
        {"ValidateMemory()", "0:"},
        {"DisableStats()", "0:"},
        {"TrackK3Object(nil)", "0:"},
        {"Photo_CapturePhoto()", "0:"},
        {"Photo_IsPhotoReady()", "1:false"},
        {"Photo_GetPhotoTexture()", "1:nil"},
        {"Photo_IsSlotUsed(1)", "1:false"},
        {"Photo_SavePhotos()", "0:"},
        {"Photo_LoadPhotos()", "0:"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Answer(c.call), c.answer) << c.call;
    EXPECT_EQ(Errors(), 0u);
    EXPECT_EQ(Answer("TrackK3Object(5)"), "0:");
    EXPECT_EQ(Errors(), 1u) << "the object reader reports what is not an object";
}

TEST_F(DebuggingScriptsTest, FixedTextureAnswers) {
    MakeTexture("white.d3dtx");
    EXPECT_EQ(Eval("(function(c) return c.r .. ',' .. c.g .. ',' .. c.b .. ',' .. c.a end)"
                   "(TextureGetPixel('qmcache:white.d3dtx', 3, 4))"),
              "0,0,0,1");
    EXPECT_EQ(Answer("TextureTestCollision('a', {x = 1, y = 2}, {x = 3, y = 4}, 'b', {x = 1, y = 2}, {x = 3, y = 4})"),
              "1:0");
    EXPECT_EQ(Answer("TextureTestCollision2('a', 'b', {x = 1, y = 2}, 5)"), "1:0");
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(DebuggingScriptsTest, MipMappingAndFilteringReadTheTexturesContents) {
    K3Texture* one = MakeTexture("one.d3dtx");
    K3Texture* many = MakeTexture("many.d3dtx");
    EXPECT_EQ(Answer("TextureGetMipMapping('qmcache:many.d3dtx')"), "1:nil") << "no contents to read yet";
    ASSERT_TRUE(Run("TextureSetFiltering('qmcache:many.d3dtx', true)"));

    TextureContentAccess access;
    access.getMipLevelCount = &MipCount;
    access.getSamplerState = &SamplerState;
    SetTextureContentAccess(&access);
    gContents[one] = {1, 0};
    gContents[many] = {3, 0xFFFFFFFFu};
    EXPECT_EQ(Answer("TextureGetMipMapping('qmcache:one.d3dtx')"), "1:false");
    EXPECT_EQ(Answer("TextureGetMipMapping('qmcache:many.d3dtx')"), "1:true");
    EXPECT_EQ(Answer("TextureGetMipMapping('nothing')"), "1:nil");
    EXPECT_EQ(Answer("TextureGetMipMapping()"), "1:nil");

    ASSERT_TRUE(Run("TextureSetFiltering('qmcache:many.d3dtx', false)"));
    EXPECT_EQ(gContents[many].sampler, 0xFFFFFFFFu & ~kSamplerFilteringBit);
    ASSERT_TRUE(Run("TextureSetFiltering('qmcache:many.d3dtx', true)"));
    EXPECT_EQ(gContents[many].sampler, 0xFFFFFFFFu);
    ASSERT_TRUE(Run("TextureSetFiltering('qmcache:one.d3dtx', true)"));
    EXPECT_EQ(gContents[one].sampler, kSamplerFilteringBit);
    ASSERT_TRUE(Run("TextureSetFiltering('nothing', true)"));
    EXPECT_EQ(Errors(), 0u);
}

} // namespace

namespace {

// Every function of the cursor, input, debugging and walk-animator families is real.
TEST(ScriptFamilies, TheInputCursorDebuggingAndWalkAnimatorFunctionsAreNoStubs) {
    ASSERT_TRUE(kFamilyTableInstalled);
    const struct {
        int family;
        size_t count;
    } kFamilies[] = {{kFamilyCursor, 22}, {kFamilyInput, 21}, {kFamilyDebugging, 20}};
    for (const auto& f : kFamilies) {
        size_t real = 0, stubs = 0;
        for (const ScriptFunctionNode* n = GetScriptFunctionList(f.family)->mpFirst; n; n = n->mpNext)
            (n->mbStub ? stubs : real) += 1;
        EXPECT_EQ(real, f.count) << f.family;
        EXPECT_EQ(stubs, 0u) << f.family;
    }
    const std::set<std::string> walk = {"AgentSetWalkAnimatorPrevPos",        "AgentGetWalkAnimatorIdleController",
                                        "AgentGetWalkAnimatorForwardController", "AgentGetForwardAnimVelocity",
                                        "AgentGetLookAtPosition",             "WalkAnimatorUseCurrentPriorities",
                                        "WalkAnimatorUsePrioritiesVer2"};
    size_t found = 0;
    for (const ScriptFunctionNode* n = GetScriptFunctionList(kFamilyEngine)->mpFirst; n; n = n->mpNext) {
        if (!walk.count(n->mpName)) continue;
        ++found;
        EXPECT_FALSE(n->mbStub) << n->mpName;
    }
    EXPECT_EQ(found, walk.size());
}

} // namespace
