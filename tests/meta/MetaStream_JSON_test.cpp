#include "meta/MetaStream_JSON.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "Platform/Json.h"
#include "meta/BinaryBuffer.h"
#include "meta/JSONBuffer.h"
#include "meta/Meta.h"
#include "meta/support/StreamBytes.h"
#include "meta/support/StreamTestTypes.h"

using namespace StreamTest;

namespace {

// Stored like the array containers: a count, then an array level of anonymous elements.
struct FloatList {
    std::vector<float> mItems;
    GE_META_CLASS("JsonTest::FloatList", 0);
};

struct Everything {
    Fixture mFixture;
    FloatList mList;
    Symbol mId;
    uint64_t mBig = 0;
    double mPrecise = 0;
    short mShort = 0;
    unsigned char mByte = 0;
    uint32_t mUnsigned = 0;
    float mInfinite = 0;
    GE_META_CLASS("JsonTest::Everything", 0);
};

int FloatListSerialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* list = static_cast<FloatList*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    int32_t count = int32_t(list->mItems.size());
    if (!s->Serialize4Bytes(&count)) return eMetaOp_Fail;
    s->BeginObject("DCArray");
    s->SetObjectAsArrayType();
    bool ok = true;
    if (s->IsRead()) {
        if (count < 0 || uint64_t(count) > s->GetBytesLeft()) count = 0, ok = false;
        list->mItems.resize(size_t(count));
    }
    for (float& f : list->mItems) {
        void* cookie = s->BeginAnonObject(s->IsWrite() ? &f : nullptr);
        ok = s->SerializeFloat(&f) && ok;
        s->EndAnonObject(cookie);
    }
    s->EndObject("DCArray");
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

Everything MakeEverything() {
    Everything e;
    e.mFixture = MakeFixture();
    e.mList.mItems = {0.1f, -2.5f, 3.14159274f, 1e-30f};
    e.mId = Symbol("some id");
    e.mBig = 0xFEDCBA9876543210ull;
    e.mPrecise = 1.0 / 3.0;
    e.mShort = -1234;
    e.mByte = 250;
    e.mUnsigned = 0xFFFFFFF0u;
    e.mInfinite = -INFINITY;
    return e;
}

int Serialize(MetaStream& s, Everything& e) {
    return Meta::PerformOperation(&e, GetMetaClassDescription<Everything>(), nullptr, MetaOperation_Serialize, &s);
}

std::vector<uint8_t> WriteBinary(Everything e) {
    MetaStream s;
    s.OpenForWrite(Symbol(), false);
    EXPECT_EQ(Serialize(s, e), eMetaOp_Succeed);
    return BytesOf(s.CloseToStream());
}

std::string WriteJson(Everything e) {
    Ptr<DataStream> out = EmptyStream();
    MetaStream_JSON s(MetaStream::eMode_Write);
    EXPECT_TRUE(s.Open(out, 0, 0));
    EXPECT_EQ(Serialize(s, e), eMetaOp_Succeed);
    EXPECT_TRUE(s.Close());
    const auto bytes = BytesOf(out);
    return std::string(bytes.begin(), bytes.end());
}

Ptr<DataStream> TextStream(const std::string& text) { return StreamOf(text); }

} // namespace

void FloatList::BuildMetaClass(MetaClassDescription& d) { d.InstallOperation(MetaOperation_Serialize, &FloatListSerialize); }

void Everything::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Everything, mFixture, 0);
    GE_META_MEMBER(d, Everything, mList, 0);
    GE_META_MEMBER(d, Everything, mId, 0);
    GE_META_MEMBER(d, Everything, mBig, 0);
    GE_META_MEMBER(d, Everything, mPrecise, 0);
    GE_META_MEMBER(d, Everything, mShort, 0);
    GE_META_MEMBER(d, Everything, mByte, 0);
    GE_META_MEMBER(d, Everything, mUnsigned, 0);
    GE_META_MEMBER(d, Everything, mInfinite, 0);
}

