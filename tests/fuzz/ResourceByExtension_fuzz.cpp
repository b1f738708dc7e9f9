// Every resource type the engine loads by its file extension: an input is the extension,
// a zero byte (or a one: the type's version record is not checked, so hand-made and
// mutated files reach the readers), then the file. The file is read as the object cache reads a resource (a
// new object of the extension's type, its binary meta stream, the type's Serialize) with
// the resource runtime up, so handles in the file find records. What reads writes back,
// and what the engine writes it reads again.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "anim/Animation.h"
#include "anim/CompressedVertexKeys.h"
#include "anim/support/AnimEncoder.h"
#include "anim/support/KeyEncoder.h"
#include "app/InputMapper.h"
#include "chore/ActorAgentMapper.h"
#include "chore/AgentMap.h"
#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/StreamBytes.h"
#include "online/EventStoragePage.h"
#include "renderdevice/K3EffectBinary.h"
#include "renderdevice/K3Texture.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceBundle.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/ResourceMetaOperations.h"
#include "resource/SaveGame.h"
#include "resource/support/ResourceRuntimeTearDown.h"
#include "resource/support/ShortChunkBytes.h"
#include "renderdevice/D3DMesh.h"
#include "scene/Rules.h"
#include "scene/Scene.h"
#include "scene/Skeleton.h"
#include "scene/SoundReverbDefinition.h"
#include "scene/WalkBoxes.h"
#include "text/LanguageDB.h"
#include "text/LanguageLookupMap.h"
#include "text/LocalizationRegistry.h"

