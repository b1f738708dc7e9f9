// Damaged bundles: every one must fail cleanly (no read outside its bytes, no allocation
// the input could not describe), and whatever does load must be usable and writable.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/LittleEndian.h"
#include "meta/support/ByteBuilder.h"
#include "resource/ResourceMetaOperations.h"
#include "resource/support/BundleFixture.h"

namespace {

using test::Note;
using HOI = HandleObjectInfo;

uint32_t BundleCrc() { return GetMetaClassDescription<ResourceBundle>()->GetSerializedVersionInfo()->mVersionCrc; }

// A bundle's stored form with the main section and data section given as they are.
std::vector<uint8_t> Frame(const ByteBuilder& main, const std::vector<uint8_t>& data, uint32_t crc = BundleCrc()) {
    ByteBuilder out;
    out.U32(MetaStream::kTagVersion5).U32(uint32_t(main.Size())).U32(0).U32(uint32_t(data.size()));
    out.U32(1).Sym("ResourceBundle").U32(crc);
    out.Bytes(main.Get()).Bytes(data);
    return out.Get();
}

// One table entry.
ByteBuilder& Entry(ByteBuilder& b, uint32_t offset, uint32_t size, const char* name) {
    char label[16] = {};
    std::strncpy(label, name, 15);
    return b.U32(offset).U32(size).Chars(std::string_view(label, 16)).Sym(name).Sym("ResourceTest::Note");
}

int ReadCode(const std::vector<uint8_t>& bytes) {
    int code = 0;
    uint64_t consumed = 0;
    void* object = ReadObjectFromStream(GetMetaClassDescription<ResourceBundle>(), StreamOf(bytes), &code, &consumed);
    if (object) GetMetaClassDescription<ResourceBundle>()->DeleteObject(object);
    return code;
}

class ResourceBundleDamagedTest : public test::BundleFixture {
protected:
    // Loads the bundle stored as name in Game with every entry (and every entry of a
    // nested bundle), then writes it into memory. Answers whether the bundle loaded.
    bool Exercise(const std::string& name, const std::vector<uint8_t>& bytes) {
        mGame->Put(name, bytes);
        Handle<ResourceBundle> h = OpenBundle(name.c_str());
        ResourceBundle* bundle = h.GetObject();
        if (!bundle) return false;
        Walk(*bundle, 0);
        MetaStream meta;
        meta.OpenForWrite(Symbol(name.c_str()), false);
        bundle->SerializeBundle(meta, nullptr);
        meta.Close();
        return true;
    }
    void Walk(ResourceBundle& bundle, int depth) {
        for (int32_t i = 0; i < bundle.mResourceInfo.GetSize(); ++i) {
            ResourceBundle::ResourceInfo& entry = bundle.mResourceInfo[i];
            BytesOf(bundle.OpenResourceStream(entry.mResNameSymbol));
            bundle.GetStoredSize(entry.mResNameSymbol);
            void* object = bundle.GetEntryHandle(entry).GetObject();
            if (object && entry.mpType == BundleClass() && depth < 4)
                Walk(*static_cast<ResourceBundle*>(object), depth + 1);
        }
    }
    // Outer bundle with a note and a nested bundle holding a note, as stored.
    std::vector<uint8_t> NestBytes() {
        std::vector<uint8_t> bytes;
        {
            Handle<ResourceBundle> outer = NewBundle("nest.bundle");
            AddNote(*outer.GetObject(), "a.note", 1);
            auto* inner = static_cast<ResourceBundle*>(outer->GetOrCreateResource("in.bundle", BundleClass()).GetObject());
            if (inner) AddNote(*inner, "n.note", 2);
            EXPECT_TRUE(outer.Save());
            Settle();
            bytes = *mGame->Get("nest.bundle");
        }
        RestartCache();
        return bytes;
    }
};

TEST_F(ResourceBundleDamagedTest, BadTablesFailTheRead) {
    const std::vector<uint8_t> note = test::NoteBytes(1, "a.note");
    const uint32_t n = uint32_t(note.size());
    struct Case {
        const char* mWhat;
        std::vector<uint8_t> mBytes;
    };
    ByteBuilder good;
    Entry(good.U32(1).U32(1), 0, n, "a.note");
    ByteBuilder huge;
    Entry(huge.U32(1).U32(0x7FFFFFFF), 0, n, "a.note");
    ByteBuilder oneMore;
    Entry(oneMore.U32(1).U32(2), 0, n, "a.note");
    ByteBuilder outside;
    Entry(outside.U32(1).U32(1), 1, n, "a.note");
    ByteBuilder wrapping;
    Entry(wrapping.U32(1).U32(1), 0xFFFFFFF0u, 0x20, "a.note");
    ByteBuilder cut;
    cut.U32(1).U32(1).U32(0).U32(n).Chars("a.no");
    const std::vector<Case> cases = {
        {"a count beyond the bytes left", Frame(huge, note)},
        {"a count one past the table", Frame(oneMore, note)},
        {"an entry past the data section", Frame(outside, note)},
        {"an entry whose end wraps 32 bits", Frame(wrapping, note)},
        {"a table cut short", Frame(cut, note)},
        {"another version of the bundle type", Frame(good, note, BundleCrc() ^ 1)},
        {"no data section for a sized entry", Frame(good, {})},
    };
    EXPECT_EQ(ReadCode(Frame(good, note)), eMetaOp_Succeed);
    for (const Case& c : cases) {
        EXPECT_EQ(ReadCode(c.mBytes), eMetaOp_Fail) << c.mWhat;
        EXPECT_FALSE(Exercise("bad.bundle", c.mBytes)) << c.mWhat;
        RestartCache();
    }
}

TEST_F(ResourceBundleDamagedTest, ABrokenEntryFailsAloneAndABrokenNestedStreamBindsNothing) {
    std::vector<uint8_t> data = test::NoteBytes(1, "a.note");
    const uint32_t good = uint32_t(data.size());
    const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 'n', 'o', 't', 'e'};
    data.insert(data.end(), junk.begin(), junk.end());
    ByteBuilder main;
    Entry(Entry(main.U32(1).U32(2), 0, good, "a.note"), good, uint32_t(junk.size()), "junk.note");
    mGame->Put("mixed.bundle", Frame(main, data));
    Handle<ResourceBundle> h = OpenBundle("mixed.bundle");
    ASSERT_NE(h.GetObject(), nullptr);
    HandleBase broken = h->GetResourceHandle(Symbol("junk.note"));
    EXPECT_EQ(broken.GetObject(), nullptr);
    EXPECT_TRUE(broken.GetHandleObjectInfo()->HasFlags(HOI::LoadFailed));
    ASSERT_NE(EntryNote(*h.GetObject(), "a.note"), nullptr);
    h.Clear();
    broken.Clear();
    RestartCache();

