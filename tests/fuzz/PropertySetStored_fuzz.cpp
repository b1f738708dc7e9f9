// Property sets in their stored form (a binary meta stream): a set that reads writes
// back, and the written form reads to a set that writes the same bytes again.
#include <vector>

#include "dialog/DlgContext.h"
#include "dialog/DlgNodeInstanceSequence.h"
#include "fuzz/FuzzHarness.h"
#include "meta/DCArray.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/StreamBytes.h"
#include "resource/PropertySet.h"
#include "resource/support/ShortChunkBytes.h"

namespace {

MetaClassDescription* SetDesc() { return GetMetaClassDescription<PropertySet>(); }

bool Read(const std::vector<uint8_t>& bytes, PropertySet& set) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return false;
    return Meta::PerformOperation(&set, SetDesc(), nullptr, MetaOperation_Serialize, &s) == eMetaOp_Succeed;
}

std::vector<uint8_t> Write(PropertySet& set, bool compress) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("fuzz.prop"), compress)) return {};
    if (Meta::PerformOperation(&set, SetDesc(), nullptr, MetaOperation_Serialize, &s) != eMetaOp_Succeed) return {};
    return BytesOf(s.CloseToStream());
}

// A stored form whose main section holds main, compressed when asked and large enough.
std::vector<uint8_t> Stored(const ByteBuilder& main, bool compress) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("fuzz.prop"), compress)) return {};
    std::vector<uint8_t> bytes = main.Get();
    s.SerializeBytes(bytes.data(), uint32_t(bytes.size()));
    return BytesOf(s.CloseToStream());
}

// A set whose one group of type typeName claims count keys, padded to padTo bytes of zeros.
ByteBuilder Claiming(const char* typeName, uint32_t count, size_t padTo) {
    ByteBuilder keys;
    keys.U32(count).Sym("k").U32(1);
    ByteBuilder main;
    main.U32(1).U32(0).U32(0).U32(1).Sym(typeName).Block(keys);
    while (main.Size() < padTo) main.U8(0);
    return main;
}

// Sets inside sets, levels deep, one key "k" a level.
ByteBuilder Nested(uint32_t levels) {
    if (levels <= 1) return ByteBuilder().U32(1).U32(0).U32(0).U32(0);
    ByteBuilder keys;
    keys.U32(1).Sym("k").Bytes(Nested(levels - 1).Get());
    return ByteBuilder().U32(1).U32(0).U32(0).U32(1).Sym("PropertySet").Block(keys);
}

// A prefs file of one key holding count empty Strings: 4 x count bytes of zeros, stored in
// honest compressed chunks (each inflates to its whole window).
ByteBuilder EmptyStringsKey(uint32_t count) {
    ByteBuilder keys;
    keys.U32(1).Sym("names").U32(count).Bytes(std::vector<uint8_t>(size_t(count) * 4, 0));
    ByteBuilder main;
    main.U32(1).U32(0).U32(0).U32(1).Sym("DCArray<String>").Block(keys);
    return main;
}

} // namespace

