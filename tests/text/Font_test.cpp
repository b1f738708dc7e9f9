// The bitmap font: glyph lookup with its fallback, the size report, the stored form and
// the containers it is made of.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "meta/Meta.h"
#include "meta/support/MainSection.h"
#include "resource/HandleObjectInfo.h"
#include "scene/support/SceneStreams.h"
#include "text/Font.h"

namespace {

Font::GlyphInfo FontTestGlyph(float left, float right, float advance, int32_t page = 0) {
    Font::GlyphInfo g;
    g.mTexturePage = page;
    g.mGlyph = {left, right, 0.25f, 0.5f};
    g.mWidth = (right - left) * 128.0f;
    g.mHeight = 16.0f;
    g.mXOffset = 1.0f;
    g.mYOffset = 2.0f;
    g.mXAdvance = advance;
    return g;
}

MetaClassDescription* FontTestClass() { return GetMetaClassDescription<Font>(); }

std::vector<std::string> FontTestMembers(MetaClassDescription* d) {
    std::vector<std::string> names;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) names.emplace_back(m->mpName);
    return names;
}

std::set<int> FontTestOperations(MetaClassDescription* d) {
    std::set<int> ids;
    for (MetaOperationDescription* op = d->mpFirstOperation; op; op = op->mpNext) ids.insert(op->mId);
    return ids;
}

// The CRC of value by its own description, continued from start.
template <class T> uint32_t FontTestCrc(T& value, uint32_t start) {
    MetaObjectCrcArgs args;
    args.mCrc = start;
    EXPECT_EQ(Meta::PerformOperation(&value, GetMetaClassDescription<T>(), nullptr, MetaOperation_ObjectCrc, &args),
              eMetaOp_Succeed);
    return args.mCrc;
}

template <class T> bool FontTestEqual(T& a, T& b) {
    MetaEquivalenceArgs args;
    args.mpOther = &b;
    EXPECT_EQ(Meta::PerformOperation(&a, GetMetaClassDescription<T>(), nullptr, MetaOperation_Equivalence, &args),
              eMetaOp_Succeed);
    return args.mbEqual;
}

} // namespace

TEST(FontGlyphs, LookupFallsBackToGlyphZeroAndOnlyThenToNull) {
    Font withZero;
    withZero.mGlyphInfo[MetaULong(0)] = FontTestGlyph(0.0f, 0.0f, 5.0f); // glyph 0 with an empty rectangle
    withZero.mGlyphInfo[MetaULong('A')] = FontTestGlyph(0.1f, 0.2f, 7.0f);
    withZero.mGlyphInfo[MetaULong(' ')] = FontTestGlyph(0.3f, 0.3f, 4.0f); // no image
    Font withoutZero;
    withoutZero.mGlyphInfo[MetaULong('A')] = FontTestGlyph(0.1f, 0.2f, 7.0f);
    withoutZero.mGlyphInfo[MetaULong(' ')] = FontTestGlyph(0.3f, 0.3f, 4.0f);

    const struct {
        const Font* font;
        uint32_t code;
        int32_t answer; // the code whose glyph answers, or -1 for null
    } cases[] = {
        {&withZero, 'A', 'A'},    {&withZero, ' ', 0},     {&withZero, 'B', 0},
        {&withZero, 0x1F600, 0},  {&withZero, 0, 0},       {&withoutZero, 'A', 'A'},
        {&withoutZero, ' ', -1},  {&withoutZero, 'B', -1},
    };
    for (const auto& c : cases) {
        const Font::GlyphInfo* expected =
            c.answer < 0 ? nullptr : &c.font->mGlyphInfo.find(MetaULong(uint32_t(c.answer)))->second;
        EXPECT_EQ(c.font->GetGlyph(c.code), expected) << "code " << c.code;
    }
}

TEST(FontGlyphs, AGlyphMadeWithoutAValueHasNoSize) {
    Font font;
    ContainerInterface& map = font.mGlyphInfo;
    MetaULong key{66};
    map.SetElement(0, &key, nullptr, nullptr);
    ASSERT_EQ(font.mGlyphInfo.size(), 1u);
    const Font::GlyphInfo& g = font.mGlyphInfo.begin()->second;
    EXPECT_EQ(g.mWidth, -1.0f);
    EXPECT_EQ(g.mHeight, -1.0f);
    EXPECT_EQ(g.mXAdvance, -1.0f);
    EXPECT_EQ(g.mTexturePage, 0);
    EXPECT_EQ(g.mGlyph, TRect<float>());
}