    // A loaded nested bundle whose bytes in a new image are broken keeps what it had.
    std::vector<uint8_t> nest = NestBytes();
    Handle<ResourceBundle> outer = OpenBundle("nest.bundle");
    ASSERT_NE(outer.GetObject(), nullptr);
    auto* inner = static_cast<ResourceBundle*>(outer->GetResourceHandle(Symbol("in.bundle")).GetObject());
    ASSERT_NE(inner, nullptr);
    Ptr<DataStream> innerData = inner->mpDataStream;
    const ResourceBundle::ResourceInfo* entry = outer->FindResourceInfo(Symbol("in.bundle"));
    // The data section starts after the header, the one record and the main section.
    const uint32_t mainSize = ReadLE32(nest.data() + 4);
    const size_t at = 4 + 12 + 4 + 12 + mainSize + entry->mStreamOffset;
    std::memset(nest.data() + at, 0xEE, 8);
    outer->ReloadFromStream(nullptr, StreamOf(nest));
    EXPECT_TRUE(outer->mpDataStream);
    EXPECT_EQ(inner->mpDataStream, innerData);
}

TEST_F(ResourceBundleDamagedTest, EveryPrefixAndSeededMutationsFailCleanly) {
    const std::vector<uint8_t> nest = NestBytes();
    ASSERT_TRUE(Exercise("whole.bundle", nest));
    RestartCache();
    int loaded = 0;
    for (size_t keep = 0; keep < nest.size(); ++keep) {
        loaded += Exercise("prefix.bundle", std::vector<uint8_t>(nest.begin(), nest.begin() + keep));
        RestartCache();
    }
    EXPECT_EQ(loaded, 0); // every cut loses a section or part of one

    std::mt19937 random(20240611);
    int survived = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = nest;
        const int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = uint8_t(random());
        survived += Exercise("mutated.bundle", bytes);
        RestartCache();
    }
    // Damage inside the entries' data leaves the bundle itself loading: those walks ran.
    EXPECT_GT(survived, 0);
}

} // namespace
