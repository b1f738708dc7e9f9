// The sample game with a damaged copy of its room, one run of the program per damage, each
// in a runtime folder of its own. A room that does not load is reported by name and the
// game goes on without it (the frame limit ends the run with 0); a room whose damage is
// left out on read opens, says what was left out, and the game plays to its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/ProgramRun.h"
#include "core/Symbol.h"

namespace {

using SceneBytes = std::vector<uint8_t>;

// The stored room: a meta stream header (tag, main size, two more sizes, the class
// records), then the main section: mbHidden, the name block, the referenced-scene block,
// the agent-list block (its size, then the record count).
constexpr size_t kSceneMainSizeAt = 4;
constexpr size_t kSceneRecordCountAt = 16;

uint32_t SceneU32(const SceneBytes& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void ScenePutU32(SceneBytes& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}
void ScenePutU64(SceneBytes& b, size_t at, uint64_t v) {
    std::memcpy(b.data() + at, &v, 8);
}

size_t SceneMainStart(const SceneBytes& b) {
    return 20 + 12 * size_t(SceneU32(b, kSceneRecordCountAt));
}
size_t SceneReferencesAt(const SceneBytes& b) {
    const size_t name = SceneMainStart(b) + 1;
    return name + SceneU32(b, name);
}
size_t SceneAgentListAt(const SceneBytes& b) {
    const size_t refs = SceneReferencesAt(b);
    return refs + SceneU32(b, refs);
}

void SceneSetAgentCount(SceneBytes& b, uint32_t count) {
    ScenePutU32(b, SceneAgentListAt(b) + 4, count);
}

// The referenced-scene list replaced by names, each stored under the scene class.
void SceneReference(SceneBytes& b, std::initializer_list<const char*> names) {
    const size_t at = SceneReferencesAt(b);
    const uint32_t old = SceneU32(b, at);
    SceneBytes block(8 + 16 * names.size());
    ScenePutU32(block, 0, uint32_t(block.size()));
    ScenePutU32(block, 4, uint32_t(names.size()));
    size_t put = 8;
    for (const char* name : names) {
        ScenePutU64(block, put, Symbol(name).GetCRC());
        ScenePutU64(block, put + 8, Symbol("Scene").GetCRC());
        put += 16;
    }
    b.erase(b.begin() + long(at), b.begin() + long(at + old));
    b.insert(b.begin() + long(at), block.begin(), block.end());
    ScenePutU32(b, kSceneMainSizeAt, SceneU32(b, kSceneMainSizeAt) + uint32_t(block.size()) - old);
}

// Every stored copy of from (as a String: length, then the letters) becomes to.
void SceneRename(SceneBytes& b, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size());
    SceneBytes pattern(4);
    ScenePutU32(pattern, 0, uint32_t(from.size()));
    pattern.insert(pattern.end(), from.begin(), from.end());
    int renamed = 0;
    for (auto it = b.begin();
         (it = std::search(it, b.end(), pattern.begin(), pattern.end())) != b.end(); ++renamed)
        std::copy(to.begin(), to.end(), it += 4);
    ASSERT_EQ(renamed, 1) << from;
}

// The version record of the scene class.
void SceneBreakVersion(SceneBytes& b) {
    for (uint32_t i = 0; i < SceneU32(b, kSceneRecordCountAt); ++i) {
        const size_t record = 20 + 12 * size_t(i);
        uint64_t type = 0;
        std::memcpy(&type, b.data() + record, 8);
        if (type != Symbol("Scene").GetCRC()) continue;
        ScenePutU32(b, record + 8, SceneU32(b, record + 8) ^ 0x5A5A5A5Au);
        return;
    }
    ADD_FAILURE() << "no version record of the scene class";
}

struct DamagedSceneRow {
    const char* mName;
    void (*mDamage)(SceneBytes&);
    // Report lines that must each show exactly once.
    std::vector<std::string> mReports;
    bool mOpens;
    const char* mAgents; // the room's agent line when it opens
};

void PrintTo(const DamagedSceneRow& row, std::ostream* out) {
    *out << row.mName;
}

const char* const kSceneFullAgents = "ScriptOutput: Agents: sample_room.scene, crate, light_key, "
                                     "light_sun, cam_main, floor, hero, door, cam_nav, title, caption\n";
const std::string kSceneFailed = "ResourceLocation: Failed to load resource sample_room.scene: ";

const DamagedSceneRow kDamagedSceneRows[] = {
    {"CutInTheHeader",
     [](SceneBytes& b) { b.resize(30); },
     {kSceneFailed + "its header is cut short or damaged\n"},
     false,
     nullptr},
    {"CutShortOfItsMainSize",
     [](SceneBytes& b) { b.resize(b.size() - 100); },
     {kSceneFailed + "its header is cut short or damaged\n"},
     false,
     nullptr},
    {"CutWithItsMainSizeMended",
     [](SceneBytes& b) {
         b.resize(b.size() - 100);
         ScenePutU32(b, kSceneMainSizeAt, SceneU32(b, kSceneMainSizeAt) - 100);
     },
     {kSceneFailed + "it is cut short or damaged\n"},
     false,
     nullptr},
    {"AgentCountTopBit",
     [](SceneBytes& b) { SceneSetAgentCount(b, 0x80000000u); },
     {kSceneFailed + "its data did not read as a Scene\n"},
     false,
     nullptr},
    {"AgentCountHuge",
     [](SceneBytes& b) { SceneSetAgentCount(b, 0xFFFFFFF0u); },
     {kSceneFailed + "its data did not read as a Scene\n"},
     false,
     nullptr},
    {"AgentCountOneMore",
     [](SceneBytes& b) { SceneSetAgentCount(b, SceneU32(b, SceneAgentListAt(b) + 4) + 1); },
     {kSceneFailed + "it is cut short or damaged\n"},
     false,
     nullptr},
    {"ReferenceCountTopBit",
     [](SceneBytes& b) { ScenePutU32(b, SceneReferencesAt(b) + 4, 0x80000000u); },
     {kSceneFailed + "its data did not read as a Scene\n"},
     false,
     nullptr},
    {"VersionCrc", &SceneBreakVersion, {kSceneFailed + "wrong version of Scene\n"}, false, nullptr},
    {"Tag",
     [](SceneBytes& b) { b[0] = 'X'; },
     {kSceneFailed + "it is not a meta stream\n"},
     false,
     nullptr},
    {"DuplicateAgentName",
     [](SceneBytes& b) { SceneRename(b, "light_sun", "light_key"); },
     {"Agent \"light_key\" of scene \"sample_room.scene\" not made: the name is in use\n"},
     true,
     "ScriptOutput: Agents: sample_room.scene, crate, light_key, cam_main, floor, hero, door, cam_nav, title, caption\n"},
    {"SelfReference",
     [](SceneBytes& b) { SceneReference(b, {"sample_room.scene"}); },
     {"Scene: Scene sample_room.scene: the reference to sample_room.scene is left out: it is the "
      "scene itself\n"},
     true,
     kSceneFullAgents},
    {"WrongClassReference",
     [](SceneBytes& b) { SceneReference(b, {"cls_prop.prop"}); },
     {"ResourceLocation: Failed to load resource cls_prop.prop: it is a PropertySet, stored as a "
      "Scene; the reference "
      "is left empty\n"},
     true,
     kSceneFullAgents},
};

class DamagedSampleScene : public test::ProgramRun,
                           public ::testing::WithParamInterface<DamagedSceneRow> {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        if (IsSkipped()) return;
        CopySampleGame();
    }
};

