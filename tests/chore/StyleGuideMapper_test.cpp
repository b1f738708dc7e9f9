// The style-guide override map (stored form, CRC, equivalence, look-up through the
// preferences) and the loads of hostile acting-data files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chore/ActorAgentMapper.h"
#include "chore/AgentMap.h"
#include "chore/StyleGuideMapper.h"
#include "chore/support/ActingFixture.h"
#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"

namespace {

using actingtest::ActingFixture;

MetaClassDescription* SgmMapperDesc() { return GetMetaClassDescription<StyleGuideMapper>(); }

Handle<StyleGuide> SgmGuide(const char* name) { return Handle<StyleGuide>(ResourceAddress(String(name))); }

PropertySet* sSgmPrefs = nullptr;
PropertySet* SgmPrefsGetter() { return sSgmPrefs; }

class StyleGuideMapperTest : public ActingFixture {
protected:
    void TearDown() override {
        sSgmPrefs = nullptr;
        ActingFixture::TearDown();
    }
    void UsePrefs() {
        sSgmPrefs = &mPrefs;
        ResourcePreferences::SetGetter(&SgmPrefsGetter);
    }
    PropertySet mPrefs;
};

TEST_F(StyleGuideMapperTest, TheMapIsStoredAsCountThenPairsInUnsignedSymbolOrder) {
    // Pick two names whose Symbols order one way as unsigned and the other way as signed.
    std::vector<std::string> names;
    for (int i = 0; names.size() < 2 && i < 1000; ++i) {
        const std::string name = "g" + std::to_string(i) + ".style";
        const bool high = Symbol(name.c_str()).GetCRC() >> 63;
        if (names.empty() ? !high : high) names.push_back(name);
    }
    ASSERT_EQ(names.size(), 2u);
    StyleGuideMapper mapper;
    mapper.mStyleGuideMap[SgmGuide(names[1].c_str())] = SgmGuide("b.style");
    mapper.mStyleGuideMap[SgmGuide(names[0].c_str())] = SgmGuide("a.style");
    ByteBuilder map;
    map.U32(2).Sym(names[0].c_str()).Sym("a.style").Sym(names[1].c_str()).Sym("b.style");
    const std::vector<uint8_t> fixture = ByteBuilder().Block(map).Get();
    EXPECT_EQ(MainSectionOf(&mapper, SgmMapperDesc()), fixture);

    StyleGuideMapper read;
    ASSERT_EQ(ReadSection(&read, SgmMapperDesc(), fixture), eMetaOp_Succeed);
    ASSERT_EQ(read.mStyleGuideMap.size(), 2u);
    EXPECT_EQ(read.mStyleGuideMap[SgmGuide(names[1].c_str())].GetObjectName(), Symbol("b.style"));

    // Equivalence pair by pair; the CRC covers keys and values.
    EXPECT_TRUE(scenetest::Equivalent(read, mapper));
    const uint32_t crc = scenetest::Crc(mapper);
    StyleGuideMapper otherValue;
    otherValue.mStyleGuideMap = mapper.mStyleGuideMap;
    otherValue.mStyleGuideMap[SgmGuide(names[0].c_str())] = SgmGuide("c.style");
    EXPECT_FALSE(scenetest::Equivalent(otherValue, mapper));
    EXPECT_NE(scenetest::Crc(otherValue), crc);
    StyleGuideMapper otherKey;
    otherKey.mStyleGuideMap[SgmGuide("z.style")] = SgmGuide("a.style");
    otherKey.mStyleGuideMap[SgmGuide(names[1].c_str())] = SgmGuide("b.style");
    EXPECT_FALSE(scenetest::Equivalent(otherKey, mapper));
    EXPECT_NE(scenetest::Crc(otherKey), crc);
    StyleGuideMapper shorter;
    shorter.mStyleGuideMap[SgmGuide(names[0].c_str())] = SgmGuide("a.style");
    EXPECT_FALSE(scenetest::Equivalent(shorter, mapper));
}

TEST_F(StyleGuideMapperTest, FindOverrideNeedsThePreferenceAndAMapAndFindsAnyCase) {
    StyleGuideMapper mapper;
    mapper.mStyleGuideMap[SgmGuide("Hero.style")] = SgmGuide("villain.style");
    mGame->Put("project.sgm", scenetest::StreamBytesOf(&mapper, SgmMapperDesc()));

    EXPECT_TRUE(StyleGuideMapper::FindOverride(SgmGuide("hero.style")).IsEmpty()) << "no preferences";
    UsePrefs();
    EXPECT_TRUE(StyleGuideMapper::FindOverride(SgmGuide("hero.style")).IsEmpty()) << "no key";
    mPrefs.SetKeyValue(Symbol("Style Guide Override Map"), String("missing.sgm"), true);
    EXPECT_TRUE(StyleGuideMapper::FindOverride(SgmGuide("hero.style")).IsEmpty()) << "no map";
    mPrefs.SetKeyValue(Symbol("Style Guide Override Map"), String("project.sgm"), true);
    EXPECT_EQ(StyleGuideMapper::FindOverride(SgmGuide("HERO.STYLE")).GetObjectName(), Symbol("villain.style"));
    EXPECT_TRUE(StyleGuideMapper::FindOverride(SgmGuide("other.style")).IsEmpty());
    EXPECT_TRUE(StyleGuideMapper::FindOverride(Handle<StyleGuide>()).IsEmpty());
}

// ---- hostile files

// The stream's u32 at back bytes from its end replaced (the main section is its tail).
std::vector<uint8_t> SgmHostilePatchTail(std::vector<uint8_t> bytes, size_t back, uint32_t value) {
    std::memcpy(bytes.data() + bytes.size() - back, &value, 4);
    return bytes;
}

template <class T> void SgmExpectFailedLoad(test::MemoryLocation* game, const char* name,
                                                const std::vector<uint8_t>& bytes) {
    SCOPED_TRACE(name);
    game->Put(name, bytes);
    GetEngineConsole()->ClearLines();
    Handle<T> h{ResourceAddress(String(name))};
    EXPECT_EQ(h.GetObject(), nullptr);
    int failed = 0;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) {
        const std::string line = GetEngineConsole()->GetLine(i).mText;
        EXPECT_NE(line.find(name), std::string::npos) << line;
        failed += line.find(std::string("Failed to load resource ") + name) != std::string::npos;
    }
    EXPECT_EQ(failed, 1);
}