TEST(MetaStreamJSON, ReadBackAndWrittenAsBinaryGivesTheOriginalsBytes) {
    const std::string text = WriteJson(MakeEverything());
    MetaStream_JSON r(MetaStream::eMode_Read);
    ASSERT_TRUE(r.Open(TextStream(text), 0, 0)) << text;
    EXPECT_EQ(r.GetStreamType(), MetaStream::eStreamType_JSON);
    Everything back;
    ASSERT_EQ(Serialize(r, back), eMetaOp_Succeed) << text;
    EXPECT_EQ(WriteBinary(back), WriteBinary(MakeEverything())) << text;
}

TEST(MetaStreamJSON, DocumentShape) {
    Placement p;
    p.mA = {4, 5, 6};
    p.mB = {0.1f, 0, -1};
    Ptr<DataStream> out = EmptyStream();
    {
        MetaStream_JSON s(MetaStream::eMode_Write);
        ASSERT_TRUE(s.Open(out, MetaStream::eMode_Write, 0));
        Meta::PerformOperation(&p, GetMetaClassDescription<Placement>(), nullptr, MetaOperation_Serialize, &s);
        EXPECT_TRUE(s.GetObjData<JSONBuffer>(Symbol("JSONBuffer"), false)); // the document being built
        EXPECT_EQ(out->GetSize(), 0u);
    } // destroying a write-mode stream writes the document
    const auto bytes = BytesOf(out);
    const std::string crc = std::to_string(GetMetaClassDescription<Placement>()->GetSerializedVersionInfo()->mVersionCrc);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "{\"_metaVersionInfo\":[{\"type\":\"StreamTest::Placement\",\"crc\":" + crc +
                  "}],\"data\":{\"mA\":{\"_0\":4,\"_1\":5,\"_2\":6},\"mB\":{\"_0\":0.100000001,\"_1\":0,\"_2\":-1}}}");
}

TEST(MetaStreamJSON, VersionInfoListsEveryTypeWritten) {
    plat::JsonValue doc;
    const std::string text = WriteJson(MakeEverything());
    ASSERT_TRUE(plat::JsonParse(text.data(), text.size(), &doc));
    const plat::JsonValue* info = doc.Find("_metaVersionInfo");
    ASSERT_TRUE(info);
    std::set<std::string> types;
    for (const plat::JsonValue& e : info->mItems) {
        const std::string name = e.Find("type")->mText;
        types.insert(name);
        MetaClassDescription* d = MetaClassDescription::FindBySymbol(Symbol(std::string_view(name)));
        ASSERT_TRUE(d) << name;
        EXPECT_EQ(e.Find("crc")->mInteger, int64_t(d->GetSerializedVersionInfo()->mVersionCrc)) << name;
    }
    EXPECT_EQ(types, (std::set<std::string>{"JsonTest::Everything", "StreamTest::Fixture", "StreamTest::Placement",
                                            "Transform"}));
}

TEST(MetaStreamJSON, ChangedVersionFailsUnlessTheCheckIsOff) {
    std::string text = WriteJson(MakeEverything());
    const std::string crc = std::to_string(GetMetaClassDescription<Fixture>()->GetSerializedVersionInfo()->mVersionCrc);
    const size_t at = text.find(crc);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, crc.size(), "1");
    for (uint32_t flags : {0u, uint32_t(MetaStream::eStreamFlag_SkipVersionCheck)}) {
        MetaStream_JSON r(MetaStream::eMode_Read);
        ASSERT_TRUE(r.Open(TextStream(text), 0, 0));
        r.SetStreamFlags(flags);
        Everything back;
        EXPECT_EQ(Serialize(r, back), flags ? eMetaOp_Succeed : eMetaOp_Fail);
        EXPECT_EQ(back.mFixture.mName, flags ? "crate" : "");
    }
}

TEST(MetaStreamJSON, MalformedDocumentsFailCleanly) {
    const std::string deep(100000, '[');
    const char* rows[] = {
        "",
        "{",
        "[1,2",
        "not json",
        "{\"data\":{}} trailing",
        "{\"data\":1}",
        "{\"nodata\":{}}",
        "[{\"data\":{}}]",
        "{\"_metaVersionInfo\":{},\"data\":{}}",
        "{\"_metaVersionInfo\":[{\"type\":1,\"crc\":2}],\"data\":{}}",
        "{\"_metaVersionInfo\":[{\"type\":\"a\",\"crc\":-1}],\"data\":{}}",
        "{\"_metaVersionInfo\":[{\"type\":\"a\",\"crc\":4294967296}],\"data\":{}}",
        "{\"data\":{\"x\":99999999999999999999999}}",
        deep.c_str(),
    };
    for (const char* row : rows) {
        MetaStream_JSON r(MetaStream::eMode_Read);
        EXPECT_FALSE(r.Open(TextStream(row), 0, 0)) << std::string(row).substr(0, 60);
    }
}

