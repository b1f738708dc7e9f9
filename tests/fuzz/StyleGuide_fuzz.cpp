// Style guides, style-guide override maps, agent maps and actor-agent mappers in their
// stored form (binary meta streams): every input is read as each of the four. A guide that
// reads holds its classes by pointer with ids of 1 or more and a default naming one of them;
// whatever reads writes a form that reads back writing the same bytes.
#include <cstring>
#include <string>
#include <vector>

#include "anim/Animation.h"
#include "chore/ActorAgentMapper.h"
#include "chore/AgentMap.h"
#include "chore/ChoreMetaClasses.h"
#include "chore/StyleGuideMapper.h"
#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"

namespace {

bool StyleGuideFuzzRead(const std::vector<uint8_t>& bytes, void* obj, MetaClassDescription* desc) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return false;
    s.SetStreamFlags(s.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    return Meta::PerformOperation(obj, desc, nullptr, MetaOperation_Serialize, &s) == eMetaOp_Succeed;
}

std::vector<uint8_t> StyleGuideFuzzWrite(void* obj, MetaClassDescription* desc) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("fuzz.style"), false)) return {};
    if (Meta::PerformOperation(obj, desc, nullptr, MetaOperation_Serialize, &s) != eMetaOp_Succeed) return {};
    return BytesOf(s.CloseToStream());
}

// The member walk alone: a guide's legacy form (classes by value, no class count).
std::vector<uint8_t> StyleGuideFuzzLegacy(StyleGuide& g) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("fuzz.style"), false)) return {};
    Meta::MetaOperation_Serialize(&g, GetMetaClassDescription<StyleGuide>(), nullptr, &s);
    return BytesOf(s.CloseToStream());
}

bool StyleGuideFuzzConsistent(const StyleGuide& g) {
    if (!g.mFlags.Test(StyleGuide::kPointerForm) || !g.mPaletteClasses.IsEmpty() || g.mDefPaletteClassIndex != -1)
        return false;
    for (int32_t i = 0; i < g.GetPaletteClassCount(); ++i)
        if (!g.GetPaletteClass(i) || g.GetPaletteClass(i)->miUniqueID < 1) return false;
    return g.GetPaletteClassCount() == 0 || g.GetDefaultPaletteClass() != nullptr;
}

// Reads bytes as T; what reads must write, read back and write the same bytes.
template <class T, class Check> void StyleGuideFuzzRoundTrip(const std::vector<uint8_t>& bytes, Check check) {
    MetaClassDescription* desc = GetMetaClassDescription<T>();
    T first;
    if (!StyleGuideFuzzRead(bytes, &first, desc)) return;
    FUZZ_CHECK(check(first));
    const std::vector<uint8_t> written = StyleGuideFuzzWrite(&first, desc);
    FUZZ_CHECK(!written.empty());
    T second;
    FUZZ_CHECK(StyleGuideFuzzRead(written, &second, desc));
    FUZZ_CHECK(StyleGuideFuzzWrite(&second, desc) == written);
}

std::vector<uint8_t> StyleGuideFuzzPatchTail(std::vector<uint8_t> bytes, size_t back, uint32_t value) {
    if (back <= bytes.size()) std::memcpy(bytes.data() + bytes.size() - back, &value, 4);
    return bytes;
}

std::vector<uint8_t> StyleGuideFuzzCut(const std::vector<uint8_t>& bytes) {
    return std::vector<uint8_t>(bytes.begin(), bytes.end() - long(bytes.size() / 3));
}

} // namespace