GE_FUZZ_BUDGET(PropertySetStored, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(PropertySetStored, 8 << 20, 1100) {
    PropertySet first;
    if (!Read(std::vector<uint8_t>(data, data + size), first)) return;
    const std::vector<uint8_t> written = Write(first, false);
    FUZZ_CHECK(!written.empty());
    PropertySet second;
    FUZZ_CHECK(Read(written, second));
    // A value that is not equal to itself (a float NaN) cannot be equal to its copy
    // either: such sets are held to their bytes alone.
    FUZZ_CHECK(second.IsEquivalentTo(first) || !first.IsEquivalentTo(first));
    FUZZ_CHECK(Write(second, false) == written);
}

GE_FUZZ_SEEDS(PropertySetStored) {
    fuzz::EnsureEngine();
    PropertySet set;
    set.SetKeyValue(Symbol("on"), true, true);
    set.SetKeyValue(Symbol("count"), int32_t(-12), true);
    set.SetKeyValue(Symbol("scale"), 2.5f, true);
    set.SetKeyValue(Symbol("name"), String("Quill"), true);
    set.SetKeyValue(Symbol("id"), Symbol("walk"), true);
    set.SetKeyValue(Symbol("pos"), Vector3(1, 2, 3), true);
    PropertySet inner;
    inner.SetKeyValue(Symbol("depth"), int32_t(2), true);
    set.SetKeyValue(Symbol("inner"), inner, true);
    // The dialog state keys: visit counts by node id and a died-off flag.
    PropertySet dialogState;
    DlgVisitCountMap counts;
    counts[DlgObjID(String("hello"))] = 2;
    counts[DlgObjID(String("bye"))] = 1;
    dialogState.SetKeyValue(Symbol("id_execution_count_map"), counts, true);
    dialogState.SetKeyValue(Symbol(DlgObjID(String("hello")).mID).Concat("vis died off"), true, true);
    // A sequence node's position: its play order and the element its last shuffle ended with.
    using DlgSeqData = DlgNodeInstanceSequence::ElemInstanceData;
    DCArray<DlgSeqData> order;
    for (const char* id : {"e2", "e1", "e3"}) {
        DlgSeqData entry;
        entry.mElemID = DlgObjID(String(id));
        entry.miCurNumUsesRemaining = id[1] == '3' ? -1 : 2;
        order.PushBack(entry);
    }
    const Symbol seq = DlgObjID(String("seq")).mID;
    dialogState.SetKeyValue(Symbol(seq).Concat("elem data"), order, true);
    dialogState.SetKeyValue(Symbol(seq).Concat("final shuffle"), DlgObjID(String("e1")), true);
    dialogState.SetKeyValue(Symbol(seq).Concat("cur elem index"), int32_t(1), true);
    // A play order that claims 4 billion entries in a few bytes.
    ByteBuilder hugeOrderKeys;
    hugeOrderKeys.U32(1).Sym("seq elem data").U32(0xEE6B2800u).U64(DlgObjID(String("e1")).Value()).U32(2);
    ByteBuilder hugeOrder;
    hugeOrder.U32(1).U32(0).U32(0).U32(1).Sym("DCArray<DlgNodeInstanceSequence::ElemInstanceData>").Block(hugeOrderKeys);
    // A visit-count map that claims 4 billion entries in a few bytes.
    ByteBuilder hugeMapKeys;
    hugeMapKeys.U32(1).Sym("id_execution_count_map").U32(0xEE6B2800u).U32(7).U32(9).U32(3);
    ByteBuilder hugeMap;
    hugeMap.U32(1).U32(0).U32(0).U32(1).Sym("Map<DlgObjID,int,DlgObjIDLess>").Block(hugeMapKeys);
    // A million empty Strings under one key: 4 MB of zeros deflated to a few KB, whose
    // elements would cost eight times their bytes.
    PropertySet empties;
    {
        DCArray<String> names;
        names.Resize(1 << 20);
        empties.SetKeyValue(Symbol("names"), names, true);
    }
    PropertySet big;
    for (int i = 0; i < 3000; ++i) big.SetKeyValue(Symbol(("key" + std::to_string(i)).c_str()), int32_t(i), true);
    return {
        Write(set, false),
        Write(big, true), // a compressed section
        Write(empties, true),
        // 44 MB of empty Strings in about 60 KB: as Strings in memory they would cost
        // gigabytes, so the load is refused for its memory budget.
        fuzz::CompressedMainSection(Stored(EmptyStringsKey(11000000), false)),
        Write(dialogState, false),
        Stored(hugeMap, false),
        Stored(hugeOrder, false),
        // The compressed prefs that claim huge counts: a few hundred bytes promising
        // hundreds of millions of keys.
        Stored(Claiming("int", 0x0FFFFFFF, 40000), true),
        Stored(Claiming("PropertySet", 0x7FFFFFFF, 40000), true),
        Stored(Nested(16), false),
        Stored(Nested(17), false),
        Stored(Nested(400), false),
        // About 63 KB whose one String claims 458 MB of one-byte chunks.
        ShortChunkClaimingString(GetMetaClassDescription<PropertySet>(),
                                 [](void* object, const String& text) {
                                     static_cast<PropertySet*>(object)->SetKeyValue(Symbol("name"), text, true);
                                 }),
    };
}