TEST(MetaStreamJSON, WrongOrMissingValuesFailTheRead) {
    const char* rows[] = {
        "{\"data\":{}}",
        "{\"data\":{\"mFixture\":{\"mOn\":{\"_0\":\"yes\"}}}}",
        "{\"data\":{\"mList\":{\"_0\":1000000,\"DCArray\":[]}}}",
        "{\"data\":{\"mList\":{\"_0\":2,\"DCArray\":[{\"_0\":1},{\"_0\":\"x\"}]}}}",
        "{\"data\":{\"mId\":{\"_0\":\"not base64 of 8 bytes\"}}}",
        "{\"data\":{\"mShort\":{\"_0\":70000}}}",
        "{\"data\":{\"mByte\":{\"_0\":1.5}}}",
        "{\"data\":{\"mFixture\":[],\"mList\":7}}",
    };
    for (const char* row : rows) {
        MetaStream_JSON r(MetaStream::eMode_Read);
        ASSERT_TRUE(r.Open(TextStream(row), 0, 0)) << row;
        r.SetStreamFlags(MetaStream::eStreamFlag_SkipVersionCheck);
        Everything back;
        EXPECT_EQ(Serialize(r, back), eMetaOp_Fail) << row;
    }
}

TEST(MetaStreamJSON, SeededMutationsOfADocumentNeverCrash) {
    const std::string good = WriteJson(MakeEverything());
    const char pieces[] = "{}[]\",:0123456789-.eE_tfn\\ ";
    std::mt19937 rng(61214);
    int opened = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text = good;
        for (int e = 1 + int(rng() % 3); e > 0 && !text.empty(); --e) {
            const size_t at = rng() % text.size();
            switch (rng() % 3) {
            case 0: text[at] = pieces[rng() % (sizeof pieces - 1)]; break;
            case 1: text.erase(at, 1 + rng() % 8); break;
            case 2: text.insert(at, 1, pieces[rng() % (sizeof pieces - 1)]); break;
            }
        }
        MetaStream_JSON r(MetaStream::eMode_Read);
        if (!r.Open(TextStream(text), 0, 0)) continue;
        ++opened;
        r.SetStreamFlags(MetaStream::eStreamFlag_SkipVersionCheck);
        Everything back;
        Serialize(r, back);
        EXPECT_LE(back.mList.mItems.size(), text.size());
    }
    EXPECT_GT(opened, 100);
}

TEST(MetaStreamJSON, BinaryBuffersOfEverySizeReadBack) {
    MetaClassDescription* desc = GetMetaClassDescription<BinaryBuffer>();
    for (int32_t size : {0, 1, 2, 3, 4, 7, 100, 5000}) {
        SCOPED_TRACE(size);
        BinaryBuffer written;
        ASSERT_TRUE(written.Resize(size));
        for (int32_t i = 0; i < size; ++i) static_cast<uint8_t*>(written.mpData)[i] = uint8_t(i * 7 + 1);
        Ptr<DataStream> out = EmptyStream();
        {
            MetaStream_JSON w(MetaStream::eMode_Write);
            ASSERT_TRUE(w.Open(out, 0, 0));
            ASSERT_EQ(Meta::PerformOperation(&written, desc, nullptr, MetaOperation_Serialize, &w), eMetaOp_Succeed);
            ASSERT_TRUE(w.Close());
        }
        MetaStream_JSON r(MetaStream::eMode_Read);
        ASSERT_TRUE(r.Open(out, 0, 0));
        BinaryBuffer back;
        ASSERT_EQ(Meta::PerformOperation(&back, desc, nullptr, MetaOperation_Serialize, &r), eMetaOp_Succeed)
            << TextOf(out);
        ASSERT_EQ(back.mDataSize, size);
        EXPECT_TRUE(size == 0 || std::memcmp(back.mpData, written.mpData, size_t(size)) == 0);
    }
}