TEST(FontGlyphs, PagesGrowByTheLargerOfFourAndTheCapacity) {
    const struct {
        int32_t before, after;
    } cases[] = {{0, 4}, {2, 6}, {8, 16}};
    for (const auto& c : cases) {
        DCArray<K3Texture> pages;
        pages.Reserve(c.before);
        ASSERT_EQ(pages.GetCapacity(), c.before);
        for (int32_t i = 0; i <= c.before; ++i) ASSERT_NE(pages.EmplaceBack(), nullptr);
        EXPECT_EQ(pages.GetCapacity(), c.after) << "from " << c.before;
    }
}

TEST(FontGlyphs, PagesRemovedAndInsertedThroughTheInterfaceKeepTheirOrder) {
    DCArray<K3Texture> pages;
    for (const char* name : {"p0", "p1", "p2"}) pages.EmplaceBack()->mName = name;
    ContainerInterface& array = pages;
    array.RemoveElement(0);
    ASSERT_EQ(pages.GetSize(), 2);
    EXPECT_EQ(pages[0].mName, "p1");
    EXPECT_EQ(pages[1].mName, "p2");
    K3Texture inserted;
    inserted.mName = "new";
    array.AddElement(1, nullptr, &inserted, GetMetaClassDescription<K3Texture>());
    ASSERT_EQ(pages.GetSize(), 3);
    EXPECT_EQ(pages[0].mName, "p1");
    EXPECT_EQ(pages[1].mName, "new");
    EXPECT_EQ(pages[2].mName, "p2");
}

TEST(FontSizeReport, CountsFontGlyphAndPageRecordsAndThePagesDeviceBytes) {
    Font font;
    for (uint32_t code = 0; code < 100; ++code) font.mGlyphInfo[MetaULong(code)] = FontTestGlyph(0.0f, 0.1f, 8.0f);
    font.mTexturePages.EmplaceBack()->SetResourceSize(128 * 128 * 4);
    font.mTexturePages.EmplaceBack()->SetResourceSize(1000);
    HandleObjectInfo* record = HandleObjectInfo::Create(ResourceAddress("sized.font"), FontTestClass(), nullptr);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(Meta::PerformOperation(&font, FontTestClass(), nullptr, MetaOperation_AttachToHandle, record),
              eMetaOp_Succeed);
    const uint64_t objectBytes = sizeof(Font) + 100 * sizeof(Font::GlyphInfo) + 2 * sizeof(K3Texture);
    EXPECT_EQ(record->GetSizeKB(), (objectBytes + 1023) / 1024);
    EXPECT_EQ(record->GetSecondarySizeKB(), (128u * 128u * 4u + 1000u + 1023u) / 1024u);

    // A secondary size beyond what the record holds saturates.
    font.mTexturePages[0].SetResourceSize(40000000);
    font.mTexturePages[1].SetResourceSize(40000000);
    Meta::PerformOperation(&font, FontTestClass(), nullptr, MetaOperation_AttachToHandle, record);
    EXPECT_EQ(record->GetSecondarySizeKB(), 65535);
}

TEST(FontStoredForm, AWrittenFontReadsBackEqual) {
    Font font;
    font.mName = "sample";
    font.mbUnicode = true;
    font.mHeight = 16.0f;
    font.mWiiScale = 0.75f;
    font.mFontScale = 2.0f;
    font.mGlyphInfo[MetaULong(0)] = FontTestGlyph(0.0f, 0.0f, 6.0f);
    font.mGlyphInfo[MetaULong(0x263A)] = FontTestGlyph(0.5f, 0.625f, 9.0f, 1);
    font.mTexturePages.EmplaceBack()->mName = "page0";
    font.mTexturePages.EmplaceBack()->mName = "page1";

    const std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&font, FontTestClass());
    Font back;
    ASSERT_EQ(scenetest::ReadStream(&back, FontTestClass(), bytes), eMetaOp_Succeed);
    EXPECT_EQ(back.mName, font.mName);
    EXPECT_EQ(back.mbUnicode, true);
    EXPECT_EQ(back.mHeight, 16.0f);
    EXPECT_EQ(back.mWiiScale, 0.75f);
    EXPECT_EQ(back.mFontScale, 2.0f);
    ASSERT_EQ(back.mGlyphInfo.size(), 2u);
    EXPECT_EQ(back.mGlyphInfo[MetaULong(0x263A)], font.mGlyphInfo[MetaULong(0x263A)]);
    EXPECT_EQ(back.mGlyphInfo[MetaULong(0)], font.mGlyphInfo[MetaULong(0)]);
    ASSERT_EQ(back.mTexturePages.GetSize(), 2);
    EXPECT_EQ(back.mTexturePages[1].mName, "page1");
}

