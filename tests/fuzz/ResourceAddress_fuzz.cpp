// Resource address text: every kind's parse of any text gives an address of a known
// kind, the same one each time, that interns to an equal stored copy.
#include <string>

#include "fuzz/FuzzHarness.h"
#include "stream/ResourceAddress.h"

GE_FUZZ_HARNESS(ResourceAddress, 1 << 20, 64) {
    const String text(std::string(reinterpret_cast<const char*>(data), size));
    const ResourceAddress plain(text);
    FUZZ_CHECK(plain.GetKind() >= 0 && plain.GetKind() <= 10);
    FUZZ_CHECK(ResourceAddress(text) == plain);
    const ResourceAddress* interned = ResourceAddress::Intern(plain);
    FUZZ_CHECK(interned && *interned == plain);
    (void)plain.AsString();
    (void)plain.GetResourceName();
    for (int32_t kind = 0; kind <= 11; ++kind) {
        const ResourceAddress a = ResourceAddress::FromKindAndName(kind, text, false);
        FUZZ_CHECK(a.GetKind() >= 0 && a.GetKind() <= 10);
        FUZZ_CHECK(a.IsEmpty() || kind == 0 || a.GetKind() == kind);
        FUZZ_CHECK(ResourceAddress(text, kind <= 10 ? kind : 1).GetKind() <= 10);
    }
}

GE_FUZZ_SEEDS(ResourceAddress) {
    return {fuzz::Bytes(""), fuzz::Bytes("intro.lua"), fuzz::Bytes("file:intro.lua"),
            fuzz::Bytes("archive:data.qmarch!menu.prop"), fuzz::Bytes("folder:/games/q/"),
            fuzz::Bytes("user:prefs.prop"), fuzz::Bytes("::!!//<>"), fuzz::Bytes("logical:<Project>/a.prop")};
}
