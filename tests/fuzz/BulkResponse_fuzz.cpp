// A download reply from the resource server: the first byte gives the item key's length
// (0 to 7), the key follows, the rest is the body. It is split into "IN_" files of an
// in-memory location as a download's completion would; every stored document is a piece
// of the body, and no file name leaves the location.
#include <string>

#include "fuzz/FuzzHarness.h"
#include "online/NetworkCacheMgr.h"
#include "resource/ResourceLogicalRegistry.h"
#include "support/MemoryLocation.h"

GE_FUZZ_HARNESS(BulkResponse, 4 << 20, 16) {
    if (size == 0)
        return;
    const size_t keyLength = std::min<size_t>(data[0] & 7u, size - 1);
    const char* text = reinterpret_cast<const char*>(data);
    const String key(text + 1, keyLength);
    const String body(text + 1 + keyLength, size - 1 - keyLength);
    ResourceLogicalLocation::InitializeRegistry();
    {
        auto* location = new test::MemoryLocation("<Temp>/", "/mem/temp/"); // freed with the registry
        NetworkCacheMgr::Initialize(nullptr);
        NetworkCacheMgr::Get()->StoreBulkResponse(body, key, Ptr<ResourceConcreteLocation>(location));
        size_t stored = 0;
        for (const NetworkCacheMgr::NetworkDocumentInfo& record : NetworkCacheMgr::Get()->GetDownloadedDocuments()) {
            FUZZ_CHECK(NetworkCacheMgr::IsSafeFileName(record.mName));
            const test::MemoryLocation::Bytes* bytes = location->Get("IN_" + record.mName);
            FUZZ_CHECK(bytes && !bytes->empty());
            FUZZ_CHECK(std::string_view(body).find(std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                                                    bytes->size())) != std::string_view::npos);
            stored += bytes->size();
        }
        FUZZ_CHECK(stored <= body.size());
        NetworkCacheMgr::Shutdown();
    }
    ResourceLogicalLocation::DestroyAll();
    ForgetMasterLocation();
}

GE_FUZZ_SEEDS(BulkResponse) {
    const std::string env = NetworkCacheMgr::kBulkEnvelope;
    std::string emptyNames = "\x01K" + env;
    for (int i = 0; i < 10000; ++i)
        emptyNames += std::string(i ? ",\"" : "") + "K\":1";
    emptyNames += "}}";
    return {fuzz::Bytes("\x01K" + env + "Ka\":[1,2],\"Kb\":7}}"),
            fuzz::Bytes("\x01K" + env + "Ka\":7}}\n"),
            fuzz::Bytes("\x02KK" + env + "doc\":1}}"),
            fuzz::Bytes("\x01K{\"status\":\"BAD\"}"),
            fuzz::Bytes("\x01K" + env + "K../x\":1,\"Kg\":2}}"),
            fuzz::Bytes(std::string(1, '\0') + env + "a\":1}}"),
            fuzz::Bytes(emptyNames),
            fuzz::Bytes("\x01K" + env + "K" + std::string(100 << 10, 'n') + "\":1}}")};
}