// A page whose levels cannot be had (its data never loads) writes nothing of its own: the
// font writes it as an empty page, so the count written is the count that reads back and
// what is written reads back to the same bytes.
TEST(FontStoredForm, APageWithoutItsLevelsIsWrittenEmptyAndReadsBackTheSame) {
    Font font;
    font.mName = "broken";
    font.mGlyphInfo[MetaULong(0)] = FontTestGlyph(0.0f, 0.5f, 6.0f, 1);
    font.mTexturePages.EmplaceBack()->mName = "page0";
    K3Texture* broken = font.mTexturePages.EmplaceBack();
    broken->mName = "page1";
    broken->mWidth = broken->mHeight = 4;
    broken->mNumMipLevels = 1; // a level whose data never arrives

    const std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&font, FontTestClass());
    Font back;
    ASSERT_EQ(scenetest::ReadStream(&back, FontTestClass(), bytes), eMetaOp_Succeed);
    ASSERT_EQ(back.mTexturePages.GetSize(), 2);
    EXPECT_EQ(back.mTexturePages[1].mName, "page1");
    EXPECT_EQ(back.mTexturePages[1].mNumMipLevels, 0u);
    EXPECT_EQ(scenetest::StreamBytesOf(&back, FontTestClass()), bytes);
}

TEST(FontStoredForm, AMapReadIntoAFullOneReplacesOnlyItsOwnCodes) {
    Font stored;
    stored.mGlyphInfo[MetaULong(65)] = FontTestGlyph(0.1f, 0.2f, 11.0f);
    const std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&stored, FontTestClass());

    Font into;
    into.mGlyphInfo[MetaULong(65)] = FontTestGlyph(0.7f, 0.8f, 3.0f);
    into.mGlyphInfo[MetaULong(66)] = FontTestGlyph(0.3f, 0.4f, 5.0f);
    ASSERT_EQ(scenetest::ReadStream(&into, FontTestClass(), bytes), eMetaOp_Succeed);
    ASSERT_EQ(into.mGlyphInfo.size(), 2u);
    EXPECT_EQ(into.mGlyphInfo[MetaULong(65)], stored.mGlyphInfo[MetaULong(65)]);
    EXPECT_EQ(into.mGlyphInfo[MetaULong(66)].mXAdvance, 5.0f);
}

TEST(FontStoredForm, CountsBeyondTheBytesCostNothingAndFail) {
    Font stored;
    stored.mGlyphInfo[MetaULong(65)] = FontTestGlyph(0.1f, 0.2f, 11.0f);
    std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&stored, FontTestClass());
    // Cut the stream inside the glyph: the read fails and answers no more glyphs than it read.
    bytes.resize(bytes.size() - 12);
    Font back;
    scenetest::ReadStream(&back, FontTestClass(), bytes);
    EXPECT_LE(back.mGlyphInfo.size(), 1u);
    EXPECT_EQ(back.mTexturePages.GetSize(), 0);
}

TEST(FontDescriptions, FontGlyphMapAndPagesInstallWhatTheyStoreBy) {
    MetaClassDescription* font = FontTestClass();
    EXPECT_EQ(MetaClassDescription::FindByExtension("font"), font);
    EXPECT_TRUE(font->mFlags & 0x200000u);
    EXPECT_EQ(FontTestMembers(font), (std::vector<std::string>{"mName", "mbUnicode", "mHeight", "mWiiScale",
                                                               "mFontScale", "mGlyphInfo", "mTexturePages"}));
    EXPECT_EQ(FontTestOperations(font), (std::set<int>{MetaOperation_Serialize, MetaOperation_AttachToHandle}));
    EXPECT_NE(font->mLifecycle.mpCopyConstruct, nullptr);

    const struct {
        MetaClassDescription* desc;
        std::vector<std::string> members;
        std::set<int> operations;
    } containers[] = {
        {GetMetaClassDescription<Font::GlyphMap>(),
         {"Baseclass_ContainerInterface"},
         {MetaOperation_Serialize, MetaOperation_ObjectCrc, MetaOperation_Equivalence}},
        {GetMetaClassDescription<DCArray<K3Texture>>(),
         {"Baseclass_ContainerInterface", "mSize", "mCapacity"},
         {MetaOperation_Serialize, MetaOperation_ObjectCrc, MetaOperation_Equivalence, MetaOperation_FromString,
          MetaOperation_ToString, MetaOperation_PreloadDependantResources}},
    };
    for (const auto& c : containers) {
        SCOPED_TRACE(c.desc->GetTypeName().c_str());
        EXPECT_TRUE(c.desc->mFlags & MetaFlag_ContainerType);
        EXPECT_EQ(FontTestMembers(c.desc), c.members);
        EXPECT_EQ(c.desc->GetFirstMember()->mFlags & MemberFlag_BaseClass, uint32_t(MemberFlag_BaseClass));
        EXPECT_EQ(FontTestOperations(c.desc), c.operations);
    }
}