TEST_F(StyleGuideMapperTest, HostileActingFilesFailTheirLoadWithOneReport) {
    // Each empty object's stored form ends with the count of its last list.
    StyleGuide guide;
    StyleGuideMapper mapper;
    AgentMap agents;
    ActorAgentMapper actors;
    const std::vector<uint8_t> style = scenetest::StreamBytesOf(&guide, GetMetaClassDescription<StyleGuide>());
    const std::vector<uint8_t> sgm = scenetest::StreamBytesOf(&mapper, SgmMapperDesc());
    const std::vector<uint8_t> amap = scenetest::StreamBytesOf(&agents, GetMetaClassDescription<AgentMap>());
    const std::vector<uint8_t> aam = scenetest::StreamBytesOf(&actors, GetMetaClassDescription<ActorAgentMapper>());
    int n = 0;
    for (uint32_t count : {0xFFFFFFFFu, 0x7FFFFFFFu, 3000000000u, 2u}) {
        const std::string tag = std::to_string(n++);
        SgmExpectFailedLoad<StyleGuide>(mGame, ("bad" + tag + ".style").c_str(), SgmHostilePatchTail(style, 4, count));
        SgmExpectFailedLoad<StyleGuideMapper>(mGame, ("bad" + tag + ".sgm").c_str(), SgmHostilePatchTail(sgm, 4, count));
        SgmExpectFailedLoad<AgentMap>(mGame, ("bad" + tag + ".amap").c_str(), SgmHostilePatchTail(amap, 4, count));
        SgmExpectFailedLoad<ActorAgentMapper>(mGame, ("bad" + tag + ".aam").c_str(), SgmHostilePatchTail(aam, 4, count));
    }
    SgmExpectFailedLoad<StyleGuide>(mGame, "cut.style", std::vector<uint8_t>(style.begin(), style.end() - 3));
    SgmExpectFailedLoad<StyleGuideMapper>(mGame, "cut.sgm", std::vector<uint8_t>(sgm.begin(), sgm.end() - 3));
    SgmExpectFailedLoad<AgentMap>(mGame, "cut.amap", std::vector<uint8_t>(amap.begin(), amap.end() - 3));
    SgmExpectFailedLoad<ActorAgentMapper>(mGame, "cut.aam", std::vector<uint8_t>(aam.begin(), aam.end() - 3));
}

} // namespace