size_t SceneCount(const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

TEST_P(DamagedSampleScene, ReportsTheDamageAndTheGameGoesOn) {
    const DamagedSceneRow& row = GetParam();
    const std::string path = mFolder + "/game/sample_room.scene";
    std::ifstream in(path, std::ios::binary);
    SceneBytes bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    ASSERT_GT(bytes.size(), 200u);
    row.mDamage(bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));

    // A room that opens ends the game through its door (the hero walks there) long before the
    // limit.
    const std::string errorsPath = mFolder + "/errors.txt";
    const pid_t pid =
        StartProgram(mProgram, row.mOpens ? "6000" : "30", {"GAMEENGINE_CONSOLE=1"}, errorsPath);
    EXPECT_EQ(Wait(pid), 0);
    std::string text;
    std::istringstream lines(ReadText(errorsPath));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Cache: Loaded: ", 0) != 0) text += line + "\n";
    SCOPED_TRACE(text);
    for (const std::string& report : row.mReports)
        EXPECT_EQ(SceneCount(text, report), 1u) << report;
    EXPECT_EQ(SceneCount(text, "ScriptOutput: Sample game booted\n"), 1u);
    EXPECT_EQ(text.find("ScriptOutput: script "), std::string::npos) << "no script failed";
    if (row.mOpens) {
        EXPECT_EQ(SceneCount(text, row.mAgents), 1u);
        EXPECT_EQ(SceneCount(text, "ScriptOutput: hero entered door (1)\n"), 1u);
    } else {
        EXPECT_EQ(text.find("ScriptOutput: Agents: "), std::string::npos)
            << "the room did not open";
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedSampleScene, ::testing::ValuesIn(kDamagedSceneRows),
                         [](const ::testing::TestParamInfo<DamagedSceneRow>& info) {
                             return std::string(info.param.mName);
                         });

} // namespace