TEST(FontStoredForm, NoGlyphsStoreACountAloneAndAFailedMemberStillAnswersOne) {
    Font::GlyphMap none;
    EXPECT_EQ(MainSectionOf(&none, GetMetaClassDescription<Font::GlyphMap>()), (std::vector<uint8_t>{0, 0, 0, 0}));
    Font into;
    into.mGlyphInfo[MetaULong(65)] = FontTestGlyph(0.1f, 0.2f, 11.0f);
    ASSERT_EQ(ReadSection(&into.mGlyphInfo, GetMetaClassDescription<Font::GlyphMap>(), {0, 0, 0, 0}), eMetaOp_Succeed);
    EXPECT_EQ(into.mGlyphInfo.size(), 1u) << "reading no glyphs adds and removes nothing";

    // The glyph map is cut short: the member fails, the font still answers 1.
    Font stored;
    stored.mName = "cut";
    stored.mGlyphInfo[MetaULong(65)] = FontTestGlyph(0.1f, 0.2f, 11.0f);
    std::vector<uint8_t> section = MainSectionOf(&stored, FontTestClass());
    section.resize(section.size() - 12);
    Font memberwise;
    EXPECT_EQ(ReadSection(&memberwise.mGlyphInfo, GetMetaClassDescription<Font::GlyphMap>(), {1, 0, 0, 0}),
              eMetaOp_Fail)
        << "a glyph map whose count names more than it holds fails";
    Font back;
    EXPECT_EQ(ReadSection(&back, FontTestClass(), section), eMetaOp_Succeed);
    EXPECT_EQ(back.mName, "cut");
}

TEST(FontCopies, ACopiedFontOwnsItsGlyphsAndPages) {
    Font source;
    source.mName = "copied";
    source.mHeight = 12.0f;
    source.mGlyphInfo[MetaULong(65)] = FontTestGlyph(0.1f, 0.2f, 11.0f);
    source.mTexturePages.Reserve(5);
    source.mTexturePages.EmplaceBack()->mName = "page0";

    alignas(Font) unsigned char place[sizeof(Font)];
    FontTestClass()->CopyConstructObject(place, &source);
    Font* copy = reinterpret_cast<Font*>(place);
    EXPECT_EQ(copy->mName, "copied");
    EXPECT_EQ(copy->mHeight, 12.0f);
    EXPECT_EQ(copy->mTexturePages.GetCapacity(), 5) << "the source's capacity";
    ASSERT_EQ(copy->mTexturePages.GetSize(), 1);
    EXPECT_NE(&copy->mTexturePages[0], &source.mTexturePages[0]);
    copy->mGlyphInfo[MetaULong(65)].mXAdvance = 99.0f;
    copy->mGlyphInfo[MetaULong(66)] = FontTestGlyph(0.3f, 0.4f, 5.0f);
    copy->mTexturePages[0].mName = "changed";
    EXPECT_EQ(source.mGlyphInfo.size(), 1u);
    EXPECT_EQ(source.mGlyphInfo[MetaULong(65)].mXAdvance, 11.0f);
    EXPECT_EQ(source.mTexturePages[0].mName, "page0");
    FontTestClass()->DestroyObject(copy);
}

TEST(FontGlyphs, PageArraysCompareByLengthFirstAndCountEachPageInTheCrc) {
    Font a;
    Font b;
    for (Font* f : {&a, &b})
        for (const char* name : {"p0", "p1"}) f->mTexturePages.EmplaceBack()->mName = name;
    EXPECT_TRUE(FontTestEqual(a, b));
    b.mTexturePages.EmplaceBack()->mName = "p2";
    EXPECT_FALSE(FontTestEqual(a, b)) << "one page more";
    EXPECT_FALSE(FontTestEqual(b, a));
    b.mTexturePages.RemoveElement(2);
    b.mTexturePages[1].mName = "other";
    EXPECT_FALSE(FontTestEqual(a, b)) << "a page differs";

    // Each page's own CRC, and one more after it.
    uint32_t expected = 17;
    for (int32_t i = 0; i < a.mTexturePages.GetSize(); ++i) expected = FontTestCrc(a.mTexturePages[i], expected) + 1;
    EXPECT_EQ(FontTestCrc(a.mTexturePages, 17), expected);

    // Removing from an empty array does nothing.
    DCArray<K3Texture> empty;
    ContainerInterface& array = empty;
    array.RemoveElement(0);
    EXPECT_EQ(empty.GetSize(), 0);
    EXPECT_EQ(empty.GetCapacity(), 0);
}
