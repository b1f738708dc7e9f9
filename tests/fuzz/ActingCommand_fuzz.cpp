// Acting commands: any bytes parse as a command text, with and without an actor, twice on
// one context. Nothing overruns the parser's buffer, and the context's validity is the
// automaton's accepting flag after the last parse.
#include <string>
#include <vector>

#include "chore/ActingCommand.h"
#include "chore/ChoreMetaClasses.h"
#include "fuzz/FuzzHarness.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/support/ResourceRuntimeTearDown.h"

namespace {

// The resource runtime an input runs in (style guides are looked up by name): the registry
// once, a fresh object cache per input.
class ActingCommandFuzzRuntime {
public:
    ActingCommandFuzzRuntime() {
        static const bool registry = (ResourceLogicalLocation::InitializeRegistry(), true);
        (void)registry;
        mCache = new ObjCacheMgr;
    }
    ~ActingCommandFuzzRuntime() { test::ShutDownObjectCache(mCache); }

private:
    ObjCacheMgr* mCache = nullptr;
};

} // namespace

GE_FUZZ_HARNESS(ActingCommand, 4 << 20, 64) {
    RegisterChoreMetaClasses();
    ActingCommandFuzzRuntime runtime;
    const String text(std::string(reinterpret_cast<const char*>(data), size));
    for (const char* actor : {"", "MAYA"}) {
        ActingCommandSequence::Context c;
        for (int pass = 0; pass < 2; ++pass) {
            const bool valid = c.Parse(text, actor);
            FUZZ_CHECK(valid == c.mbValid);
            FUZZ_CHECK(valid == GetActingCommandDFA().mbAccepting);
            FUZZ_CHECK(c.mCommandType >= 0 && c.mCommandType <= 4);
            FUZZ_CHECK(c.mLookOrAct == 0 || c.mLookOrAct == 1 || c.mLookOrAct == 3);
            for (const auto& [key, value] : c.mParams) FUZZ_CHECK(value.size() <= 511);
        }
    }
}

GE_FUZZ_SEEDS(ActingCommand) {
    const std::vector<std::string> texts = {
        "look at cam", "stop act laugh", "pause 2sec", "s 3", "alias 12", "very body-shrug", ", , ,",
        "look at Old Man", std::string(600, 'x'), "pause" + std::string(510, ' ') + "9",
        std::string("pause\0 2", 8)};
    fuzz::Seeds seeds;
    for (const std::string& s : texts) seeds.emplace_back(s.begin(), s.end());
    return seeds;
}
