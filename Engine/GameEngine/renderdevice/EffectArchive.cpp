#include "renderdevice/EffectArchive.h"

#include <cstdio>

#include "Platform/PlatformFiles.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "renderdevice/EffectPrograms.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinary.h"
#include "resource/QMArchiveWriter.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceLocation_QMArchive.h"
#include "resource/ResourceLogicalRegistry.h"
#include "stream/DataStreamFile.h"
#include "stream/DataStreamMemory.h"

namespace {

void EffectArchiveReport(const String& text) {
    if (ConsoleBase* console = GetEngineConsole()) console->WriteMessage(0, "Render", text.c_str());
}

std::vector<uint8_t> EffectArchiveStreamBytes(const Ptr<DataStream>& stream) {
    std::vector<uint8_t> out;
    if (!stream) return out;
    DataStreamInfo info;
    stream->GetInfo(info);
    out.resize(size_t(info.mSize));
    DataStreamIORequest request;
    request.mpBuffer = out.data();
    request.mSize = uint32_t(out.size());
    if (!stream->Read(request) || request.mBytesDone != out.size()) out.clear();
    return out;
}

} // namespace

std::unique_ptr<K3EffectBinary> BuildCatalogEffectBinary(const EffectBinaryCatalogEntry& entry) {
    auto binary = std::make_unique<K3EffectBinary>(entry.mType, entry.mFeatures, entry.mQuality);
    MetaClassDescription* desc = GetMetaClassDescription<K3EffectBinaryDataGlsl>();
    for (uint32_t variance : entry.mVariances) {
        auto* data = static_cast<K3EffectBinaryDataGlsl*>(desc->NewObject());
        if (!data) return nullptr;
        binary->AddData(data);
        if (!BuildEffectEntry(entry.mType, entry.mQuality, entry.mFeatures, variance, *data)) return nullptr;
    }
    return binary;
}

std::vector<uint8_t> StoreEffectBinary(K3EffectBinary& binary) {
    MetaStream meta;
    Ptr<DataStream> stream = DataStreamMemory::CreateForName(Symbol("effect binary"));
    if (!stream || !meta.Open(stream, MetaStreamInterface::eMode_Write, 0)) return {};
    const int answer = Meta::PerformOperation(&binary, GetMetaClassDescription<K3EffectBinary>(), nullptr,
                                              MetaOperation_Serialize, &meta);
    if (answer == eMetaOp_Fail || !meta.Close()) return {};
    return EffectArchiveStreamBytes(stream);
}

bool WriteEffectArchive(const String& path, String& why, uint64_t* payloadBytes) {
    QMArchiveBuilder archive;
    for (const EffectBinaryCatalogEntry& entry : BuildEffectBinaryCatalog()) {
        const std::string name = EffectBinaryFileName(entry.mType, entry.mFeatures, entry.mQuality);
        std::unique_ptr<K3EffectBinary> binary = BuildCatalogEffectBinary(entry);
        const std::vector<uint8_t> bytes = binary ? StoreEffectBinary(*binary) : std::vector<uint8_t>();
        if (bytes.empty() || !archive.Add(name, bytes)) {
            why = ("the binary " + name + " could not be written").c_str();
            return false;
        }
    }
    if (payloadBytes) *payloadBytes = archive.GetDataSize();
    const String temporary = path + ".partial";
    Ptr<DataStream> out = DataStreamFile::Open(temporary, 2, 0);
    if (!out) {
        why = "cannot create " + temporary;
        return false;
    }
    const uint64_t written = archive.Write(out);
    out = nullptr;
    if (!written || !plat::RenameFile(temporary.c_str(), path.c_str())) {
        plat::DeleteFile(temporary.c_str());
        why = "cannot write " + path;
        return false;
    }
    return true;
}

bool MountEffectArchive(const String& path) {
    const String failure = "The effect archive " + path;
    Ptr<DataStream> file = DataStreamFile::Open(path, 1, 2);
    if (!file) {
        EffectArchiveReport(failure + " is missing; effects are absent and nothing is drawn with them.\n");
        return false;
    }
    const Symbol name(kEffectArchiveLocationName);
    // A location left by an earlier mount (a restart) is replaced, not reused.
    if (Ptr<ResourceConcreteLocation> old = ResourceConcreteLocation::FindByName(name)) {
        if (!ResourceLocation_QMArchive::SetArchive(old, file)) {
            EffectArchiveReport(failure + " is damaged; effects are absent and nothing is drawn with them.\n");
            return false;
        }
    } else if (!ResourceLocation_QMArchive::Create(name, file)) {
        EffectArchiveReport(failure + " is damaged; effects are absent and nothing is drawn with them.\n");
        return false;
    }
    Ptr<ResourceLogicalLocation> master = GetMasterLocation();
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::FindByName(name);
    if (!master || !location) return false;
    master->RemoveSubLocation(Symbol(kEffectArchiveSetName), location);
    return master->AddSubLocation(Symbol(kEffectArchiveSetName), kEffectArchivePriority, location);
}

void UnmountEffectArchive() {
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::FindByName(Symbol(kEffectArchiveLocationName));
    Ptr<ResourceLogicalLocation> master = GetMasterLocation();
    if (master && location) master->RemoveSubLocation(Symbol(kEffectArchiveSetName), location);
}

int RunEffectArchiveBuilder(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <archive file>\n", argc > 0 ? argv[0] : "EffectArchiveBuilder");
        return 2;
    }
    // Every binary carries the checksum of the tables it was built against.
    if (!InitEffectSystem()) {
        std::fprintf(stderr, "EffectArchiveBuilder: the effect system did not start\n");
        return 1;
    }
    String why;
    uint64_t payload = 0;
    const bool ok = WriteEffectArchive(String(argv[1]), why, &payload);
    ShutdownEffectSystem();
    if (!ok) std::fprintf(stderr, "EffectArchiveBuilder: %s\n", why.c_str());
    else std::printf("EffectArchiveBuilder: %llu bytes of effect binaries\n", (unsigned long long)payload);
    return ok ? 0 : 1;
}