namespace {

// The types, built once so that their extensions are known.
const std::vector<MetaClassDescription*>& ByExtensionTypes() {
    static const std::vector<MetaClassDescription*> types = [] {
        K3Texture::RegisterDescription();
        RegisterGameLogicMetaClasses();
        return std::vector<MetaClassDescription*>{
            GetMetaClassDescription<Animation>(),          GetMetaClassDescription<Skeleton>(),
            GetMetaClassDescription<Scene>(),              GetMetaClassDescription<WalkBoxes>(),
            GetMetaClassDescription<D3DMesh>(),            GetMetaClassDescription<K3Texture>(),
            GetMetaClassDescription<K3EffectBinary>(),     GetMetaClassDescription<LanguageDB>(),
            GetMetaClassDescription<LanguageLookupMap>(),  GetMetaClassDescription<LocalizationRegistry>(),
            GetMetaClassDescription<Rules>(),              GetMetaClassDescription<InputMapper>(),
            GetMetaClassDescription<ActorAgentMapper>(),   GetMetaClassDescription<AgentMap>(),
            GetMetaClassDescription<SoundReverbDefinition>(), GetMetaClassDescription<::SaveGame>(),
            GetMetaClassDescription<EventStoragePage>(),   GetMetaClassDescription<ResourceBundle>(),
        };
    }();
    return types;
}

// The resource runtime an input runs in: the registry once, a fresh object cache per input
// (so records named by one input do not pile up over a hunt).
class ByExtensionRuntime {
public:
    ByExtensionRuntime() {
        static const bool registry = (ResourceLogicalLocation::InitializeRegistry(), true);
        (void)registry;
        mCache = new ObjCacheMgr;
    }
    ~ByExtensionRuntime() { test::ShutDownObjectCache(mCache); }

private:
    ObjCacheMgr* mCache = nullptr;
};

bool ByExtensionRead(MetaClassDescription* desc, void* object, const std::vector<uint8_t>& bytes,
                     bool skipVersions) {
    MetaStream meta;
    if (!OpenMetaStreamForRead(meta, StreamOf(bytes))) return false;
    if (skipVersions) meta.SetStreamFlags(meta.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    const bool ok = Meta::PerformOperation(object, desc, nullptr, MetaOperation_Serialize, &meta) != eMetaOp_Fail;
    meta.Close();
    return ok;
}

// The engine's stored form of object; empty when the type writes nothing for it.
std::vector<uint8_t> ByExtensionWrite(MetaClassDescription* desc, void* object) {
    MetaStream meta;
    if (!meta.OpenForWrite(Symbol("fuzz"), false)) return {};
    if (Meta::PerformOperation(object, desc, nullptr, MetaOperation_Serialize, &meta) != eMetaOp_Succeed) return {};
    return BytesOf(meta.CloseToStream());
}

fuzz::Input ByExtensionInput(const char* extension, const std::vector<uint8_t>& file, bool skipVersions = false) {
    fuzz::Input input(extension, extension + std::strlen(extension));
    input.push_back(skipVersions ? 1 : 0);
    input.insert(input.end(), file.begin(), file.end());
    return input;
}

// A stored form whose main section holds main, compressed when asked.
std::vector<uint8_t> ByExtensionStored(const ByteBuilder& main, bool compress) {
    MetaStream meta;
    if (!meta.OpenForWrite(Symbol("fuzz"), compress)) return {};
    std::vector<uint8_t> bytes = main.Get();
    meta.SerializeBytes(bytes.data(), uint32_t(bytes.size()));
    return BytesOf(meta.CloseToStream());
}

// A scene of about 50 KB whose agent list claims thousands of records that do not read.
ByteBuilder ByExtensionSceneOfBrokenRecords() {
    const uint32_t junk = 50000;
    ByteBuilder records;
    records.U32(junk / std::max<uint32_t>(Meta::GetMinStoredSize(GetMetaClassDescription<Scene::AgentInfo>()), 1));
    for (uint32_t i = 0; i < junk; ++i) records.U8(uint8_t(0xF0 | (i % 7)));
    ByteBuilder main;
    main.U8('0').Block(ByteBuilder().Str("")).Block(ByteBuilder().U32(0)).Block(records);
    return main;
}

// The main section of a stored form; empty when it does not open.
std::vector<uint8_t> ByExtensionMain(const std::vector<uint8_t>& stored) {
    MetaStream r;
    if (!r.Open(StreamOf(stored), MetaStream::eMode_Read, 0)) return {};
    std::vector<uint8_t> main(size_t(r.GetSectionSize()));
    if (!r.SerializeBytes(main.data(), uint32_t(main.size()))) return {};
    return main;
}

// A scene of count agent records, each with an empty name and no keys (the smallest a
// record can be), stored compressed: two million records in under 200 KB.
std::vector<uint8_t> ByExtensionSceneOfMinimalRecords(uint32_t count) {
    Scene::AgentInfo info;
    MetaStream w;
    if (!w.OpenForWrite(Symbol("fuzz"), false) ||
        Meta::PerformOperation(&info, GetMetaClassDescription<Scene::AgentInfo>(), nullptr, MetaOperation_Serialize,
                               &w) != eMetaOp_Succeed)
        return {};
    const std::vector<uint8_t> record = ByExtensionMain(BytesOf(w.CloseToStream()));
    if (record.empty()) return {};
    std::vector<uint8_t> records;
    records.reserve(4 + record.size() * count);
    records.resize(4);
    std::memcpy(records.data(), &count, 4);
    for (uint32_t i = 0; i < count; ++i) records.insert(records.end(), record.begin(), record.end());
    ByteBuilder main;
    main.U8('0').Block(ByteBuilder().Str("")).Block(ByteBuilder().U32(0)).Block(ByteBuilder().Bytes(records));
    return fuzz::CompressedMainSection(ByExtensionStored(main, false));
}

// An animation whose value count claims every byte of zeros zeros behind it, its main
// section compressed: tens of megabytes in tens of KB.
std::vector<uint8_t> ByExtensionAnimationOfZeros(uint32_t zeros) {
    ByteBuilder block;
    block.U32(zeros).U32(0).U32(0); // value count, key-data size, type count
    std::vector<uint8_t> content = block.Get();
    content.resize(content.size() + zeros, 0);
    anmenc::Damage damage;
    damage.block = std::move(content);
    anmenc::Header header;
    header.length = 1.0f;
    return fuzz::CompressedMainSection(anmenc::EncodeAnimation(header, {}, damage));
}

// An animation of tracks identical vertex position tracks, each 16 keys of 65,535 samples
// that cost no bits, its main section compressed: a few KB that once held a gigabyte of
// decoded keys.
std::vector<uint8_t> ByExtensionAnimationOfVertexTracks(int tracks) {
    const std::vector<uint8_t> record = keyenc::VertexTrackOfFreeSamples(false, 16, 65535);
    const uint32_t bytes = uint32_t(record[0]) | uint32_t(record[1]) << 8;
    std::vector<float> times;
    for (int k = 0; k < 16; ++k) times.push_back(float(k));
    std::vector<anmenc::StoredValue> values;
    for (int i = 0; i < tracks; ++i)
        values.push_back({GetMetaClassDescription<CompressedVertexPositionKeys>(), record,
                          {bytes, anmenc::ByteCountPayload(keyenc::EncodeKeyTimes(times))}, 0x80000,
                          Symbol(String("track" + std::to_string(i)))});
    anmenc::Header header;
    header.length = 15.0f;
    return fuzz::CompressedMainSection(anmenc::EncodeAnimation(header, values));
}

// The stored form again with its main section in a container whose later chunks cannot
// inflate to the 64 KB each claims (about 63 KB promising 458 MB); empty when it does not fit.
std::vector<uint8_t> ByExtensionShortChunked(const std::vector<uint8_t>& stored) {
    if (stored.size() < 20 || std::memcmp(stored.data(), "5VSM", 4) != 0) return {};
    const size_t mainStart = 20 + 12 * size_t(ReadLE32(&stored[16]));
    const size_t mainSize = ReadLE32(&stored[4]);
    if (mainSize > 65536 || mainStart > stored.size() || stored.size() - mainStart < mainSize) return {};
    const std::vector<uint8_t> records(stored.begin() + 16, stored.begin() + long(mainStart));
    const std::vector<uint8_t> main(stored.begin() + long(mainStart), stored.begin() + long(mainStart + mainSize));
    return ShortChunkStoredForm(records, HandShortChunkContainer(main, kShortChunksOfOneByte));
}

} // namespace

GE_FUZZ_BUDGET(ResourceByExtension, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(ResourceByExtension, 8 << 20, 1100) {
    const size_t nameEnd =
        std::find_if(data, data + std::min<size_t>(size, 16), [](uint8_t c) { return c <= 1; }) - data;
    if (nameEnd >= size) return;
    const bool skipVersions = data[nameEnd] == 1;
    const std::string_view extension(reinterpret_cast<const char*>(data), nameEnd);
    MetaClassDescription* desc = nullptr;
    for (MetaClassDescription* type : ByExtensionTypes())
        if (type->GetExtension() && extension == type->GetExtension()) desc = type;
    if (!desc) return;
    const std::vector<uint8_t> file(data + nameEnd + 1, data + size);

    fuzz::EnsureFakeRenderDevice(); // textures and meshes are made on it as a game would
    ByExtensionRuntime runtime;
    void* object = desc->NewObject();
    FUZZ_CHECK(object != nullptr);
    if (!object) return;
    if (ByExtensionRead(desc, object, file, skipVersions)) {
        const std::vector<uint8_t> written = ByExtensionWrite(desc, object);
        if (!written.empty()) {
            void* again = desc->NewObject();
            FUZZ_CHECK(ByExtensionRead(desc, again, written, false));
            desc->DeleteObject(again);
        }
    }
    desc->DeleteObject(object);
}

GE_FUZZ_SEEDS(ResourceByExtension) {
    fuzz::EnsureEngine();
    fuzz::Seeds seeds;
    ByExtensionRuntime runtime;
    // A fresh object of every type, as the engine writes it.
    for (MetaClassDescription* desc : ByExtensionTypes()) {
        void* object = desc->NewObject();
        if (!object) continue;
        const std::vector<uint8_t> written = ByExtensionWrite(desc, object);
        if (!written.empty()) seeds.push_back(ByExtensionInput(desc->GetExtension(), written));
        const std::vector<uint8_t> claiming = ByExtensionShortChunked(written);
        if (!claiming.empty()) seeds.push_back(ByExtensionInput(desc->GetExtension(), claiming, true));
        desc->DeleteObject(object);
    }
    // Hostile shapes readers have been fixed for.
    const std::vector<uint8_t> brokenScene = ByExtensionStored(ByExtensionSceneOfBrokenRecords(), false);
    seeds.push_back(ByExtensionInput("scene", brokenScene, true));
    seeds.push_back(ByExtensionInput("scene", ByExtensionShortChunked(brokenScene), true));
    // Small compressed files that decode to millions of cheap elements: 2 million agent
    // records (as many names in use) and an animation whose counts claim 40 MB of values.
    seeds.push_back(ByExtensionInput("scene", ByExtensionSceneOfMinimalRecords(2000000), true));
    seeds.push_back(ByExtensionInput("anm", ByExtensionAnimationOfZeros(40u << 20), true));
    seeds.push_back(ByExtensionInput("anm", ByExtensionAnimationOfVertexTracks(100), true));
    // The sample game's own scene and rules, as its generator wrote them.
    for (const char* name : {"sample_room.scene", "sample.rules"}) {
        std::ifstream in(std::string(GE_SOURCE_DIR) + "/data/" + name, std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
        if (!file.empty()) seeds.push_back(ByExtensionInput(std::strchr(name, '.') + 1, file));
    }
    return seeds;
}