GE_FUZZ_BUDGET(StyleGuide, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(StyleGuide, 8 << 20, fuzz::kRoundTripPerByte) {
    RegisterChoreMetaClasses();
    const std::vector<uint8_t> bytes(data, data + size);
    StyleGuideFuzzRoundTrip<StyleGuide>(bytes, [](const StyleGuide& g) { return StyleGuideFuzzConsistent(g); });
    StyleGuideFuzzRoundTrip<StyleGuideMapper>(bytes, [](const StyleGuideMapper&) { return true; });
    StyleGuideFuzzRoundTrip<AgentMap>(bytes, [](const AgentMap&) { return true; });
    StyleGuideFuzzRoundTrip<ActorAgentMapper>(bytes, [](const ActorAgentMapper&) { return true; });
}

GE_FUZZ_SEEDS(StyleGuide) {
    fuzz::EnsureEngine();
    RegisterChoreMetaClasses();
    StyleGuide guide;
    guide.SetFadeTime(0.5f);
    ActingPaletteClass* calm = guide.AddPaletteClass(true);
    calm->mName = "calm";
    calm->mAlternateNames.PushBack(String("quiet"));
    calm->AddPalette()->AddResource(Symbol("wave.anm"), GetMetaClassDescription<Animation>());
    guide.AddPaletteClass(false)->mName = "angry";
    const std::vector<uint8_t> stored = StyleGuideFuzzWrite(&guide, GetMetaClassDescription<StyleGuide>());
    StyleGuide empty;
    const std::vector<uint8_t> emptyStored = StyleGuideFuzzWrite(&empty, GetMetaClassDescription<StyleGuide>());

    StyleGuide legacy;
    ActingPaletteClass byValue;
    byValue.mName = "old";
    byValue.miUniqueID = 4;
    legacy.mPaletteClasses.PushBack(byValue);
    legacy.mDefPaletteClassIndex = 0;
    const std::vector<uint8_t> legacyStored = StyleGuideFuzzLegacy(legacy);
    StyleGuide legacyEmpty;
    const std::vector<uint8_t> legacyEmptyStored = StyleGuideFuzzLegacy(legacyEmpty);

    StyleGuideMapper mapper;
    mapper.mStyleGuideMap[Handle<StyleGuide>(ResourceAddress(String("a.style")))] =
        Handle<StyleGuide>(ResourceAddress(String("b.style")));
    mapper.mStyleGuideMap[Handle<StyleGuide>(ResourceAddress(String("c.style")))] =
        Handle<StyleGuide>(ResourceAddress(String("d.style")));
    const std::vector<uint8_t> sgm = StyleGuideFuzzWrite(&mapper, GetMetaClassDescription<StyleGuideMapper>());
    StyleGuideMapper noMap;
    const std::vector<uint8_t> sgmEmpty = StyleGuideFuzzWrite(&noMap, GetMetaClassDescription<StyleGuideMapper>());

    AgentMap agents;
    AgentMap::AgentMapEntry bob;
    bob.mzName = "Bob";
    bob.mzActor = "BOB";
    bob.mazModels.insert("obj_bob");
    agents.maAgents["Bob"] = bob;
    const std::vector<uint8_t> amap = StyleGuideFuzzWrite(&agents, GetMetaClassDescription<AgentMap>());
    AgentMap noAgents;
    const std::vector<uint8_t> amapEmpty = StyleGuideFuzzWrite(&noAgents, GetMetaClassDescription<AgentMap>());

    ActorAgentMapper actors;
    actors.mActorAgentMap.SetKeyValue(Symbol("Bob"), String("bob_agent"), true);
    actors.mActionActors.insert("Guard");
    const std::vector<uint8_t> aam = StyleGuideFuzzWrite(&actors, GetMetaClassDescription<ActorAgentMapper>());
    ActorAgentMapper noActors;
    const std::vector<uint8_t> aamEmpty = StyleGuideFuzzWrite(&noActors, GetMetaClassDescription<ActorAgentMapper>());

    // An honest compressed guide: one class of a long name, a small file.
    StyleGuide named;
    named.AddPaletteClass(true)->mName = String(std::string(256 << 10, 'n'));
    const std::vector<uint8_t> compressed =
        fuzz::CompressedMainSection(StyleGuideFuzzWrite(&named, GetMetaClassDescription<StyleGuide>()));
    return {
        compressed, stored, emptyStored, legacyStored, legacyEmptyStored, sgm, amap, aam,
        // Counts claiming billions: the last list of each empty form ends its stream; the
        // legacy list's count sits before mDefPaletteClassIndex.
        StyleGuideFuzzPatchTail(emptyStored, 4, 0xFFFFFFFFu), StyleGuideFuzzPatchTail(emptyStored, 4, 0x7FFFFFFFu),
        StyleGuideFuzzPatchTail(legacyEmptyStored, 8, 0x7FFFFFFFu),
        StyleGuideFuzzPatchTail(legacyEmptyStored, 8, 3000000000u),
        StyleGuideFuzzPatchTail(sgmEmpty, 4, 0xFFFFFFFFu), StyleGuideFuzzPatchTail(amapEmpty, 4, 0x7FFFFFFFu), StyleGuideFuzzPatchTail(aamEmpty, 4, 0xFFFFFFFFu),
        StyleGuideFuzzPatchTail(amapEmpty, 4, 2),
        // Streams cut short.
        StyleGuideFuzzCut(stored), StyleGuideFuzzCut(legacyStored), StyleGuideFuzzCut(sgm), StyleGuideFuzzCut(amap),
        StyleGuideFuzzCut(aam),
    };
}
