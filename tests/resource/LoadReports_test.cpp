// A load that fails says which resource and why.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "resource/support/CacheFixture.h"
#include "resource/support/ResourceTestTypes.h"

namespace {

using test::Note;
using test::Picture;

class LoadReportsTest : public test::CacheFixture {
protected:
    void SetUp() override {
        CacheFixture::SetUp();
        ASSERT_TRUE(CreateEngineConsole(false));
    }
    void TearDown() override {
        DestroyEngineConsole();
        CacheFixture::TearDown();
    }
    static std::string Report() {
        std::string all;
        ConsoleBase* console = GetEngineConsole();
        for (size_t i = 0; i < console->GetLineCount(); ++i) all += std::string(console->GetLine(i).mText) + "\n";
        return all;
    }
    // The report's line about name, or empty.
    static std::string LineAbout(const std::string& name) {
        const std::string all = Report(), lead = "Failed to load resource " + name + ": ";
        const size_t at = all.find(lead);
        return at == std::string::npos ? std::string() : all.substr(at, all.find('\n', at) - at);
    }
};

} // namespace

TEST_F(LoadReportsTest, AFailedLoadNamesTheResourceAndTheReason) {
    const std::vector<uint8_t> good = test::NoteBytes(7, "seven");
    std::vector<uint8_t> wrongVersion = good;
    wrongVersion[28] ^= 0xFF; // the first version record's CRC
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    } rows[] = {
        {"version.note", wrongVersion, "wrong version of ResourceTest::Note"},
        {"cut.note", std::vector<uint8_t>(good.begin(), good.end() - 3), "cut short"},
        {"header.note", std::vector<uint8_t>(good.begin(), good.begin() + 10), "cut short"},
        {"text.note", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', ' ', 'n', 'o', 't', 'e'}, "not a meta stream"},
        {"empty.note", {}, "empty"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mGame->Put(row.name, row.bytes);
        Handle<Note> h(ResourceAddress(row.name));
        EXPECT_EQ(h.GetObject(), nullptr);
        EXPECT_NE(LineAbout(row.name).find(row.reason), std::string::npos) << Report();
    }
    // A name that no location opens is not found, whatever else is wrong.
    Handle<Note> absent(ResourceAddress("absent.note"));
    EXPECT_EQ(absent.GetObject(), nullptr);
    EXPECT_EQ(LineAbout("absent.note"), "Failed to load resource absent.note: not found") << Report();

    // The same name asked for as another class.
    mGame->Put("seven.note", good);
    Handle<Note> note(ResourceAddress("seven.note"));
    ASSERT_TRUE(note.GetObject());
    Handle<Picture> picture(ResourceAddress("seven.note"));
    EXPECT_EQ(picture.GetObject(), nullptr);
    EXPECT_EQ(LineAbout("seven.note"),
              "Failed to load resource seven.note: it is a ResourceTest::Note, asked for as a ResourceTest::Picture")
        << Report();
}

// A property set's parent list is a list of typed references: a name whose own extension
// names another class is left out with one report naming the set, and the named file still
// loads as its own class.
TEST_F(LoadReportsTest, AParentNamingAnotherClassIsLeftOutAndTheFileStillLoads) {
    const Symbol placeholder("placeholder_parent.prop");
    std::vector<uint8_t> child;
    {
        PropertySet set;
        set.AddParent(Handle<PropertySet>(ResourceAddress(placeholder, kAddressLocator)), false);
        set.SetKeyValue(Symbol("own"), int32_t(3), true);
        child = test::StoredBytes(&set, GetMetaClassDescription<PropertySet>());
    }
    const auto at = [&](const std::vector<uint8_t>& bytes, uint64_t crc) {
        for (size_t i = 0; i + 8 <= bytes.size(); ++i)
            if (std::memcmp(&bytes[i], &crc, 8) == 0) return i;
        return bytes.size();
    };
    ASSERT_LT(at(child, placeholder.GetCRC()), child.size());

    const struct {
        const char* name;
        const char* type;
        const char* holder;
        std::function<bool()> loadsAsItself;
    } rows[] = {
        {"seven.note", "ResourceTest::Note", "names_a_note.prop",
         [] { return Handle<Note>(ResourceAddress("seven.note")).GetObject() != nullptr; }},
        {"wide.pic", "ResourceTest::Picture", "names_a_picture.prop",
         [] { return Handle<Picture>(ResourceAddress("wide.pic")).GetObject() != nullptr; }},
    };
    Picture wide;
    wide.mWidth = 5;
    mGame->Put("seven.note", test::NoteBytes(7, "seven"));
    mGame->Put("wide.pic", test::StoredBytes(&wide, GetMetaClassDescription<Picture>()));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Symbol target(row.name);
        std::vector<uint8_t> bytes = child;
        const uint64_t crc = target.GetCRC();
        std::memcpy(&bytes[at(bytes, placeholder.GetCRC())], &crc, 8);
        const std::string holder = row.holder;
        mGame->Put(holder, bytes);
        GetEngineConsole()->ClearLines();

        Handle<PropertySet> set(ResourceAddress(holder.c_str()));
        ASSERT_TRUE(set.GetObject()) << Report();
        Set<Handle<PropertySet>> parents;
        set.GetObject()->GetParents(parents, false);
        EXPECT_EQ(parents.GetSize(), 0);
        EXPECT_EQ(LineAbout(row.name), std::string("Failed to load resource ") + row.name + ": it is a " + row.type +
                                           ", asked for as a PropertySet by " + holder + "; the reference is left empty")
            << Report();
        EXPECT_TRUE(row.loadsAsItself()) << Report();
    }
}
